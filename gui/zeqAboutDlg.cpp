/*
 * Builds the about window on a three-row grid: logo beside the version name, document across both
 * columns, Close at the right.
 */
#include "gui/zeqAboutDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>

#include "gui/zeqInfoWindow.h"
#include "core/zeqVersion.h"

zeqAboutDlg::zeqAboutDlg(QWidget* parent) : QDialog(parent) {
  // Sets deletion on close, so the dialog has to be created with new.
  zeqInfoWindow::prepare(this);

  auto* tb = new QTextBrowser;
  // A resource URL: Qt 6 does not load a bare ":name" path as a source.
  tb->setSource(QUrl(QStringLiteral("qrc:/zeqabout.html")));
  tb->setReadOnly(true);

  const int ww = zeqInfoWindow::charWidth(this);
  QPushButton* closeButton = zeqInfoWindow::closeButton(this);

  auto* dlgLayout = new QGridLayout;
  auto* img = new QLabel;
  img->setPixmap(QPixmap(QStringLiteral(":ntrip-logo.png")));
  dlgLayout->addWidget(img, 0, 0);
  dlgLayout->addWidget(new QLabel(zeqVersion::longName()), 0, 1);
  dlgLayout->addWidget(tb, 1, 0, 1, 2);
  dlgLayout->addWidget(closeButton, 2, 1, Qt::AlignRight);

  // Installing the layout makes the dialog parent, and so owner, of the widgets created without
  // one.
  setLayout(dlgLayout);
  resize(60 * ww, 60 * ww);
  show();
}

zeqAboutDlg::~zeqAboutDlg() = default;
