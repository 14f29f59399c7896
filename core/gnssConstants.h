#ifndef ZEQ_GNSSCONSTANTS_H
#define ZEQ_GNSSCONSTANTS_H

#include <cstdint>

// The GNSS facts of the program, each written once: physical constants,
// carrier frequencies, time units and the resolution of every field the
// decoders scale. An RTCM 3 field carries the data-field number (DF) of the
// standard; an RTCM 2 field the message it comes from. A decoded value is
// the field's integer times its resolution.

// Speed of light in vacuum (m/s), as the GPS and GLONASS documents fix it.
constexpr double kSpeedOfLight = 299792458.0;

// GPS carriers (Hz) and their wavelengths (m).
constexpr double kGpsL1Frequency = 1575.42e6;
constexpr double kGpsL2Frequency = 1227.60e6;
constexpr double kGpsL1Wavelength = kSpeedOfLight / kGpsL1Frequency;
constexpr double kGpsL2Wavelength = kSpeedOfLight / kGpsL2Frequency;

// GLONASS FDMA carriers: base plus frequency channel number k times step (Hz).
constexpr double kGlonassL1Base = 1.602e9;
constexpr double kGlonassL1Step = 562500.0;
constexpr double kGlonassL2Base = 1.246e9;
constexpr double kGlonassL2Step = 437500.0;
constexpr double glonassL1Wavelength(int k) {
  return kSpeedOfLight / (kGlonassL1Base + k * kGlonassL1Step);
}
constexpr double glonassL2Wavelength(int k) {
  return kSpeedOfLight / (kGlonassL2Base + k * kGlonassL2Step);
}

// WGS-84 earth gravitational constant (m^3/s^2) and rotation rate (rad/s),
// and the relativistic clock term F (s/m^0.5) of IS-GPS-200.
constexpr double kEarthGravitation = 3.986005e14;
constexpr double kEarthRotationRate = 7.2921151467e-5;
constexpr double kRelativisticClockF = -4.442807633e-10;

// Pi as IS-GPS-200 fixes it for semicircles; a format whose producers use
// the full double-precision value (RTIGS) takes kPi.
constexpr double kGpsPi = 3.1415926535898;
constexpr double kPi = 3.141592653589793;

// Time units (s). 64-bit, so that week * kSecondsPerWeek never overflows.
constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kSecondsPerWeek = 7 * kSecondsPerDay;
// GLONASS time runs three hours ahead of UTC.
constexpr int kGlonassMinusUtc = 3 * kSecondsPerHour;

// RTCM 3 observations 1001-1004 (GPS) and 1009-1012 (GLONASS).
constexpr double kDF011GpsL1Pseudorange = 0.02;             // m
constexpr double kDF012GpsL1PhaseMinusRange = 0.0005;       // m
constexpr int kDF012Invalid = -524288;                      // also DF018, DF042, DF048
constexpr double kDF014GpsAmbiguity = 299792.458;           // m, one light-millisecond
constexpr double kDF015GpsL1Cnr = 0.25;                     // dB-Hz
constexpr double kDF017GpsL2MinusL1Range = 0.02;            // m
constexpr int kDF017Invalid = -8192;                        // also DF047
constexpr double kDF018GpsL2PhaseMinusL1Range = 0.0005;     // m
constexpr double kDF020GpsL2Cnr = 0.25;                     // dB-Hz
constexpr int kDF040GlonassChannelOffset = 7;               // k = field - 7
constexpr double kDF041GlonassL1Pseudorange = 0.02;         // m
constexpr double kDF042GlonassL1PhaseMinusRange = 0.0005;   // m
constexpr double kDF044GlonassAmbiguity = 599584.916;       // m, two light-milliseconds
constexpr double kDF045GlonassL1Cnr = 0.25;                 // dB-Hz
constexpr double kDF047GlonassL2MinusL1Range = 0.02;        // m
constexpr double kDF048GlonassL2PhaseMinusL1Range = 0.0005; // m
constexpr double kDF050GlonassL2Cnr = 0.25;                 // dB-Hz

