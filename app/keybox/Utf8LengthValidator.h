#pragma once

#include <QValidator>

namespace kelvora::app {

// Refuses input whose UTF-8 form is longer than a number of bytes: the key
// box stores bytes, and a text that does not fit must never be cut.
class Utf8LengthValidator : public QValidator {
    Q_OBJECT
public:
    Utf8LengthValidator(int maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes) {}
    State validate(QString& input, int& position) const override;

private:
    int maxBytes_;
};

}  // namespace kelvora::app
