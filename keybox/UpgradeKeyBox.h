#pragma once

#include "core/crypto/Scramble.h"
#include "core/strong/KeyWrap.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvora::keybox {

struct UpgradeResult {
    std::size_t notes = 0;
    // Where the classic file was copied to, when a copy was asked for.
    std::optional<std::filesystem::path> backup;
};

// Turns the classic key box at `path` into a strong one under the same
// password: every note's name (unscrambled with `table`) and text are
// carried over byte for byte, in their order. The password is checked first
// (EKeyBoxPasswordError), every record is read and decrypted before anything
// is written (EKeyBoxDamagedError naming a record that cannot be carried
// over whole), and the classic file is then replaced whole, atomically,
// keeping its mode. With `keepBackup` the classic file's bytes are first
// written beside it as "NAME.classic" ("NAME.classic.2" and so on when that
// exists). Raises EKeyBoxError for a box that is strong already,
// EKeyBoxUninitializedError for one without a password.
UpgradeResult UpgradeKeyBox(const std::filesystem::path& path, std::string_view password,
                            const crypto::ScrambleTable& table, bool keepBackup, const strong::KdfParams& params = {});

}  // namespace kelvora::keybox
