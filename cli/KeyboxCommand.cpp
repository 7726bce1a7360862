#include "cli/Commands.h"
#include "cli/PasswordInput.h"
#include "core/terminal/CancelSignal.h"
#include "core/terminal/Terminal.h"

#include "core/config/SysConfig.h"
#include "core/io/Errors.h"
#include "core/io/Printable.h"
#include "core/password/PasswordRule.h"
#include "core/strong/StrongErrors.h"
#include "keybox/KeyBox.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxPassword.h"
#include "keybox/ReencryptKeyBox.h"
#include "keybox/StrongKeyBox.h"
#include "keybox/UpgradeKeyBox.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::cli {

namespace {

namespace kb = kelvora::keybox;

struct KeyboxOptions {
    std::string file;
    PasswordOptions password;
    std::string newPasswordFile;
    std::string name;
    bool yes = false;
    bool strong = false;
    bool keepBackup = false;
};

// The same captions and labels as the desktop program's password dialog.
constexpr PasswordPrompt OpenPrompt{kb::messages::OpenTitle, kb::messages::PasswordLabel};
constexpr PasswordPrompt InitPrompt{kb::messages::InitTitle, kb::messages::PasswordLabel};
constexpr PasswordPrompt ChangePrompt{kb::messages::ChangeTitle, kb::messages::PasswordLabel};
constexpr PasswordPrompt OldPasswordPrompt{kb::messages::ChangeTitle, kb::messages::OldPasswordLabel};

// An item text read from standard input may be a whole file; anything past
// this is surely over the limit and need not be kept.
constexpr std::size_t MaxTextInput = 64 * 1024;

// The key box file (--file, else the settings') and the name scrambling
// table of the settings.
struct KeyBoxLocation {
    std::filesystem::path path;
    crypto::ScrambleTable table;
};

KeyBoxLocation locate(const KeyboxOptions& options, const Context& ctx) {
    loadSettings(ctx);
    const std::string& file = options.file.empty() ? config::SysConfig.KeyBoxFile : options.file;
    return {std::filesystem::path(file), config::SysConfig.ScrambleTable};
}

// Another Kelvora holding the key box holds it for a moment: wait for it,
// and say so when that takes a while.
kb::KeyBoxFile::LockWait lockWait(const Context& ctx, const std::filesystem::path& path) {
    kb::KeyBoxFile::LockWait wait;
    wait.onSlow = [&ctx, path] { ctx.note("waiting for " + path.string() + ", which another Kelvora is using..."); };
    return wait;
}

// A typed password is taken trimmed, as the desktop dialog takes it, so that
// one key box opens alike in both programs. A classic box keys AES with the
// password's bytes and takes the classic rule; a strong box stretches it with
// Argon2id and takes long passphrases, as Kelvora 2 files do.
Secret trimmed(const Secret& typed, const char* emptyMessage, bool strongBox = false) {
    Secret password(kb::trimPassword(typed.str()));
    if (password.empty()) throw CliError::usage(emptyMessage);
    const password::PasswordFormat format =
        strongBox ? password::PasswordFormat::Strong : password::PasswordFormat::Classic;
    if (!password::valid(format, password.size())) throw CliError::usage(password::rule(format).lengthMessage);
    return password;
}

// A new key box password: the two terminal entries are compared exactly as
// typed, as the desktop dialog compares them, and the result is trimmed.
Secret readNewKeyBoxPassword(const PasswordOptions& options, const PasswordPrompt& prompt, bool strongBox) {
    return trimmed(readNewPassword(options, prompt, strongBox ? StrongKeyBoxUse : KeyBoxUse), kb::messages::NoPassword,
                   strongBox);
}

// Opens the key box, held locked until the command ends, and checks its
// password. A strong box's password key is derived before the lock is
// taken, from the header as it stands: the slow step then keeps no other
// Kelvora waiting (it is derived again, under the lock, only when the box
// got a new password meanwhile).
kb::KeyBox openUnlocked(const KeyboxOptions& options, const Context& ctx) {
    const KeyBoxLocation where = locate(options, ctx);
    const std::filesystem::path& path = where.path;
    std::optional<Secret> password;
    std::optional<strong::PasswordKey> early;
    if (const std::optional<kb::StrongHeader> peeked = kb::peekStrongHeader(path)) {
        password.emplace(trimmed(readPassword(options.password, OpenPrompt), kb::messages::NoPassword, true));
        early.emplace(kb::derivePasswordKeyFor(*peeked, password->str()));
    }
    kb::KeyBox box(kb::KeyBoxFile::open(path, lockWait(ctx, path)), where.table);
    if (kb::isForeignFile(box.file())) {
        throw CliError(ExitFailure, kb::EKeyBoxForeignFileError(path.string()).what());
    }
    if (kb::needsPassword(box.file())) {
        throw CliError(ExitFailure, "the key box " + path.string() + " has no password yet",
                       "set one with '" + std::string(Context::ProgramName) + " keybox init'");
    }
    if (!password) password.emplace(trimmed(readPassword(options.password, OpenPrompt), kb::messages::NoPassword));
    if (!box.unlock(password->str(), early ? &*early : nullptr)) {
        throw CliError(ExitWrongPassword, kb::messages::PasswordError);
    }
    return box;
}

void warnAboutDamage(const Context& ctx, const kb::KeyBox& box) {
    for (std::int64_t record : box.damagedRecords()) {
        ctx.warning("record " + std::to_string(record) + " of the key box is damaged; what it holds may be missing");
    }
}

bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::ranges::lexicographical_compare(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// Strips the one line end that `echo` or an editor leaves after the text.
std::string withoutFinalLineEnd(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

std::string readTextFromStdin() {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            // Ctrl-C or SIGTERM while a pipe sends nothing: stop waiting.
            if (terminal::CancelSignal::raised()) throw CliError::cancelled();
            continue;
        }
        if (n < 0) throw CliError(ExitFailure, "cannot read the text: " + systemText(errno));
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > MaxTextInput) break;
    }
    return withoutFinalLineEnd(std::move(text));
}

