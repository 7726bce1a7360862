#pragma once

#include "cli/Secret.h"

#include <memory>
#include <string>
#include <string_view>

namespace kelvora::cli {

// The controlling terminal (/dev/tty), for questions that must reach the
// user even when stdin and stdout are redirected.
class Terminal {
public:
    // Null when the process has no controlling terminal.
    static std::unique_ptr<Terminal> open();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Shows the title on its own line, then the prompt, and reads one line
    // with echo off; the terminal's settings are restored on every path.
    // Ctrl-C raises CliError::cancelled(); end of input ends the line.
    Secret readHidden(std::string_view title, std::string_view prompt);

    // Asks "question [y/N] " (or "[Y/n]"); an empty answer takes the default,
    // anything but y/yes/n/no asks again. Ctrl-C raises CliError::cancelled().
    bool askYesNo(std::string_view question, bool defaultAnswer);

private:
    explicit Terminal(int fd) : fd_(fd) {}
    void print(std::string_view text);
    Secret readLine();

    int fd_;
};

}  // namespace kelvora::cli
