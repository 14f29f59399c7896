// The log as an operator's tools read it: every message one line with its
// time stamp, whatever the network put into a name or an answer, and stored
// settings that cannot be used named once at start.
#include <QtTest>

#include "support/TestCaster.h"
#include "support/ZeqProcess.h"

namespace {
QList<QByteArray> logLines(const ZeqProcess& zeq) {
  QFile f(zeq.homeFile("zeq.log"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> lines = f.readAll().split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool stamped(const QByteArray& line) {
  static const QRegularExpression stamp(QStringLiteral("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
  return stamp.match(QString::fromLatin1(line)).hasMatch();
}

int countContaining(const QList<QByteArray>& lines, const QByteArray& part) {
  int n = 0;
  for (const QByteArray& l : lines) n += l.contains(part) ? 1 : 0;
  return n;
}
}  // namespace

class TestLogLines : public QObject {
  Q_OBJECT
 private slots:
  // A mountpoint holding an encoded line break, NUL, CR and a tab reaches
  // the log in many messages; none of them may start a line of its own.
  void controlCharactersInANameStayInTheirLine() {
    TestCaster caster;
    caster.setDefaultScript(TestCaster::icy("some bytes"));
    ZeqProcess zeq;
    // Not QString::arg: the escapes look like its place markers.
    const QString url = QStringLiteral("//127.0.0.1:") + QString::number(caster.port()) +
                        QStringLiteral("/AB%0A99-01-01%2000:00:00%20forged%00x%0D%09y");
    {
      auto s = zeq.settings();
      s->setValue("mountPoints", QStringList{url + " ZERO 50.0 8.0 no"});
      s->setValue("logFile", zeq.homeFile("zeq.log"));
      s->setValue("rnxPath", zeq.home());
    }
    zeq.start({"-nw"});
    QVERIFY2(caster.waitForConnections(1, 10000), logLines(zeq).join('|').constData());
    QDeadlineTimer deadline(10000);
    while (countContaining(logLines(zeq), "Get Data: ") == 0 && !deadline.hasExpired()) {
      QThread::msleep(20);
    }
    zeq.interrupt();
    QVERIFY(zeq.waitForFinished(10000));
    const QList<QByteArray> lines = logLines(zeq);
    QVERIFY(lines.size() >= 3);
    for (const QByteArray& line : lines) QVERIFY2(stamped(line), line.constData());
    QCOMPARE(countContaining(lines, "Get Data: AB\\n99-01-01 00:00:00 forged\\x00x\\r\\ty in original format"),
             1);
    QCOMPARE(countContaining(lines, "forged"), 1);
  }

  // Each stored number that is none, and each port outside 1-65535, is said
  // once at start; empty texts and 0 (a port switched off) are no fault.
  void unusableSettingsAreNamedOnce() {
    ZeqProcess zeq;
    {
      auto s = zeq.settings();
      s->setValue("logFile", zeq.homeFile("zeq.log"));
      s->setValue("waitTime", "five");
      s->setValue("outPort", "70000");
      s->setValue("proxyPort", "-1");
      s->setValue("rnxSampl", "5s");
      s->setValue("corrPort", "");
      s->setValue("outEphPort", "0");
      s->setValue("binSampl", 10);
      s->setValue("adviseFail", " 15 ");
    }
    zeq.start({"-nw"});
    QVERIFY(zeq.waitForFinished(20000));
    const QList<QByteArray> lines = logLines(zeq);
    QCOMPARE(countContaining(lines, "invalid value for "), 4);
    for (const QByteArray& expected :
         {QByteArray("invalid value for waitTime: five"), QByteArray("invalid value for outPort: 70000"),
          QByteArray("invalid value for proxyPort: -1"), QByteArray("invalid value for rnxSampl: 5s")}) {
      QCOMPARE(countContaining(lines, expected), 1);
    }
  }
};

QTEST_GUILESS_MAIN(TestLogLines)
#include "test_logLines.moc"
