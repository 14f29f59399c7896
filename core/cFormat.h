#ifndef ZEQ_CFORMAT_H
#define ZEQ_CFORMAT_H

#include <QByteArray>

// printf with the C conventions whatever the process locale: a point as
// decimal separator, "-0.0" for negative zero, lower-case e with at least two
// exponent digits. Files that other GNSS software reads are built with it.
QByteArray cFormat(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#endif
