// Every output of offline conversions of the recordings, byte for byte: the
// RINEX observation and navigation files, the correction and ASCII files and
// what clients of the synchronised and the unsynchronised port receive. The
// digests below were taken from a build known to be right; a change of any
// output byte shows here. Only the run date of the "PGM / RUN BY / DATE"
// lines is blanked before the digest is taken.
//
// The expected outputs themselves (this program's own, not recordings) are
// stored beside this test, gzip-compressed and named by their digest
// (outputs/SHA256.gz, each content once), so that a failure names the
// output and its first differing line (or, for a port, byte). A build known
// to be right stores them all anew (the whole test, not some of its rows):
//   ZEQ_STORE_OUTPUTS=1 build/release/tests/test_outputsUnchanged
// and prints the digest lines for kExpected.
#include <QCryptographicHash>
#include <QtTest>
#include <sys/stat.h>
#include <zlib.h>

#include "support/Peers.h"
#include "support/PortReader.h"
#include "support/ZeqProcess.h"

namespace {
// Runs each listed recording through the program twice, once per RINEX version, and compares the
// SHA-256 of each collected output with a table of digests. A data row picks recording and
// version; convert() sets the program up, feeds it through a named pipe while two clients read its
// ports, and fills a map from output name to bytes. offlineOutputs() hashes that map and looks for
// outputs that are missing, extra or changed. Stored copies, found by digest, serve only to
// describe a change. The order in convert() matters: ports held, clients taken, input written,
// pipe closed, program ended, clients closed, files read.
struct Recording {
  // Path below ZEQ_DATA_DIR. Its last part names the input pipe and, with the version, the test
  // row, so renaming a recording also means changing its run entries in kExpected.
  const char* file;
  const char* format;
  const char* date;
  const char* time;
};

// Recordings that give observations or ephemeris.
const Recording kRecordings[] = {
    {"rtcm3/gras-2011-03-01.rtcm3", "RTCM_3", "2011-03-01", "05:57:00"},
    {"rtcm3/usno-2011-03-01.rtcm3", "RTCM_3", "2011-03-01", "06:02:00"},
    {"rtcm3/bndm-2020-01-25.rtcm3", "RTCM_3", "2020-01-25", "02:16:10"},
    {"rtcm3/msm-eph-2016-04-06.rtcm3", "RTCM_3", "2016-04-06", "20:38:30"},
    {"rtcm3/eph-2024-08-18.rtcm3", "RTCM_3", "2024-08-18", "21:14:40"},
    {"rtcm3/one-of-each-2024-03-13.rtcm3", "RTCM_3", "2024-03-13", "12:00:00"},
    {"rtcm3/all-frames.rtcm3", "RTCM_3", "2024-03-13", "12:00:00"},
    {"rtcm2/bend-2020-01.rtcm2", "RTCM_2", "2020-01-20", "10:50:00"},
};

// One expected output of one run. The run text must equal the data tag built in
// offlineOutputs_data() exactly, such as "gras-2011-03-01.rtcm3 v2"; an entry with any other text
// is matched by no row.
struct Digest {
  const char* run;     // recording file name and RINEX version
  const char* output;  // file name, "sync port" or "usync port"
  const char* sha256;
};

// obs.txt and the two ports have the same digest under v2 and v3 of a recording, as the version
// changes only the RINEX files. A change that splits such a pair has let the RINEX version reach
// the other outputs.
const Digest kExpected[] = {
    {"gras-2011-03-01.rtcm3 v2", "obs.txt", "a79f5222ed27d1544de63749132f042902e1c6ab99043236693af0d8aedf61be"},
    {"gras-2011-03-01.rtcm3 v2", "rinex/gras060F45.11O", "f3d56931e1f2ce1a6f0909df80520e704cc3658b272dfe93a1b28be5fdedf71f"},
    {"gras-2011-03-01.rtcm3 v2", "sync port", "2b796b0e77009d0c7e60cd0c7e001b01881f46fdfa7f247500420c7914c7ac6f"},
    {"gras-2011-03-01.rtcm3 v2", "usync port", "3538f83018596df68d367d2aa56594c5466703ed46f9a54e7ce6409c2dcb3ef0"},
    {"gras-2011-03-01.rtcm3 v3", "obs.txt", "a79f5222ed27d1544de63749132f042902e1c6ab99043236693af0d8aedf61be"},
    {"gras-2011-03-01.rtcm3 v3", "rinex/gras060F45.11O", "55f79fb0cee9ede8fa88e5863ecb8c8a641b628d943e2d9f2c50aaba3a085a76"},
    {"gras-2011-03-01.rtcm3 v3", "sync port", "2b796b0e77009d0c7e60cd0c7e001b01881f46fdfa7f247500420c7914c7ac6f"},
    {"gras-2011-03-01.rtcm3 v3", "usync port", "3538f83018596df68d367d2aa56594c5466703ed46f9a54e7ce6409c2dcb3ef0"},
    {"usno-2011-03-01.rtcm3 v2", "obs.txt", "fced5d55767c9df9f4e6cff69ddde0698a814ede4b634bc17f201bb6ace60671"},
    {"usno-2011-03-01.rtcm3 v2", "rinex/usno060G00.11O", "f07dc85b28646a86f3133d3833c5cf26d4f8fbb5df6fe99104e66e9bd8534520"},
    {"usno-2011-03-01.rtcm3 v2", "sync port", "7f85247cc5379ed7ecedb6db99c07f6f6aea2e5b0a856a4b85bd273d6de2c9ae"},
    {"usno-2011-03-01.rtcm3 v2", "usync port", "ae4c457e431b7bbb014b3d3843cc372e59a1fcd0613d9640e7adc4ad07e9428f"},
    {"usno-2011-03-01.rtcm3 v3", "obs.txt", "fced5d55767c9df9f4e6cff69ddde0698a814ede4b634bc17f201bb6ace60671"},
    {"usno-2011-03-01.rtcm3 v3", "rinex/usno060G00.11O", "5ac65b12e1216f749d124b3fd5fb9706faa6f7cccbe8a8a1bf996ad6f5b878d7"},
    {"usno-2011-03-01.rtcm3 v3", "sync port", "7f85247cc5379ed7ecedb6db99c07f6f6aea2e5b0a856a4b85bd273d6de2c9ae"},
    {"usno-2011-03-01.rtcm3 v3", "usync port", "ae4c457e431b7bbb014b3d3843cc372e59a1fcd0613d9640e7adc4ad07e9428f"},
    {"bndm-2020-01-25.rtcm3 v2", "obs.txt", "19f4b2c7ca56a72c12474e9cf2970a3f6542b663ec7f14fbc4727015043981e6"},
    {"bndm-2020-01-25.rtcm3 v2", "rinex/bndm025C15.20O", "f5b21612fe415a7de6b264211514483f0f5f93b2d29a98a68abc3bfc901d9c51"},
    {"bndm-2020-01-25.rtcm3 v2", "sync port", "cb8d2a9c8e0a7ace2c6e461ce4d44828ce342bb7f81b10e275e03aab2ffd8d50"},
    {"bndm-2020-01-25.rtcm3 v2", "usync port", "7aafbb822eddade33e3557601ec68106f2fe7051bcdf25ca25eae9dfeb81a9cd"},
    {"bndm-2020-01-25.rtcm3 v3", "obs.txt", "19f4b2c7ca56a72c12474e9cf2970a3f6542b663ec7f14fbc4727015043981e6"},
    {"bndm-2020-01-25.rtcm3 v3", "rinex/bndm025C15.20O", "cc4ba928827b259d7b38c6d3a266b2caecb9ffda7668e4c7e6536ebf2723250e"},
    {"bndm-2020-01-25.rtcm3 v3", "sync port", "cb8d2a9c8e0a7ace2c6e461ce4d44828ce342bb7f81b10e275e03aab2ffd8d50"},
    {"bndm-2020-01-25.rtcm3 v3", "usync port", "7aafbb822eddade33e3557601ec68106f2fe7051bcdf25ca25eae9dfeb81a9cd"},
    {"msm-eph-2016-04-06.rtcm3 v2", "nav/BRDC097U.16G", "76c78fdb5abe86b03fc9d20eed14f6a89c1394968a94ad54bf1f635e5612a210"},
    {"msm-eph-2016-04-06.rtcm3 v2", "nav/BRDC097U.16N", "8b68df776f81ec4a2c8b3cde87c7f8b3a65a39c272a20fc35b018e3547be6292"},
    {"msm-eph-2016-04-06.rtcm3 v2", "obs.txt", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"msm-eph-2016-04-06.rtcm3 v2", "sync port", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"msm-eph-2016-04-06.rtcm3 v2", "usync port", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"msm-eph-2016-04-06.rtcm3 v3", "nav/BRDC097U.16P", "06f2deb9e72f86e324df9fb4a4c1f7ff00b5e6897318c366b364df2706e98e26"},
    {"msm-eph-2016-04-06.rtcm3 v3", "obs.txt", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"msm-eph-2016-04-06.rtcm3 v3", "sync port", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"msm-eph-2016-04-06.rtcm3 v3", "usync port", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"eph-2024-08-18.rtcm3 v2", "nav/BRDC231V.24G", "55ea818a2f186f79ae076451b681413fd6eb318d057e95650cca1741a856cf42"},
    {"eph-2024-08-18.rtcm3 v2", "nav/BRDC231V.24N", "f7bba745d45e2ff2996a3f544591b71a1dd15d772e84e6378300aec577f29933"},
    {"eph-2024-08-18.rtcm3 v2", "obs.txt", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"eph-2024-08-18.rtcm3 v2", "sync port", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"eph-2024-08-18.rtcm3 v2", "usync port", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"eph-2024-08-18.rtcm3 v3", "nav/BRDC231V.24P", "56525e64df6d8b29fa2315f392dda25d34b90442c27cf5f0a0e86d3d60a45bdd"},
    {"eph-2024-08-18.rtcm3 v3", "obs.txt", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"eph-2024-08-18.rtcm3 v3", "sync port", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"eph-2024-08-18.rtcm3 v3", "usync port", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"one-of-each-2024-03-13.rtcm3 v2", "nav/BRDC073M.24G", "1c487a1817888a0843e0eec5d457213567535517c672806f61f99b9e2d78738b"},
    {"one-of-each-2024-03-13.rtcm3 v2", "nav/BRDC073M.24N", "525b83cc09d8e832d109458de3b1cabad0590e1c7b37169edc76c4ce67ef2237"},
    {"one-of-each-2024-03-13.rtcm3 v2", "obs.txt", "6d0e2c0437d1e7bf67766ad0e624d427fa24926e23ea51ee7272c97f2b189187"},
    {"one-of-each-2024-03-13.rtcm3 v2", "rinex/one-073Q30.24O", "ac52d67bc496607c5455c94f5b79f4dd5f954b71624e521c7d840574a7adbb0e"},
    {"one-of-each-2024-03-13.rtcm3 v2", "sync port", "a72b21ca89d174aeff8d8e837bb96f18ba90139266f19386ddf951470ccc24e4"},
    {"one-of-each-2024-03-13.rtcm3 v2", "usync port", "ac988f48d352a6740cec39e8b5506f5e1d0f409a8a2db9de758284987303051c"},
    {"one-of-each-2024-03-13.rtcm3 v3", "nav/BRDC073M.24P", "ea79e510938bacdc9e0ba959297c3b8d7cafaede1c333f634243d22ae94f1291"},
    {"one-of-each-2024-03-13.rtcm3 v3", "obs.txt", "6d0e2c0437d1e7bf67766ad0e624d427fa24926e23ea51ee7272c97f2b189187"},
    {"one-of-each-2024-03-13.rtcm3 v3", "rinex/one-073Q30.24O", "6a0c6e9d4c94267a57f0de61132b51391aa7436eb8b2fd572dbd386353faf88c"},
    {"one-of-each-2024-03-13.rtcm3 v3", "sync port", "a72b21ca89d174aeff8d8e837bb96f18ba90139266f19386ddf951470ccc24e4"},
    {"one-of-each-2024-03-13.rtcm3 v3", "usync port", "ac988f48d352a6740cec39e8b5506f5e1d0f409a8a2db9de758284987303051c"},
    {"all-frames.rtcm3 v2", "nav/BRDC073M.24G", "493b773fa66a2a64d1fd9e1d02e7da76cba811874c6ca0f2430b6152e36f2ac0"},
    {"all-frames.rtcm3 v2", "nav/BRDC073M.24N", "8b96c1632fef3917d202b265a1dfc714e89344bf0ff0722e8ef33922a953a934"},
    {"all-frames.rtcm3 v2", "obs.txt", "af5357ad81b8a770ba3c16aa7b508ec6124d2ad89e43782838cb996298bc5e51"},
    {"all-frames.rtcm3 v2", "rinex/all-072F15.24O", "7485c4061ad540fc3d3b1efdefd2f4906d5bc6ee0d4d33b5bc93a20020c7cf46"},
    {"all-frames.rtcm3 v2", "sync port", "8ebd52ef5dff525a386ff306955bd1cccfe5763bc18aedfa0fcfdc720370c714"},
    {"all-frames.rtcm3 v2", "usync port", "2b356401f8ee8c0b960e7fab7328126ed1f13eec2ec57e5c3e9f406a2669dfc9"},
    {"all-frames.rtcm3 v3", "nav/BRDC073M.24P", "f4a89383b57ecd564cf7442d34e885a647264cff72d8933542cafdde2f553e6e"},
    {"all-frames.rtcm3 v3", "obs.txt", "af5357ad81b8a770ba3c16aa7b508ec6124d2ad89e43782838cb996298bc5e51"},
    {"all-frames.rtcm3 v3", "rinex/all-072F15.24O", "ea8cab6abe482a913ba4d04da16b68fa5567087e6435407a944b61c1fd145bcf"},
    {"all-frames.rtcm3 v3", "sync port", "8ebd52ef5dff525a386ff306955bd1cccfe5763bc18aedfa0fcfdc720370c714"},
    {"all-frames.rtcm3 v3", "usync port", "2b356401f8ee8c0b960e7fab7328126ed1f13eec2ec57e5c3e9f406a2669dfc9"},
    {"bend-2020-01.rtcm2 v2", "obs.txt", "8d0caa223c2b09e87b79196984628b99d76e975a180625945d8d21575972544a"},
    {"bend-2020-01.rtcm2 v2", "rinex/bend020K45.20O", "b94935e0e073fc45e4ea1738a54b885706c0c6a2a497f1bb08ab87793dbfbad4"},
    {"bend-2020-01.rtcm2 v2", "sync port", "8b0e87cc22f950bbdf220066fbda2b2d74ef4db786ca1f5a3b8fc94f9df697c1"},
    {"bend-2020-01.rtcm2 v2", "usync port", "30c7ef6fe98d60e91910ac66f47dadcdfb6dba6dd9149082261f377e8f209c2b"},
    {"bend-2020-01.rtcm2 v3", "obs.txt", "8d0caa223c2b09e87b79196984628b99d76e975a180625945d8d21575972544a"},
    {"bend-2020-01.rtcm2 v3", "rinex/bend020K45.20O", "acb9286991e25f6427dfc865179437660d0162aed3631b2b91193ce4851358ad"},
    {"bend-2020-01.rtcm2 v3", "sync port", "8b0e87cc22f950bbdf220066fbda2b2d74ef4db786ca1f5a3b8fc94f9df697c1"},
    {"bend-2020-01.rtcm2 v3", "usync port", "30c7ef6fe98d60e91910ac66f47dadcdfb6dba6dd9149082261f377e8f209c2b"},
};

// A file that cannot be opened and an empty one both give an empty array. The polling of the log
// relies on this: a log not yet created just contains nothing so far.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The date field (columns 41 to 60) of every program line blanked.
QByteArray withoutRunDate(QByteArray text) {
  const QByteArray label = "PGM / RUN BY / DATE";
  // The replacement keeps the length of the text, so the positions stay valid and the search can
  // go on right after the label just handled.
  for (int at = text.indexOf(label); at >= 0; at = text.indexOf(label, at + label.size())) {
    // On the first line lastIndexOf() finds no newline and gives -1, which makes the line start 0.
    const int lineStart = text.lastIndexOf('\n', at) + 1;
    // A header label starts at column 61, which is offset 60 in its line; the same words elsewhere
    // are left alone. Offsets 40 to 59 become blanks, while the program and run-by fields before
    // them stay part of the digest.
    if (at - lineStart == 60) text.replace(lineStart + 40, 20, QByteArray(20, ' '));
  }
  return text;
}

// Gives 64 lower-case hex digits, the form used both in kExpected and in the names of the stored
// files, so digests compare as plain bytes.
QByteArray sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The path is fixed at compile time from the source directory, so storing writes into the source
// tree whatever directory the test is run from.
const QString kStoredOutputs = QStringLiteral(ZEQ_SOURCE_DIR "/tests/app/outputs");

QString storedPath(const QByteArray& digest) {
  return kStoredOutputs + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".gz");
}

