#include "selfunlock/stub/PosixFolders.h"

#include <system_error>

namespace kelvora::selfunlock {
namespace {

namespace fs = std::filesystem;

// The folder as an absolute path without "." or ".." parts or a final "/",
// so that walking up its parents meets each folder once.
fs::path normalFolder(const std::string& folder) {
    std::error_code ignored;
    fs::path path = fs::absolute(folder, ignored).lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path;
}

}  // namespace

fs::path PosixFolders::absolute(const std::string& folder) const {
    std::error_code ignored;
    const fs::path path = fs::absolute(folder, ignored);
    return path.empty() ? fs::path(folder) : path;
}

std::optional<std::string> PosixFolders::make(const std::string& folder) {
    std::error_code error;
    // The outermost folder this restore makes: a failed restore takes the
    // new, empty folders away again (removeMade).
    const fs::path target = normalFolder(folder);
    fs::path outermost;
    for (fs::path missing = target; !missing.empty() && !fs::exists(missing, error); missing = missing.parent_path()) {
        outermost = missing;
        if (missing == missing.parent_path()) break;
    }
    fs::create_directories(folder, error);
    if (!error && fs::is_directory(folder, error)) {
        made_.reset();
        if (!outermost.empty()) made_ = MadeFolders{target, outermost};
        return std::nullopt;
    }
    return folder + (error ? ": " + error.message() : ": not a folder");
}

void PosixFolders::removeMade() {
    if (!made_) return;
    std::error_code error;
    const fs::path stop = made_->outermost.parent_path();
    for (fs::path folder = made_->target; !folder.empty() && folder != stop; folder = folder.parent_path()) {
        if (!fs::is_empty(folder, error) || !fs::remove(folder, error)) break;
    }
    made_.reset();
}

bool PosixFolders::exists(const fs::path& path) const {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

}  // namespace kelvora::selfunlock
