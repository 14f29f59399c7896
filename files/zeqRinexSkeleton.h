#ifndef ZEQ_RINEXSKELETON_H
#define ZEQ_RINEXSKELETON_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

class QIODevice;

// Header skeletons: personal files in the RINEX directory and public files
// downloaded from the skeleton directory of the stream's network.
class zeqRinexSkeleton {
 public:
  enum { maxAnswerBytes = 64 * 1024, maxLineBytes = 1024, answerTimeoutMs = 10000 };

  // A skeleton is used only when it has a MARKER NAME line and ends with an
  // END OF HEADER line.
  static bool isComplete(const QStringList& lines);

  // Lines of a personal skeleton file up to its first END OF HEADER line,
  // without line ends.
  static QStringList personalLines(const QByteArray& content);

  // URL of the station's public skeleton below the directory; port 80 when
  // it names none. No account is ever carried.
  static QUrl skeletonUrl(const QString& directory, const QString& mountpoint);

  // Reads the HTTP answer of a skeleton request from a connected device and
  // returns the skeleton's lines after its version line, up to its END OF
  // HEADER line; an answer that stops before END OF HEADER,
  // has no MARKER NAME, exceeds the size bound, takes longer than the time
  // bound or is cut by the calling thread's stop request gives an empty
  // list.
  static QStringList readAnswer(QIODevice* socket, int timeoutMs = answerTimeoutMs);

  // Line-by-line part of readAnswer: feed lines (line end removed) until it
  // returns true (END OF HEADER seen).
  class AnswerParser {
   public:
    bool addLine(const QByteArray& line);
    bool complete() const { return finished && markerName; }
    const QStringList& lines() const { return result; }

   private:
    bool inHeader = false;
    bool finished = false;
    bool markerName = false;
    QStringList result;
  };
};

#endif