// The item's text: typed on the terminal without echo (it is usually a
// password), or everything on standard input when that is not a terminal.
std::string readItemText(const std::string& name) {
    if (::isatty(STDIN_FILENO) == 1) {
        const auto terminal = terminal::Terminal::open();
        if (terminal) {
            return readHidden(*terminal, "Text of " + name, "text:(Max length:100)").str();
        }
    }
    return readTextFromStdin();
}

CliError noSuchItem(const std::string& name) {
    return CliError(ExitFailure, kb::EKeyBoxNotFoundError(name).what(),
                    "see the names with '" + std::string(Context::ProgramName) + " keybox list'");
}

void runInit(const KeyboxOptions& options, const Context& ctx) {
    const std::filesystem::path path = locate(options, ctx).path;
    std::error_code missing;
    const bool created = !std::filesystem::exists(path, missing) && !missing;
    kb::KeyBoxFile file = kb::KeyBoxFile::openOrCreate(path, lockWait(ctx, path));
    if (kb::isForeignFile(file)) {
        throw CliError(ExitFailure, kb::EKeyBoxForeignFileError(path.string()).what(),
                       "name another file with --file, or move this one away");
    }
    if (!kb::needsPassword(file)) {
        throw CliError(ExitFailure, "the key box " + path.string() + " has a password already",
                       "change it with '" + std::string(Context::ProgramName) + " keybox passwd'");
    }
    const Secret password = readNewKeyBoxPassword(options.password, InitPrompt, options.strong);
    try {
        if (options.strong) {
            if (file.byteSize() != 0) {
                // A trailing piece of a record only: nothing a strong box may replace.
                throw CliError(ExitFailure, kb::EKeyBoxForeignFileError(path.string()).what());
            }
            kb::InitStrongKeyBox(file, password.str());
        } else {
            kb::InitKeyBoxPassword(file, password.str());
        }
        file.sync();
        file.close();
    } catch (...) {
        try {
            file.close();
        } catch (const std::exception&) {
            // The error that brought us here is the one to report.
        }
        // A new key box that could not get its password (a full disk) is
        // not left behind empty.
        std::error_code ignored;
        if (created) std::filesystem::remove(path, ignored);
        throw;
    }
    if (options.strong) ctx.note("strong key box made: " + path.string());
    ctx.note("key box password set: " + path.string());
}

