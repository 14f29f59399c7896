/*
 * Pins down the starting values of a t_obs and the exact bytes that portImage() makes of it. Each
 * test builds its own object, so no state passes between them. The image is compared by offset, so
 * moving or resizing a stored field fails here.
 */
#include <QtTest>

#include "core/t_obs.h"

class TestObservation : public QObject {
  Q_OBJECT
 private slots:
  void freshObservationHasDefaults() {
    t_obs obs;
    QCOMPARE(obs.obsData.satSys, 'G');
    QCOMPARE(obs.obsData.slip_cnt_L1, -1);
    QCOMPARE(obs.obsData.slip_cnt_L2, -1);
    QCOMPARE(obs.obsData.lock_timei_L1, -1);
    QCOMPARE(obs.obsData.lock_timei_L2, -1);
    QCOMPARE(obs.obsData.StatID[0], '\0');
    QCOMPARE(obs.obsData.C1, 0.0);
    QCOMPARE(obs.obsData.GPSWeek, 0);
  }

  void portImageIsByteExact() {
    t_obs obs;
    obs.setStationId("ABCD0");
    obs.obsData.satNum = 5;
    obs.obsData.GPSWeek = 1508;
    obs.obsData.GPSWeeks = 122400.0;
    const QByteArray image = obs.portImage();
    QCOMPARE(image.size(), 136);

    QByteArray expected(136, '\0');
    expected.replace(4, 5, "ABCD0");
    expected[25] = 0x47;
    expected[28] = 0x05;
    // Low byte first: 1508 is 0x05E4, stored as E4 05.
    expected[36] = char(0xE4);
    expected[37] = 0x05;
    // 122400.0 is the double 0x40FDE20000000000, again low byte first.
    const char weeks[8] = {0, 0, 0, 0, 0, char(0xE2), char(0xFD), 0x40};
    expected.replace(40, 8, QByteArray(weeks, 8));
    // The four fields that start at -1 make 16 bytes of 0xFF.
    expected.replace(96, 16, QByteArray(16, char(0xFF)));
    QCOMPARE(image.toHex(' '), expected.toHex(' '));
  }

  void stationIdIsCutToTwentyCharacters_data() {
    QTest::addColumn<QByteArray>("staID");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("20 chars") << QByteArray("ABCDEFGHIJKLMNOPQRST") << QByteArray("ABCDEFGHIJKLMNOPQRST");
    QTest::newRow("longer") << QByteArray("ABCDEFGHIJKLMNOPQRSTUVW") << QByteArray("ABCDEFGHIJKLMNOPQRST");
    QTest::newRow("short") << QByteArray("XY") << QByteArray("XY");
  }
  void stationIdIsCutToTwentyCharacters() {
    QFETCH(QByteArray, staID);
    QFETCH(QByteArray, stored);
    t_obs obs;
    // A longer identifier goes in first, so that characters left over from it would show behind
    // "XY".
    obs.setStationId("PREVIOUSLONGIDENTIFIER");
    obs.setStationId(staID);
    const QByteArray image = obs.portImage();
    // Twenty characters and a closing zero; offset 25 already holds satSys.
    QCOMPARE(image.mid(4, 21), stored + QByteArray(21 - stored.size(), '\0'));
  }
};

QTEST_GUILESS_MAIN(TestObservation)
#include "test_observation.moc"
