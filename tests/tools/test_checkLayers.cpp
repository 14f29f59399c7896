// The layer check (tools/check-layers.sh) on a small tree of its own: an
// include that goes up fails it in every form the compiler takes; includes
// that stay in their layer or go down pass.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "support/Peers.h"

namespace {
// Creates missing parent folders first, since QFile does not, and counts a short write as a
// failure.
bool writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}
}  // namespace

// Each test plants files in a fresh tree through check() and compares the script's exit code as
// well as its message. The data functions supply one row per spelling of an include, so a failure
// names the spelling that was missed.
class TestCheckLayers : public QObject {
  Q_OBJECT

  // Runs the script on a tree of a few headers and the planted files; the
  // script's exit code, its output in out.
  int check(const QMap<QString, QByteArray>& planted, QByteArray& out) {
    // The tree lives only as long as this call, so no row sees the files of another.
    QTemporaryDir tree;
    if (!tree.isValid() || !QDir().mkpath(tree.filePath("tools")) ||
        !QFile::copy(QStringLiteral(ZEQ_SOURCE_DIR "/tools/check-layers.sh"),
                     tree.filePath("tools/check-layers.sh"))) {
      // Trouble while setting up gives -1, which differs from the 0 and 1 the tests expect and so
      // cannot pass for a verdict of the script.
      return -1;
    }
    QMap<QString, QByteArray> files = planted;
    // These headers give the planted includes real targets. A planted file of the same name wins
    // over the filler.
    for (const char* header : {"core/zeqHelpers.h", "app/zeqApp.h", "decoders/rtcm2/RTCM2Decoder.h",
                               "decoders/rtcm3/RTCM3Decoder.h", "decoders/common/BitReader.h"}) {
      if (!files.contains(header)) files.insert(header, "// header\n");
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
      if (!writeFile(tree.filePath(it.key()), it.value())) return -1;
    }
    // The files are only staged. Without a commit, git needs no configured user name or e-mail
    // address.
    QProcess git;
    git.setWorkingDirectory(tree.path());
    git.start("git", {"init", "-q"});
    git.waitForFinished();
    git.start("git", {"add", "-A"});
    if (!git.waitForFinished() || git.exitCode() != 0) return -1;
    QProcess script;
    script.setWorkingDirectory(tree.path());
    // Both channels end up in out, so the tests find a message whether the script prints it to
    // stdout or stderr.
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start("bash", {tree.filePath("tools/check-layers.sh")});
    if (!script.waitForFinished(30000)) return -1;
    out = script.readAll();
    return script.exitCode();
  }

 private slots:
  void initTestCase() {
    // check() starts git and bash by their bare names, so both have to be found in PATH.
    ZEQ_NEED(!QStandardPaths::findExecutable("git").isEmpty(), "git");
    ZEQ_NEED(!QStandardPaths::findExecutable("bash").isEmpty(), "bash");
  }

