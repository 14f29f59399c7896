/*
 * Gives the information dialogs a common lifetime, a size unit that follows the font, and a Close
 * button that uses both.
 */
#include "gui/zeqInfoWindow.h"

#include <QDialog>
#include <QFontMetrics>
#include <QPushButton>

void zeqInfoWindow::prepare(QDialog* window) {
  // close() then frees the window, so it must live on the heap.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setAttribute(Qt::WA_QuitOnClose, false);
}

int zeqInfoWindow::charWidth(const QWidget* widget) {
  return QFontMetrics(widget->font()).horizontalAdvance(QLatin1Char('w'));
}

QPushButton* zeqInfoWindow::closeButton(QDialog* window) {
  auto* button = new QPushButton(QStringLiteral("Close"), window);
  button->setMaximumWidth(10 * charWidth(window));
  QObject::connect(button, &QPushButton::clicked, window, &QWidget::close);
  return button;
}
