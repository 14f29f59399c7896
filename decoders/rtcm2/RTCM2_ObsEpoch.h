#ifndef ZEQ_RTCM2_OBSEPOCH_H
#define ZEQ_RTCM2_OBSEPOCH_H

#include <vector>

#include "core/zeqSatellite.h"

class RTCM2packet;

// Messages 18 (carrier phases) and 19 (pseudoranges) of one epoch, gathered
// until every kind of measurement the station sends has arrived.
class RTCM2_ObsEpoch {
 public:
  enum Kind {
    GPS_RANGE_L1 = 0x01,
    GPS_RANGE_L2 = 0x02,
    GPS_PHASE_L1 = 0x04,
    GPS_PHASE_L2 = 0x08,
    GLO_RANGE_L1 = 0x10,
    GLO_RANGE_L2 = 0x20,
    GLO_PHASE_L1 = 0x40,
    GLO_PHASE_L2 = 0x80,
  };

  RTCM2_ObsEpoch() { clear(); }

  void extract(const RTCM2packet& P);
  void clear();

  bool epochComplete() const;
  bool hasAllGpsKinds() const { return (availability & 0x0F) == 0x0F; }
  bool hasAllGlonassKinds() const { return (availability & 0xF0) == 0xF0; }
  bool hasSomeGps() const { return (availability & 0x0F) != 0; }

  // Carrier phase with the 2^23-cycle ambiguity fixed from the L1
  // pseudorange; 0 when the satellite has no phase or no L1 range.
  double fixedPhaseL1(int i) const;
  double fixedPhaseL2(int i) const;

  // Week and seconds of the epoch, placed in the hour nearest the reference.
  void resolveHourAmbiguity(int refWeek, double refSeconds, int& week, double& seconds) const;

  double time = 0;
  int count = 0;
  std::vector<zeqSatellite> satellites;
  std::vector<double> rangeCA;
  std::vector<double> rangeP1;
  std::vector<double> rangeL2;
  std::vector<double> phaseL1;
  std::vector<double> phaseL2;
  std::vector<int> lossL1;
  std::vector<int> lossL2;
  int availability = 0;
  bool gpsOnly = true;

 private:
  double fixedPhase(int i, bool l2) const;
};

// Places a time within the hour (s) in the hour nearest the reference time.
void resolveHourAmbiguity(double timeInHour, int refWeek, double refSeconds, int& week,
                          double& seconds);

#endif
