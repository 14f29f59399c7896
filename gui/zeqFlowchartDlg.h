#ifndef ZEQ_FLOWCHARTDLG_H
#define ZEQ_FLOWCHARTDLG_H

#include <QDialog>

// Flow-chart window: the embedded picture of the program's data flow and
// Close. Not modal, deleted when closed; the constructor shows it.
//   new zeqFlowchartDlg(nullptr);
class zeqFlowchartDlg : public QDialog {
  Q_OBJECT
 public:
  explicit zeqFlowchartDlg(QWidget* parent);
  ~zeqFlowchartDlg() override;
};

#endif
