#ifndef ZEQ_TESTS_MESSAGEBOXANSWER_H
#define ZEQ_TESTS_MESSAGEBOXANSWER_H

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Answers the next message box that shows up with the given button, from a
// timer, so that a test goes on whether the box runs its own event loop or
// not. What the box showed is kept for the test to check.
class MessageBoxAnswer : public QObject {
 public:
  explicit MessageBoxAnswer(QMessageBox::StandardButton answer = QMessageBox::Ok)
      : answer(answer) {
    connect(&timer, &QTimer::timeout, this, [this] { look(); });
    timer.start(20);
  }

  bool answered = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> buttons;
  bool hadParent = false;

 private:
  void look() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      hadParent = box->parentWidget() != nullptr;
      for (QAbstractButton* button : box->buttons()) buttons << box->standardButton(button);
      timer.stop();
      answered = true;
      if (QAbstractButton* button = box->button(answer)) button->click();
      return;
    }
  }

  QMessageBox::StandardButton answer;
  QTimer timer;
};

#endif