// False when the file cannot be opened, fully written or closed. An existing file at the path is
// overwritten.
bool storeCompressed(const QString& path, const QByteArray& bytes) {
  // initTestCase() has removed the whole directory in a storing run, so the first output stored
  // has to create it again.
  QDir().mkpath(QFileInfo(path).absolutePath());
  gzFile file = gzopen(QFile::encodeName(path).constData(), "wb9");
  if (!file) return false;
  // gzwrite() returns 0 on an error but also for zero bytes, so empty content skips the call and
  // counts as written; it still gives a valid gzip file.
  const bool written = bytes.isEmpty() || gzwrite(file, bytes.constData(), unsigned(bytes.size())) == bytes.size();
  // gzclose() stands first so that it runs even after a failed write. It also flushes what zlib
  // still holds, so an error such as a full disk may show only here.
  return gzclose(file) == Z_OK && written;
}

// Null when the file cannot be read.
QByteArray readCompressed(const QString& path) {
  gzFile file = gzopen(QFile::encodeName(path).constData(), "rb");
  if (!file) return QByteArray();
  // Empty but not null: a stored output of zero bytes must remain distinct from the null array
  // that stands for a failed read.
  QByteArray bytes("");
  char buffer[65536];
  int got = 0;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  // gzread() ends the loop with 0 at the end of the data and with a negative value on an error; in
  // the latter case the bytes read so far are discarded.
  const bool complete = got == 0;
  gzclose(file);
  return complete ? bytes : QByteArray();
}

