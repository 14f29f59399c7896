#ifndef ZEQ_TEST_RINEXCHECKER_H
#define ZEQ_TEST_RINEXCHECKER_H

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// Reader and strict structural checker of RINEX 2.11 and 3.00 observation
// files, written from the format rules: header labels in columns 61-80,
// mandatory header records, field positions of the numeric header records,
// epoch line syntax, record layout, epochs in ascending order.
class RinexChecker {
 public:
  struct Observation {
    QString satellite;        // "G05"
    QVector<double> values;   // one per declared type; 0 when blank
    QVector<bool> present;    // the field was not blank
    QVector<char> lli;
    QVector<char> ssi;
  };
  struct Epoch {
    QDateTime time;  // Qt::UTC, GPS calendar, whole milliseconds
    double seconds = 0;
    int flag = 0;
    QList<Observation> observations;
  };
  struct Result {
    QStringList errors;      // empty for a well-formed file
    QString versionText;     // "2.11", "3.00"
    int headerLines = 0;
    QStringList headerLabels;
    QList<QByteArray> header;
    QMap<QChar, QStringList> types;  // version 3 per system; version 2 under ' '
    QDateTime firstObs;
    QList<Epoch> epochs;

    QStringList typesOf(const QString& satellite) const;
    // Value of one type for a satellite, or 0 when absent.
    double value(const Observation& o, const QString& type) const;
  };

  static Result read(const QString& path);
  // Shortcut for tests: the list of faults with the file name in front.
  static QStringList check(const QString& path);
};

#endif
