#pragma once

#include <QString>

namespace kelvora::app {

// How long a copied password or note stays on the clipboard.
inline constexpr int ClipboardClearMs = 30000;

// Puts `text` on the clipboard and clears it again after `clearAfterMs`
// (password-manager habit: a secret does not stay there). The clearing
// outlives the window that copied, and leaves alone whatever was copied
// since.
void copySecret(const QString& text, int clearAfterMs = ClipboardClearMs);

}  // namespace kelvora::app
