#include "core/crypto/ProgressState.h"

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
        std::lock_guard lock(textMutex_);
        copy = stepText_;
    }
    return *copy;
}

void ProgressState::setStepText(std::string text) {
    auto fresh = std::make_shared<const std::string>(std::move(text));
    std::lock_guard lock(textMutex_);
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

bool ProgressState::foldFinishedState(std::int32_t seen) noexcept {
    if (seen != FileDone && seen != Failed) return false;
    return State.compare_exchange_strong(seen, Idle);
}

}  // namespace kelvora::crypto