// Where an output first departs from the one expected, in words: the line
// of a text, the byte of a port's records.
QString firstDifference(const QString& output, const QByteArray& expected, const QByteArray& actual) {
  // Matches both "sync port" and "usync port". What the ports send is compared by byte, since
  // splitting it at newline values would give no useful lines.
  if (output.endsWith(QLatin1String(" port"))) {
    qsizetype at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    // Shows up to 16 bytes from the first difference. If one side is a prefix of the other, the
    // shorter one shows "(end)": with "ab" expected and "abc" received, at is 2 and the actual
    // side shows 63.
    auto bytesAt = [at](const QByteArray& b) {
      return at < b.size() ? QString::fromLatin1(b.mid(at, 16).toHex(' ')) : QStringLiteral("(end)");
    };
    // The byte number counts from 0, unlike the line number reported for files, which counts from
    // 1.
    return QStringLiteral("%1: byte %2 differs (of %3 expected, %4 received)\n  expected: %5\n  actual:   %6")
        .arg(output).arg(at).arg(expected.size()).arg(actual.size()).arg(bytesAt(expected), bytesAt(actual));
  }
  const QList<QByteArray> want = expected.split('\n');
  const QList<QByteArray> got = actual.split('\n');
  qsizetype line = 0;
  while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
  auto lineOf = [line](const QList<QByteArray>& lines) {
    return line < lines.size() ? QLatin1Char('"') + QString::fromLatin1(lines[line]) + QLatin1Char('"')
                               : QStringLiteral("(end of file)");
  };
  // Both lines are filled in by one arg() call, so a percent sign with a digit in the first is not
  // taken as the place for the second.
  return QStringLiteral("%1: line %2 differs\n  expected: %3\n  actual:   %4")
      .arg(output).arg(line + 1).arg(lineOf(want), lineOf(got));
}

