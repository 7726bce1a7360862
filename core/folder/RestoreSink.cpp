#include "core/folder/RestoreSink.h"

#include "core/folder/PaxFormat.h"
#include "core/io/Errors.h"

#include <algorithm>

namespace kelvora::folder {

RestoreSink::RestoreSink(Open openFile, Open openFolder)
    : openFile_(std::move(openFile)), openFolder_(std::move(openFolder)) {}

std::size_t RestoreSink::write(std::span<const std::uint8_t> data) {
    if (target_) {
        target_->writeExact(data);
        return data.size();
    }
    const auto at = static_cast<std::size_t>(position_);
    if (held_.size() < at + data.size()) held_.resize(at + data.size());
    std::copy(data.begin(), data.end(), held_.begin() + static_cast<std::ptrdiff_t>(at));
    position_ += static_cast<std::int64_t>(data.size());
    if (held_.size() >= ProbeBytes || probeFolderArchive(held_, false) != Probe::NeedMore) decide(false);
    return data.size();
}

void RestoreSink::finish() {
    if (!target_) decide(true);
}

void RestoreSink::decide(bool complete) {
    const bool folder = probeFolderArchive(held_, complete || held_.size() >= ProbeBytes) == Probe::FolderArchive;
    kind_ = folder ? Kind::Folder : Kind::File;
    target_ = &(folder ? openFolder_ : openFile_)();
    target_->writeExact(held_);
    if (position_ != static_cast<std::int64_t>(held_.size())) target_->seek(position_);
    held_ = std::vector<std::uint8_t>();
}

std::size_t RestoreSink::read(std::span<std::uint8_t>) {
    throw EReadError();
}

std::int64_t RestoreSink::size() {
    return target_ ? target_->size() : static_cast<std::int64_t>(held_.size());
}

std::int64_t RestoreSink::position() {
    return target_ ? target_->position() : position_;
}

void RestoreSink::seek(std::int64_t position) {
    if (target_) return target_->seek(position);
    if (position < 0 || position > static_cast<std::int64_t>(held_.size())) throw EWriteError();
    position_ = position;
}

void RestoreSink::setSize(std::int64_t newSize) {
    if (target_) return target_->setSize(newSize);
    if (newSize < 0) throw EWriteError();
    held_.resize(static_cast<std::size_t>(newSize));
    position_ = std::min<std::int64_t>(position_, newSize);
}

}  // namespace kelvora::folder
