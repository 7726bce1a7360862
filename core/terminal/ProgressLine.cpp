/*
 * Lays out a status line as text and redraws it in place, using a carriage return and an erase to
 * the end of the line. Each draw asks for the terminal's current width, renders the whole line and
 * then decides whether to write it. Clearing resets that decision, so the next draw appears at
 * once.
 */
#include "core/terminal/ProgressLine.h"

#include "core/io/ProgressState.h"
#include "core/terminal/Terminal.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>

namespace kelvora::terminal {

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);
constexpr int BarWidth = 24;

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string renderProgressLine(const ProgressLineView& view, int width) {
    const int percent = std::clamp(view.percent, 0, 100);
    char head[64];
    std::snprintf(head, sizeof head, "%-18s %3d%% ", view.step.empty() ? steps::Going : view.step.c_str(), percent);
    // Rounds down, so the bar is full only at 100: 50 % fills 12 places, 99 % fills 23.
    const int filled = percent * BarWidth / 100;
    std::string line = head;
    line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(BarWidth - filled), '-') + "] " + view.count;
    const std::string rate = formatRate(view.bytesPerSecond);
    // Keeps one column free at the edge and two for the gap before the rate. At width 80, with a
    // short step, no count and "12.5 MiB/s", that is 80 - 1 - 51 - 10 - 2 = 16 bytes for the name.
    const int room = width - 1 - static_cast<int>(line.size()) - static_cast<int>(rate.size()) - 2;
    if (room > 0) line += fitName(view.name, static_cast<std::size_t>(room));
    if (!rate.empty()) line += "  " + rate;
    return line;
}

std::string fitName(std::string_view name, std::size_t width) {
    if (name.size() <= width) return std::string(name);
    if (width < 4) return std::string();
    std::size_t start = name.size() - (width - 3);
    // The cut may land inside a UTF-8 character; moving on to the next lead byte drops its
    // remainder, so the result can be shorter than width.
    while (start < name.size() && isContinuationByte(name[start]))
        ++start;
    return "..." + std::string(name.substr(start));
}

std::string formatRate(double bytesPerSecond) {
    if (bytesPerSecond <= 0) return std::string();
    static const char* const units[] = {"B/s", "KiB/s", "MiB/s", "GiB/s"};
    int unit = 0;
    // 13,107,200 is divided twice and shows as 12.5 MiB/s; past GiB/s the number just grows.
    while (bytesPerSecond >= 1024 && unit < 3) {
        bytesPerSecond /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", bytesPerSecond, units[unit]);
    return text;
}

int terminalWidth(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
    return 80;
}

void ProgressLine::draw(const ProgressLineView& view) {
    const auto now = Clock::now();
    std::string line = renderProgressLine(view, terminalWidth(fd_));
    // A line skipped by the interval is not kept for later: it shows only if a later draw call
    // brings it again.
    if (line == lastLine_ || (drawn_ && now - lastDraw_ < RedrawInterval)) return;
    writeText(fd_, "\r" + line + "\x1b[K");
    lastLine_ = std::move(line);
    lastDraw_ = now;
    drawn_ = true;
}

void ProgressLine::clear() {
    if (!drawn_) return;
    writeText(fd_, "\r\x1b[K");
    drawn_ = false;
    lastLine_.clear();
}

}  // namespace kelvora::terminal
