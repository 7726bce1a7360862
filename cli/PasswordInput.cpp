#include "cli/PasswordInput.h"

#include "cli/CancelSignal.h"
#include "cli/Context.h"
#include "cli/Terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvora::cli {

namespace {

constexpr std::size_t MaxLineLength = 4096;

// Reads up to the first line end, byte by byte, so that nothing after the
// line is taken from a descriptor that the caller may read on. The line end
// (LF or CR LF) is dropped; a source without one gives all it holds.
Secret readFirstLine(int fd, const std::string& source) {
    Secret line;
    for (;;) {
        char c = 0;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            if (CancelSignal::raised()) throw CliError::cancelled();
            continue;
        }
        if (n < 0) {
            throw CliError::usage("cannot read the password from " + source + ": " + std::strerror(errno));
        }
        if (n == 0 || c == '\n') break;
        if (line.size() < MaxLineLength) line.push_back(c);
    }
    if (!line.empty() && line.str().back() == '\r') line.pop_back();
    return line;
}

Secret readFromFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw CliError::usage("cannot open the password file " + path + ": " + std::strerror(errno));
    }
    try {
        Secret line = readFirstLine(fd, path);
        ::close(fd);
        return line;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

Secret readFromTerminal(const PasswordPrompt& prompt) {
    auto terminal = Terminal::open();
    if (!terminal) {
        throw CliError::usage("no terminal to ask for the password",
                              "give it with --password-file FILE or --password-fd N");
    }
    return terminal->readHidden(prompt.title, prompt.prompt);
}

void checkBatchLength(const Secret& password) {
    if (password.empty() || password.size() > 16) throw CliError::usage(PasswordLengthMessage);
}

}  // namespace

void addPasswordOptions(CLI::App& command, PasswordOptions& options) {
    auto* file =
        command.add_option("--password-file", options.file, "Read the password from the first line of this file")
            ->type_name("FILE");
    auto* fd =
        command.add_option("--password-fd", options.fd, "Read the password as one line from this open file descriptor")
            ->type_name("N")
            ->check(CLI::NonNegativeNumber);
    file->excludes(fd);
}

Secret readPassword(const PasswordOptions& options, const PasswordPrompt& prompt) {
    if (!options.file.empty()) return readFromFile(options.file);
    if (options.fd >= 0) return readFirstLine(options.fd, "file descriptor " + std::to_string(options.fd));
    return readFromTerminal(prompt);
}

bool asksOnTerminal(const PasswordOptions& options) {
    return options.file.empty() && options.fd < 0;
}

Secret readNewPassword(const PasswordOptions& options, const PasswordPrompt& prompt,
                       const std::function<void(const Secret&)>& check) {
    Secret first = readPassword(options, prompt);
    if (check) check(first);
    if (!asksOnTerminal(options)) return first;
    const Secret again = readPassword(options, AgainPasswordPrompt);
    if (first.str() != again.str()) {
        throw CliError::usage(NotSameMessage, "the two passwords typed differ; nothing was written, try again");
    }
    return first;
}

Secret readBatchPassword(const PasswordOptions& options, const PasswordPrompt& prompt) {
    Secret password = readPassword(options, prompt);
    checkBatchLength(password);
    return password;
}

Secret readNewBatchPassword(const PasswordOptions& options, const PasswordPrompt& prompt) {
    return readNewPassword(options, prompt, checkBatchLength);
}

}  // namespace kelvora::cli
