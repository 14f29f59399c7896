#ifndef ZEQ_HTML_H
#define ZEQ_HTML_H

#include <QTextBrowser>
#include <QUrl>

// Browser of the help window. Links to other places are followed through
// setSource, so that each one becomes a step of the browser's history.
class zeqHtml : public QTextBrowser {
  Q_OBJECT
 public:
  zeqHtml();
  ~zeqHtml() override;

 public slots:
  void slotAnchorClicked(const QUrl& url);
};

#endif
