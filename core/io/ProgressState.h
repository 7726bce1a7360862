#pragma once

#include "core/io/Stream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kelvora {

struct ProgressSnapshot;

// The step texts (StepText) of the long-running stages, as every progress
// window and progress line shows them.
namespace steps {
inline constexpr const char* Going = "going";  // before the first step is named
inline constexpr const char* Compressing = "Compressing...";
inline constexpr const char* Encrypting = "Encrypting...";
inline constexpr const char* Decrypting = "Decrypting...";
inline constexpr const char* Decompressing = "Decompressing...";
inline constexpr const char* DeleteTempfile = "delete Tempfile...";
}  // namespace steps

// The record through which the long-running stages tell the user interface
// what they are doing, and through which the user interface asks them to
// stop. The numbers are whole 32-bit atomics; the two texts are swapped as
// immutable copies under a lock, so a reader never sees a torn text.
class ProgressState {
public:
    // State values.
    static constexpr std::int32_t Idle = 0;
    static constexpr std::int32_t ChunkStage = 1;
    static constexpr std::int32_t ByteStage = 2;
    static constexpr std::int32_t FileDone = 9;
    static constexpr std::int32_t Failed = -1;
    // CancelFlag values.
    static constexpr std::int32_t Go = 0;
    static constexpr std::int32_t Cancel = -1;

    std::atomic<std::int32_t> State{0};
    std::atomic<std::int32_t> BytesDone{0};
    std::atomic<std::int32_t> BytesTotal{0};
    std::atomic<std::int32_t> CancelFlag{0};
    std::atomic<std::int32_t> ChunksDone{0};
    std::atomic<std::int32_t> ChunksTotal{0};
    // A folder's work: its files done and in all, and their bytes (all 0
    // for a single file). Set by the folder's archive writer and restorer;
    // the stage counters above still count the stages' own bytes.
    std::atomic<std::int64_t> TreeFilesDone{0};
    std::atomic<std::int64_t> TreeFilesTotal{0};
    std::atomic<std::int64_t> TreeBytesDone{0};
    std::atomic<std::int64_t> TreeBytesTotal{0};

    // The process's one instance (the stub has its own process and so its own).
    static ProgressState& global();

    // Sets every number to 0 and StepText to empty; CurrentFile keeps its value.
    void reset();
    // Sets the Tree counters to 0: the next item is no folder until said so.
    void resetTree();

    std::string StepText() const;
    void setStepText(std::string text);
    std::string CurrentFile() const;
    void setCurrentFile(std::string path);

    bool cancelRequested() const noexcept { return CancelFlag.load(std::memory_order_relaxed) == Cancel; }
    void requestCancel() noexcept { CancelFlag.store(Cancel, std::memory_order_relaxed); }

    // Folds State from 9 or -1 back to 0, but only if it still holds `seen`:
    // a value the worker wrote meanwhile stays. Returns whether it folded.
    bool foldFinishedState(std::int32_t seen) noexcept;

    // The running stage as every front end draws it (see ProgressSnapshot).
    ProgressSnapshot snapshot() const;

private:
    std::string readText(const std::shared_ptr<const std::string>& text) const;
    void replaceText(std::shared_ptr<const std::string>& text, std::string value);

    mutable std::mutex textMutex_;
    std::shared_ptr<const std::string> stepText_ = std::make_shared<const std::string>();
    std::shared_ptr<const std::string> currentFile_ = std::make_shared<const std::string>();
};

// Whole percent of a running stage: State 1 counts chunks, State 2 bytes; a
// count past either end is held there (decompression passes its total), and
// a stage of total 0 shows 0. -1 for any other State, which has no stage.
int stagePercent(std::int32_t state, std::int32_t done, std::int32_t total) noexcept;

// One reading of the running stage, which the progress window, the command
// line's progress line and both self-unlocking programs draw alike: State,
// the stage's own counter (ChunksDone/ChunksTotal in State 1,
// BytesDone/BytesTotal in State 2, else 0/0), its percent and StepText.
struct ProgressSnapshot {
    std::int32_t state = ProgressState::Idle;
    std::int32_t done = 0;
    std::int32_t total = 0;
    int percent = -1;  // stagePercent(state, done, total)
    std::string step;

    bool inStage() const noexcept { return percent >= 0; }
    // The stage's share done, 0 to 1, for a bar finer than whole percent.
    double fraction() const noexcept;
};

// Maps a 64-bit stage size onto the 32-bit progress fields. Stages under
// 2 GiB are counted in bytes as they are; larger ones in units of 2^shift
// bytes, so that the bar still runs from 0 to 100 %.
class ProgressScale {
public:
    explicit ProgressScale(std::int64_t total) noexcept {
        while ((total >> shift_) > INT32_MAX)
            ++shift_;
    }
    std::int32_t operator()(std::int64_t value) const noexcept { return static_cast<std::int32_t>(value >> shift_); }
    int shift() const noexcept { return shift_; }

private:
    int shift_ = 0;
};

// Copies count bytes from source's position to dest's, as a byte stage of
// `progress` (State 2), honouring Cancel after every piece (EAESExitError).
// A negative count (a source of Stream::UnknownSize) copies until source
// ends, with BytesTotal 0.
void copyWithProgress(Stream& source, Stream& dest, std::int64_t count, ProgressState& progress);

}  // namespace kelvora
