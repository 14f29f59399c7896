/*
 * The base's virtual destructor is defined here, once for every decoder.
 */
#include "core/GPSDecoder.h"

GPSDecoder::~GPSDecoder() = default;
