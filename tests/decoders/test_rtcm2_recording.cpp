// A recorded RTCM 2 stream decoded against two independent decoders:
// gpsd's gpsdecode message by message and RTKLIB's convbin epoch by epoch;
// and built messages 24 against gpsdecode.
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/gpsTime.h"
#include "decoders/rtcm2/RTCM2Decoder.h"
#include "decoders/rtcm2/RTCM2_03.h"
#include "decoders/rtcm2/RTCM2_22.h"
#include "decoders/rtcm2/RTCM2_23.h"
#include "decoders/rtcm2/RTCM2_24.h"
#include "decoders/rtcm2/RTCM2_ObsEpoch.h"
#include "decoders/rtcm2/RTCM2packet.h"
#include "support/Rtcm2TestEncoder.h"
#include "support/Peers.h"

namespace {

const QString kRecording = QStringLiteral(ZEQ_DATA_DIR "/rtcm2/bend-2020-01.rtcm2");

QByteArray readRecording() {
  QFile f(kRecording);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

bool runTool(const QString& tool, const QStringList& args, const QString& input, QByteArray& out,
             const QString& dir = QString()) {
  QProcess p;
  if (!dir.isEmpty()) p.setWorkingDirectory(dir);
  if (!input.isEmpty()) p.setStandardInputFile(input);
  p.start(tool, args);
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished(1000);
    return false;
  }
  out = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit;
}

struct RinexSat {
  double c1 = 0, l1 = 0, p2 = 0, l2 = 0;
};

// RINEX 2.11 observation records with the types C1 L1 P2 L2 (one line per
// satellite), keyed by second of the day.
std::map<qint64, std::map<int, RinexSat>> readRinex(const QByteArray& text) {
  std::map<qint64, std::map<int, RinexSat>> epochs;
  const QList<QByteArray> lines = text.split('\n');
  int i = 0;
  while (i < lines.size() && !lines[i].contains("END OF HEADER")) ++i;
  ++i;
  while (i < lines.size()) {
    const QByteArray& h = lines[i];
    if (h.size() < 32) {
      ++i;
      continue;
    }
    const int hour = h.mid(10, 2).trimmed().toInt();
    const int minute = h.mid(13, 2).trimmed().toInt();
    const double second = h.mid(15, 11).trimmed().toDouble();
    const int n = h.mid(29, 3).trimmed().toInt();
    const qint64 key = std::llround((hour * 3600 + minute * 60 + second) * 1000);
    std::vector<int> prns;
    for (int k = 0; k < n; ++k) prns.push_back(h.mid(33 + 3 * k, 2).trimmed().toInt());
    ++i;
    for (int k = 0; k < n && i < lines.size(); ++k, ++i) {
      const QByteArray l = lines[i].leftJustified(64, ' ');
      RinexSat s;
      s.c1 = l.mid(0, 14).trimmed().toDouble();
      s.l1 = l.mid(16, 14).trimmed().toDouble();
      s.p2 = l.mid(32, 14).trimmed().toDouble();
      s.l2 = l.mid(48, 14).trimmed().toDouble();
      epochs[key][prns[k]] = s;
    }
  }
  return epochs;
}

// gpsdecode reads each coordinate of message 24 as an unsigned 38-bit count
// of 0.0001 m and joins the upper parts of x and y at other places: x's
// upper 24 bits 8 bits up (not 14), over the 14 bits that follow; y's upper
// 8 bits 32 bits up (not 30). z it joins as sent. Our values, turned back
// into counts and joined the same way, must give its numbers exactly.
qint64 count38(double metres) { return std::llround(metres / 0.0001) & ((qint64(1) << 38) - 1); }
double gpsdecodeX(double x) {
  const qint64 c = count38(x);
  return static_cast<double>((c >> 14) << 8 | (c & 0x3FFF)) * 0.0001;
}
double gpsdecodeY(double y) {
  const qint64 c = count38(y);
  return static_cast<double>((c >> 30) << 32 | (c & 0x3FFFFFFF)) * 0.0001;
}
double gpsdecodeZ(double z) { return static_cast<double>(count38(z)) * 0.0001; }

// Its system and antenna height follow another layout (gs stays 0 whatever
// bit 118 holds; ah, in 1/256 m, appears when bit 119 is clear): only GPS
// messages are compared, and the height is not.
void compareWithGpsdecode(const RTCM2_24& msg, const QJsonObject& m) {
  QCOMPARE(msg.isGPS, m.value("gs").toInt() == 0);
  const double ours[3] = {gpsdecodeX(msg.x), gpsdecodeY(msg.y), gpsdecodeZ(msg.z)};
  const char* axes[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i)
    QVERIFY2(qAbs(ours[i] - m.value(axes[i]).toDouble()) < 0.00005,
             qPrintable(QString("%1: ours %2 gpsdecode %3")
                            .arg(axes[i])
                            .arg(ours[i], 0, 'f', 4)
                            .arg(m.value(axes[i]).toDouble(), 0, 'f', 4)));
}

// Phases that differ by whole 2^23-cycle ambiguities only.
bool samePhase(double ours, double theirs, double tolerance) {
  const double d = (ours - theirs) / 8388608.0;
  return std::fabs(d - std::round(d)) * 8388608.0 < tolerance;
}

}  // namespace

