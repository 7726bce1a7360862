#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvora::terminal {

// What one progress line shows; empty parts are left out.
struct ProgressLineView {
    std::string step;           // the step text; empty shows steps::Going
    int percent = 0;            // 0 to 100
    std::string count;          // a folder's files, "3/10 files "
    std::string name;           // the current file's name, cut at its front to fit
    double bytesPerSecond = 0;  // the throughput; 0 shows none
};

// The line for a terminal `width` columns wide: the step text, percent, a
// bar, the count, as much of the name's end as fits, and the throughput,
// never reaching the last column (a terminal that wraps there would start a
// second line that the next redraw cannot take back).
std::string renderProgressLine(const ProgressLineView& view, int width);

// Cuts a UTF-8 name to at most `width` bytes from its end, marking the cut
// with "...", without splitting a character; empty when not even "..." and
// one byte fit.
std::string fitName(std::string_view name, std::size_t width);

// "12.5 MiB/s"; empty for 0 or less.
std::string formatRate(double bytesPerSecond);

// The width of the terminal on fd in columns; 80 when unknown or under 20.
int terminalWidth(int fd);

// One line on a terminal, redrawn in place as the work goes on.
class ProgressLine {
public:
    explicit ProgressLine(int fd) : fd_(fd) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Redraws the line when it changed, at most every 100 ms.
    void draw(const ProgressLineView& view);
    // Erases the line, so that messages after it start on a clean one.
    void clear();

private:
    using Clock = std::chrono::steady_clock;

    int fd_;
    bool drawn_ = false;
    std::string lastLine_;
    Clock::time_point lastDraw_{};
};

}  // namespace kelvora::terminal
