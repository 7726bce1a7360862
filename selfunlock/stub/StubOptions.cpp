/*
 * Turns a self-unlocking program's argument list into a StubOptions value and builds its help
 * text. Parsing is one left-to-right pass with no side effects: it opens no file, reads no
 * descriptor and prints nothing. The first argument that does not fit ends it with a UsageError,
 * so a caller gets either a complete set of options or none.
 */
#include "selfunlock/stub/StubOptions.h"

#include <charconv>

namespace kelvora::selfunlock {
namespace {

// The whole text must be one non-negative decimal number that fits an int. from_chars skips no
// blanks and takes no "+", and an empty or overflowing text sets `error`. "3x" parses as 3 but
// stops before the end, and "-1" parses in full, so the other two tests refuse those.
int parseDescriptor(const std::string& text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        throw UsageError{"--password-fd needs a file descriptor number, not '" + text + "'"};
    }
    return value;
}

}  // namespace

// An option given twice keeps its last value. --help does not end the pass, so a bad argument
// after it still raises.
StubOptions parseStubOptions(const std::vector<std::string>& arguments) {
    StubOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        // Only the first "=" splits, so "--to=a=b" gives the value "a=b", and "--to=" gives a
        // present but empty one. An argument without the leading "--" stays whole.
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (name == "--help" || name == "-h") {
            if (value) throw UsageError{"--help takes no value"};
            options.help = true;
            continue;
        }
        if (name == "--overwrite" || name == "--in-terminal") {
            if (value) throw UsageError{name + " takes no value"};
            (name == "--overwrite" ? options.overwrite : options.inTerminal) = true;
            continue;
        }
        // Tested before a value is fetched, so an unknown last argument is reported as unknown and
        // not as lacking a value. The final else below relies on it too: only --password-fd can
        // get there.
        if (name != "--to" && name != "--password-file" && name != "--password-fd") {
            throw UsageError{"unknown argument '" + arguments[i] + "'"};
        }
        if (!value) {
            if (i + 1 >= arguments.size()) throw UsageError{name + " needs a value"};
            // The next argument is taken whatever it looks like: "--to --overwrite" names a folder
            // "--overwrite". The increment keeps the loop from parsing it again.
            value = arguments[++i];
        }
        if (name == "--to") {
            options.targetFolder = *value;
        } else if (name == "--password-file") {
            options.passwordFile = *value;
        } else {
            options.passwordFd = parseDescriptor(*value);
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (options.passwordFile && options.passwordFd) {
        throw UsageError{"give either --password-file or --password-fd, not both"};
    }
    return options;
}

std::string stubUsage(const std::string& programName) {
    // The exit codes listed here repeat StubExitCode, and the options repeat the names
    // parseStubOptions compares; a change there needs one here. --in-terminal is accepted but not
    // listed.
    return "Usage: " + programName +
           " [--to DIR] [--password-file FILE | --password-fd N] [--overwrite]\n"
           "\n"
           "Restores the file that this program carries. Without options it asks\n"
           "for the password and the target folder: on the terminal, or, started\n"
           "without one, in the desktop's dialog boxes (zenity or kdialog) or in a\n"
           "terminal window.\n"
           "\n"
           "  --to DIR              restore into DIR, created when missing; without it\n"
           "                        the dialogue asks, and a script restores into the\n"
           "                        program's own folder\n"
           "  --password-file FILE  read the password from the first line of FILE\n"
           "  --password-fd N       read the password from file descriptor N (0: stdin)\n"
           "  --overwrite           with a password option: replace an existing file of\n"
           "                        the restored file's name (without it the restore\n"
           "                        stops and the file is kept)\n"
           "  --help                show this help\n"
           "\n"
           "The restored file is named after this program, with the extension of the\n"
           "file it carries. When a file of that name exists, the dialogue asks\n"
           "whether to replace it or keep both (the new one as \"name (2).ext\").\n"
           "\n"
           "Exit codes:\n"
           "  0    restored\n"
           "  1    failure (the folder cannot be made, a read or write error,\n"
           "       damaged content, ...)\n"
           "  2    usage error, or no terminal to ask for the password\n"
           "  3    wrong password\n"
           "  4    this program carries no file (no valid trailer)\n"
           "  130  cancelled by Ctrl-C or SIGTERM\n";
}

}  // namespace kelvora::selfunlock
