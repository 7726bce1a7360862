/*
 * Holds a dialogue with the user: prompts go out through writeText, and answers come back through
 * readBoundedLine, which stops at MaxLineLength or once a cancel signal has been raised. askYesNo
 * builds on ask, and ask on readLine, which wipes whatever it read when no full line came. A
 * Terminal closes its descriptor only if it opened /dev/tty itself; standard input and error are
 * borrowed and stay open.
 */
#include "core/terminal/Terminal.h"

#include "core/terminal/CancelSignal.h"
#include "core/terminal/EchoOff.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace kelvora::terminal {

namespace {

void wipe(std::string& text) noexcept {
    // Covers the capacity, not just the size, since bytes removed from the end still lie in the
    // buffer; clear() alone would leave them all there.
    explicit_bzero(text.data(), text.capacity());
    text.clear();
}

}  // namespace

void writeText(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        // After a cancel signal an interrupted write is not retried and the rest of the text is
        // dropped, so a stuck terminal cannot hold up the exit.
        if (n < 0 && errno == EINTR && !CancelSignal::raised()) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

LineStatus readFirstLine(int fd, std::string& line) {
    const LineStatus status = readBoundedLine(fd, line, MaxLineLength, [] { return CancelSignal::raised(); });
    if (status != LineStatus::Line && status != LineStatus::End) wipe(line);
    return status;
}

std::optional<Terminal> Terminal::open() {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    // One descriptor serves both directions, which is why closing inFd_ alone is enough.
    if (fd >= 0) return Terminal(fd, fd, true);
    if (::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO)) return Terminal(STDIN_FILENO, STDERR_FILENO, false);
    return std::nullopt;
}

Terminal::Terminal(Terminal&& other) noexcept : inFd_(other.inFd_), outFd_(other.outFd_), owned_(other.owned_) {
    other.owned_ = false;
}

Terminal& Terminal::operator=(Terminal&& other) noexcept {
    // Without this check, assigning to itself would close the descriptor and then keep its number.
    if (this == &other) return *this;
    if (owned_) ::close(inFd_);
    inFd_ = other.inFd_;
    outFd_ = other.outFd_;
    owned_ = other.owned_;
    other.owned_ = false;
    return *this;
}

Terminal::~Terminal() {
    if (owned_) ::close(inFd_);
}

std::optional<std::string> Terminal::readLine() const {
    std::string line;
    if (readBoundedLine(inFd_, line, MaxLineLength, [] { return CancelSignal::raised(); }) == LineStatus::Line)
        return line;
    wipe(line);
    return std::nullopt;
}

std::optional<std::string> Terminal::ask(std::string_view prompt, bool echo) const {
    if (echo) {
        write(prompt);
        return readLine();
    }
    std::optional<std::string> line;
    {
        // Switching echo off also discards unread input (TCSAFLUSH), so keys pressed earlier do
        // not become part of the answer. The scope ends before the line end is written, with echo
        // restored by then.
        EchoOff quiet(inFd_);
        write(prompt);
        line = readLine();
    }
    write("\n");
    return line;
}

std::optional<bool> Terminal::askYesNo(std::string_view question, bool defaultAnswer) const {
    const std::string prompt = std::string(question) + (defaultAnswer ? " [Y/n] " : " [y/N] ");
    for (;;) {
        const std::optional<std::string> answer = ask(prompt, true);
        // Must come before the test for a missing answer: a cancelled read also yields nullopt,
        // and would otherwise count as the default, perhaps a yes.
        if (CancelSignal::raised()) return std::nullopt;
        if (!answer) return defaultAnswer;
        std::string word;
        // Drops white space anywhere in the answer, so " Y es" counts as "yes" and a line of
        // blanks takes the default.
        for (char c : *answer) {
            if (!std::isspace(static_cast<unsigned char>(c)))
                word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (word.empty()) return defaultAnswer;
        if (word == "y" || word == "yes") return true;
        if (word == "n" || word == "no") return false;
    }
}

}  // namespace kelvora::terminal
