/*
 * Lays out the main window's option pages from a table instead of code per page. pages() describes
 * every page as a list of cells, each a label or the key of an option widget made beforehand.
 * build() walks that table once, creates a tab with a grid per page, makes the labels itself and
 * fetches the option widgets from the parent by object name. A new option therefore needs both a
 * widget named by its key and a cell here.
 */
#include "gui/zeqOptionTabs.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QList>
#include <QTabWidget>

namespace {
// One grid cell: a label text or the settings key of an option widget.
struct Cell {
  int row;
  int column;
  // Columns covered, counted from column: a span of 12 starting at column 1 covers columns 1 to
  // 12.
  int columnSpan;
  const char* label;
  // Exactly one of label and key is set, the other is null; build() tells the two kinds apart by
  // key.
  const char* key;
  Qt::Alignment alignment;
};

struct Page {
  // Untranslated title: build() uses it as the page's object name and translates it for the tab.
  const char* title;
  QList<Cell> cells;
};

const Qt::Alignment kLeft = Qt::AlignLeft;
const Qt::Alignment kRight = Qt::AlignRight;
// No alignment flag: the widget fills its whole cell instead of keeping its own size at one side.
const Qt::Alignment kFill = Qt::Alignment();
// Every page has six rows, whatever its content.
const char* const kFiller = "    ";

Cell text(int row, int column, const char* label, Qt::Alignment a = kFill, int span = 1) {
  return Cell{row, column, span, label, nullptr, a};
}
Cell option(int row, int column, const char* key, Qt::Alignment a = kFill, int span = 1) {
  return Cell{row, column, span, nullptr, key, a};
}
// A grid row without widgets takes no height, so a blank label keeps the row in place on a short
// page.
Cell filler(int row) { return text(row, 0, kFiller); }

const QList<Page>& pages() {
  // Built on the first call and kept. QT_TRANSLATE_NOOP only marks the titles for the translation
  // tools; its context must match the one given to translate() in build().
  static const QList<Page> all = {
      {QT_TRANSLATE_NOOP("zeqWindow", "Proxy"),
       {text(0, 0, "Proxy host", kLeft), option(0, 1, "proxyHost"),
        text(1, 0, "Proxy port", kLeft), option(1, 1, "proxyPort"),
        text(2, 0, "Settings for the proxy in protected networks, leave the boxes blank if none.",
             kLeft, 2),
        filler(3), filler(4), filler(5)}},
      {QT_TRANSLATE_NOOP("zeqWindow", "General"),
       {text(0, 0, "Logfile (full path)"), option(0, 1, "logFile"),
        text(1, 0, "Append files"), option(1, 1, "rnxAppend"),
        text(2, 0, "Reread configuration"), option(2, 1, "onTheFlyInterval"),
        text(3, 0, "General settings for logfile, file handling and configuration on-the-fly.",
             kLeft, 2),
        filler(4), filler(5)}},
      {QT_TRANSLATE_NOOP("zeqWindow", "RINEX Observations"),
       {text(0, 0, "Directory"), option(0, 1, "rnxPath", kFill, 12),
        text(1, 0, "Interval"), option(1, 1, "rnxIntr"), text(1, 2, "Sampling", kRight),
        option(1, 3, "rnxSampl", kLeft),
        text(2, 0, "Skeleton extension"), option(2, 1, "rnxSkel", kLeft),
        text(3, 0, "Script (full path)"), option(3, 1, "rnxScript", kFill, 12),
        text(4, 0, "Version 3"), option(4, 1, "rnxV3"),
        text(5, 0, "Saving RINEX observation files.", kLeft, 12)}},
      {QT_TRANSLATE_NOOP("zeqWindow", "RINEX Ephemeris"),
       {text(0, 0, "Directory"), option(0, 1, "ephPath"),
        text(1, 0, "Interval"), option(1, 1, "ephIntr"),
        text(2, 0, "Port"), option(2, 1, "outEphPort"),
        text(3, 0, "Version 3"), option(3, 1, "ephV3"),
        text(4, 0, "Saving RINEX ephemeris files and ephemeris output through IP port.", kLeft, 2),
        filler(5)}},
      {QT_TRANSLATE_NOOP("zeqWindow", "Ephemeris Corrections"),
       {text(0, 0, "Directory"), option(0, 1, "corrPath", kFill, 30),
        text(1, 0, "Interval"), option(1, 1, "corrIntr"),
        text(2, 0, "Port"), option(2, 1, "corrPort"), text(2, 2, "Wait for full epoch", kRight),
        option(2, 3, "corrTime", kLeft),
        text(3, 0,
             "Saving Broadcast Ephemeris correction files and correction output through IP port.",
             kFill, 30),
        filler(4), filler(5)}},
      {QT_TRANSLATE_NOOP("zeqWindow", "Feed Engine"),
       {text(0, 0, "Port (synchronized)"), option(0, 1, "outPort"),
        text(0, 2, "Wait for full epoch", kRight), option(0, 3, "waitTime", kLeft),
        text(1, 0, "Port (unsynchronized)"), option(1, 1, "outUPort"),
        text(2, 0, "File (full path)"), option(2, 1, "outFile", kFill, 30),
        text(3, 0, "Sampling"), option(3, 1, "binSampl", kLeft),
        text(4, 0, "Output decoded observations in a binary format to feed a real-time GNSS engine.",
             kFill, 30),
        filler(5)}},
      {QT_TRANSLATE_NOOP("zeqWindow", "Monitor"),
       {text(0, 0, "Observation rate"), option(0, 1, "obsRate"),
        text(1, 0, "Failure threshold"), option(1, 1, "adviseFail"),
        text(2, 0, "Recovery threshold"), option(2, 1, "adviseReco"),
        text(2, 2, "Pause", kRight), option(2, 3, "makePause", kLeft),
        text(3, 0, "Script (full path)"), option(3, 1, "adviseScript", kFill, 10),
        text(4, 0, "Performance log"), option(4, 1, "perfIntr"),
        text(5, 0,
             "Network monitoring, outages, handling of corrupted streams, latencies, statistics.",
             kLeft, 10)}},
      {QT_TRANSLATE_NOOP("zeqWindow", "RTCM Scan"),
       {text(0, 0, "Mountpoint", kLeft), option(0, 1, "messTypes", kLeft, 15),
        text(1, 0, "Scan RTCM stream to log numbers of message types and antenna information.",
             kLeft, 4),
        filler(2), filler(3), filler(4), filler(5)}},
  };
  return all;
}
}  // namespace

