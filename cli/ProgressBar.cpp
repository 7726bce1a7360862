#include "cli/ProgressBar.h"

#include "cli/CancelSignal.h"
#include "cli/Context.h"
#include "core/crypto/Compression.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kelvora::cli {

namespace {

constexpr auto PollInterval = std::chrono::milliseconds(50);
constexpr auto RedrawInterval = std::chrono::milliseconds(100);

int terminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
    return 80;
}

std::string formatRate(double bytesPerSecond) {
    if (bytesPerSecond <= 0) return std::string();
    static const char* const units[] = {"B/s", "KiB/s", "MiB/s", "GiB/s"};
    int unit = 0;
    while (bytesPerSecond >= 1024 && unit < 3) {
        bytesPerSecond /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", bytesPerSecond, units[unit]);
    return text;
}

// Cuts a UTF-8 text to at most `width` bytes from its end, marking the cut,
// without splitting a character.
std::string fitName(const std::string& name, std::size_t width) {
    if (name.size() <= width) return name;
    if (width < 4) return std::string();
    std::size_t start = name.size() - (width - 3);
    while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80)
        ++start;
    return "..." + name.substr(start);
}

}  // namespace

int stagePercent(std::int32_t state, std::int32_t done, std::int32_t total) noexcept {
    if (state != crypto::ProgressState::ChunkStage && state != crypto::ProgressState::ByteStage) return -1;
    if (total <= 0) return 0;
    std::int64_t held = std::clamp<std::int64_t>(done, 0, total);
    return static_cast<int>(held * 100 / total);
}

ProgressBar::ProgressBar(crypto::ProgressState& progress, bool enabled) : progress_(progress), enabled_(enabled) {}

ProgressBar::~ProgressBar() {
    clear();
}

void ProgressBar::trackStage(std::int32_t state, const std::string& step, const std::string& file) {
    if (file != file_) {
        treeStart_ = Clock::now();
        treeFirst_ = progress_.TreeBytesDone.load();
    }
    if (state == stageState_ && step == step_ && file == file_) return;
    if (step != step_ || file != file_) percent_ = 0;
    step_ = step;
    file_ = file;
    stageState_ = state;
    stageStart_ = Clock::now();
    firstDone_ = state == crypto::ProgressState::ChunkStage ? progress_.ChunksDone.load() : progress_.BytesDone.load();
    rate_ = 0;
    // Stages of 2 GiB and more count bytes in larger units; the stage works
    // on this file or on a copy of about its size, so its size gives the unit.
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    byteShift_ = error ? 0 : crypto::ProgressScale(static_cast<std::int64_t>(size)).shift();
}

double ProgressBar::bytesPerSecond(std::int32_t state, std::int32_t done) const {
    double seconds = std::chrono::duration<double>(Clock::now() - stageStart_).count();
    if (seconds < 0.2 || done <= firstDone_) return 0;
    double units = static_cast<double>(done - firstDone_);
    double unitBytes = state == crypto::ProgressState::ChunkStage ? static_cast<double>(crypto::CompressChunkSize)
                                                                  : static_cast<double>(std::int64_t{1} << byteShift_);
    return units * unitBytes / seconds;
}

std::string ProgressBar::render(int width) {
    std::int32_t state = progress_.State.load();
    std::string step = progress_.StepText();
    std::string file = progress_.CurrentFile();
    if (state == crypto::ProgressState::FileDone || state == crypto::ProgressState::Failed) {
        progress_.foldFinishedState(state);
    }
    trackStage(state, step, file);
    if (state == crypto::ProgressState::ChunkStage || state == crypto::ProgressState::ByteStage) {
        bool chunks = state == crypto::ProgressState::ChunkStage;
        std::int32_t done = chunks ? progress_.ChunksDone.load() : progress_.BytesDone.load();
        std::int32_t total = chunks ? progress_.ChunksTotal.load() : progress_.BytesTotal.load();
        percent_ = stagePercent(state, done, total);
        rate_ = bytesPerSecond(state, done);
    }
    // A folder in work: its files k of n, and its bytes for the bar and the rate.
    std::string count;
    if (const std::int64_t files = progress_.TreeFilesTotal.load(); files > 0) {
        const std::int64_t bytes = progress_.TreeBytesTotal.load();
        const std::int64_t done = std::min(progress_.TreeBytesDone.load(), bytes);
        percent_ = bytes > 0 ? static_cast<int>(done * 100 / bytes) : 0;
        count = std::to_string(std::min(progress_.TreeFilesDone.load() + 1, files)) + "/" + std::to_string(files) +
                " files ";
        const double seconds = std::chrono::duration<double>(Clock::now() - treeStart_).count();
        rate_ = seconds < 0.2 ? 0 : static_cast<double>(done - treeFirst_) / seconds;
    }

    char head[64];
    std::snprintf(head, sizeof head, "%-18s %3d%% ", step.empty() ? crypto::steps::Going : step.c_str(), percent_);
    constexpr int BarWidth = 24;
    int filled = percent_ * BarWidth / 100;
    std::string line = head;
    line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(BarWidth - filled), '-') + "] " + count;
    std::string rate = formatRate(rate_);
    int room = width - 1 - static_cast<int>(line.size()) - static_cast<int>(rate.size()) - 2;
    std::string name = std::filesystem::path(file).filename().string();
    if (room > 0) line += fitName(name, static_cast<std::size_t>(room));
    if (!rate.empty()) line += "  " + rate;
    return line;
}

void ProgressBar::update() {
    if (!enabled_) {
        // Still fold the states, so that the window's and the CLI's views of
        // the state machine stay the same.
        std::int32_t state = progress_.State.load();
        if (state == crypto::ProgressState::FileDone || state == crypto::ProgressState::Failed) {
            progress_.foldFinishedState(state);
        }
        return;
    }
    auto now = Clock::now();
    std::string line = render(terminalWidth());
    if (line == lastLine_ || (drawn_ && now - lastDraw_ < RedrawInterval)) return;
    std::string text = "\r" + line + "\x1b[K";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    lastLine_ = line;
    lastDraw_ = now;
    drawn_ = true;
}

void ProgressBar::clear() {
    if (!drawn_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
    lastLine_.clear();
}

void watchProgress(const Context& ctx, crypto::ProgressState& progress,
                   const std::function<bool(std::chrono::milliseconds)>& waitFinished) {
    ProgressBar bar(progress, ctx.stderrIsTerminal());
    for (;;) {
        if (CancelSignal::raised()) progress.requestCancel();
        bar.update();
        if (waitFinished(PollInterval)) break;
    }
    if (CancelSignal::raised()) progress.requestCancel();
    bar.clear();
}

}  // namespace kelvora::cli
