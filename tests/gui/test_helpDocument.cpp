// The embedded help and about documents: their links, anchors, headings and
// elements, read through the resources of the window library.
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include "support/ZeqTestMain.h"
#include "gui/zeqHtml.h"

namespace {
// A resource that can't be opened gives a null string, which the callers' isEmpty() checks turn
// into a failure. Latin-1 maps each byte to one character, so a byte outside ASCII survives to be
// caught by the character check.
QString resourceText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLatin1(file.readAll());
}

// Keeps the first capture group of each match, in text order and with duplicates, so the pattern
// needs a group of its own.
QStringList captures(const QString& text, const QString& pattern) {
  QStringList out;
  QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
  while (it.hasNext()) out << it.next().captured(1);
  return out;
}

// Each anchor name of a loaded document with the text of the block that
// holds it.
QMap<QString, QString> anchorBlocks(const QTextDocument& doc) {
  QMap<QString, QString> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    // Walks the block's fragments, the runs of text that share one character format; Qt keeps
    // anchor names in that format. A name seen again later replaces the earlier entry.
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      for (const QString& name : it.fragment().charFormat().anchorNames()) out.insert(name, b.text());
    }
  }
  return out;
}
}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the rows for the
// slot of the same name without the ending, so the two must be renamed together.
class TestHelpDocument : public QObject {
  Q_OBJECT
 private slots:
  void linksReachEachAnchorOnce();
  void anchorsStandBeforeTheirHeadings();
  void onlyTheDocumentsElements_data();
  void onlyTheDocumentsElements();
  void followingEveryLinkReachesItsSection();
  void aboutDocumentHasNoLinks();
  void runningStreamsTakeWhatASaveApplies_data();
  void runningStreamsTakeWhatASaveApplies();
  void historyNamesThisVersionOnly();
};

namespace {
// The text of the help document from an anchor to the next section anchor.
QString sectionText(const QString& html, const QString& anchor) {
  const int start = html.indexOf(QStringLiteral("<a name=\"%1\">").arg(anchor));
  if (start < 0) return QString();
  // Searching from start + 1 steps over the section's own anchor. After the last anchor the search
  // gives -1, and mid() then takes the text up to the end of the document.
  const int end = html.indexOf(QLatin1String("<a name=\""), start + 1);
  // Going through a QTextDocument removes the tags and decodes the entities; simplified() then
  // joins wrapped lines, so a phrase is found even where the source breaks it.
  QTextDocument doc;
  doc.setHtml(html.mid(start, end < 0 ? -1 : end - start));
  return doc.toPlainText().simplified();
}
}  // namespace

void TestHelpDocument::linksReachEachAnchorOnce() {
  const QString html = resourceText(QStringLiteral(":zeqhelp.html"));
  QVERIFY(!html.isEmpty());
  // Other attributes may stand between the element name and href or name, but the value must be in
  // double quotes.
  const QStringList hrefs = captures(html, QStringLiteral("<a\\s[^>]*href=\"([^\"]*)\""));
  const QStringList names = captures(html, QStringLiteral("<a\\s[^>]*name=\"([^\"]*)\""));
  // Adding or removing a section changes this number and the one in
  // anchorsStandBeforeTheirHeadings().
  QCOMPARE(names.size(), 68);
  // A set drops duplicates, so equal sizes mean that no anchor name is used twice.
  QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());

  QStringList targets;
  for (const QString& href : hrefs) {
    QVERIFY2(href.startsWith(QLatin1Char('#')), qPrintable(href + " points outside the document"));
    targets << href.mid(1);
  }
  // Sorted lists keep duplicates where sets would hide them: links to a, a and b against anchors a
  // and b differ here. The order of the contents list itself is not compared.
  QStringList sortedTargets = targets;
  QStringList sortedNames = names;
  sortedTargets.sort();
  sortedNames.sort();
  QCOMPARE(sortedTargets, sortedNames);  // every anchor the target of exactly one link

  // Web addresses stand as underlined words, never as links.
  QVERIFY(!html.contains(QLatin1String("http://")));
  QVERIFY(!html.contains(QLatin1String("https://")));
}