  // Each row holds the file to plant, the include line in it and the path the report has to name.
  // That path counts from the root of the tree, however the include was written: "../app/zeqApp.h"
  // in core/planted.cpp is expected as app/zeqApp.h.
  void upwardIncludeFails_data() {
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("named");
    const QString core = QStringLiteral("core/planted.cpp");
    QTest::newRow("quotes") << core << QByteArray("#include \"app/zeqApp.h\"") << QByteArray("app/zeqApp.h");
    QTest::newRow("angle brackets") << core << QByteArray("#include <app/zeqApp.h>") << QByteArray("app/zeqApp.h");
    QTest::newRow("blank after #") << core << QByteArray("# include \"app/zeqApp.h\"") << QByteArray("app/zeqApp.h");
    QTest::newRow("indented, tabs") << core << QByteArray("\t#\tinclude\t<app/zeqApp.h>") << QByteArray("app/zeqApp.h");
    QTest::newRow("no blank before the name") << core << QByteArray("#include\"app/zeqApp.h\"") << QByteArray("app/zeqApp.h");
    QTest::newRow("comment behind") << core << QByteArray("#include \"app/zeqApp.h\"  // why") << QByteArray("app/zeqApp.h");
    QTest::newRow("beside the file") << core << QByteArray("#include \"../app/zeqApp.h\"") << QByteArray("app/zeqApp.h");
    // This macro makes moc write the include into its generated code, so it is a dependency
    // without an #include line.
    QTest::newRow("for moc") << core << QByteArray("Q_MOC_INCLUDE(\"app/zeqApp.h\")") << QByteArray("app/zeqApp.h");
    // The path begins with the file's own layer, but core/../app leads to app; looking at the
    // first folder alone would let it through.
    QTest::newRow("through the own layer") << core << QByteArray("#include <core/../app/zeqApp.h>") << QByteArray("app/zeqApp.h");
    // The decoder formats may not include one another, although neither lies above the other by
    // its folder depth.
    QTest::newRow("between decoder formats") << QStringLiteral("decoders/rtcm2/planted.cpp")
        << QByteArray("#include \"../rtcm3/RTCM3Decoder.h\"") << QByteArray("decoders/rtcm3/RTCM3Decoder.h");
    QTest::newRow("below a format, angle brackets") << QStringLiteral("decoders/common/planted.h")
        << QByteArray("# include <decoders/rtcm2/RTCM2Decoder.h>") << QByteArray("decoders/rtcm2/RTCM2Decoder.h");
  }

  void upwardIncludeFails() {
    QFETCH(QString, planted);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, named);
    QByteArray out;
    // An unrelated Qt include stands in front, so the offending line is not the first of the file.
    QCOMPARE(check({{planted, "#include <QString>\n" + line + "\n"}}, out), 1);
    QVERIFY2(out.contains(planted.toLatin1() + " includes " + named), out.constData());
  }

  void includesThatGoDownPass_data() {
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QByteArray>("lines");
    // "zeqApp.h" has no folder and resolves beside the planted file, which is the file's own
    // layer; the other three lines reach down to core.
    QTest::newRow("below, every form") << QStringLiteral("app/planted.cpp")
        << QByteArray("#include \"core/zeqHelpers.h\"\n# include <core/zeqHelpers.h>\n"
                      "#include \"zeqApp.h\"\n#include \"../core/zeqHelpers.h\"\n");
    QTest::newRow("a format and the shared parts") << QStringLiteral("decoders/rtcm2/planted.cpp")
        << QByteArray("#include \"RTCM2Decoder.h\"\n#include <decoders/common/BitReader.h>\n"
                      "#include \"../common/BitReader.h\"\n");
    // The same include that fails as code has to pass behind comment signs.
    QTest::newRow("commented out") << QStringLiteral("core/planted.cpp")
        << QByteArray("// #include \"app/zeqApp.h\"\n#include <QString>\n");
  }

  void includesThatGoDownPass() {
    QFETCH(QString, planted);
    QFETCH(QByteArray, lines);
    QByteArray out;
    QCOMPARE(check({{planted, lines}}, out), 0);
    // The closing message is checked too, so a script that ends early with 0 does not pass.
    QVERIFY2(out.contains("every include goes to its own layer or below"), out.constData());
  }

  // Two files of one layer that include each other, one of them in angle
  // brackets.
  void includingEachOtherFails() {
    QByteArray out;
    // The circle closes only when a source file and its header count as one unit: zeqHelpers.cpp
    // includes other.h, which includes the filler zeqHelpers.h, and that one includes nothing.
    QCOMPARE(check({{"core/zeqHelpers.cpp", "#include <core/other.h>\n"},
                    {"core/other.h", "#include \"zeqHelpers.h\"\n"}},
                   out),
             1);
    QVERIFY2(out.contains("core/other and core/zeqHelpers include each other"), out.constData());
  }
};

QTEST_GUILESS_MAIN(TestCheckLayers)
#include "test_checkLayers.moc"