// RTCM 3 antenna reference point 1005 and 1006.
constexpr double kDF025AntennaCoordinate = 0.0001;  // m, also DF026 and DF027
constexpr double kDF028AntennaHeight = 0.0001;      // m

// RTCM 3 GPS ephemeris 1019 (semicircles are turned into radians with kGpsPi).
constexpr double kDF079GpsIdot = kGpsPi * 0x1p-43;      // rad/s
constexpr int kDF081GpsToc = 16;                        // s
constexpr double kDF082GpsAf2 = 0x1p-55;                // s/s^2
constexpr double kDF083GpsAf1 = 0x1p-43;                // s/s
constexpr double kDF084GpsAf0 = 0x1p-31;                // s
constexpr double kDF086GpsCrs = 0x1p-5;                 // m
constexpr double kDF087GpsDeltaN = kGpsPi * 0x1p-43;    // rad/s
constexpr double kDF088GpsM0 = kGpsPi * 0x1p-31;        // rad
constexpr double kDF089GpsCuc = 0x1p-29;                // rad
constexpr double kDF090GpsEccentricity = 0x1p-33;
constexpr double kDF091GpsCus = 0x1p-29;                // rad
constexpr double kDF092GpsSqrtA = 0x1p-19;              // m^0.5
constexpr int kDF093GpsToe = 16;                        // s
constexpr double kDF094GpsCic = 0x1p-29;                // rad
constexpr double kDF095GpsOmega0 = kGpsPi * 0x1p-31;    // rad
constexpr double kDF096GpsCis = 0x1p-29;                // rad
constexpr double kDF097GpsI0 = kGpsPi * 0x1p-31;        // rad
constexpr double kDF098GpsCrc = 0x1p-5;                 // m
constexpr double kDF099GpsOmega = kGpsPi * 0x1p-31;     // rad
constexpr double kDF100GpsOmegaDot = kGpsPi * 0x1p-43;  // rad/s
constexpr double kDF101GpsTgd = 0x1p-31;                // s

// RTCM 3 GLONASS ephemeris 1020.
constexpr int kDF107GlonassTkHour = 3600;              // s
constexpr int kDF107GlonassTkMinute = 60;              // s
constexpr int kDF107GlonassTkHalfMinute = 30;          // s
constexpr int kDF110GlonassTb = 900;                   // s
constexpr double kDF111GlonassVelocity = 0x1p-20;      // km/s, also DF114 and DF117
constexpr double kDF112GlonassPosition = 0x1p-11;      // km, also DF115 and DF118
constexpr double kDF113GlonassAcceleration = 0x1p-30;  // km/s^2, also DF116 and DF119
constexpr double kDF121GlonassGamma = 0x1p-40;
constexpr double kDF124GlonassTau = 0x1p-30;           // s

// RTCM 3 orbit and clock corrections 4050-4057 (proposed messages: no
// data-field numbers), and their code biases.
constexpr double kOrbitCorrection = 0.001;         // m
constexpr double kOrbitCorrectionRate = 0.00001;   // m/s
constexpr double kOrbitCorrectionRate2 = 0.0000002;
constexpr double kClockCorrection = 0.001;         // m
constexpr double kClockCorrectionRate = 0.00001;
constexpr double kClockCorrectionRate2 = 0.0000002;
constexpr double kCodeBias = 0.01;                 // m

// RTCM 2.
constexpr double kRtcm2ZCount = 0.6;                  // s, header word 2
constexpr double kRtcm2Msg3Coordinate = 0.01;         // m
constexpr double kRtcm2Msg18MeasurementTime = 1e-6;   // s after the Z-count, also 19 to 21
constexpr double kRtcm2Msg18Phase = 1.0 / 256;        // cycles, also message 20
constexpr double kRtcm2Msg19Pseudorange = 0.02;       // m
constexpr double kRtcm2Msg21RangeSmall = 0.02;        // m, scale factor bit 0
constexpr double kRtcm2Msg21RangeLarge = 0.32;        // m, scale factor bit 1
constexpr double kRtcm2Msg22PerMetre = 25600.0;       // 1/256 cm steps in a metre
constexpr double kRtcm2Msg24Coordinate = 0.0001;      // m, also the antenna height

#endif
