#pragma once

#include "core/io/Errors.h"

#include <filesystem>

namespace kelvora::app {

// A backup that could not be made. The message is worded for the user and
// says why.
class EBackupError : public Exception {
public:
    using Exception::Exception;
};

// Copies `source` to `target`, never replacing an existing file: the copy is
// written under a hidden temporary name in the target's folder and moved to
// `target` only when complete, with a move that fails when `target` exists.
// The copy gets the permission bits of the source (a key box is readable by
// its owner only). Raises EBackupError; after a failure nothing is left of
// the copy and an existing `target` is untouched.
void copyWithoutOverwriting(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kelvora::app
