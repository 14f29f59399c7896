/*
 * Constructs the sender without a QObject parent, so no parent deletes it.
 */
#include "decoders/rtigs/ephSenderRTIGS.h"

ephSenderRTIGS::ephSenderRTIGS() : QObject(nullptr) {}
