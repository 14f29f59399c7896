#ifndef ZEQ_HLPDLG_H
#define ZEQ_HLPDLG_H

#include <QDialog>
#include <QUrl>

class QPushButton;
class zeqHtml;

// Help window: the embedded help document in a browser with Backward,
// Forward and Close. Not modal, deleted when closed (its widgets with it:
// the layouts make them its children); the constructor shows it.
//   new zeqHlpDlg(nullptr, QUrl(QStringLiteral("qrc:/zeqhelp.html")));
class zeqHlpDlg : public QDialog {
  Q_OBJECT
 public:
  zeqHlpDlg(QWidget* parent, const QUrl& url);

 public slots:
  void backwardAvailable(bool);
  void forwardAvailable(bool);

 private:
  zeqHtml* browser = nullptr;
  QPushButton* backwardButton = nullptr;
  QPushButton* forwardButton = nullptr;
  QPushButton* closeButton = nullptr;
};

#endif
