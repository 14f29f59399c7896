#include "gui/zeqHtml.h"

zeqHtml::zeqHtml() : QTextBrowser(nullptr) {
  connect(this, &QTextBrowser::anchorClicked, this, &zeqHtml::slotAnchorClicked);
}

zeqHtml::~zeqHtml() = default;

void zeqHtml::slotAnchorClicked(const QUrl& url) {
  // A bare resource path (":name") is left to the browser's own link
  // handling; every other link is set as the new source here.
  if (url.toString().indexOf(QLatin1Char(':')) != 0) setSource(url);
}
