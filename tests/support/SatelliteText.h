#ifndef ZEQ_TESTS_SATELLITETEXT_H
#define ZEQ_TESTS_SATELLITETEXT_H

#include <QtTest>

#include "core/zeqSatellite.h"

Q_DECLARE_METATYPE(zeqSatellite)

// A satellite in a failed comparison as the files name it ("G05").
inline char* toString(const zeqSatellite& s) {
  return QTest::toString(QString::asprintf("%c%02d", s.system ? s.system : '?', s.number));
}

#endif