void runList(const KeyboxOptions& options, const Context& ctx) {
    kb::KeyBox box = openUnlocked(options, ctx);
    std::vector<std::string> names = box.names();
    warnAboutDamage(ctx, box);
    std::ranges::stable_sort(names, lessIgnoringCase);
    // Names come from the file: one per line, so none may hold a line end or
    // an escape sequence of its own.
    for (const std::string& name : names)
        std::cout << printable(name, Backslash::Keep) << '\n';
    std::cout.flush();
}

void runShow(const KeyboxOptions& options, const Context& ctx) {
    kb::KeyBox box = openUnlocked(options, ctx);
    const std::optional<std::string> text = box.text(options.name);
    if (!text) throw noSuchItem(options.name);
    std::cout << *text << '\n';
    std::cout.flush();
}

void runAdd(const KeyboxOptions& options, const Context& ctx) {
    if (!kb::isValidName(options.name)) throw CliError::usage(kb::messages::InvalidName);
    kb::KeyBox box = openUnlocked(options, ctx);
    try {
        box.add(options.name);
    } catch (const kb::EKeyBoxExistsError& error) {
        throw CliError(ExitFailure, error.what());
    }
}

void runSet(const KeyboxOptions& options, const Context& ctx) {
    kb::KeyBox box = openUnlocked(options, ctx);
    if (!box.contains(options.name)) throw noSuchItem(options.name);
    const std::string text = readItemText(options.name);
    if (text.size() > kb::MaxTextBytes) {
        throw CliError::usage("the text has " + std::to_string(text.size()) + " bytes; an item holds at most " +
                              std::to_string(kb::MaxTextBytes));
    }
    try {
        box.setText(options.name, text);
    } catch (const kb::EKeyBoxTextError& error) {
        throw CliError::usage(error.what());
    }
}

void runDelete(const KeyboxOptions& options, const Context& ctx) {
    kb::KeyBox box = openUnlocked(options, ctx);
    if (!box.contains(options.name)) throw noSuchItem(options.name);
    if (!options.yes) {
        const auto terminal = terminal::Terminal::open();
        if (!terminal)
            throw CliError::usage("no terminal to confirm the deletion", "give --yes to delete without asking");
        const std::optional<bool> yes = terminal->askYesNo(kb::messages::ConfirmDelete, false);
        if (!yes) throw CliError::cancelled();
        if (!*yes) throw CliError(ExitFailure, "nothing deleted");
    }
    box.remove(options.name);
}