// Polls the log until the text appears. False after the timeout, or at once when the program
// reports that it cannot listen, as waiting longer would then gain nothing.
bool logContains(const ZeqProcess& zeq, const QByteArray& part, int timeoutMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    const QByteArray log = readFile(zeq.homeFile("zeq.log"));
    if (log.contains(part)) return true;
    if (log.contains("cannot listen")) return false;
    QThread::msleep(5);
  }
  return false;
}
}  // namespace

class TestOutputsUnchanged : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this once, before any data row. In a storing run it drops contents no digest
  // names any more; the rows then fill the directory again, so a run limited to some rows would
  // leave the others without stored outputs.
  void initTestCase() {
    if (qEnvironmentVariableIsSet("ZEQ_STORE_OUTPUTS")) QDir(kStoredOutputs).removeRecursively();
  }
  void offlineOutputs_data();
  void offlineOutputs();
};

// Qt Test pairs this with offlineOutputs() by the _data suffix. Eight recordings in two versions
// make 16 rows.
void TestOutputsUnchanged::offlineOutputs_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("version");
  for (int i = 0; i < int(sizeof(kRecordings) / sizeof(kRecordings[0])); ++i) {
    for (int v : {2, 3}) {
      // The directory is cut off, so "rtcm3/gras-2011-03-01.rtcm3" with version 2 becomes the row
      // "gras-2011-03-01.rtcm3 v2".
      const QString name = QFileInfo(QString::fromLatin1(kRecordings[i].file)).fileName();
      QTest::newRow(QStringLiteral("%1 v%2").arg(name).arg(v).toLatin1()) << i << v;
    }
  }
}

