#pragma once

#include "cli/Secret.h"
#include "core/locked/LockedErrors.h"
#include "core/password/PasswordStrength.h"
#include "core/terminal/Terminal.h"
#include "keybox/KeyBoxErrors.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace kelvora::cli {

// Where a command takes its password from. A password is never an argument
// value: it would show in the process list and the shell's history.
struct PasswordOptions {
    std::string file;  // --password-file: its first line, without the line end
    int fd = -1;       // --password-fd: one line read from this descriptor
};

// What the terminal prompt shows.
struct PasswordPrompt {
    std::string_view title;
    std::string_view prompt = password::ClassicRule.prompt;
};

// Shows the title on its own line (none when empty), then the prompt, and
// reads one line without echo. A cancel signal raises CliError::cancelled();
// the end of input ends the line.
Secret readHidden(const terminal::Terminal& terminal, std::string_view title, std::string_view prompt);

inline constexpr PasswordPrompt LockPasswordPrompt{locked::messages::SetPassword};
inline constexpr PasswordPrompt UnlockPasswordPrompt{locked::messages::FilePassword};
// Kelvora 2 ("Strong", Encryption 2) takes longer passwords.
inline constexpr PasswordPrompt StrongLockPasswordPrompt{locked::messages::SetPassword, password::StrongRule.prompt};
inline constexpr PasswordPrompt StrongUnlockPasswordPrompt{locked::messages::FilePassword, password::StrongRule.prompt};

// The second question for a new password, and the answer when the two
// entries differ: the texts of the desktop program's password dialog.
inline constexpr PasswordPrompt AgainPasswordPrompt{"", keybox::messages::AgainLabel};

// What a new password will protect: the format it is judged for, and the
// way to a stronger one, told when a password typed on the terminal is weak.
struct NewPasswordUse {
    password::PasswordFormat format;
    std::string_view hint;
};

inline constexpr NewPasswordUse ClassicFileUse{
    password::PasswordFormat::Classic,
    "give --encryption 2 (Strong, for long passwords and far slower to guess), or use one from "
    "'kelvora-cli generate-password --chars 16'"};
inline constexpr NewPasswordUse StrongFileUse{password::PasswordFormat::Strong,
                                              "use one from 'kelvora-cli generate-password'"};
inline constexpr NewPasswordUse KeyBoxUse{password::PasswordFormat::Classic,
                                          "make the key box strong ('kelvora-cli keybox upgrade'), or use one from "
                                          "'kelvora-cli generate-password --chars 16'"};
inline constexpr NewPasswordUse StrongKeyBoxUse{password::PasswordFormat::Strong,
                                                "use one from 'kelvora-cli generate-password'"};

// "this password is weak for ..." when `typed` is weak for `use`'s format,
// else empty.
std::string weakPasswordWarning(const Secret& typed, const NewPasswordUse& use);

// Adds --password-file and --password-fd to a command.
void addPasswordOptions(CLI::App& command, PasswordOptions& options);

// Reads the password from the file, the descriptor or, when neither is
// given, a masked prompt on the terminal. CliError (exit 2) when there is no
// terminal to ask or the source cannot be read; CliError::cancelled() on
// Ctrl-C. The length is not checked here.
Secret readPassword(const PasswordOptions& options, const PasswordPrompt& prompt);

// Whether the password is asked on the terminal (no file or descriptor given).
bool asksOnTerminal(const PasswordOptions& options);

// A password that is about to protect something. A file or a descriptor is
// read once: a script cannot mistype. On the terminal it is asked twice and
// the two entries must be the same bytes, else CliError (exit 2) "not same!"
// before anything is written. `check` (may be empty) runs on the first
// entry, so that a password of the wrong length is refused at once. A typed
// password that is weak for `use` is taken with a warning on stderr: the
// user may have reasons (a file shared with someone who must type it).
Secret readNewPassword(const PasswordOptions& options, const PasswordPrompt& prompt, const NewPasswordUse& use,
                       const std::function<void(const Secret&)>& check = {});

// The password of an unlock batch: within the classic password rule, or the
// Strong one when `strong` (Kelvora 2), else CliError (exit 2) with the
// rule's length message.
Secret readBatchPassword(const PasswordOptions& options, const PasswordPrompt& prompt, bool strong = false);

// The password of a lock or self-unlock batch: as readBatchPassword, asked
// twice on the terminal (readNewPassword).
Secret readNewBatchPassword(const PasswordOptions& options, const PasswordPrompt& prompt, bool strong = false);

}  // namespace kelvora::cli
