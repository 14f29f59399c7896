#ifndef ZEQ_TESTS_PEERS_H
#define ZEQ_TESTS_PEERS_H

#include <QString>
#include <QtTest>

// A recording or an independent tool (convbin, str2str, gpsdecode, ...) that
// a test needs. Without it the test is skipped, so that a developer without
// the tools can run the rest, unless ZEQ_REQUIRE_PEERS is set (as CI does):
// then a missing one fails.
#define ZEQ_NEED(present, what)                                                    \
  do {                                                                             \
    if (!(present)) {                                                              \
      const QString zeqNeedText = QStringLiteral("missing: ") + QString(what);    \
      if (qEnvironmentVariableIsSet("ZEQ_REQUIRE_PEERS")) QFAIL(qPrintable(zeqNeedText)); \
      QSKIP(qPrintable(zeqNeedText));                                              \
    }                                                                              \
  } while (0)

#endif
