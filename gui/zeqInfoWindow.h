#ifndef ZEQ_INFOWINDOW_H
#define ZEQ_INFOWINDOW_H

class QDialog;
class QPushButton;
class QWidget;

// What the help, about and flow-chart windows share.
class zeqInfoWindow {
 public:
  // Deleted once closed, and never what keeps the program running after
  // the main window has closed.
  static void prepare(QDialog* window);
  // Width of "w" in the widget's font: the unit of every size of these windows.
  static int charWidth(const QWidget* widget);
  // "Close", at most 10 w wide, closing the window.
  static QPushButton* closeButton(QDialog* window);
};

#endif
