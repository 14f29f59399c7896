/*
 * Feeds raw byte chunks to a zeqZeroDecoder and compares the files it leaves in a temporary
 * directory with the bytes that went in. Each decoder is built from what zeqSettingsStore::read()
 * returns, so a test has to store its settings before it constructs one. The offline clock
 * supplies the day in the file name, and init() resets clock and append setting before each test.
 */
#include <QtTest>

#include "app/zeqSettingsStore.h"
#include "core/gpsTime.h"
#include "decoders/raw/zeqZeroDecoder.h"

class TestZeroDecoder : public QObject {
  Q_OBJECT
  QTemporaryDir settingsDir;
  QTemporaryDir rawDir;

  QByteArray readFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  void decode(zeqZeroDecoder& d, const QByteArray& bytes) {
    // The list starts with an entry, so the emptiness check below passes only if decode() clears
    // the list itself.
    std::vector<std::string> errors{"stale"};
    QCOMPARE(d.decode(bytes.constData(), int(bytes.size()), errors), 0);
    QVERIFY(errors.empty());
    QVERIFY(d.decodedObs.empty());
  }

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName("OKV");
    QCoreApplication::setApplicationName("OKV_NTRIP_Client");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings().setValue("rnxPath", rawDir.path());
  }

  void init() {
    QSettings().setValue("rnxAppend", 0);
    setOfflineClock(QDateTime(QDate(2008, 12, 1), QTime(10, 0), Qt::UTC));
  }

  void bytesGoUnchangedIntoTheDayFileAndRotate() {
    // The length must be given: the first byte is NUL, and without the 5 the array would end there
    // and be empty.
    const QByteArray first("\x00\xD3\n\r\xFF", 5);
    const QByteArray second("abc");
    const QString day1 = rawDir.filePath("STA10_081201");
    const QString day2 = rawDir.filePath("STA10_081202");
    {
      zeqZeroDecoder d("STA10", zeqSettingsStore::read());
      decode(d, first);
      decode(d, second);
      QCOMPARE(readFile(day1), first + second);
      setOfflineClock(QDateTime(QDate(2008, 12, 2), QTime(0, 0, 1), Qt::UTC));
      decode(d, "next");
      QCOMPARE(readFile(day1), first + second);
      QCOMPARE(readFile(day2), QByteArray("next"));
    }
    // A new run empties the day's file unless appending is set.
    zeqZeroDecoder again("STA10", zeqSettingsStore::read());
    decode(again, "x");
    QCOMPARE(readFile(day2), QByteArray("x"));
  }

  void appendsWhenAppendIsSet() {
    QSettings().setValue("rnxAppend", 2);
    const QString file = rawDir.filePath("APP1_081201");
    { zeqZeroDecoder d("APP1", zeqSettingsStore::read()); decode(d, "one"); }
    { zeqZeroDecoder d("APP1", zeqSettingsStore::read()); decode(d, "two"); }
    // The first decoder is destroyed at the end of its block before the second opens the same
    // file, so the joined text shows that the second run appended.
    QCOMPARE(readFile(file), QByteArray("onetwo"));
  }

  void hostileIdentifierStaysInTheDirectory() {
    zeqZeroDecoder d("../../evil/x", zeqSettingsStore::read());
    decode(d, "data");
    QVERIFY(d.currentFileName().startsWith(rawDir.path() + "/"));
    // The prefix check above would also accept a file in a subdirectory; comparing the parent
    // directories requires the file to lie directly in the raw directory.
    QCOMPARE(QFileInfo(d.currentFileName()).absolutePath(), QDir(rawDir.path()).absolutePath());
    QCOMPARE(readFile(d.currentFileName()), QByteArray("data"));
  }

  void streamsWithTheSameIdentifierKeepTheirOwnFiles() {
    zeqZeroDecoder a("SAME1", zeqSettingsStore::read());
    zeqZeroDecoder b("SAME1", zeqSettingsStore::read());
    decode(a, "aaaa");
    decode(b, "bb");
    // Writing to the first stream again after the second has opened its file shows that the two do
    // not get mixed.
    decode(a, "A");
    QVERIFY(a.currentFileName() != b.currentFileName());
    QCOMPARE(readFile(a.currentFileName()), QByteArray("aaaaA"));
    QCOMPARE(readFile(b.currentFileName()), QByteArray("bb"));
  }
};

QTEST_GUILESS_MAIN(TestZeroDecoder)
#include "test_zerodecoder.moc"
