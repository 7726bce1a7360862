/*
 * Obtains passwords from a file, an open descriptor or the terminal and reports failures as
 * CliError. readPassword picks the source and the other readers build on it: readBatchPassword
 * adds the length rule, and readNewBatchPassword goes through readNewPassword, which on the
 * terminal also asks again and warns of a weak choice. File and descriptor share readFirstLine,
 * while readHidden serves the terminal. A password travels as a Secret from its reader to the
 * caller.
 */
#include "cli/PasswordInput.h"

#include "cli/Context.h"
#include "core/terminal/CancelSignal.h"
#include "core/terminal/Terminal.h"

#include "core/io/Errors.h"
#include "core/terminal/LineReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace kelvora::cli {

namespace {

using terminal::LineStatus;
using terminal::MaxLineLength;

// The first line of a password source, without its line end. A source that
// never ends a line (/dev/zero, a pipe left open) is refused after
// MaxLineLength bytes or stopped by Ctrl-C and SIGTERM.
Secret readFirstLine(int fd, const std::string& source) {
    std::string line;
    const LineStatus status = terminal::readFirstLine(fd, line);
    Secret password(std::move(line));
    switch (status) {
        // End is accepted like Line, so a file whose only line lacks a line end works. An empty
        // source gives an empty password, left to the caller's length check.
        case LineStatus::Line:
        case LineStatus::End:
            return password;
        case LineStatus::Cancelled:
            throw CliError::cancelled();
        case LineStatus::TooLong:
            throw CliError::usage("the password read from " + source + " has no line end within " +
                                  std::to_string(MaxLineLength) + " bytes");
        case LineStatus::Failed:
            break;
    }
    // errno must still be that of the failed read, so put no call that can change it in between.
    throw CliError::usage("cannot read the password from " + source + ": " + systemText(errno));
}

Secret readFromFile(const std::string& path) {
    // Without blocking: a FIFO with no writer must not hang the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw CliError::usage("cannot open the password file " + path + ": " + systemText(errno));
    }
    // fd is a plain int that nothing closes by itself, and readFirstLine throws on cancel,
    // overlong lines and read errors, so both ways out close it.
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
    const auto terminal = terminal::Terminal::open();
    if (!terminal) {
        throw CliError::usage("no terminal to ask for the password",
                              "give it with --password-file FILE or --password-fd N");
    }
    return readHidden(*terminal, prompt.title, prompt.prompt);
}

// The length check of a batch's password, refusing with the rule's message.
std::function<void(const Secret&)> lengthCheck(password::PasswordFormat format) {
    return [format](const Secret& typed) {
        if (!password::valid(format, typed.size())) throw CliError::usage(password::rule(format).lengthMessage);
    };
}

}  // namespace

Secret readHidden(const terminal::Terminal& terminal, std::string_view title, std::string_view prompt) {
    if (!title.empty()) terminal.write(std::string(title) + "\n");
    std::optional<std::string> line = terminal.ask(prompt, false);
    // Tested before the line is used: otherwise a prompt ended by Ctrl-C could pass for an empty
    // or half-typed password.
    if (terminal::CancelSignal::raised()) throw CliError::cancelled();
    return line ? Secret(std::move(*line)) : Secret();
}

void addPasswordOptions(CLI::App& command, PasswordOptions& options) {
    auto* file =
        command.add_option("--password-file", options.file, "Read the password from the first line of this file")
            ->type_name("FILE");
    // The validator returns an empty string to accept: '3' passes, '-1' is refused, since a
    // negative fd means that none was given.
    auto* fd =
        command.add_option("--password-fd", options.fd, "Read the password as one line from this open file descriptor")
            ->type_name("N")
            ->check(CLI::Validator(
                [](const std::string& text) -> std::string {
                    // Numbers only; the parser has read it as an int already.
                    return !text.empty() && text.front() != '-'
                               ? std::string()
                               : "must be an open file descriptor number: 0 or more, such as 0 for standard input";
                },
                "N"));
    file->excludes(fd);
}

Secret readPassword(const PasswordOptions& options, const PasswordPrompt& prompt) {
    if (!options.file.empty()) return readFromFile(options.file);
    // The descriptor is not closed here, unlike the one readFromFile opens itself.
    if (options.fd >= 0) return readFirstLine(options.fd, "file descriptor " + std::to_string(options.fd));
    return readFromTerminal(prompt);
}

bool asksOnTerminal(const PasswordOptions& options) {
    // Must stay the exact opposite of the two tests in readPassword; otherwise readNewPassword
    // would read a file twice or skip the second entry. A descriptor of 0 counts as given.
    return options.file.empty() && options.fd < 0;
}

std::string weakPasswordWarning(const Secret& typed, const NewPasswordUse& use) {
    const password::Strength strength = password::estimateStrength(typed.str(), use.format);
    if (!strength.weakForFormat) return {};
    const bool classic = use.format == password::PasswordFormat::Classic;
    // lround gives whole bits: 41.6 is shown as 42.
    return std::string("this password is weak for the ") + (classic ? "classic" : "Strong") +
           " format: " + std::string(password::levelName(strength.level)) + ", about " +
           std::to_string(std::lround(strength.bits)) + " bits of the " +
           std::to_string(std::lround(password::safeBits(use.format))) + " it needs" +
           (classic ? "; a classic file's check is fast, so billions of guesses a second can be tried" : "");
}

Secret readNewPassword(const PasswordOptions& options, const PasswordPrompt& prompt, const NewPasswordUse& use,
                       const std::function<void(const Secret&)>& check) {
    Secret first = readPassword(options, prompt);
    if (check) check(first);
    // Passwords from a file or descriptor return here, so they are neither read again nor judged
    // for strength.
    if (!asksOnTerminal(options)) return first;
    const Secret again = readPassword(options, AgainPasswordPrompt);
    if (first.str() != again.str()) {
        throw CliError::usage(keybox::messages::NotSame,
                              "the two passwords typed differ; nothing was written, try again");
    }
    const std::string warning = weakPasswordWarning(first, use);
    if (!warning.empty()) Context().warning(warning, std::string(use.hint));
    return first;
}

Secret readBatchPassword(const PasswordOptions& options, const PasswordPrompt& prompt, bool strong) {
    Secret password = readPassword(options, prompt);
    // No second entry and no strength warning here, only the length rule.
    lengthCheck(password::formatOf(strong))(password);
    return password;
}

Secret readNewBatchPassword(const PasswordOptions& options, const PasswordPrompt& prompt, bool strong) {
    // strong sets both the format judged for strength and the length rule. prompt is separate, so
    // the caller has to pass the one that matches, as lockPassword does.
    return readNewPassword(options, prompt, strong ? StrongFileUse : ClassicFileUse,
                           lengthCheck(password::formatOf(strong)));
}

}  // namespace kelvora::cli