namespace {
// One conversion through a pipe; its outputs (run dates blanked) go to
// outputs. Empty on success, else what went wrong ("busy port" when a port
// that was free a moment ago has been taken by someone else meanwhile).
QString convert(const Recording& rec, int version, const QByteArray& recording,
                QMap<QString, QByteArray>& outputs) {
  ZeqProcess zeq;
  QProcessEnvironment env = zeq.process().processEnvironment();
  // The run-by field is not blanked by withoutRunDate(), so a fixed user name keeps the digests
  // independent of the account that runs the test.
  env.insert(QStringLiteral("USERNAME"), QStringLiteral("zeqtest"));
  zeq.process().setProcessEnvironment(env);
  const quint16 syncPort = freeTestPort();
  // Nothing holds the first port yet, so the second request may return the same number; the two
  // servers need different ones.
  quint16 usyncPort = freeTestPort();
  while (usyncPort == syncPort) usyncPort = freeTestPort();
  for (const char* dir : {"rinex", "nav", "corr"}) QDir().mkpath(zeq.homeFile(dir));
  {
    // This object lives only inside the block, so no setting is touched once the program has been
    // started.
    auto s = zeq.settings();
    s->setValue("rnxPath", zeq.homeFile("rinex"));
    s->setValue("rnxIntr", "15 min");
    s->setValue("rnxV3", version == 3 ? 2 : 0);
    s->setValue("ephPath", zeq.homeFile("nav"));
    s->setValue("ephIntr", "1 hour");
    // Follows the same version as rnxV3. In kExpected this shows as separate .G and .N navigation
    // files under v2 and a single .P file under v3.
    s->setValue("ephV3", version == 3 ? 2 : 0);
    s->setValue("corrPath", zeq.homeFile("corr"));
    s->setValue("outFile", zeq.homeFile("obs.txt"));
    s->setValue("outPort", syncPort);
    s->setValue("outUPort", usyncPort);
    s->setValue("waitTime", 2);
    s->setValue("logFile", zeq.homeFile("zeq.log"));
  }
  // The input is a pipe named like the recording (its first four characters
  // make the station): the program waits for it, so both port clients are
  // taken before the first observation.
  const QString input = zeq.homeFile(QFileInfo(QString::fromLatin1(rec.file)).fileName());
  // The pipe has to exist before the program starts, since its path is given as the input file.
  if (::mkfifo(QFile::encodeName(input).constData(), 0600) != 0) return "no pipe";
  zeq.start({"--file", input, "--format", rec.format, "--date", rec.date, "--time", rec.time});
  // The clients connect only to ports the program holds.
  const QDeadlineTimer listening(20000);
  // With a timeout of 0 each call only checks, so the loop can watch both ports and the log in
  // turn.
  while (!zeq.waitForListening(syncPort, 0) || !zeq.waitForListening(usyncPort, 0)) {
    // Running out of the 20 seconds is reported like a taken port, so offlineOutputs() tries again
    // with new ports. The program is killed first because it would go on waiting for its input.
    if (listening.hasExpired() || readFile(zeq.homeFile("zeq.log")).contains("cannot listen")) {
      zeq.process().kill();
      return QStringLiteral("busy port");
    }
    QThread::msleep(5);
  }
  PortReader sync(syncPort);
  PortReader usync(usyncPort);
  QFile pipe(input);
  // Opening a pipe for writing blocks until a reader has opened it, so this returns once the
  // program is at its input. Unbuffered makes the later write() go straight to the pipe, so its
  // result tells what was really handed over.
  if (!pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return "pipe not opened";
  // A connection can be complete in the kernel before the program has accepted it. Only the log
  // lines prove that both clients are held; without them the first records might be sent before a
  // client is there to get them.
  const bool taken = sync.waitConnected() && usync.waitConnected() &&
                     logContains(zeq, "New Connection # 1") &&
                     logContains(zeq, "New Connection (usync) # 1");
  const QByteArray log = readFile(zeq.homeFile("zeq.log"));
  if (!taken) {
    zeq.process().kill();
    return log.contains("cannot listen") ? QStringLiteral("busy port") : "clients not taken:\n" + log;
  }
  // A pipe holds only a limited amount, so this blocks while the program reads and returns when
  // the last bytes are in the pipe.
  if (pipe.write(recording) != recording.size()) return "input not written";
  // Closing the only writing end gives the program its end of file. It must come before the wait
  // below, or the program would go on waiting for input.
  pipe.close();
  if (!zeq.waitForFinished(60000) || !zeq.exitedNormally() || zeq.exitCode() != 0) {
    return "conversion failed: " + zeq.standardOutput() + zeq.standardError();
  }
  // Bytes may still be on their way to the readers after the program has ended; their data is
  // complete only once the connections are seen closed.
  if (!sync.waitClosed() || !usync.waitClosed()) return "port clients not closed";

  for (const char* dir : {"rinex", "nav", "corr"}) {
    // Takes whatever files are there rather than the expected names, so a surplus file is found as
    // well. The keys keep the directory, as in "rinex/gras060F45.11O".
    for (const QFileInfo& f : QDir(zeq.homeFile(dir)).entryInfoList(QDir::Files)) {
      outputs.insert(QString::fromLatin1(dir) + QLatin1Char('/') + f.fileName(),
                     withoutRunDate(readFile(f.filePath())));
    }
  }
  // Without the check a missing file would be entered as an empty one, and the test could not
  // report it as not written.
  if (QFile::exists(zeq.homeFile("obs.txt"))) outputs.insert("obs.txt", withoutRunDate(readFile(zeq.homeFile("obs.txt"))));
  outputs.insert("sync port", sync.data());
  outputs.insert("usync port", usync.data());
  return QString();
}
}  // namespace

// Compares names and digests first and looks at content only where a digest differs. In a storing
// run it writes the outputs, prints their digests and ends without a verdict.
void TestOutputsUnchanged::offlineOutputs() {
  QFETCH(int, index);
  QFETCH(int, version);
  const Recording& rec = kRecordings[index];
  const QByteArray recording = readFile(QStringLiteral(ZEQ_DATA_DIR "/") + rec.file);
  // readFile() gives nothing for a missing recording, so this stops the row before the program is
  // started without input.
  ZEQ_NEED(!recording.isEmpty(), QString::fromLatin1(rec.file));
  const QString run = QString::fromLatin1(QTest::currentDataTag());

  QMap<QString, QByteArray> outputs;
  // Starts with the text that asks for another attempt, so that the loop is entered the first
  // time.
  QString problem = QStringLiteral("busy port");
  // Only a port lost between freeTestPort() and the program's own listen is worth another attempt,
  // five in all. Any other problem ends the loop at once and fails the row below.
  for (int attempt = 0; attempt < 5 && problem == QLatin1String("busy port"); ++attempt) {
    outputs.clear();
    problem = convert(rec, version, recording, outputs);
  }
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  QMap<QString, QByteArray> actual;
  for (auto it = outputs.cbegin(); it != outputs.cend(); ++it) actual.insert(it.key(), sha256(it.value()));

  // Being set is enough, whatever the value: ZEQ_STORE_OUTPUTS=0 stores as well. initTestCase()
  // uses the same condition, so removal and storing go together.
  const bool store = qEnvironmentVariableIsSet("ZEQ_STORE_OUTPUTS");
  if (store) {
    for (auto it = outputs.cbegin(); it != outputs.cend(); ++it) {
      // Equal contents lead to the same path, so obs.txt of the v3 run just rewrites the file the
      // v2 run stored.
      const QString path = storedPath(actual.value(it.key()));
      QVERIFY2(storeCompressed(path, it.value()), qPrintable(path));
    }
  }
  QMap<QString, QByteArray> expected;
  for (const Digest& d : kExpected) {
    if (run == QLatin1String(d.run)) expected.insert(QString::fromLatin1(d.output), d.sha256);
  }
  // Printed after a mismatch too, in the form of the table's own entries, so that an intended
  // change can be copied into kExpected.
  if (actual != expected || store) {
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
      qInfo().noquote() << QStringLiteral("    {\"%1\", \"%2\", \"%3\"},")
                               .arg(run, it.key(), QString::fromLatin1(it.value()));
    }
  }
  // QSKIP leaves the function here, so new outputs are not judged against the old table.
  if (store) QSKIP("outputs stored; the digest lines above go into kExpected");

  QStringList differences;
  // The first pass finds expected outputs that are absent; the second, over the actual ones, finds
  // those that are extra or changed. Together they cover both sides of the comparison.
  for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
    if (!actual.contains(it.key())) differences << it.key() + QStringLiteral(": not written");
  }
  for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
    if (!expected.contains(it.key())) {
      differences << it.key() + QStringLiteral(": written, but not expected");
    } else if (it.value() != expected.value(it.key())) {
      const QByteArray stored = readCompressed(storedPath(expected.value(it.key())));
      // The stored bytes are trusted as a reference only if they hash to the expected digest.
      // Otherwise, for instance after a digest was edited without storing the output, the line
      // shown as expected could be a false one.
      if (stored.isNull() || sha256(stored) != expected.value(it.key())) {
        differences << it.key() + QStringLiteral(": differs (its expected bytes are not stored as its "
                                                 "digest says: store them from a build known to be right)");
      } else {
        differences << firstDifference(it.key(), stored, outputs.value(it.key()));
      }
    }
  }
  // All differences of the row are reported in one message, so one run shows every output that a
  // change has touched.
  QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

// The GUI-less main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestOutputsUnchanged)
#include "test_outputsUnchanged.moc"
