#pragma once

#include "core/terminal/LineReader.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::terminal {

// No answer or password needs a longer line, and an endless input cannot
// grow memory without bound.
inline constexpr std::size_t MaxLineLength = 4096;

// Writes all of text to fd, retrying short writes; errors are dropped, since
// a closed terminal must not stop work that is already under way.
void writeText(int fd, std::string_view text);

// Reads the first line of a password source (a file or descriptor) into
// `line`, at most MaxLineLength bytes, until a cancel signal
// (CancelSignal::raised). What is read is wiped again unless the status is
// Line or End.
LineStatus readFirstLine(int fd, std::string& line);

// The terminal a dialogue talks to: /dev/tty when the process has one, so
// that questions reach the user even when standard input and output are
// redirected, else standard input and error when both are a terminal.
class Terminal {
public:
    // Nullopt when there is no terminal to talk to.
    static std::optional<Terminal> open();
    Terminal(Terminal&& other) noexcept;
    Terminal& operator=(Terminal&& other) noexcept;
    ~Terminal();

    void write(std::string_view text) const { writeText(outFd_, text); }
    // Shows the prompt and reads one line without its line end; nullopt on
    // end of input, a cancel signal, a read error or a line longer than
    // MaxLineLength. With echo off the typed characters are not shown: echo
    // goes off before the prompt appears, so nothing typed in answer to it
    // is ever echoed, and the unechoed Enter is ended with a line end here.
    std::optional<std::string> ask(std::string_view prompt, bool echo) const;
    // Asks "question [y/N] " (or "[Y/n]"); an empty answer or the end of
    // input takes the default, y/yes/n/no in any case answer, anything else
    // asks again. Nullopt when a cancel signal ends the wait.
    std::optional<bool> askYesNo(std::string_view question, bool defaultAnswer) const;
    int outFd() const noexcept { return outFd_; }

private:
    Terminal(int inFd, int outFd, bool owned) : inFd_(inFd), outFd_(outFd), owned_(owned) {}
    std::optional<std::string> readLine() const;

    int inFd_;
    int outFd_;
    bool owned_;
};

}  // namespace kelvora::terminal
