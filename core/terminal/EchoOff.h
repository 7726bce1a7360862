#pragma once

#include <termios.h>

namespace kelvora::terminal {

// Turns a terminal's echo off for its lifetime and restores the saved
// settings on every path, also when an exception or an interrupt passes, so
// that Ctrl-C at a password prompt never leaves the user's shell without
// echo.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
        active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        // TCSANOW: keeps whatever the user already typed for the next question.
        if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

}  // namespace kelvora::terminal
