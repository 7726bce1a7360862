#pragma once

#include "core/strong/KeyWrap.h"
#include "keybox/KeyBoxFile.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvora::keybox {

// Removes every leading and trailing character whose code is 32 or less
// (blanks and control characters), as typed passwords are taken.
std::string trimPassword(std::string_view text);

// True when the file starts with the strong key box magic.
bool isStrongKeyBox(KeyBoxFile& file);

// True when the file is empty or holds no whole record and is no strong
// key box: it has no password yet.
bool needsPassword(KeyBoxFile& file);

// True when the file is not empty yet does not start with a password
// record (no whole record at all, or another first record) and is no strong
// key box: not a key box.
bool isForeignFile(KeyBoxFile& file);

// Writes the password record, record 0, for `password`. Raises
// EKeyBoxForeignFileError, writing nothing, for a foreign file.
void InitKeyBoxPassword(KeyBoxFile& file, std::string_view password);

// Makes the file a strong key box without notes under `password`, with a
// fresh salt and the given costs of Argon2id. Raises EKeyBoxForeignFileError,
// writing nothing, for a file that is not empty.
void InitStrongKeyBox(KeyBoxFile& file, std::string_view password, const strong::KdfParams& params = {});

// True when record 0's verifier is the verifier of `password`. An empty
// file, or one whose first record is not a password record, never matches.
// A strong key box matches when the password opens it (one key derivation);
// a damaged one raises EKeyBoxDamagedError.
bool passwordMatches(KeyBoxFile& file, std::string_view password);
// The same check against a password record read before.
bool passwordMatches(const KeyBoxRecord& first, std::string_view password);

}  // namespace kelvora::keybox
