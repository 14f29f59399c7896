#include "gui/zeqFlowchartDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "gui/zeqInfoWindow.h"

zeqFlowchartDlg::zeqFlowchartDlg(QWidget* parent) : QDialog(parent) {
  zeqInfoWindow::prepare(this);
  QPushButton* closeButton = zeqInfoWindow::closeButton(this);

  auto* dlgLayout = new QGridLayout;
  auto* img = new QLabel;
  img->setPixmap(QPixmap(QStringLiteral(":zeqflowchart.png")));
  dlgLayout->addWidget(img, 0, 0);
  dlgLayout->addWidget(closeButton, 1, 0, Qt::AlignLeft);

  // No resize: the window takes the size of the picture and the button row.
  setLayout(dlgLayout);
  show();
}

zeqFlowchartDlg::~zeqFlowchartDlg() = default;
