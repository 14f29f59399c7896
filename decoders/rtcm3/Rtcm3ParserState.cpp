#include "decoders/rtcm3/Rtcm3ParserState.h"

#include <cstdint>
#include <cstring>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "decoders/common/BitReader.h"
#include "decoders/common/Rtcm3Framer.h"
#include "decoders/rtcm3/rtcm3Ephemeris.h"
#include "decoders/rtcm3/rtcm3Time.h"

namespace {

// What tells the observation messages apart: the system, and whether a
// message carries L2 and the extended fields (ambiguity and CNR).
struct ObservationGroup {
  bool glonass;   // 1009-1012, else GPS 1001-1004
  bool extended;  // 1002, 1004, 1010, 1012
  bool withL2;    // 1003, 1004, 1011, 1012
};

ObservationGroup groupOf(int type) {
  ObservationGroup g;
  g.glonass = type >= 1009;
  const int variant = type - (g.glonass ? 1009 : 1001);  // L1, L1 extended, L1+L2, L1+L2 extended
  g.extended = variant % 2 == 1;
  g.withL2 = variant >= 2;
  return g;
}

// Field widths and resolutions of one system's observation messages.
struct SystemFields {
  unsigned epochBits;      // DF004, DF034
  unsigned rangeBits;      // DF011, DF041
  unsigned ambiguityBits;  // DF014, DF044
  double range;            // DF011, DF041
  double l1Phase;          // DF012, DF042
  double ambiguity;        // DF014, DF044
  double l1Cnr;            // DF015, DF045
  double l2Difference;     // DF017, DF047
  double l2Phase;          // DF018, DF048
  double l2Cnr;            // DF020, DF050
};

const SystemFields kGpsFields = {30,
                                 24,
                                 8,
                                 kDF011GpsL1Pseudorange,
                                 kDF012GpsL1PhaseMinusRange,
                                 kDF014GpsAmbiguity,
                                 kDF015GpsL1Cnr,
                                 kDF017GpsL2MinusL1Range,
                                 kDF018GpsL2PhaseMinusL1Range,
                                 kDF020GpsL2Cnr};
const SystemFields kGlonassFields = {27,
                                     25,
                                     7,
                                     kDF041GlonassL1Pseudorange,
                                     kDF042GlonassL1PhaseMinusRange,
                                     kDF044GlonassAmbiguity,
                                     kDF045GlonassL1Cnr,
                                     kDF047GlonassL2MinusL1Range,
                                     kDF048GlonassL2PhaseMinusL1Range,
                                     kDF050GlonassL2Cnr};

// One satellite of an observation message as read, before it is applied.
struct SatelliteFields {
  int id;
  int l1Code;
  int channel;
  std::int64_t l1Range;
  std::int64_t l1Phase;
  int l1Lock;
  int ambiguity;
  int l1Cnr;
  int l2Code;
  std::int64_t l2Difference;
  std::int64_t l2Phase;
  int l2Lock;
  int l2Cnr;
};

// The header of an observation message after its type.
struct ObservationHeader {
  std::int64_t epochField;
  bool synchronous;
  int count;
};

int snrDigit(int cnr) {
  const int digit = cnr / 16;
  return digit < 1 ? 1 : digit > 9 ? 9 : digit;
}

// Empties a record without zeroing its tables: an entry is cleared when a
// satellite takes it, and nothing reads past satCount.
void clearEpoch(Rtcm3EpochData& epoch) {
  epoch.week = 0;
  epoch.satCount = 0;
  epoch.epochTimeMs = 0;
}

// The epoch collected becomes the completed one; the other record, emptied,
// collects the next.
void completeEpoch(Rtcm3ParserState& st) {
  st.collecting ^= 1;
  clearEpoch(st.currentEpoch());
}

void clearEntry(Rtcm3EpochData& epoch, int index) {
  std::memset(epoch.values[index], 0, sizeof epoch.values[index]);
  epoch.valueFlags[index] = 0;
  epoch.snrL1[index] = 0;
  epoch.snrL2[index] = 0;
  epoch.lockTimeL1[index] = 0;
  epoch.lockTimeL2[index] = 0;
}

int findSatellite(const Rtcm3EpochData& epoch, const zeqSatellite& satellite) {
  for (int i = 0; i < epoch.satCount; ++i) {
    if (epoch.satellites[i] == satellite) return i;
  }
  return -1;
}

// The satellite of a 6-bit ID (DF009, DF038): GPS IDs from 40 on are SBAS
// PRNs 120 and up; false for a GLONASS slot of 0 or above 24.
bool satelliteOf(int id, bool glonass, zeqSatellite& satellite) {
  if (glonass) {
    satellite = zeqSatellite::glonass(id);
    return id != 0 && id <= 24;
  }
  satellite = id >= 40 ? zeqSatellite::sbas(id + 80) : zeqSatellite::gps(id);
  return true;
}

Rtcm3Result result(Rtcm3Result::Kind kind, int type) {
  Rtcm3Result r;
  r.kind = kind;
  r.messageType = type;
  return r;
}

// Bits of one satellite of a message of the group.
unsigned satelliteBits(const ObservationGroup& g) {
  const SystemFields& f = g.glonass ? kGlonassFields : kGpsFields;
  unsigned bits = 6 + 1 + (g.glonass ? 5 : 0) + f.rangeBits + 20 + 7;
  if (g.extended) bits += f.ambiguityBits + 8;
  if (g.withL2) bits += 2 + 14 + 20 + 7 + (g.extended ? 8 : 0);
  return bits;
}

// The header after the type; false when the message is shorter than its
// fields, the satellites' included. Every field has its fixed width, so
// this is known before anything is applied: such a message changes nothing.
bool readObservationHeader(BitReader& r, const ObservationGroup& g, ObservationHeader& h) {
  const SystemFields& f = g.glonass ? kGlonassFields : kGpsFields;
  r.skip(12);
  h.epochField = static_cast<std::int64_t>(r.getBits(f.epochBits));
  h.synchronous = r.getBits(1) != 0;
  h.count = static_cast<int>(r.getBits(5));
  r.skip(4);
  return !r.overrun() && r.bitsLeft() >= std::size_t(h.count) * satelliteBits(g);
}

// One satellite's fields.
void readSatellite(BitReader& r, const ObservationGroup& g, SatelliteFields& s) {
  const SystemFields& f = g.glonass ? kGlonassFields : kGpsFields;
  s = SatelliteFields();
  s.id = static_cast<int>(r.getBits(6));
  s.l1Code = static_cast<int>(r.getBits(1));
  if (g.glonass) s.channel = static_cast<int>(r.getBits(5));
  s.l1Range = static_cast<std::int64_t>(r.getBits(f.rangeBits));
  s.l1Phase = r.getSignedBits(20);
  s.l1Lock = static_cast<int>(r.getBits(7));
  if (g.extended) {
    s.ambiguity = static_cast<int>(r.getBits(f.ambiguityBits));
    s.l1Cnr = static_cast<int>(r.getBits(8));
  }
  if (g.withL2) {
    s.l2Code = static_cast<int>(r.getBits(2));
    s.l2Difference = r.getSignedBits(14);
    s.l2Phase = r.getSignedBits(20);
    s.l2Lock = static_cast<int>(r.getBits(7));
    if (g.extended) s.l2Cnr = static_cast<int>(r.getBits(8));
  }
}

// The message's epoch on the GPS time line: the parser's week and whole
// seconds, and the epoch time of the record in milliseconds.
void placeEpoch(Rtcm3ParserState& st, bool glonass, std::int64_t epochField, int& week,
                int& seconds, double& epochTimeMs) {
  week = st.gpsWeek;
  seconds = st.gpsSeconds;
  if (glonass) {
    updateGpsTime(week, seconds, static_cast<int>(epochField), st.leapSeconds);
    // updateGpsTime works in whole seconds; the epoch keeps its milliseconds.
    epochTimeMs = seconds * 1000.0 + static_cast<double>(epochField % 1000);
  } else {
    seconds = static_cast<int>(epochField / 1000);
    // Nearest week both ways: a late observation of the old week must not
    // move the stream a week ahead.
    week = nearestWeekForTow(seconds, st.gpsWeek, st.gpsSeconds);
    epochTimeMs = static_cast<double>(epochField);
  }
}

// Makes the message's epoch the one collected; true when that closes the
// epoch collected so far, which moves to completedEpoch.
bool openEpoch(Rtcm3ParserState& st, int week, int seconds, double epochTimeMs) {
  const Rtcm3EpochData& current = st.currentEpoch();
  const bool closes =
      current.week != 0 && (current.epochTimeMs != epochTimeMs || current.week != week);
  st.gpsWeek = week;
  st.gpsSeconds = seconds;
  if (closes) completeEpoch(st);
  st.currentEpoch().epochTimeMs = epochTimeMs;
  st.currentEpoch().week = week;
  return closes;
}

// The code, phase and strength slots of one frequency, by its code indicator.
struct Slots {
  int code, phase, strength;
};

Slots l1Slots(int codeIndicator) {
  return codeIndicator ? Slots{RTCM3_P1, RTCM3_L1P, RTCM3_S1P} : Slots{RTCM3_C1, RTCM3_L1C, RTCM3_S1C};
}

Slots l2Slots(int codeIndicator) {
  return codeIndicator ? Slots{RTCM3_P2, RTCM3_L2P, RTCM3_S2P} : Slots{RTCM3_C2, RTCM3_L2C, RTCM3_S2C};
}

// A CNR field into its strength slot and signal-strength digit (0: none given).
void storeStrength(Rtcm3EpochData& epoch, int index, int slot, int cnr, double resolution,
                   int& digit) {
  if (cnr == 0) return;
  epoch.valueFlags[index] |= 1 << slot;
  epoch.values[index][slot] = cnr * resolution;
  digit = snrDigit(cnr);
}

// L1 code, phase and strength of one satellite into its entry; true when an
// ambiguity was added to its ranges.
bool applyL1(Rtcm3EpochData& epoch, int index, const SatelliteFields& s,
             const ObservationGroup& g, const SystemFields& f, double wavelength) {
  double* v = epoch.values[index];
  int& flags = epoch.valueFlags[index];
  const Slots slot = l1Slots(s.l1Code);
  const bool phaseValid = s.l1Phase != kDF012Invalid;
  if (phaseValid) {
    flags |= (1 << slot.code) | (1 << slot.phase);
    v[slot.code] = s.l1Range * f.range;
    v[slot.phase] = v[slot.code] + s.l1Phase * f.l1Phase;
  }
  epoch.lockTimeL1[index] = s.l1Lock;
  bool ambiguityAdded = false;
  if (g.extended) {
    if (s.ambiguity != 0 && (flags & (1 << slot.code))) {
      v[slot.code] += s.ambiguity * f.ambiguity;
      v[slot.phase] += s.ambiguity * f.ambiguity;
      ambiguityAdded = true;
    }
    storeStrength(epoch, index, slot.strength, s.l1Cnr, f.l1Cnr, epoch.snrL1[index]);
  }
  // Only a phase stored by this message is turned into cycles.
  if (phaseValid) v[slot.phase] /= wavelength;
  return ambiguityAdded;
}

// L2 of one satellite; its ranges take the message's ambiguity whether or
// not L1 applied it.
void applyL2(Rtcm3EpochData& epoch, int index, const SatelliteFields& s,
             const ObservationGroup& g, const SystemFields& f, double wavelength) {
  double* v = epoch.values[index];
  int& flags = epoch.valueFlags[index];
  const Slots slot = l2Slots(s.l2Code);
  const double ambiguityTerm = s.ambiguity * f.ambiguity;
  if (s.l2Difference != kDF017Invalid) {
    flags |= 1 << slot.code;
    v[slot.code] = s.l1Range * f.range + s.l2Difference * f.l2Difference + ambiguityTerm;
  }
  if (s.l2Phase != kDF012Invalid) {
    flags |= 1 << slot.phase;
    v[slot.phase] = (s.l1Range * f.range + s.l2Phase * f.l2Phase + ambiguityTerm) / wavelength;
  }
  epoch.lockTimeL2[index] = s.l2Lock;
  if (g.extended) storeStrength(epoch, index, slot.strength, s.l2Cnr, f.l2Cnr, epoch.snrL2[index]);
}

// One satellite into the epoch collected; true when an ambiguity was added.
bool applySatellite(Rtcm3ParserState& st, const ObservationGroup& g, const SatelliteFields& s) {
  zeqSatellite satellite;
  // A GLONASS slot of 0 or above 24 leaves nothing.
  if (!satelliteOf(s.id, g.glonass, satellite)) return false;
  Rtcm3EpochData& epoch = st.currentEpoch();
  int index = findSatellite(epoch, satellite);
  if (index < 0) {
    // Only an epoch spread over several messages of one system can bring
    // more than the record holds: the satellites beyond it are left out,
    // the rest of the message is kept.
    if (epoch.satCount >= RTCM3_MAXSATS) return false;
    index = epoch.satCount++;
    clearEntry(epoch, index);
    epoch.satellites[index] = satellite;
  }
  const SystemFields& f = g.glonass ? kGlonassFields : kGpsFields;
  const int k = s.channel - kDF040GlonassChannelOffset;
  const bool ambiguityAdded =
      applyL1(epoch, index, s, g, f, g.glonass ? glonassL1Wavelength(k) : kGpsL1Wavelength);
  if (g.withL2) {
    applyL2(epoch, index, s, g, f, g.glonass ? glonassL2Wavelength(k) : kGpsL2Wavelength);
  }
  return ambiguityAdded;
}

Rtcm3Result decodeObservations(Rtcm3ParserState& st, BitReader& r, int type) {
  const ObservationGroup g = groupOf(type);
  if (!g.glonass && st.gpsWeek == 0) return Rtcm3Result();
  ObservationHeader h;
  if (!readObservationHeader(r, g, h)) return result(Rtcm3Result::Dropped, type);

  int week = 0;
  int seconds = 0;
  double epochTimeMs = 0;
  placeEpoch(st, g.glonass, h.epochField, week, seconds, epochTimeMs);
  const bool closesEpoch = openEpoch(st, week, seconds, epochTimeMs);

  // Each satellite straight from the message into the epoch record.
  int ambiguousSatellites = 0;
  for (int i = 0; i < h.count; ++i) {
    SatelliteFields s;
    readSatellite(r, g, s);
    ambiguousSatellites += applySatellite(st, g, s);
  }

  if (!h.synchronous && !closesEpoch) completeEpoch(st);
  if (!h.synchronous || closesEpoch) {
    return result(ambiguousSatellites > 0 ? Rtcm3Result::EpochAbsolute : Rtcm3Result::EpochModulo,
                  type);
  }
  return result(Rtcm3Result::Message, type);
}

Rtcm3Result decodeReferencePoint(Rtcm3ParserState& st, BitReader& r, int type) {
  r.skip(22);
  const std::int64_t x = r.getSignedBits(38);
  r.skip(2);
  const std::int64_t y = r.getSignedBits(38);
  r.skip(2);
  const std::int64_t z = r.getSignedBits(38);
  const std::uint64_t height = type == 1006 ? r.getBits(16) : 0;
  if (r.overrun()) return result(Rtcm3Result::Dropped, type);
  st.antennaX = static_cast<double>(x);
  st.antennaY = static_cast<double>(y);
  st.antennaZ = static_cast<double>(z);
  if (type == 1006) st.antennaHeight = static_cast<double>(height);
  return result(Rtcm3Result::Message, type);
}

Rtcm3Result decodeAntennaDescriptor(Rtcm3ParserState& st, const unsigned char* payload,
                                    int length, int type) {
  // 12-bit type and 12-bit station ID end on a byte boundary.
  if (length < 4) return result(Rtcm3Result::Dropped, type);
  const int count = payload[3];
  // Counted past the payload.
  if (4 + count > length) return result(Rtcm3Result::Dropped, type);
  std::memcpy(st.antennaDescriptor, payload + 4, static_cast<std::size_t>(count));
  st.antennaDescriptor[count] = '\0';
  return result(Rtcm3Result::Message, type);
}

}  // namespace

