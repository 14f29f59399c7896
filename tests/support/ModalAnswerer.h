#ifndef ZEQ_TESTS_MODALANSWERER_H
#define ZEQ_TESTS_MODALANSWERER_H

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class QDialog;

// Answers the modal dialogs that come up while it lives, the way a person
// would, from a timer of the (blocked) main thread's nested event loop.
class ModalAnswerer : public QObject {
 public:
  // Presses `button` in every message box and cancels any other dialog.
  explicit ModalAnswerer(QMessageBox::StandardButton button);
  // Hands every modal dialog to `answer`, which must close it.
  explicit ModalAnswerer(std::function<void(QDialog*)> answer);

  // Title and text of each message box answered, "title|text" (the class
  // name for other dialogs).
  QStringList seen() const { return seen_; }
  int count() const { return seen_.size(); }

  // What the last message box answered showed.
  struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    bool hadParent = false;
  };
  Box lastBox() const { return lastBox_; }

 private:
  void poll();

  std::function<void(QDialog*)> answer_;
  QStringList seen_;
  Box lastBox_;
  QTimer timer_;
};

#endif