QTabWidget* zeqOptionTabs::build(QWidget* parent, int charWidth) {
  auto* tabs = new QTabWidget(parent);
  tabs->setObjectName(QStringLiteral("optionTabs"));
  // On a narrow screen the titles are wider than the window: they scroll,
  // each one whole, rather than being cut.
  tabs->setUsesScrollButtons(true);
  tabs->setElideMode(Qt::ElideNone);
  for (const Page& page : pages()) {
    auto* widget = new QWidget(tabs);
    widget->setObjectName(QString::fromLatin1(page.title));
    tabs->addTab(widget, QCoreApplication::translate("zeqWindow", page.title));
    auto* grid = new QGridLayout(widget);
    // With a "w" of 9 pixels this gives 126, so short labels leave the fields at a similar left
    // edge from page to page.
    grid->setColumnMinimumWidth(0, 14 * charWidth);
    for (const Cell& c : page.cells) {
      QWidget* item = nullptr;
      if (c.key) {
        // The search covers all descendants of parent, and each key has to name a widget that
        // already exists; the assertion checks this in debug builds.
        item = parent->findChild<QWidget*>(QLatin1String(c.key));
        Q_ASSERT(item);
      } else {
        item = new QLabel(QString::fromLatin1(c.label), widget);
      }
      // Adding an option widget moves it from parent to this page, which owns it from then on; it
      // stays a descendant of parent and can still be found by key.
      grid->addWidget(item, c.row, c.column, 1, c.columnSpan, c.alignment);
    }
  }
  return tabs;
}
