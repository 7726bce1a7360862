/*
 * Paints one row of the key box list by hand rather than through the widget style, and sets the
 * row's height. paint and sizeHint share IconSize: since sizeHint never goes below it, the icon
 * drawn in the row's corner fits the height.
 */
#include "app/keybox/KeyBoxItemDelegate.h"

#include <QPainter>
#include <algorithm>

namespace kelvora::app {

KeyBoxItemDelegate::KeyBoxItemDelegate(QIcon icon, QObject* parent)
    : QStyledItemDelegate(parent), icon_(std::move(icon)) {}

void KeyBoxItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    // The view uses one painter for its rows, so the pen and font set here are put back by
    // restore.
    painter->save();
    painter->fillRect(option.rect, option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
    if (!icon_.isNull()) {
        icon_.paint(painter, QRect(option.rect.topLeft(), QSize(IconSize, IconSize)));
    }
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    // right() is left + width - 1, so a 185 pixel row at 0 gives a text width of 184 - 18 = 166;
    // longer names are elided to that.
    const QRect textRect(TextLeft, option.rect.top(), option.rect.right() - TextLeft, option.rect.height());
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      option.fontMetrics.elidedText(name, Qt::ElideRight, textRect.width()));
    painter->restore();
}

// Rows are 16 pixels high, or as high as a line of the font where that is
// more, so that no name is clipped.
QSize KeyBoxItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    return QSize(natural.width(), std::max(IconSize, option.fontMetrics.height()));
}

}  // namespace kelvora::app
