/*
 * Passes progress from a working thread to whoever draws it, and a cancel request the other way. A
 * copy sets its counters before it sets State, and snapshot() loads State first, so a reader that
 * sees the byte stage does not meet the counters of an earlier one. After each piece the copy
 * publishes its count and looks at the cancel flag.
 */
#include "core/io/ProgressState.h"

#include "core/io/Errors.h"

#include <algorithm>
#include <vector>

namespace kelvora {

ProgressState& ProgressState::global() {
    static ProgressState instance;
    return instance;
}

void ProgressState::reset() {
    State.store(0);
    BytesDone.store(0);
    BytesTotal.store(0);
    // Withdraws an earlier cancel request as well, so a reset during a running stage could lose
    // one.
    CancelFlag.store(0);
    ChunksDone.store(0);
    ChunksTotal.store(0);
    resetTree();
    setStepText(std::string());
}

void ProgressState::resetTree() {
    TreeFilesDone.store(0);
    TreeFilesTotal.store(0);
    TreeBytesDone.store(0);
    TreeBytesTotal.store(0);
}

// Only the pointer is taken under the lock; the copy of the text is made
// outside it, from an immutable string that no writer changes.
std::string ProgressState::readText(const std::shared_ptr<const std::string>& text) const {
    std::shared_ptr<const std::string> copy;
    {
        std::lock_guard lock(textMutex_);
        copy = text;
    }
    // Neither text pointer is ever null: both start as empty strings and replaceText() stores only
    // new ones.
    return *copy;
}

// The old text is released after the lock, when `fresh` goes.
void ProgressState::replaceText(std::shared_ptr<const std::string>& text, std::string value) {
    // Allocated before the lock, so readers do not wait for it. It must stay declared above the
    // lock guard, as locals are destroyed in reverse order.
    auto fresh = std::make_shared<const std::string>(std::move(value));
    std::lock_guard lock(textMutex_);
    text.swap(fresh);
}

std::string ProgressState::StepText() const {
    return readText(stepText_);
}

void ProgressState::setStepText(std::string text) {
    replaceText(stepText_, std::move(text));
}

std::string ProgressState::CurrentFile() const {
    return readText(currentFile_);
}

void ProgressState::setCurrentFile(std::string path) {
    replaceText(currentFile_, std::move(path));
}

bool ProgressState::foldFinishedState(std::int32_t seen) noexcept {
    if (seen != FileDone && seen != Failed) return false;
    // If `seen` is 9 but the worker has since stored 1 for a new stage, the exchange fails and
    // State stays 1.
    return State.compare_exchange_strong(seen, Idle);
}

ProgressSnapshot ProgressState::snapshot() const {
    ProgressSnapshot view;
    // State is loaded once and the copy decides everything below, so counters and percent belong
    // to the same stage even if State changes meanwhile.
    view.state = State.load();
    if (view.state == ChunkStage) {
        view.done = ChunksDone.load();
        view.total = ChunksTotal.load();
    } else if (view.state == ByteStage) {
        view.done = BytesDone.load();
        view.total = BytesTotal.load();
    }
    view.percent = stagePercent(view.state, view.done, view.total);
    view.step = StepText();
    return view;
}

int stagePercent(std::int32_t state, std::int32_t done, std::int32_t total) noexcept {
    if (state != ProgressState::ChunkStage && state != ProgressState::ByteStage) return -1;
    if (total <= 0) return 0;
    // Widened to 64 bits because done * 100 would overflow 32 bits from 21,474,837 on. A done of
    // 150 with total 100 is held at 100 and gives 100.
    const std::int64_t held = std::clamp<std::int64_t>(done, 0, total);
    return static_cast<int>(held * 100 / total);
}

double ProgressSnapshot::fraction() const noexcept {
    if (!inStage() || total <= 0) return 0.0;
    return std::clamp(static_cast<double>(done) / total, 0.0, 1.0);
}

namespace {

void copyToEnd(Stream& source, Stream& dest, ProgressState& progress) {
    progress.BytesTotal.store(0);
    progress.BytesDone.store(0);
    progress.State.store(ProgressState::ByteStage);
    std::vector<std::uint8_t> buffer(256 * 1024);
    std::int64_t done = 0;
    for (;;) {
        const std::size_t n = source.read(buffer);
        if (n == 0) break;
        dest.writeExact(std::span<const std::uint8_t>(buffer.data(), n));
        done += static_cast<std::int64_t>(n);
        // With no known total there is no scale, so the count stops at INT32_MAX while the copy
        // itself goes on.
        progress.BytesDone.store(static_cast<std::int32_t>(std::min<std::int64_t>(done, INT32_MAX)));
        if (progress.cancelRequested()) throw EAESExitError();
    }
}

}  // namespace

void copyWithProgress(Stream& source, Stream& dest, std::int64_t count, ProgressState& progress) {
    if (count < 0) return copyToEnd(source, dest, progress);
    // For 5 GiB the shift is 2, making the total 1,342,177,280, and the first piece of 262,144
    // bytes shows as 65,536. Total and count use the same shift, so they meet exactly at the end.
    const ProgressScale scale(count);
    progress.BytesTotal.store(scale(count));
    progress.BytesDone.store(0);
    progress.State.store(ProgressState::ByteStage);
    std::vector<std::uint8_t> buffer(256 * 1024);
    std::int64_t done = 0;
    while (done < count) {
        const auto piece =
            static_cast<std::size_t>(std::min<std::int64_t>(count - done, static_cast<std::int64_t>(buffer.size())));
        source.readExact(std::span(buffer.data(), piece));
        dest.writeExact(std::span<const std::uint8_t>(buffer.data(), piece));
        done += static_cast<std::int64_t>(piece);
        progress.BytesDone.store(scale(done));
        if (progress.cancelRequested()) throw EAESExitError();
    }
}

}  // namespace kelvora
