#pragma once

#include "core/crypto/ProgressState.h"

#include <optional>
#include <string>
#include <string_view>

namespace kelvora::selfunlock {

// Writes all of text to fd, retrying short writes; errors are dropped, since a
// closed terminal must not stop a restore that is already under way.
void writeText(int fd, std::string_view text);

// Ctrl-C, SIGTERM and SIGHUP act as Cancel: while a guard lives they set the
// process's cancel flag (which the running stage sees after its next block)
// and make a waiting read return, instead of killing the program with its
// temporary files and the terminal's echo left behind.
class InterruptGuard {
public:
    explicit InterruptGuard(crypto::ProgressState& progress);
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    static bool interrupted() noexcept;
};

// The terminal the dialogue talks to: /dev/tty when the process has one,
// else standard input and error when they are a terminal.
class Terminal {
public:
    static std::optional<Terminal> open();
    Terminal(Terminal&& other) noexcept;
    Terminal& operator=(Terminal&& other) noexcept;
    ~Terminal();

    void write(std::string_view text) const { writeText(outFd_, text); }
    // Shows the prompt and reads one line without its line end; nullopt on
    // end of input or an interrupt. With echo off the typed characters are
    // not shown: echo goes off before the prompt appears, so nothing typed
    // in answer to it is ever echoed.
    std::optional<std::string> ask(std::string_view prompt, bool echo) const;
    int outFd() const noexcept { return outFd_; }

private:
    Terminal(int inFd, int outFd, bool owned) : inFd_(inFd), outFd_(outFd), owned_(owned) {}
    int inFd_;
    int outFd_;
    bool owned_;
};

// Reads the first line of the file descriptor (up to a line end or the end of
// input) as a password; a trailing "\r" is dropped. nullopt when the read fails.
std::optional<std::string> readPasswordFromFd(int fd);

// One line on a terminal that shows a step text, a bar and a percentage,
// redrawn in place.
class ProgressLine {
public:
    explicit ProgressLine(int fd) : fd_(fd) {}
    void draw(std::string_view step, int percent);
    // Clears the line so that the next message starts on a clean one.
    void clear();

private:
    int fd_;
    bool drawn_ = false;
};

}  // namespace kelvora::selfunlock
