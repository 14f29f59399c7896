/*
 * A timer polls for the active modal dialog, records what it shows and hands it to the answer
 * function. The button constructor delegates to the general one with a ready-made answer.
 */
#include "support/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>

ModalAnswerer::ModalAnswerer(QMessageBox::StandardButton button)
    : ModalAnswerer([button](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box) {
          dialog->reject();  // any other dialog is cancelled
        } else if (box->button(button)) {
          box->button(button)->click();
        }
      }) {}

ModalAnswerer::ModalAnswerer(std::function<void(QDialog*)> answer) : answer_(std::move(answer)) {
  connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
  timer_.start(10);
}

void ModalAnswerer::poll() {
  QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  if (!dialog || !dialog->isVisible()) return;
  if (auto* box = qobject_cast<QMessageBox*>(dialog.data())) {
    // Recorded before the answer runs, because that closes the dialog.
    seen_ << box->windowTitle() + QLatin1Char('|') + box->text();
    lastBox_ = Box{box->windowTitle(), box->text(), box->icon(), {}, box->parentWidget() != nullptr};
    for (QAbstractButton* button : box->buttons()) lastBox_.buttons << box->standardButton(button);
  } else {
    seen_ << dialog->metaObject()->className();
  }
  // Stopped during the answer, which may run an event loop and would otherwise be given the same
  // dialog again.
  timer_.stop();
  answer_(dialog);
  timer_.start(10);
}