void runPasswd(const KeyboxOptions& options, const Context& ctx) {
    const std::filesystem::path path = locate(options, ctx).path;
    {
        // Checked before the new password is asked, so that a wrong old one
        // costs no further typing.
        kb::KeyBoxFile file = kb::KeyBoxFile::open(path, lockWait(ctx, path));
        if (kb::needsPassword(file)) throw CliError(ExitFailure, kb::messages::NoRecord);
        const bool strongBox = kb::isStrongKeyBox(file);
        const Secret old =
            trimmed(readPassword(options.password, OldPasswordPrompt), kb::messages::NoOldPassword, strongBox);
        // A strong box's old password key is derived once: to check the
        // password here, and again to open the box for the change.
        std::optional<strong::PasswordKey> oldKey;
        bool matches = false;
        if (strongBox) {
            const std::vector<std::uint8_t> bytes = file.readAll();
            oldKey.emplace(kb::derivePasswordKeyFor(kb::StrongHeader::parse(bytes), old.str()));
            std::optional<kb::Notes> notes = kb::openStrongKeyBox(bytes, *oldKey);
            matches = notes.has_value();
            if (notes) kb::wipeNotes(*notes);
        } else {
            matches = kb::passwordMatches(file, old.str());
        }
        if (!matches) throw CliError(ExitWrongPassword, kb::messages::OldPasswordError);
        PasswordOptions newSource;
        newSource.file = options.newPasswordFile;
        const Secret fresh = readNewKeyBoxPassword(newSource, ChangePrompt, strongBox);
        file.close();
        try {
            kb::ReencryptKeyBox(path, old.str(), fresh.str(), oldKey ? &*oldKey : nullptr);
        } catch (const kb::EKeyBoxPasswordError&) {
            throw CliError(ExitWrongPassword, kb::messages::OldPasswordError);
        }
    }
    ctx.note("key box password changed: " + path.string());
}

void runUpgrade(const KeyboxOptions& options, const Context& ctx) {
    const KeyBoxLocation where = locate(options, ctx);
    const std::filesystem::path& path = where.path;
    Secret password;
    {
        // Checked before anything is written, and before the slow key
        // derivation, so that a wrong password costs nothing.
        kb::KeyBoxFile file = kb::KeyBoxFile::open(path, lockWait(ctx, path));
        if (kb::isStrongKeyBox(file)) {
            throw CliError(ExitFailure, "the key box " + path.string() + " is a strong key box already");
        }
        if (kb::isForeignFile(file)) throw CliError(ExitFailure, kb::EKeyBoxForeignFileError(path.string()).what());
        if (kb::needsPassword(file)) {
            throw CliError(ExitFailure, "the key box " + path.string() + " has no password yet",
                           "make a strong one with '" + std::string(Context::ProgramName) + " keybox init --strong'");
        }
        password = trimmed(readPassword(options.password, OpenPrompt), kb::messages::NoPassword);
        if (!kb::passwordMatches(file, password.str())) throw CliError(ExitWrongPassword, kb::messages::PasswordError);
    }
    kb::UpgradeResult result;
    try {
        result = kb::UpgradeKeyBox(path, password.str(), where.table, options.keepBackup);
    } catch (const kb::EKeyBoxPasswordError&) {
        throw CliError(ExitWrongPassword, kb::messages::PasswordError);
    }
    if (result.backup) ctx.note("the classic key box is kept as " + result.backup->string());
    ctx.note("key box upgraded to the strong format (" + std::to_string(result.notes) + " notes): " + path.string());
}

void runInfo(const KeyboxOptions& options, const Context& ctx) {
    const std::filesystem::path path = locate(options, ctx).path;
    kb::KeyBoxFile file = kb::KeyBoxFile::open(path, lockWait(ctx, path));
    std::cout << "Key box:  " << printable(path.string(), Backslash::Keep) << '\n';
    if (kb::isStrongKeyBox(file)) {
        const std::vector<std::uint8_t> bytes = file.readAll();
        const kb::StrongHeader header = kb::StrongHeader::parse(bytes);
        std::cout << "Format:   strong (version " << int(kb::StrongKeyBoxVersion) << ")\n"
                  << "Key from: Argon2id v1.3, " << header.params.memoryKiB << " KiB ("
                  << header.params.memoryKiB / 1024 << " MiB), " << header.params.passes << " passes\n"
                  << "Sealed:   ChaCha20-Poly1305, names and texts, a new key for every save\n";
    } else if (kb::isForeignFile(file)) {
        throw CliError(ExitFailure, kb::EKeyBoxForeignFileError(path.string()).what());
    } else {
        std::cout << "Format:   classic" << (kb::needsPassword(file) ? " (no password yet)" : "") << '\n'
                  << "Notes:    " << std::max<std::int64_t>(file.count() - 1, 0) << '\n'
                  << "Sealed:   AES-128 texts, scrambled names\n";
    }
    std::cout.flush();
}

