/*
 * Checks the text helpers behind file names, settings and log lines, and the number formatting.
 * Table-driven slots compare a helper's result with a literal from the row, while fixedField is
 * held against cFormat, which a later slot checks on its own. Several slots share their name with
 * the helper they test, so the helper is called with a leading :: to get past the member function.
 * The environment and the numeric locale are process-wide, so the slots that need them set them
 * themselves.
 */
#include <QtTest>
#include <QRandomGenerator>
#include <clocale>
#include <cmath>

#include "core/cFormat.h"
#include "core/zeqTextBuffer.h"
#include "core/zeqHelpers.h"

class TestHelpers : public QObject {
  Q_OBJECT
 private slots:
  void intervalSuffix_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QDateTime>("end");
    const QDate d(2008, 12, 1);
    const QDate next(2008, 12, 2);
    auto at = [](QDate date, int h, int m) { return QDateTime(date, QTime(h, m), Qt::UTC); };
    // The suffix is a letter for the hour, A for 0 up to X for 23, and the minute at which the
    // slot starts. 10:37:12 lies in the slot from 10:30 to 10:45, which gives K30 and the end
    // 10:45.
    QTest::newRow("10:37:12 15 min") << QTime(10, 37, 12) << "15 min" << "K30" << at(d, 10, 45);
    QTest::newRow("10:50 15 min") << QTime(10, 50) << "15 min" << "K45" << at(d, 11, 0);
    // The last slot of a day ends at midnight of the next day, so the date has to move along with
    // the time.
    QTest::newRow("23:50 15 min") << QTime(23, 50) << "15 min" << "X45" << at(next, 0, 0);
    QTest::newRow("00:00 5 min") << QTime(0, 0) << "5 min" << "A00" << at(d, 0, 5);
    QTest::newRow("12:59:59 1 min") << QTime(12, 59, 59) << "1 min" << "M59" << at(d, 13, 0);
    QTest::newRow("12:00:30 1 min") << QTime(12, 0, 30) << "1 min" << "M00" << at(d, 12, 1);
    QTest::newRow("14:30 30 min") << QTime(14, 30) << "30 min" << "O30" << at(d, 15, 0);
    QTest::newRow("00:00 30 min") << QTime(0, 0) << "30 min" << "A00" << at(d, 0, 30);
    QTest::newRow("23:10 1 hour") << QTime(23, 10) << "1 hour" << "X" << at(next, 0, 0);
    QTest::newRow("09:05 1 hour") << QTime(9, 5) << "1 hour" << "J" << at(d, 10, 0);
    QTest::newRow("1 day") << QTime(17, 3) << "1 day" << "0" << at(next, 0, 0);
    QTest::newRow("15min without blank") << QTime(10, 37) << "15min" << "K30" << at(d, 10, 45);
    // Counts that do not divide the hour would never end the slot search.
    QTest::newRow("0 min") << QTime(10, 37) << "0 min" << "0" << at(next, 0, 0);
    QTest::newRow("-5 min") << QTime(10, 37) << "-5 min" << "0" << at(next, 0, 0);
    QTest::newRow("x min") << QTime(10, 37) << "x min" << "0" << at(next, 0, 0);
    // Seven-minute slots would start at 0, 7, ... 56, and the one holding 10:58 would run past the
    // full hour. Such a count falls back to the daily suffix and the end of the day.
    QTest::newRow("7 min") << QTime(10, 58) << "7 min" << "0" << at(next, 0, 0);
    QTest::newRow("empty") << QTime(10, 37) << "" << "0" << at(next, 0, 0);
  }
  void intervalSuffix() {
    QFETCH(QTime, time);
    QFETCH(QString, interval);
    QFETCH(QString, suffix);
    QFETCH(QDateTime, end);
    QDateTime periodEnd;
    const QDateTime dt(QDate(2008, 12, 1), time, Qt::UTC);
    QCOMPARE(::intervalSuffix(dt, interval, &periodEnd), suffix);
    QCOMPARE(periodEnd, end);
    // An end at or before the given time would leave no room for the current period, so it must
    // lie strictly later.
    QVERIFY(periodEnd > dt);
    QCOMPARE(::intervalSuffix(dt, interval), suffix);
  }

  void expandEnvironmentVariable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expanded");
    QTest::addColumn<QString>("unset");  // the variable said to be unset
    QTest::newRow("set") << "${ZEQ_T_HOME}/data" << "/home/u/data" << "";
    // This row and the set but empty one both expand to /data; the returned name is what reports
    // the variable as unset.
    QTest::newRow("unset") << "${ZEQ_T_UNSET}/data" << "/data" << "ZEQ_T_UNSET";
    QTest::newRow("alone unset") << "${ZEQ_T_UNSET}" << "" << "ZEQ_T_UNSET";
    QTest::newRow("set but empty") << "${ZEQ_T_EMPTY}/data" << "/data" << "";
    QTest::newRow("no reference") << "/plain/$HOME/{x}" << "/plain/$HOME/{x}" << "";
    // The name reaches from the first ${ to the last }, so two references in a row are read as one
    // odd name, which is not set.
    QTest::newRow("greedy") << "${ZEQ_T_HOME}${ZEQ_T_HOME}" << "" << "ZEQ_T_HOME}${ZEQ_T_HOME";
    QTest::newRow("every occurrence") << "${ZEQ_T_HOME}" << "/home/u" << "";
  }
  void expandEnvironmentVariable() {
    qputenv("ZEQ_T_HOME", "/home/u");
    qputenv("ZEQ_T_EMPTY", "");
    qunsetenv("ZEQ_T_UNSET");
    QFETCH(QString, text);
    QFETCH(QString, expanded);
    QFETCH(QString, unset);
    // The call rewrites text in place and returns the name of the unset variable, so text can be
    // compared only afterwards.
    QCOMPARE(::expandEnvironmentVariable(text), unset);
    QCOMPARE(text, expanded);
  }

  void oneLogLine_data() {
    QTest::addColumn<QByteArray>("msg");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << QByteArray("ABCD0: Data Timeout") << QByteArray("ABCD0: Data Timeout");
    QTest::newRow("line break") << QByteArray("a\nb") << QByteArray("a\\nb");
    QTest::newRow("CR LF at the end") << QByteArray("a\r\n") << QByteArray("a\\r\\n");
    // The explicit length 3 is needed: built from the literal alone, the QByteArray would end at
    // the NUL.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("a\\x00b");
    QTest::newRow("tab, ESC, DEL") << QByteArray("\t\x1b\x7f") << QByteArray("\\t\\x1B\\x7F");
    QTest::newRow("Latin-1 and UTF-8 kept") << QByteArray("\xe9 \xc3\xa9") << QByteArray("\xe9 \xc3\xa9");
    // Backslashes are not escaped themselves, so this text and a real line break give the same log
    // line; the escaping cannot be undone.
    QTest::newRow("already escaped stays") << QByteArray("a\\nb") << QByteArray("a\\nb");
  }
  void oneLogLine() {
    QFETCH(QByteArray, msg);
    QFETCH(QByteArray, line);
    QCOMPARE(::oneLogLine(msg), line);
  }

  void safeFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "ABCD0" << "ABCD0";
    // The two leading dots and each slash become one underscore each, while the dots after the
    // first slash stay.
    QTest::newRow("slash") << "../../etc/passwd" << "___.._etc_passwd";
    QTest::newRow("dot dot") << ".." << "__";
    QTest::newRow("dot") << "." << "_";
    QTest::newRow("backslash") << "a\\b" << "a_b";
    QTest::newRow("control") << QString("a\nb\tc") << "a_b_c";
    QTest::newRow("empty") << "" << "_";
    QTest::newRow("inner dots kept") << "AB.CD" << "AB.CD";
  }
  void safeFileName() {
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(::safeFileName(name), safe);
  }

  void fixedFieldEqualsPrintf() {
    // Includes values near a rounding tie. The double for 1.0005 lies just below it and prints as
    // 1.000, but multiplied by 1000 it becomes exactly 1000.5, which would round up to 1.001. 1e15
    // is wider than 14 characters and must not be cut.
    const double values[] = {0.0, -0.0, 0.0005, 0.0015, 0.0025, -0.0005, 1.0005, 20200000.0065,
                             20200000.006, 123456789.12345, -987654321.9995, 9999999999.9995,
                             1e15, 5e-324, 0.125, 2.5, 106151716.7155};
    for (double v : values) {
      for (int precision : {3, 7}) {
        QCOMPARE(fixedField(v, 14, precision), cFormat("%14.*f", precision, v));
      }
    }
    // The fixed seed makes a failure repeatable. The powers 0 to 11 give magnitudes up to 5e10, so
    // some results outgrow the 14 characters as well.
    QRandomGenerator random(12345);
    for (int i = 0; i < 20000; ++i) {
      const double v = (random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(12));
      QCOMPARE(fixedField(v, 14, 3), cFormat("%14.3f", v));
    }
  }

  void cFormatIgnoresTheProcessLocale() {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that old points to.
    const QByteArray saved = old ? QByteArray(old) : QByteArray("C");
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may not exist; C conventions either way
    QCOMPARE(cFormat("%18.11e", -0.0), QByteArray("-0.00000000000e+00"));
    QCOMPARE(cFormat("%18.11e", 1.5e-5), QByteArray(" 1.50000000000e-05"));
    QCOMPARE(cFormat("%5.1f|%02d", 2.5, 7), QByteArray("  2.5|07"));
    // The field width forces a long result, which has to arrive whole: 299 blanks and the digit.
    const QByteArray longText = cFormat("%300d", 1);
    QCOMPARE(longText.size(), 300);
    QVERIFY(longText.endsWith('1'));
    std::setlocale(LC_NUMERIC, saved.constData());
  }
};

QTEST_GUILESS_MAIN(TestHelpers)
#include "test_helpers.moc"
