#ifndef ZEQ_TESTS_ZEQTESTMAIN_H
#define ZEQ_TESTS_ZEQTESTMAIN_H

#include <QObject>
#include <QtTest>

// Runs a QtTest object inside a zeqApp (no window) whose settings store is a
// private INI file in a temporary folder, never the user's, and whose
// working directory is a temporary folder too: what the code under test
// writes beside itself (raw files without a RINEX directory) goes there.
int runWithZeqApp(int argc, char** argv, QObject* test);

#define ZEQ_TEST_MAIN(TestClass)             \
  int main(int argc, char* argv[]) {         \
    TestClass test;                          \
    return runWithZeqApp(argc, argv, &test); \
  }

#endif
