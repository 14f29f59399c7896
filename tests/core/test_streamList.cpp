// The stream list as read once for all its streams: the entries the caster
// runs, their fields, the numbering of repeated mountpoints and the
// stations whose RINEX file names must tell their streams apart.
#include <QtTest>

#include "core/zeqStreamList.h"

class TestStreamList : public QObject {
  Q_OBJECT
 private slots:
  void entryFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<QStringList>("fields");  // format, latitude, longitude, nmea
    QTest::addColumn<int>("fieldCount");
    // The count includes the URL: one URL and four fields make 5.
    QTest::newRow("whole") << "//u:p@h:2101/ABCD0 RTCM_3 47.07 15.49 yes" << true
                           << QStringList{"RTCM_3", "47.07", "15.49", "yes"} << 5;
    QTest::newRow("fields missing") << "//h:2101/ABCD0 RTCM_3" << true
                                    << QStringList{"RTCM_3", "", "", ""} << 2;
    // Each blank separates, so two in a row enclose an empty format and push RTCM_3 into the
    // latitude.
    QTest::newRow("empty fields kept") << "//h:2101/ABCD0  RTCM_3" << true
                                       << QStringList{"", "RTCM_3", "", ""} << 3;
    // The closing blank opens an empty third field. The latitude reads the same as in "fields
    // missing", but the count is 3 instead of 2.
    QTest::newRow("ends with a blank") << "//h:2101/ABCD0 RTCM_3 " << true
                                       << QStringList{"RTCM_3", "", "", ""} << 3;
    // The sixth part is dropped and the count stops at 5.
    QTest::newRow("beyond the fifth") << "//h:2101/ABCD0 RTCM_3 1 2 no extra" << true
                                      << QStringList{"RTCM_3", "1", "2", "no"} << 5;
    // An entry needs something behind its URL to run, yet parse() still fills in the URL and
    // counts one field.
    QTest::newRow("URL alone") << "//h:2101/ABCD0" << false << QStringList{"", "", "", ""} << 1;
  }

  void entryFields() {
    QFETCH(QString, text);
    QFETCH(bool, runs);
    QFETCH(QStringList, fields);
    QFETCH(int, fieldCount);
    // Decided from the raw text, before and apart from parse().
    QCOMPARE(zeqStreamEntry::runs(text), runs);
    const zeqStreamEntry e = zeqStreamEntry::parse(text);
    QCOMPARE(e.urlText, text.section(QLatin1Char(' '), 0, 0));
    QCOMPARE(e.url, QUrl(e.urlText));
    // A missing field may be a null string; QString compares null and empty as equal, so the
    // tables write both as "".
    QCOMPARE((QStringList{e.format, e.latitude, e.longitude, e.nmea}), fields);
    QCOMPARE(e.fieldCount, fieldCount);
  }

  // Each running entry, in list order, with its place in the list.
  void streamsOfTheList() {
    // "garbage" is a single field and does not run, but it keeps its place: B0 is the second
    // stream and has index 2.
    const zeqStreamList list(QStringList{"//h:1/A0 ZERO", "garbage", "//h:1/B0 RTCM_2 1 2 no"});
    QCOMPARE(list.texts().size(), 3);
    QCOMPARE(list.streams().size(), std::size_t(2));
    QCOMPARE(list.streams()[0].index, 0);
    QCOMPARE(list.streams()[0].staID, QByteArray("A0"));
    QCOMPARE(list.streams()[1].index, 2);
    QCOMPARE(list.streams()[1].format, QStringLiteral("RTCM_2"));
  }

  // A repeated mountpoint has its last character replaced by the number of running entries before
  // it with the same mountpoint. For ABCD0 the second entry has one before it and becomes ABCD1,
  // the third has two and becomes ABCD2.
  void duplicateNumbering_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("staID");
    const QString e = QStringLiteral("//u:p@caster.example:2101/ABCD0 RTCM_3 50 8 no");
    QTest::newRow("first keeps its name") << QStringList{e, e} << 0 << QByteArray("ABCD0");
    QTest::newRow("second") << QStringList{e, e} << 1 << QByteArray("ABCD1");
    QTest::newRow("third") << QStringList{e, e, e} << 2 << QByteArray("ABCD2");
    // Ten entries come before it, so the single 0 gives way to 10 and the name grows by one
    // character.
    QTest::newRow("eleventh") << QStringList(11, e) << 10 << QByteArray("ABCD10");
    const QString one = QStringLiteral("//caster.example:2101/ABCD1 RTCM_3 50 8 no");
    QTest::newRow("last digit replaced by the same digit")
        << QStringList{one, one} << 1 << QByteArray("ABCD1");
    // The mountpoint alone is compared: host, port, account and format all differ here, and the
    // entry is still numbered as a repeat.
    QTest::newRow("same name on another caster")
        << QStringList{QStringLiteral("//other.example:80/ABCD0 RTCM_2"), e} << 1
        << QByteArray("ABCD1");
    // The first entry has no format and so does not run, which leaves ABCD0 free for the second.
    QTest::newRow("entry of one field does not count")
        << QStringList{QStringLiteral("//caster.example:2101/ABCD0"), e} << 1 << QByteArray("ABCD0");
    QTest::newRow("other mountpoints do not count")
        << QStringList{QStringLiteral("//caster.example:2101/XYZ0 ZERO"), e} << 1
        << QByteArray("ABCD0");
    // Numbering looks backwards, so adding entries at the end of a list does not rename the
    // streams before them.
    QTest::newRow("later entries do not count") << QStringList{e, e, e} << 0 << QByteArray("ABCD0");
  }

  void duplicateNumbering() {
    QFETCH(QStringList, entries);
    QFETCH(int, index);
    QFETCH(QByteArray, staID);
    const zeqStreamList list(entries);
    const zeqStreamEntry* found = nullptr;
    // Searched by index and not by position: with an entry that does not run at the front, the
    // stream of index 1 is the first in streams().
    for (const zeqStreamEntry& e : list.streams()) found = e.index == index ? &e : found;
    QVERIFY(found);
    QCOMPARE(found->staID, staID);
  }

  // Whether more than one entry holds the station part of a file name: any
  // entry (one the caster does not run too), anywhere in its text, once.
  void stationShared_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("station");
    QTest::addColumn<bool>("shared");
    const QString e0 = QStringLiteral("//u:p@h:2101/ABCD0 RTCM_3 0 0 no");
    const QString e1 = QStringLiteral("//u:p@h:2101/ABCD1 RTCM_3 0 0 no");
    QTest::newRow("two streams of a station") << QStringList{e0, e1} << "ABCD" << true;
    QTest::newRow("one stream") << QStringList{e0} << "ABCD" << false;
    // Entries are counted, not occurrences: the first holds ABCD as account and as mountpoint, the
    // second not at all, which makes one.
    QTest::newRow("twice in one entry") << QStringList{"//ABCD@h:1/ABCD0 RTCM_3", "//u:p@h:2101/WXYZ0 RTCM_3"}
                                        << "ABCD" << false;
    // The whole text is searched, so an account name counts like a mountpoint.
    QTest::newRow("in another entry's account")
        << QStringList{e1, QStringLiteral("//ABCD:p@h:1/XYZ0 RTCM_3")} << "ABCD" << true;
    QTest::newRow("an entry the caster does not run")
        << QStringList{e1, QStringLiteral("ABCD")} << "ABCD" << true;
    // A plain substring match: ABC is part of both ABCD0 and ABCD1.
    QTest::newRow("a station not listed") << QStringList{e0, e1} << "ABC" << true;
    QTest::newRow("a station nowhere") << QStringList{e0, e1} << "QRST" << false;
    // The match need not start the mountpoint; A1 is also found inside XA1.
    QTest::newRow("short identifier") << QStringList{"//h:1/A1 ZERO", "//h:1/XA1 ZERO"} << "A1" << true;
    QTest::newRow("case counts") << QStringList{e1, QStringLiteral("//h:1/abcd0 ZERO")} << "ABCD" << false;
    QTest::newRow("empty station, every entry") << QStringList{"//h:1/ ZERO", "x"} << "" << true;
    QTest::newRow("empty list") << QStringList{} << "ABCD" << false;
  }

  void stationShared() {
    QFETCH(QStringList, entries);
    QFETCH(QString, station);
    QFETCH(bool, shared);
    QCOMPARE(zeqStreamList(entries).stationShared(station), shared);
  }
};

QTEST_GUILESS_MAIN(TestStreamList)
#include "test_streamList.moc"
