#pragma once

#include "selfunlock/stub/RestoreFlow.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kelvora::selfunlock {

// The Linux program's folders: std::filesystem, and a record of the folders
// a restore had to create, so that a failed one takes them away again.
class PosixFolders final : public RestoreFolders {
public:
    std::filesystem::path absolute(const std::string& folder) const override;
    std::optional<std::string> make(const std::string& folder) override;
    void removeMade() override;
    bool exists(const std::filesystem::path& path) const override;
    std::string textOf(const std::filesystem::path& path) const override { return path.string(); }

private:
    // The folder make() made for the restore, and the outermost of the
    // folders it had to create for it.
    struct MadeFolders {
        std::filesystem::path target;
        std::filesystem::path outermost;
    };
    std::optional<MadeFolders> made_;
};

}  // namespace kelvora::selfunlock
