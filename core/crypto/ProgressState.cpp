/*
 * Holds the progress that a running operation publishes and other threads may read, and a copy
 * loop that reports through it. Numbers are individual atomics, while each text is an immutable
 * shared string whose pointer is exchanged under a mutex.
 */
#include "core/crypto/ProgressState.h"

#include "core/io/Errors.h"

#include <algorithm>
#include <vector>

namespace kelvora::crypto {

ProgressState& ProgressState::global() {
    static ProgressState instance;
    return instance;
}

void ProgressState::reset() {
    State.store(0);
    BytesDone.store(0);
    BytesTotal.store(0);
    CancelFlag.store(0);
    ChunksDone.store(0);
    ChunksTotal.store(0);
    setStepText(std::string());
}

std::string ProgressState::StepText() const {
    std::shared_ptr<const std::string> copy;
    {
        // The lock covers just the pointer copy; the shared count keeps the string alive while it
        // is duplicated afterwards.
        std::lock_guard lock(textMutex_);
        copy = stepText_;
    }
    return *copy;
}

void ProgressState::setStepText(std::string text) {
    auto fresh = std::make_shared<const std::string>(std::move(text));
    std::lock_guard lock(textMutex_);
    // After the swap fresh owns the old text, and being declared before the lock it is released
    // after unlocking.
    stepText_.swap(fresh);
}

std::string ProgressState::CurrentFile() const {
    std::shared_ptr<const std::string> copy;
    {
        std::lock_guard lock(textMutex_);
        copy = currentFile_;
    }
    return *copy;
}

void ProgressState::setCurrentFile(std::string path) {
    auto fresh = std::make_shared<const std::string>(std::move(path));
    std::lock_guard lock(textMutex_);
    currentFile_.swap(fresh);
}

// The exchange succeeds only while State still equals seen, so a state stored in the meantime is
// not overwritten with Idle.
bool ProgressState::foldFinishedState(std::int32_t seen) noexcept {
    if (seen != FileDone && seen != Failed) return false;
    return State.compare_exchange_strong(seen, Idle);
}

void copyWithProgress(Stream& source, Stream& dest, std::int64_t count, ProgressState& progress) {
    const ProgressScale scale(count);
    progress.BytesTotal.store(scale(count));
    progress.BytesDone.store(0);
    // Stored after the counters, so a reader that sees ByteStage does not find the previous
    // operation's totals.
    progress.State.store(ProgressState::ByteStage);
    std::vector<std::uint8_t> buffer(256 * 1024);
    std::int64_t done = 0;
    while (done < count) {
        // A count of 600 KiB is copied as 256, 256 and 88 KiB.
        const auto piece =
            static_cast<std::size_t>(std::min<std::int64_t>(count - done, static_cast<std::int64_t>(buffer.size())));
        source.readExact(std::span(buffer.data(), piece));
        dest.writeExact(std::span<const std::uint8_t>(buffer.data(), piece));
        done += static_cast<std::int64_t>(piece);
        progress.BytesDone.store(scale(done));
        // Checked once per piece, after the write, so a cancelled copy leaves the finished pieces
        // in dest.
        if (progress.cancelRequested()) throw EAESExitError();
    }
}

}  // namespace kelvora::crypto
