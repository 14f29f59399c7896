#ifndef ZEQ_NOBLANKDELEGATE_H
#define ZEQ_NOBLANKDELEGATE_H

#include <QStyledItemDelegate>

// Cell editors that refuse blanks: a blank would split a stream-list entry
// into one field more.
class zeqNoBlankDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
};

#endif