class TestRtcm2Recording : public QObject {
  Q_OBJECT

 private slots:
  void messagesAgainstGpsdecode() {
    const QString tool = QStandardPaths::findExecutable("gpsdecode");
    ZEQ_NEED(!tool.isEmpty(), "gpsdecode (Debian package gpsd-clients) is not installed");
    QByteArray buffer = readRecording();
    ZEQ_NEED(!buffer.isEmpty(), "recording rtcm2/bend-2020-01.rtcm2 is missing");
    QByteArray json;
    QVERIFY(runTool(tool, {"-j"}, kRecording, json));
    QList<QJsonObject> peer;
    for (const QByteArray& line : json.split('\n')) {
      const QJsonDocument doc = QJsonDocument::fromJson(line);
      if (doc.isObject() && doc.object().value("class").toString() == "RTCM2") peer.append(doc.object());
    }
    QVERIFY(peer.size() > 100);

    RTCM2packet packet;
    RTCM2_03 msg03;
    RTCM2_22 msg22;
    QList<RTCM2_24> referencePoints;
    int index = 0;
    QMap<int, int> checked;
    for (;;) {
      const RTCM2packet::ReadResult r = packet.readPacket(buffer);
      if (r == RTCM2packet::ByteDropped) continue;
      if (r != RTCM2packet::PacketRead) break;
      QVERIFY2(index < peer.size(), "more packets than the peer found");
      const QJsonObject m = peer[index++];
      const int type = packet.messageType();
      QCOMPARE(type, m.value("type").toInt());
      QCOMPARE(int(packet.nDataWords()), m.value("length").toInt());
      QVERIFY(qAbs(packet.modifiedZCount() * 0.6 - m.value("zcount").toDouble()) < 1e-6);
      QCOMPARE(int((packet.headerWord1 >> 6) & 0x3FF), m.value("station_id").toInt());
      QCOMPARE(int((packet.headerWord2 >> 14) & 7), m.value("seqnum").toInt());
      QCOMPARE(int((packet.headerWord2 >> 6) & 7), m.value("station_health").toInt());
      ++checked[type];
      if (type == 3) {
        RTCM2_03& msg = msg03;
        msg.extract(packet);
        QVERIFY(msg.valid);
        QVERIFY(qAbs(msg.x - m.value("x").toDouble()) < 0.005);
        QVERIFY(qAbs(msg.y - m.value("y").toDouble()) < 0.005);
        QVERIFY(qAbs(msg.z - m.value("z").toDouble()) < 0.005);
      } else if (type == 22) {
        RTCM2_22& msg = msg22;
        msg.extract(packet);
        QVERIFY(msg.valid);
        const char* axes[3] = {"dx", "dy", "dz"};
        for (int i = 0; i < 3; ++i) QVERIFY(qAbs(msg.dL1[i] * 100 - m.value(axes[i]).toDouble()) < 1e-5);
      } else if (type == 23) {
        RTCM2_23 msg;
        msg.extract(packet);
        QVERIFY(msg.valid);
        QCOMPARE(QString::fromLatin1(msg.antType), m.value("ad").toString());
      } else if (type == 24) {
        RTCM2_24 msg;
        msg.extract(packet);
        QVERIFY(msg.valid);
        compareWithGpsdecode(msg, m);
        referencePoints.append(msg);
      } else if (type == 18 || type == 19) {
        RTCM2_ObsEpoch epoch;
        epoch.extract(packet);
        const bool l2 = (m.value("f").toInt() & 2) != 0;
        const double t = std::floor((m.value("zcount").toDouble() + m.value("tom").toDouble() * 1e-6) * 100 + 0.5) / 100;
        QVERIFY(qAbs(epoch.time - t) < 1e-9);
        const QJsonArray sats = m.value("satellites").toArray();
        QCOMPARE(epoch.count, sats.size());
        for (int k = 0; k < sats.size(); ++k) {
          const QJsonObject s = sats[k].toObject();
          int prn = s.value("ident").toInt();
          if (prn == 0) prn = 32;
          const zeqSatellite key =
              s.value("g").toInt() == 1 ? zeqSatellite::glonass(prn) : zeqSatellite::gps(prn);
          // the peer lists the satellites in its own order
          const auto found = std::find(epoch.satellites.begin(), epoch.satellites.end(), key);
          QVERIFY(found != epoch.satellites.end());
          const std::size_t j = static_cast<std::size_t>(found - epoch.satellites.begin());
          if (type == 18) {
            const double phase = l2 ? epoch.phaseL2[j] : epoch.phaseL1[j];
            QCOMPARE(-phase * 256, s.value("carrierphase").toDouble());
            QCOMPARE(l2 ? epoch.lossL2[j] : epoch.lossL1[j], s.value("clc").toInt());
          } else {
            const double range = l2 ? epoch.rangeL2[j]
                                    : (s.value("pc").toInt() ? epoch.rangeP1[j] : epoch.rangeCA[j]);
            QVERIFY(qAbs(range - s.value("pseudorange").toDouble() * 0.02) < 1e-6);
          }
        }
      }
    }
    QCOMPARE(index, peer.size());
    // The reference point is message 3's position moved by the offsets of
    // message 22 (the station sends the same ones throughout), within
    // message 3's centimetre.
    QCOMPARE(referencePoints.size(), checked.value(24));
    QVERIFY(msg03.valid && msg22.valid);
    const double station[3] = {msg03.x, msg03.y, msg03.z};
    for (const RTCM2_24& msg : referencePoints) {
      const double arp[3] = {msg.x, msg.y, msg.z};
      for (int i = 0; i < 3; ++i)
        QVERIFY2(qAbs(arp[i] - (station[i] + msg22.dL1[i])) <= 0.005 + 1.0 / 25600,
                 qPrintable(QString("axis %1: %2").arg(i).arg(arp[i], 0, 'f', 4)));
    }
    for (int type : {3, 18, 19, 22, 23, 24}) QVERIFY2(checked.value(type) > 0, qPrintable(QString::number(type)));
  }

