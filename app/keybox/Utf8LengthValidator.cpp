/*
 * Measures text in UTF-8 bytes: with a limit of 4, "ééé" is refused.
 */
#include "app/keybox/Utf8LengthValidator.h"

namespace kelvora::app {

QValidator::State Utf8LengthValidator::validate(QString& input, int& /*position*/) const {
    return input.toUtf8().size() <= maxBytes_ ? Acceptable : Invalid;
}

}  // namespace kelvora::app
