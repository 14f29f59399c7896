/*
 * Builds the help window and keeps its two history buttons in step with the browser: a click runs
 * the browser's backward or forward, the browser then signals whether more steps exist, and the
 * two slots enable or disable the buttons.
 */
#include "gui/zeqHlpDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/zeqHtml.h"
#include "gui/zeqInfoWindow.h"

zeqHlpDlg::zeqHlpDlg(QWidget* parent, const QUrl& url) : QDialog(parent) {
  zeqInfoWindow::prepare(this);
  const int ww = zeqInfoWindow::charWidth(this);

  browser = new zeqHtml();
  setWindowTitle(tr("Help Contents"));
  browser->setSource(url);
  browser->setReadOnly(true);
  // Connected after setSource, so nothing emitted by that first load reaches the slots while the
  // button pointers are still null.
  connect(browser, &QTextBrowser::backwardAvailable, this, &zeqHlpDlg::backwardAvailable);
  connect(browser, &QTextBrowser::forwardAvailable, this, &zeqHlpDlg::forwardAvailable);

  auto* dlgLayout = new QVBoxLayout;
  dlgLayout->addWidget(browser);

  auto* butLayout = new QHBoxLayout;
  backwardButton = new QPushButton(tr("Backward"));
  backwardButton->setMaximumWidth(10 * ww);
  // Starts disabled since the first page has no history; later changes come through the slot.
  backwardButton->setEnabled(false);
  connect(backwardButton, &QPushButton::clicked, browser, &QTextBrowser::backward);
  butLayout->addWidget(backwardButton);

  forwardButton = new QPushButton(tr("Forward"));
  forwardButton->setMaximumWidth(10 * ww);
  forwardButton->setEnabled(false);
  connect(forwardButton, &QPushButton::clicked, browser, &QTextBrowser::forward);
  butLayout->addWidget(forwardButton);

  closeButton = zeqInfoWindow::closeButton(this);
  butLayout->addWidget(closeButton);

  dlgLayout->addLayout(butLayout);
  setLayout(dlgLayout);
  resize(60 * ww, 60 * ww);
  show();
}

void zeqHlpDlg::backwardAvailable(bool enabled) { backwardButton->setEnabled(enabled); }

void zeqHlpDlg::forwardAvailable(bool enabled) { forwardButton->setEnabled(enabled); }
