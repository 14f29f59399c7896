/*
 * Checks how the output a decoder has gathered in one pass turns into log lines and antenna
 * positions, depending on the setting that selects a station. A decoder is filled by hand with
 * types, a descriptor and positions, then scanned once per setting; the lines must match in text
 * and order, and the positions must carry the decoder's values with the name of their reference
 * kind.
 */
#include <QtTest>

#include "core/GPSDecoder.h"
#include "stream/zeqMessageTypeScan.h"

namespace {

class ListDecoder : public GPSDecoder {
 public:
  // The tests fill the lists of the base class directly, so this stub leaves them alone.
  int decode(const char*, int, std::vector<std::string>&) override { return -1; }
};

t_antennaPosition position(double x, double y, double z, int refPoint, bool hasHeight = false, double height = 0) {
  t_antennaPosition p;
  p.xx = x;
  p.yy = y;
  p.zz = z;
  p.refPoint = refPoint;
  p.hasHeight = hasHeight;
  p.height = height;
  return p;
}

// One pass worth of decoder output: two types, a descriptor and positions of
// each reference kind, one with a height.
void fill(GPSDecoder& d) {
  d.decodedTypes << 1004 << 1006;
  d.antennaDescriptors << QStringLiteral("TRM41249.00     NONE");
  d.antennaPositions << position(4027881.8478, 306998.2501, 4919499.0163, 0)
                     << position(-2.5, 0.00004, 6378137.0, 1, true, 1.5)
                     << position(1, 2, 3, 2);
}

// Coordinates are printed with four decimals, so 0.00004 appears as 0.0000. Reference kind 2 has
// no name, which leaves two spaces before "(ITRF)". Only the position that has a height gets a
// height line, after its Z. The trailing space of the type and descriptor lines is part of the
// text.
const QStringList kAllLines = {
    "WTZR0: Received message type 1004 ",
    "WTZR0: Received message type 1006 ",
    "WTZR0: Antenna descriptor TRM41249.00     NONE ",
    "WTZR0: ARP (ITRF) X 4027881.8478 m",
    "WTZR0: ARP (ITRF) Y 306998.2501 m",
    "WTZR0: ARP (ITRF) Z 4919499.0163 m",
    "WTZR0: APC (ITRF) X -2.5000 m",
    "WTZR0: APC (ITRF) Y 0.0000 m",
    "WTZR0: APC (ITRF) Z 6378137.0000 m",
    "WTZR0: Antenna height above marker 1.5000 m",
    "WTZR0:  (ITRF) X 1.0000 m",
    "WTZR0:  (ITRF) Y 2.0000 m",
    "WTZR0:  (ITRF) Z 3.0000 m",
};

}  // namespace

class TestMessageTypeScan : public QObject {
  Q_OBJECT
 private slots:
  void scan_data();
  void scan();
};

void TestMessageTypeScan::scan_data() {
  QTest::addColumn<QString>("messTypes");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<bool>("positions");
  QTest::newRow("ALL") << "ALL" << kAllLines << true;
  QTest::newRow("this station") << "WTZR0" << kAllLines << true;
  QTest::newRow("another station") << "WTZR1" << QStringList() << false;
  QTest::newRow("wrong case") << "all" << QStringList() << false;
  QTest::newRow("empty") << "" << QStringList() << false;
  // This setting yields the positions but no lines, so the two results have to be checked
  // separately.
  QTest::newRow("positions only") << "ANTCRD_ONLY" << QStringList() << true;
}

void TestMessageTypeScan::scan() {
  QFETCH(QString, messTypes);
  QFETCH(QStringList, lines);
  QFETCH(bool, positions);

  ListDecoder d;
  fill(d);
  const zeqMessageTypeScan::Result r = zeqMessageTypeScan::scan("WTZR0", messTypes, d);
  QStringList got;
  for (const QByteArray& l : r.lines) got << QString::fromLatin1(l);
  QCOMPARE(got, lines);

  if (!positions) {
    QVERIFY(r.positions.isEmpty());
    return;
  }
  QCOMPARE(r.positions.size(), 3);
  const QList<QByteArray> kinds = {"ARP", "APC", ""};
  for (int i = 0; i < 3; ++i) {
    // The positions keep the decoder's full values: 0.00004 must arrive here although its line
    // shows 0.0000.
    QCOMPARE(r.positions.at(i).xx, d.antennaPositions.at(i).xx);
    QCOMPARE(r.positions.at(i).yy, d.antennaPositions.at(i).yy);
    QCOMPARE(r.positions.at(i).zz, d.antennaPositions.at(i).zz);
    QCOMPARE(r.positions.at(i).antType, kinds.at(i));
  }
  // The scan only reads: the thread empties the lists itself.
  QCOMPARE(d.decodedTypes.size(), 2);
}

QTEST_GUILESS_MAIN(TestMessageTypeScan)
#include "test_messageTypeScan.moc"
