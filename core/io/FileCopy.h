#pragma once

// Copying one file to a new name, whole or not at all.

#include "core/io/Errors.h"

#include <filesystem>
#include <string>

namespace kelvora {

// A copy that could not be made: the step that failed, the file it concerns
// (path()) and why (failure(), reason()).
class ECopyError : public EPathError {
public:
    enum class Step {
        ReadSource,  // path() is the source
        StartCopy,   // path() is the target's folder, where the copy could not be made
        WriteCopy,   // path() is the target
        NameCopy,    // path() is the target; failure() is Exists when a file has its name
    };

    ECopyError(Step step, const std::string& path, PathFailure failure, const std::string& reason);
    Step step() const noexcept { return step_; }

private:
    Step step_;
};

// Copies `source` to `target`, never replacing an existing file (a link
// included, dangling or not): the copy is made through FileOutput and gets
// its name only when complete, with a rename that fails when `target` exists
// by then. The copy gets the permission bits of the source exactly (a key box
// stays readable by its owner only). Raises ECopyError; after a failure
// nothing is left of the copy and an existing `target` is untouched.
void copyWithoutOverwriting(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kelvora