  // Messages 24 built from coordinates of both signs and at the ends of
  // the 38-bit range, read by gpsdecode and by us.
  void message24AgainstGpsdecode_data() {
    QTest::addColumn<qint64>("x");
    QTest::addColumn<qint64>("y");
    QTest::addColumn<qint64>("z");
    QTest::newRow("station") << qint64(-23865927761) << qint64(-39229153501) << qint64(44134199822);
    QTest::newRow("other octant") << qint64(23865927761) << qint64(39229153501) << qint64(-44134199822);
    QTest::newRow("minus one count") << qint64(-1) << qint64(-2) << qint64(-3);
    QTest::newRow("plus one count") << qint64(1) << qint64(2) << qint64(3);
    QTest::newRow("low bits zero") << qint64(-64) << qint64(-128) << qint64(-4096);
    QTest::newRow("range ends") << (qint64(1) << 37) - 1 << -(qint64(1) << 37) << qint64(0);
  }
  void message24AgainstGpsdecode() {
    QFETCH(qint64, x);
    QFETCH(qint64, y);
    QFETCH(qint64, z);
    const QString tool = QStandardPaths::findExecutable("gpsdecode");
    ZEQ_NEED(!tool.isEmpty(), "gpsdecode (Debian package gpsd-clients) is not installed");
    Rtcm2Bits bits;
    const qint64 counts[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
      const std::uint64_t c = static_cast<std::uint64_t>(counts[i]) & ((std::uint64_t(1) << 38) - 1);
      bits.add(c >> 6, 32).add(c & 63, 6);
      if (i < 2) bits.add(0, 2);
    }
    bits.add(0, 1).add(1, 1).add(12345, 18).add(0, 6);
    Rtcm2TestEncoder enc;
    QByteArray stream = enc.leadWord(false);
    stream += enc.packet(24, 1000, bits);
    stream += enc.packet(24, 1001, bits);  // the peer reports a packet once the next starts
    QTemporaryDir dir;
    const QString file = dir.filePath("m24.rtcm2");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(stream) == stream.size());
    f.close();
    QByteArray json;
    QVERIFY(runTool(tool, {"-j"}, file, json));
    const QJsonObject m = QJsonDocument::fromJson(json.split('\n').value(0)).object();
    QCOMPARE(m.value("type").toInt(), 24);

