// The part of FileOutput that is the same on every system: the order of a
// commit and what a failure leaves. How the file is held before it has its
// name, and how it gets it, are each system's own (FileOutputParts.h).

#include "core/io/FileOutput.h"

#include "core/io/Errors.h"
#include "core/io/FileOutputParts.h"

namespace kelvora {

namespace fileoutput {

std::filesystem::path folderOf(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace fileoutput

FileOutput::FileOutput(std::filesystem::path target) : FileOutput(std::move(target), Options{}) {}

FileOutput::FileOutput(std::filesystem::path target, Options options) : target_(std::move(target)), options_(options) {
    openTemporary();
}

FileOutput::~FileOutput() {
    discard();
}

void FileOutput::commit(Replace replace) {
    if (done_ || !stream_) throw EWriteError();
    try {
        if (!synced_) {
            if (options_.sync)
                stream_->sync();
            else
                stream_->flush();
            synced_ = true;
        }
        linkInto(target_, replace);
    } catch (const ETargetExists&) {
        throw;  // still ours: the caller may commit under another name
    } catch (...) {
        discard();
        throw;
    }
    done_ = true;
    stream_->close();
    stream_.reset();
    if (options_.sync) syncFolder(fileoutput::folderOf(target_));
}

FileOutput::Options keepingModeOf(const std::filesystem::path& target, mode_t newFileMode) {
    const std::optional<mode_t> mode = permissionsOf(target);
    return {.permissions = mode.value_or(newFileMode), .applyUmask = !mode};
}

}  // namespace kelvora
