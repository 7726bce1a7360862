#include "cli/Terminal.h"

#include "cli/CancelSignal.h"
#include "cli/Context.h"

#include "core/io/EchoOff.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace kelvora::cli {

namespace {

// Lines longer than this are cut: no answer or password needs more, and an
// endless input cannot grow memory without bound.
constexpr std::size_t MaxLineLength = 4096;

}  // namespace

std::unique_ptr<Terminal> Terminal::open() {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::unique_ptr<Terminal>(new Terminal(fd));
}

Terminal::~Terminal() {
    ::close(fd_);
}

void Terminal::print(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR && !CancelSignal::raised()) continue;
        if (n <= 0) return;  // a terminal that takes no output still lets us read
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

Secret Terminal::readLine() {
    Secret line;
    for (;;) {
        if (CancelSignal::raised()) throw CliError::cancelled();
        // Wait in short steps so that a signal arriving just before the wait
        // is still seen within a tenth of a second.
        pollfd waiter{fd_, POLLIN, 0};
        int ready = ::poll(&waiter, 1, 100);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        char c = 0;
        ssize_t n = ::read(fd_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') {
            // A line typed through a serial line or pasted from Windows ends in CR LF.
            if (!line.empty() && line.str().back() == '\r') line.pop_back();
            return line;
        }
        if (line.size() < MaxLineLength) line.push_back(c);
    }
}

Secret Terminal::readHidden(std::string_view title, std::string_view prompt) {
    if (!title.empty()) print(std::string(title) + "\n");
    print(prompt);
    Secret line;
    {
        EchoOff quiet(fd_);
        try {
            line = readLine();
        } catch (...) {
            print("\n");
            throw;
        }
    }
    // The user's Enter was not echoed; end the prompt's line ourselves.
    print("\n");
    return line;
}

bool Terminal::askYesNo(std::string_view question, bool defaultAnswer) {
    for (;;) {
        print(std::string(question) + (defaultAnswer ? " [Y/n] " : " [y/N] "));
        Secret answer = readLine();
        std::string word;
        for (char c : answer.str()) {
            if (!std::isspace(static_cast<unsigned char>(c)))
                word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (word.empty()) return defaultAnswer;
        if (word == "y" || word == "yes") return true;
        if (word == "n" || word == "no") return false;
    }
}

}  // namespace kelvora::cli