void TestHelpDocument::anchorsStandBeforeTheirHeadings() {
  const QString html = resourceText(QStringLiteral(":zeqhelp.html"));
  // Captures the anchor name, the heading element and the heading text. The anchor must stand
  // directly before the heading inside one paragraph, and the text may hold no nested element.
  const QRegularExpression opening(QStringLiteral("<p><a name=\"([a-z0-9]+)\"></a><(h[34])>([^<]+)</h[34]></p>"));
  QMap<QString, QString> headings;
  QMap<QString, QString> level;
  for (QRegularExpressionMatchIterator it = opening.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    headings.insert(m.captured(1), m.captured(3));
    level.insert(m.captured(1), m.captured(2));
  }
  // An anchor in another form, or a repeated name, would leave the map with fewer entries.
  QCOMPARE(headings.size(), 68);

  struct Expected {
    const char* anchor;
    const char* heading;
    const char* element;
  };
  // A selection of the sections, compared with the raw HTML; that is why the second row spells the
  // ampersand as an entity.
  const Expected expected[] = {
      {"purpose", "1. Purpose", "h3"},
      {"resources", "2. Modes &amp; Resources", "h3"},
      {"options", "3. Options", "h3"},
      {"file", "3.1. File", "h4"},
      {"genlog", "3.4.1 Logfile - optional", "h4"},
      {"rnxinterval", "3.5.3 File Interval - mandatory if 'Directory' is set", "h4"},
      {"ephemeris", "3.6. Ephemeris", "h4"},
      {"obsrate",
       "3.9.1 Observation Rate - mandatory if 'Failure threshold', 'Recovery threshold', 'Pause' "
       "and 'Advisory Script' is set",
       "h4"},
      {"mountconf", "3.11.7 Reconfigure Mountpoints On-the-fly", "h4"},
      {"post", "3.14.2 Offline Mode - optional", "h4"},
      {"limits", "4. Limitations", "h3"},
      {"authors", "5. Authors", "h3"},
      {"annex", "8. Annex", "h3"},
      {"history", "8.1 History", "h3"},
      {"rtcm", "8.2. RTCM", "h4"},
      {"rtcm3", "8.2.3 RTCM Version 3.x", "h4"},
      {"config", "8.4. Configuration File", "h4"},
      {"links", "8.5 Links", "h3"},
  };
  for (const Expected& e : expected) {
    // value() gives a null string for an unknown anchor, so a missing section fails the
    // comparison.
    QCOMPARE(headings.value(QLatin1String(e.anchor)), QString::fromLatin1(e.heading));
    QCOMPARE(level.value(QLatin1String(e.anchor)), QString::fromLatin1(e.element));
  }

  // The document opens with the program's heading and the chapter list.
  QVERIFY(html.startsWith(QLatin1String("<h3>OKV Ntrip Client (ZEQ) Version 1.6</h3>")));
  QVERIFY(html.contains(QLatin1String("<h3>Contents</h3>")));
  QVERIFY(html.contains(QLatin1String("3.4. <a href=\"#general\">General</a><br>")));
  QVERIFY(html.contains(
      QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;3.4.1. <a href=\"#genlog\">Logfile</a><br>")));
  QVERIFY(html.contains(
      QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;8.2.2 RTCM <a href=\"#rtcm2\">Version 2.x</a><br>")));
  QVERIFY(html.contains(QLatin1String("<a href=\"#annex\">8. Annex</a>")));
}

void TestHelpDocument::onlyTheDocumentsElements_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QStringList>("allowed");
  QTest::newRow("help") << QStringLiteral(":zeqhelp.html")
                        << QStringList{"a",  "b",  "br", "h3", "h4",    "li", "p",
                                       "pre", "table", "td", "tr", "u", "ul"};
  QTest::newRow("about") << QStringLiteral(":zeqabout.html") << QStringList{"a", "br", "p"};
}

void TestHelpDocument::onlyTheDocumentsElements() {
  QFETCH(QString, path);
  QFETCH(QStringList, allowed);
  const QString html = resourceText(path);
  QVERIFY(!html.isEmpty());
  // Matches opening and closing tags alike: an h3 element with its end tag adds "h3" twice. The
  // count of all matches is needed below, where it must equal the number of "<" characters.
  const QStringList tags = captures(html, QStringLiteral("<\\s*/?\\s*([A-Za-z][A-Za-z0-9]*)"));
  QVERIFY(!tags.isEmpty());
  // The comparison is case-sensitive, so an element written in capitals fails too.
  for (const QString& tag : tags) QVERIFY2(allowed.contains(tag), qPrintable(path + ": <" + tag + ">"));
  // Every "<" opens an element: text uses entities.
  QCOMPARE(html.count(QLatin1Char('<')), tags.size());
  // Plain ASCII with LF line ends.
  for (const QChar c : html) QVERIFY(c.unicode() == '\n' || (c.unicode() >= 0x20 && c.unicode() < 0x7f));
}

