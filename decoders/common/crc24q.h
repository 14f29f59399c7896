#ifndef ZEQ_CRC24Q_H
#define ZEQ_CRC24Q_H

#include <cstddef>

// CRC-24Q of RTCM 3 (polynomial 0x1864CFB, initial value 0, MSB first).
unsigned int crc24q(const unsigned char* data, std::size_t length);

#endif
