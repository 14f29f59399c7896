#ifndef ZEQ_OPTIONTABS_H
#define ZEQ_OPTIONTABS_H

class QTabWidget;
class QWidget;

// The eight option pages of the main window, laid out on grids. The option
// widgets must exist as children of parent, named by their settings keys.
class zeqOptionTabs {
 public:
  // charWidth: the width of "w" in the window's font (column 0 of every page
  // is at least 14 of them wide).
  static QTabWidget* build(QWidget* parent, int charWidth);
};

#endif
