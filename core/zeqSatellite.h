#ifndef ZEQ_SATELLITE_H
#define ZEQ_SATELLITE_H

#include <cstddef>

// A satellite as the program names it everywhere: its system letter and its
// number within that system, as RINEX files and observation records write
// them (G05, R12, S20 for the SBAS satellite of PRN 120). A format that puts
// every system into one range of numbers is converted where it is read; a
// record or file that wants numbers gets them from here.
struct zeqSatellite {
  enum { sbasPrnOffset = 100 };

  char system = 0;  // 'G' GPS, 'R' GLONASS, 'S' SBAS
  int number = 0;   // GPS PRN, GLONASS slot, SBAS PRN - 100

  static constexpr zeqSatellite gps(int prn) { return {'G', prn}; }
  static constexpr zeqSatellite glonass(int slot) { return {'R', slot}; }
  static constexpr zeqSatellite sbas(int prn) { return {'S', prn - sbasPrnOffset}; }

  constexpr bool operator==(const zeqSatellite& o) const {
    return system == o.system && number == o.number;
  }
  constexpr bool operator!=(const zeqSatellite& o) const { return !(*this == o); }
  // By system, then number.
  constexpr bool operator<(const zeqSatellite& o) const {
    return system != o.system ? system < o.system : number < o.number;
  }
};

inline std::size_t qHash(const zeqSatellite& s, std::size_t seed = 0) noexcept {
  return ((static_cast<std::size_t>(static_cast<unsigned char>(s.system)) << 24) ^
          static_cast<std::size_t>(static_cast<unsigned>(s.number))) ^
         seed;
}

#endif