void TestHelpDocument::followingEveryLinkReachesItsSection() {
  zeqHtml browser;
  browser.resize(600, 600);
  browser.setSource(QUrl(QStringLiteral("qrc:/zeqhelp.html")));
  QVERIFY(browser.toPlainText().startsWith(QLatin1String("OKV Ntrip Client (ZEQ) Version 1.6")));

  const QString html = resourceText(QStringLiteral(":zeqhelp.html"));
  // Collected once before the loop: the clicks below move within the same document and change just
  // the fragment of the source.
  const QMap<QString, QString> blocks = anchorBlocks(*browser.document());
  const QStringList targets = captures(html, QStringLiteral("href=\"#([^\"]*)\""));
  QSet<QString> reached;
  for (const QString& target : targets) {
    // The section starts with its heading, in the block that holds the anchor.
    QTextDocument heading;
    // setHtml() decodes the entities, so the heading compares with the text the browser shows: "2.
    // Modes &amp; Resources" becomes "2. Modes & Resources". value(0) yields an empty string when
    // the pattern finds nothing.
    heading.setHtml(captures(html, QStringLiteral("<a name=\"") + target +
                                       QStringLiteral("\"></a><h[34]>([^<]+)<"))
                        .value(0));
    QVERIFY2(blocks.contains(target), qPrintable(target));
    QCOMPARE(blocks.value(target), heading.toPlainText());
    reached.insert(blocks.value(target));

    // Calls the slot directly, without a mouse position or a visible window.
    browser.slotAnchorClicked(QUrl(QStringLiteral("qrc:/zeqhelp.html#") + target));
    QCOMPARE(browser.source().fragment(), target);
  }
  // The set holds heading texts, so equal sizes mean that no two links end at the same heading.
  QCOMPARE(reached.size(), targets.size());
}

void TestHelpDocument::aboutDocumentHasNoLinks() {
  const QString html = resourceText(QStringLiteral(":zeqabout.html"));
  QVERIFY(!html.isEmpty());
  QVERIFY(!html.contains(QLatin1String("href")));
  // Rules out html and head elements as well as headings, since they begin with the same two
  // characters.
  QVERIFY(!html.contains(QLatin1String("<h")));
  QVERIFY(html.contains(QLatin1String("without any warranty")));
  // Counts line ends, so an edit that adds or removes a line of the about text must change this
  // number.
  QCOMPARE(html.count(QLatin1Char('\n')), 25);
}

// A save (and the timed re-read) applies the stream list, both epoch waits,
// the feed's sampling, the navigation and correction file periods and
// "Append files" at once: every section on it says so.
void TestHelpDocument::runningStreamsTakeWhatASaveApplies_data() {
  QTest::addColumn<QString>("anchor");
  QTest::addColumn<QStringList>("named");
  // Phrases looked up literally in the section's plain text; rewording them in the help document
  // means changing them here too.
  const QStringList options{"'Wait for full epoch' and 'Sampling' of the 'Feed Engine' tab",
                            "'Append files'",
                            "the 'Interval' of the RINEX navigation files and of the correction files",
                            "'Wait for full epoch' of the 'Ephemeris Corrections' tab"};
  // The first three sections must hold all four phrases. The configuration section is checked for
  // the key names instead, as one phrase in a fixed order.
  QTest::newRow("3. Options") << "options" << options;
  QTest::newRow("3.4.3 Reread Configuration") << "reconf" << options;
  QTest::newRow("4. Limitations") << "limits" << options;
  QTest::newRow("8.4 Configuration File")
      << "config" << QStringList{"'mountPoints', 'waitTime', 'binSampl', 'rnxAppend', 'ephIntr', 'corrIntr' and "
                                 "'corrTime' take effect at the next re-reading"};
}

void TestHelpDocument::runningStreamsTakeWhatASaveApplies() {
  QFETCH(QString, anchor);
  QFETCH(QStringList, named);
  const QString text = sectionText(resourceText(QStringLiteral(":zeqhelp.html")), anchor);
  QVERIFY(!text.isEmpty());
  // The failure message names the section and the missing phrase, as the loop stops at the first
  // one.
  for (const QString& option : named) QVERIFY2(text.contains(option), qPrintable(anchor + ": " + option));
}

// The history names the program's one version, the one the title names.
void TestHelpDocument::historyNamesThisVersionOnly() {
  const QString text = sectionText(resourceText(QStringLiteral(":zeqhelp.html")), QStringLiteral("history"));
  // The trailing \w* takes in a suffix, so "Version 1.6b" is captured as "1.6b" and fails instead
  // of passing as 1.6. A second mention fails too, because the list must hold exactly one entry.
  const QStringList versions = captures(text, QStringLiteral("Version (\\d+\\.\\d+\\w*)"));
  QCOMPARE(versions, QStringList{QStringLiteral("1.6")});
}

ZEQ_TEST_MAIN(TestHelpDocument)
#include "test_helpDocument.moc"
