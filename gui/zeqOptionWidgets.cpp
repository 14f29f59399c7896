/*
 * Creates the option widgets and converts between them and the settings. Each factory goes through
 * named(), which sets the key as object name, then loads the stored value; value() is the way back
 * and picks the form by widget type. The settings are only read here, so storing is up to the
 * caller.
 */
#include "gui/zeqOptionWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>

namespace {
template <typename W>
W* named(QWidget* parent, const QString& key, int maxWidth) {
  // The parent owns the widget; the object name lets zeqOptionTabs::build find it.
  auto* widget = new W(parent);
  widget->setObjectName(key);
  if (maxWidth > 0) widget->setMaximumWidth(maxWidth);
  return widget;
}
}  // namespace

QLineEdit* zeqOptionWidgets::lineEdit(QWidget* parent, const QSettings& settings,
                                      const QString& key, int maxWidth) {
  auto* edit = named<QLineEdit>(parent, key, maxWidth);
  edit->setText(settings.value(key, QString()).toString());
  return edit;
}

QSpinBox* zeqOptionWidgets::spinBox(QWidget* parent, const QSettings& settings,
                                    const QString& key, int minimum, int maximum, int step,
                                    const QString& suffix, int maxWidth) {
  auto* box = named<QSpinBox>(parent, key, maxWidth);
  box->setRange(minimum, maximum);
  box->setSingleStep(step);
  box->setSuffix(suffix);
  // The range has to be set first: a new spin box allows 0 to 99, so a stored 2101 would be cut to
  // 99.
  box->setValue(settings.value(key, QString()).toInt());
  return box;
}

QComboBox* zeqOptionWidgets::comboBox(QWidget* parent, const QSettings& settings,
                                      const QString& key, const QString& items, int maxWidth) {
  auto* box = named<QComboBox>(parent, key, maxWidth);
  box->setEditable(false);
  box->addItems(items.split(QLatin1Char(',')));
  if (!settings.contains(key)) return box;
  const QString stored = settings.value(key).toString();
  int index = box->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) {
    // With items "1 min,5 min" and a stored "2 min" the text becomes the third entry, index 2.
    box->addItem(stored);
    index = box->count() - 1;
  }
  box->setCurrentIndex(index);
  return box;
}

QCheckBox* zeqOptionWidgets::checkBox(QWidget* parent, const QSettings& settings,
                                      const QString& key) {
  auto* box = named<QCheckBox>(parent, key, 0);
  // Anything but 2 gives unchecked, a stored 1 (partly checked) included.
  box->setCheckState(Qt::CheckState(settings.value(key, QString()).toInt() == 2 ? Qt::Checked
                                                                                 : Qt::Unchecked));
  return box;
}

QVariant zeqOptionWidgets::value(const QWidget* widget) {
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* spin = qobject_cast<const QSpinBox*>(widget)) return spin->value();
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
  if (auto* check = qobject_cast<const QCheckBox*>(widget)) return int(check->checkState());
  // A null pointer or any other widget type gives an invalid QVariant.
  return QVariant();
}