void rtcm3ResetState(Rtcm3ParserState& state) { state = Rtcm3ParserState(); }

Rtcm3Result rtcm3Parse(Rtcm3ParserState& st) {
  if (st.bufferedBytes < 0 || st.bufferedBytes > RTCM3_BUFFERSIZE) st.bufferedBytes = 0;
  int pos = st.skipBytes;
  if (pos < 0 || pos > st.bufferedBytes) pos = st.bufferedBytes;
  st.needBytes = 0;
  st.skipBytes = 0;
  bool accepted = false;
  while (st.bufferedBytes - pos >= int(Rtcm3Framer::headerBytes)) {
    const unsigned char* p = st.buffer + pos;
    std::size_t total = 0;
    const Rtcm3Framer::Result r = Rtcm3Framer::check(
        p, static_cast<std::size_t>(st.bufferedBytes - pos), Rtcm3Framer::Reserved::Any, total);
    if (r == Rtcm3Framer::NoFrame) {
      ++pos;
      continue;
    }
    st.messageLength = static_cast<int>(Rtcm3Framer::payloadLength(p));
    if (r == Rtcm3Framer::NeedMore) {
      st.needBytes = static_cast<int>(total);
      break;
    }
    if (r == Rtcm3Framer::Frame) {
      st.skipBytes = static_cast<int>(total);
      accepted = true;
      break;
    }
    ++pos;  // a failed frame costs only its first byte
  }
  if (!accepted && st.needBytes == 0) st.needBytes = 3;
  if (pos > 0) {
    std::memmove(st.buffer, st.buffer + pos, static_cast<std::size_t>(st.bufferedBytes - pos));
    st.bufferedBytes -= pos;
  }
  if (st.needBytes != 0) return Rtcm3Result();

  const unsigned char* payload = st.buffer + 3;
  const int length = st.messageLength;
  BitReader reader(payload, static_cast<std::size_t>(length));
  const int type = static_cast<int>(reader.getBits(12));
  st.messageType = type;
  if (type == 0) return Rtcm3Result();
  switch (type) {
    case 1001:
    case 1002:
    case 1003:
    case 1004:
    case 1009:
    case 1010:
    case 1011:
    case 1012:
      return decodeObservations(st, reader, type);
    case 1005:
    case 1006:
      return decodeReferencePoint(st, reader, type);
    case 1007:
    case 1008:
    case 1033:
      return decodeAntennaDescriptor(st, payload, length, type);
    case 1019:
      return result(decodeRtcm3GpsEphemeris(reader, st.ephemerisGPS) ? Rtcm3Result::Message
                                                                     : Rtcm3Result::Dropped,
                    type);
    case 1020:
      return result(decodeRtcm3GlonassEphemeris(reader, st.gpsWeek, st.gpsSeconds,
                                                st.ephemerisGLONASS)
                        ? Rtcm3Result::Message
                        : Rtcm3Result::Dropped,
                    type);
    default:
      return result(Rtcm3Result::Message, type);
  }
}

void setupObsTypes(Rtcm3ParserState& st) {
  static const int primary[RTCM3_OBSTYPES] = {RTCM3_C1,  RTCM3_C2,  RTCM3_P1,  RTCM3_P2,
                                              RTCM3_L1C, RTCM3_L2C, RTCM3_D1C, RTCM3_D2C,
                                              RTCM3_S1C, RTCM3_S2C};
  static const int alternative[RTCM3_OBSTYPES] = {-1,        -1,        -1,        -1,
                                                  RTCM3_L1P, RTCM3_L2P, RTCM3_D1P, RTCM3_D2P,
                                                  RTCM3_S1P, RTCM3_S2P};
  for (int i = 0; i < RTCM3_OBSTYPES; ++i) {
    st.obsTypeSlot[i] = primary[i];
    st.obsTypeFlag[i] = 1 << primary[i];
    st.obsTypeAltSlot[i] = alternative[i] < 0 ? 0 : alternative[i];
    st.obsTypeAltFlag[i] = alternative[i] < 0 ? 0 : 1 << alternative[i];
  }
  st.obsTypeCount = RTCM3_OBSTYPES;
}
