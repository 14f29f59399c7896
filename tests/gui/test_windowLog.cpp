// The log pane of the main window: one stamped line per message, the last
// 10000 characters, and plain text whatever a message holds.
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include "WindowTestSupport.h"
#include "app/zeqApp.h"
#include "support/ZeqTestMain.h"

using namespace windowtest;

namespace {
const int kPaneChars = 10000;
const int kStampChars = 18;  // "yy-MM-dd hh:mm:ss "

bool isStamp(const QString& text) {
  static const QRegularExpression stamp(QStringLiteral("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d $"));
  return stamp.match(text).hasMatch();
}

void log(const QByteArray& msg) { zeqApp::instance()->slotMessage(msg); }

// Whether the pane's document holds anything but plain characters.
bool hasMarkup(const QTextDocument* doc) {
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isAnchor() || format.isImageFormat() || format.fontWeight() != QFont::Normal) return true;
    }
  }
  return false;
}

QString latin1(const QByteArray& bytes) { return QString::fromLatin1(bytes); }
}  // namespace

class TestWindowLog : public QObject {
  Q_OBJECT
 private slots:
  void init() { clearStore(); }

  // One message: the pane is an empty first line, the UTC stamp and the text.
  void oneMessage_data() {
    QTest::addColumn<QByteArray>("msg");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("plain") << QByteArray("Configuration read: 2 stream(s)")
                           << "Configuration read: 2 stream(s)";
    QTest::newRow("NUL and line break escaped") << QByteArray("abc\0d\nef", 8) << "abc\\x00d\\nef";
    QTest::newRow("Latin-1") << QByteArray("\xe9t\xe9 \xb5") << latin1("\xe9t\xe9 \xb5");
    QTest::newRow("tags and entities")
        << QByteArray("<b>bold</b> &amp; <a href=\"file:///etc/passwd\">x</a> <img src=\"/etc/hostname\">")
        << "<b>bold</b> &amp; <a href=\"file:///etc/passwd\">x</a> <img src=\"/etc/hostname\">";
    QTest::newRow("a whole page") << QByteArray("<html><body><h1>401 Unauthorized</h1></body></html>")
                                  << "<html><body><h1>401 Unauthorized</h1></body></html>";
  }
  void oneMessage() {
    QFETCH(QByteArray, msg);
    QFETCH(QString, shown);
    zeqWindow window;
    QCOMPARE(logText(window), QString());
    log(msg);
    const QString pane = logText(window);
    QCOMPARE(pane.size(), 1 + kStampChars + shown.size());
    QVERIFY(pane.startsWith(QLatin1Char('\n')));
    QVERIFY2(isStamp(pane.mid(1, kStampChars)), qPrintable(pane));
    QCOMPARE(pane.mid(1 + kStampChars), shown);
    QVERIFY(!hasMarkup(part<QTextBrowser>(window, "logPane")->document()));
  }

  void longTextKeepsItsTail() {
    zeqWindow window;
    QByteArray longMsg;
    for (int i = 0; longMsg.size() < 12000; ++i) longMsg += QByteArray::number(i) + ',';
    log(longMsg);
    QCOMPARE(logText(window), latin1(longMsg.right(kPaneChars)));

    // Old text, line break, stamp and message: exactly their last 10000.
    zeqWindow second;
    log(QByteArray(6000, 'a'));
    log(QByteArray(6000, 'b'));
    const QString pane = logText(second);
    QCOMPARE(pane.size(), kPaneChars);
    const QString stamp = pane.mid(kPaneChars - 6000 - kStampChars, kStampChars);
    QVERIFY(isStamp(stamp));
    const QString whole = QString(1, '\n') + "xx-xx-xx xx:xx:xx " + QString(6000, 'a') + '\n' + stamp +
                          QString(6000, 'b');
    QCOMPARE(pane, whole.right(kPaneChars));
  }

  // A tagged line that has become the first of the pane stays literal.
  void taggedOldestLineStaysLiteral() {
    zeqWindow window;
    const QByteArray tagged("<b>bold</b> &amp; <a href=\"http://127.0.0.1/\">link</a>");
    log(tagged);
    // The next line cuts exactly the empty first line and the first stamp.
    const int fill = kPaneChars + 1 + kStampChars - 2 * (1 + kStampChars) - tagged.size();
    log(QByteArray(fill, 'x'));
    const QString pane = logText(window);
    QCOMPARE(pane.size(), kPaneChars);
    QVERIFY2(pane.startsWith(latin1(tagged) + '\n'), qPrintable(pane.left(100)));
    QVERIFY(isStamp(pane.mid(tagged.size() + 1, kStampChars)));
    log("next");
    QVERIFY(logText(window).endsWith("next"));
    QVERIFY(logText(window).contains("\">link</a>\n"));
    QVERIFY(!hasMarkup(part<QTextBrowser>(window, "logPane")->document()));
  }
};

ZEQ_TEST_MAIN(TestWindowLog)
#include "test_windowLog.moc"
