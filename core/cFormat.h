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

// "%<width>.<precision>f" of one value, exactly as printf writes it, without
// printf's cost (zeqTextBuffer::appendFixed, which records use).
QByteArray fixedField(double value, int width, int precision);

#endif
