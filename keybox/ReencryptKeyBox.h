#pragma once

#include "core/strong/KeyWrap.h"

#include <filesystem>
#include <string_view>

namespace kelvora::keybox {

// Rewrites the key box file at `path` under `newPassword`: the password
// record gets the new verifier and every item text is decrypted under
// `oldPassword` and encrypted again under `newPassword`; names stay as they
// are. The records are written to a new, unnamed file beside the key box
// (FileOutput), which replaces it when complete, so the key box is never left
// under two passwords: after any error the old file is untouched and the error (an I/O
// error, EKeyBoxPasswordError when `oldPassword` does not open this file,
// EKeyBoxDamagedError for a record that cannot be read) reaches the caller.
//
// A strong key box gets a new salt, so a new password key, at its own costs;
// `oldKey`, when given and derived for the box's salt and costs, stands for
// the derivation of the old password.
void ReencryptKeyBox(const std::filesystem::path& path, std::string_view oldPassword, std::string_view newPassword,
                     const strong::PasswordKey* oldKey = nullptr);

}  // namespace kelvora::keybox
