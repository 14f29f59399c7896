#ifndef ZEQ_ABOUTDLG_H
#define ZEQ_ABOUTDLG_H

#include <QDialog>

// About window: logo, program name and version, the embedded about
// document, Close. Not modal, deleted when closed; the constructor shows it.
//   new zeqAboutDlg(nullptr);
class zeqAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit zeqAboutDlg(QWidget* parent);
  ~zeqAboutDlg() override;
};

#endif
