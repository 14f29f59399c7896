#ifndef ZEQ_OPTIONWIDGETS_H
#define ZEQ_OPTIONWIDGETS_H

#include <QString>
#include <QVariant>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSettings;
class QSpinBox;
class QWidget;

// The option widgets of the main window: each is named by its settings key,
// filled from the store (a missing key reads as empty text or 0) and read
// back in the form the store keeps. A maximum width of 0 sets none.
class zeqOptionWidgets {
 public:
  static QLineEdit* lineEdit(QWidget* parent, const QSettings& settings, const QString& key,
                             int maxWidth = 0);
  // The stored integer, kept within the range (a text that is no number is 0).
  static QSpinBox* spinBox(QWidget* parent, const QSettings& settings, const QString& key,
                           int minimum, int maximum, int step, const QString& suffix,
                           int maxWidth);
  // Not editable; items is split at every comma, empty parts kept. A stored
  // text that is none of the items is added as the last item and shown, so
  // that a save keeps it; without a stored value the first item is shown.
  static QComboBox* comboBox(QWidget* parent, const QSettings& settings, const QString& key,
                             const QString& items, int maxWidth);
  // Check state from the stored integer: 2 checked, 0 unchecked.
  static QCheckBox* checkBox(QWidget* parent, const QSettings& settings, const QString& key);

  // Text of an edit, value of a spin box, current text of a choice box,
  // check state (0 or 2) of a check box.
  static QVariant value(const QWidget* widget);
};

#endif
