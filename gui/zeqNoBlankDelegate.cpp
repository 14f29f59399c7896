/*
 * Keeps spaces out of edited cells twice: a validator stops them while typing, and the write to
 * the model is skipped if one is still there.
 */
#include "gui/zeqNoBlankDelegate.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

QWidget* zeqNoBlankDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // Empty text passes too; the editor owns the validator.
    line->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^ ]*")), line));
  }
  return editor;
}

void zeqNoBlankDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // Returning here leaves the cell's old value in the model.
    if (line->text().contains(QLatin1Char(' '))) return;
  }
  QStyledItemDelegate::setModelData(editor, model, index);
}
