#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

namespace kelvora::app {

// Draws a key box list row: the row's background (the selection colours
// when selected), a 16 x 16 icon at its top-left corner and the name 18
// pixels from the list's left edge.
class KeyBoxItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    KeyBoxItemDelegate(QIcon icon, QObject* parent);

    static constexpr int IconSize = 16;
    static constexpr int TextLeft = 18;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QIcon icon_;
};

}  // namespace kelvora::app