    RTCM2packet packet;
    QCOMPARE(packet.readPacket(stream), RTCM2packet::PacketRead);
    RTCM2_24 msg;
    msg.extract(packet);
    QVERIFY(msg.valid);
    QCOMPARE(msg.x, x * 0.0001);
    QCOMPARE(msg.y, y * 0.0001);
    QCOMPARE(msg.z, z * 0.0001);
    QCOMPARE(msg.height, 1.2345);
    compareWithGpsdecode(msg, m);
  }

  // A correction stream (messages 1, 3, 14, 16, 31): the same packets as
  // the peer; the peer needs a few packets to lock on and misses the first.
  void correctionStreamFraming() {
    const QString tool = QStandardPaths::findExecutable("gpsdecode");
    ZEQ_NEED(!tool.isEmpty(), "gpsdecode (Debian package gpsd-clients) is not installed");
    const QString file = QStringLiteral(ZEQ_DATA_DIR "/rtcm2/dgps-2011-03-03.rtcm2");
    QFile f(file);
    ZEQ_NEED(f.open(QIODevice::ReadOnly), "recording rtcm2/dgps-2011-03-03.rtcm2 is missing");
    QByteArray buffer = f.readAll();
    QByteArray json;
    QVERIFY(runTool(tool, {"-j"}, file, json));
    QStringList peer;
    for (const QByteArray& line : json.split('\n')) {
      const QJsonObject m = QJsonDocument::fromJson(line).object();
      if (m.value("class").toString() != "RTCM2") continue;
      peer << QString("%1 %2 %3").arg(m.value("type").toInt()).arg(m.value("zcount").toDouble(), 0, 'f', 1)
                  .arg(m.value("length").toInt());
    }
    QStringList ours;
    RTCM2packet packet;
    for (;;) {
      const RTCM2packet::ReadResult r = packet.readPacket(buffer);
      if (r == RTCM2packet::ByteDropped) continue;
      if (r != RTCM2packet::PacketRead) break;
      ours << QString("%1 %2 %3").arg(packet.messageType()).arg(packet.modifiedZCount() * 0.6, 0, 'f', 1)
                  .arg(packet.nDataWords());
    }
    QVERIFY(peer.size() > 50);
    QVERIFY(ours.size() >= peer.size());
    QVERIFY(ours.size() - peer.size() <= 3);
    QCOMPARE(ours.mid(ours.size() - peer.size()), peer);
  }

  // Both place the first epoch in the hour nearest the clock and each later
  // one near the epoch before it: with a clock half an hour before the
  // recording, its later epochs must not fall back an hour.
  void epochsAgainstConvbin_data() {
    QTest::addColumn<QTime>("clock");
    QTest::newRow("clock in the recording's hour") << QTime(10, 30);
    QTest::newRow("clock half an hour before") << QTime(1, 19, 50);
  }
  void epochsAgainstConvbin() {
    QFETCH(QTime, clock);
    const QString tool = QStandardPaths::findExecutable("convbin");
    ZEQ_NEED(!tool.isEmpty(), "convbin (Debian package rtklib) is not installed");
    const QByteArray bytes = readRecording();
    ZEQ_NEED(!bytes.isEmpty(), "recording rtcm2/bend-2020-01.rtcm2 is missing");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray ignored;
    QVERIFY(runTool(tool,
                    {"-r", "rtcm2", "-tr", "2020/01/15", clock.toString("HH:mm:ss"), "-v", "2.11", "-o",
                     dir.filePath("peer.obs"), kRecording},
                    QString(), ignored, dir.path()));
    QFile rinex(dir.filePath("peer.obs"));
    QVERIFY(rinex.open(QIODevice::ReadOnly));
    const auto peer = readRinex(rinex.readAll());
    QVERIFY(!peer.empty());

    // Same reference time as the peer, fed in the offline chunk size.
    setOfflineClock(QDateTime(QDate(2020, 1, 15), clock, Qt::UTC));
    RTCM2Decoder dec("BEND");
    std::vector<std::string> err;
    std::map<qint64, std::map<int, const t_obsInternal*>> ours;
    std::vector<t_obs> all;
    for (int pos = 0; pos < bytes.size(); pos += 1024) {
      dec.decode(bytes.constData() + pos, qMin(1024, int(bytes.size()) - pos), err);
      all.insert(all.end(), dec.decodedObs.begin(), dec.decodedObs.end());
      dec.decodedObs.clear();
    }
    double last = -1;
    for (const t_obs& o : all) {
      const QDateTime t = gpsWeekToDateTime(o.obsData.GPSWeek, o.obsData.GPSWeeks);
      QCOMPARE(t.date(), QDate(2020, 1, 15));
      // epoch after epoch, never back
      const double at = o.obsData.GPSWeek * 604800.0 + o.obsData.GPSWeeks;
      QVERIFY2(at >= last, qPrintable(t.toString(Qt::ISODateWithMs)));
      last = at;
      const qint64 key = std::llround(std::fmod(o.obsData.GPSWeeks, 86400.0) * 1000);
      ours[key][o.obsData.satNum] = &o.obsData;
    }
    QCOMPARE(ours.size(), peer.size());
    QCOMPARE(int(ours.size()), 28);  // every epoch of the recording
    auto mine = ours.begin();
    for (auto theirs = peer.begin(); theirs != peer.end(); ++theirs, ++mine) {
      QCOMPARE(mine->first, theirs->first);
      QCOMPARE(mine->second.size(), theirs->second.size());
      for (const auto& sat : theirs->second) {
        QVERIFY(mine->second.count(sat.first));
        const t_obsInternal& o = *mine->second.at(sat.first);
        const QString where = QString("epoch %1 G%2").arg(theirs->first).arg(sat.first);
        QVERIFY2(qAbs(o.C1 - sat.second.c1) < 0.0015, qPrintable(where));
        QVERIFY2(qAbs(o.P2 - sat.second.p2) < 0.0015, qPrintable(where));
        QVERIFY2(samePhase(o.L1, sat.second.l1, 0.003), qPrintable(where));
        QVERIFY2(samePhase(o.L2, sat.second.l2, 0.003), qPrintable(where));
        // the phase lies within half an ambiguity of the range
        QVERIFY(qAbs(o.L1 * 0.19029367279836487 - o.C1) < 4194304 * 0.19029367279836487);
      }
    }
  }
};

QTEST_GUILESS_MAIN(TestRtcm2Recording)
#include "test_rtcm2_recording.moc"
