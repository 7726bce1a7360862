#pragma once

#include <QPlainTextEdit>

namespace kelvora::app {

// A plain-text editor that holds at most a number of bytes of UTF-8 text: a
// change that would go past the limit (typing, pasting, input methods) is
// undone at once, so the text is never cut when it is stored.
class LimitedMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    LimitedMemo(int maxBytes, QWidget* parent);

    int maxBytes() const noexcept { return maxBytes_; }
    // Replaces the text, also by one over the limit, which can then only shrink.
    void loadText(const QString& text);

signals:
    // The text changed and is within the limit.
    void changed();

protected:
    void insertFromMimeData(const QMimeData* source) override;

private:
    void enforceLimit();

    int maxBytes_;
    QString accepted_;
    bool reverting_ = false;
};

}  // namespace kelvora::app