// Runs one key box command and turns the library's refusals into exit codes.
void runGuarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const kb::EKeyBoxNameError& error) {
        throw CliError::usage(error.what());
    } catch (const kb::EKeyBoxTextError& error) {
        throw CliError::usage(error.what());
    } catch (const kb::EKeyBoxError& error) {
        throw CliError(ExitFailure, error.what());
    }
}

CLI::App* addItemCommand(CLI::App& keybox, const char* name, const char* description, KeyboxOptions& options) {
    auto* command = keybox.add_subcommand(name, description)->fallthrough();
    command->add_option("NAME", options.name, "The item's name (1 to 20 bytes)")->required();
    return command;
}

}  // namespace

void registerKeyboxCommand(CLI::App& app, Context& ctx) {
    // Shared by the callbacks, which outlive this function.
    auto options = std::make_shared<KeyboxOptions>();
    auto* keybox = app.add_subcommand("keybox", "Keep named password notes in the key box");
    keybox->require_subcommand(1);
    keybox->add_option("--file", options->file, "The key box file (default: the one of the settings)")
        ->type_name("FILE");
    addPasswordOptions(*keybox, options->password);
    keybox->footer(
        "The key box password is asked on the terminal, or read from --password-file\n"
        "or --password-fd. An item's text for 'set' is typed on the terminal or read\n"
        "from standard input.");

    auto* init = keybox->add_subcommand("init", "Set the password of a new key box (asked twice)")->fallthrough();
    init->add_flag("--strong", options->strong,
                   "Make a strong key box: Argon2id and ChaCha20-Poly1305 over the whole box, names included");
    init->callback([options, &ctx] { runGuarded([&] { runInit(*options, ctx); }); });
    auto* upgrade = keybox->add_subcommand("upgrade", "Turn a classic key box into a strong one, keeping every note")
                        ->fallthrough();
    upgrade->add_flag("--keep-backup", options->keepBackup,
                      "Keep a copy of the classic key box beside it (NAME.classic)");
    upgrade->callback([options, &ctx] { runGuarded([&] { runUpgrade(*options, ctx); }); });
    keybox->add_subcommand("info", "Tell the key box's format (no password needed)")
        ->fallthrough()
        ->callback([options, &ctx] { runGuarded([&] { runInfo(*options, ctx); }); });
    keybox->add_subcommand("list", "List the item names")->fallthrough()->callback([options, &ctx] {
        runGuarded([&] { runList(*options, ctx); });
    });
    addItemCommand(*keybox, "show", "Print an item's text", *options)->callback([options, &ctx] {
        runGuarded([&] { runShow(*options, ctx); });
    });
    addItemCommand(*keybox, "add", "Add an item without text", *options)->callback([options, &ctx] {
        runGuarded([&] { runAdd(*options, ctx); });
    });
    addItemCommand(*keybox, "set", "Store an item's text (at most 100 bytes)", *options)->callback([options, &ctx] {
        runGuarded([&] { runSet(*options, ctx); });
    });
    auto* remove = addItemCommand(*keybox, "delete", "Remove an item", *options);
    remove->add_flag("-y,--yes", options->yes, "Do not ask for confirmation");
    remove->callback([options, &ctx] { runGuarded([&] { runDelete(*options, ctx); }); });
    auto* passwd = keybox->add_subcommand("passwd", "Change the key box password")->fallthrough();
    passwd
        ->add_option("--new-password-file", options->newPasswordFile,
                     "Read the new password from the first line of this file")
        ->type_name("FILE");
    passwd->callback([options, &ctx] { runGuarded([&] { runPasswd(*options, ctx); }); });
}

}  // namespace kelvora::cli
