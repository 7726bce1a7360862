#include "app/keybox/LimitedMemo.h"

#include <QApplication>
#include <QMimeData>
#include <QTextCursor>
#include <algorithm>

namespace kelvora::app {

LimitedMemo::LimitedMemo(int maxBytes, QWidget* parent) : QPlainTextEdit(parent), maxBytes_(maxBytes) {
    connect(this, &QPlainTextEdit::textChanged, this, &LimitedMemo::enforceLimit);
}

void LimitedMemo::loadText(const QString& text) {
    accepted_ = text;
    setPlainText(text);
}

// Pastes as much of the clipboard's text as fits, in whole characters, as a
// length-limited edit box does.
void LimitedMemo::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) return;
    const QTextCursor cursor = textCursor();
    const qsizetype room = maxBytes_ - toPlainText().toUtf8().size() +
                           cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n').toUtf8().size();
    QString text = source->text();
    while (!text.isEmpty() && text.toUtf8().size() > room) {
        text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    if (text.isEmpty()) {
        QApplication::beep();
        return;
    }
    insertPlainText(text);
}

void LimitedMemo::enforceLimit() {
    if (reverting_) return;
    const QString current = toPlainText();
    // A text loaded over the limit (written by another program) may still
    // shrink; only growth past the limit is refused.
    const qsizetype bytes = current.toUtf8().size();
    if (bytes <= maxBytes_ || bytes <= accepted_.toUtf8().size()) {
        accepted_ = current;
        emit changed();
        return;
    }
    // Put the last text within the limit back, with the cursor where the
    // refused input began.
    const int position = textCursor().position() - static_cast<int>(current.size() - accepted_.size());
    reverting_ = true;
    setPlainText(accepted_);
    reverting_ = false;
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(position, 0, static_cast<int>(accepted_.size())));
    setTextCursor(cursor);
    QApplication::beep();
}

}  // namespace kelvora::app
