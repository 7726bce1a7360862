#include "selfunlock/stub/TfrmSelfUnlock.h"

#include "core/crypto/StreamCipher.h"
#include "core/io/FileStream.h"
#include "core/io/OsFile.h"
#include "core/io/Printable.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/PathRules.h"
#include "core/strong/StrongErrors.h"
#include "core/terminal/CancelSignal.h"
#include "selfunlock/stub/StubMessages.h"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <system_error>
#include <thread>

namespace kelvora::selfunlock {
namespace {

namespace fs = std::filesystem;
using terminal::CancelSignal;
using terminal::writeText;

constexpr long PollIntervalNs = 50'000'000;

// The folder of the program without a trailing "/", the root keeping its own.
std::string folderOf(const fs::path& program) {
    const fs::path parent = program.parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// What a shell would have done to a folder typed at its prompt: "~" and
// "~/..." name the home folder.
std::string expandHome(const std::string& text) {
    if (text != "~" && !text.starts_with("~/")) return text;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return text;
    return std::string(home) + text.substr(1);
}

// The folder as an absolute path without "." or ".." parts or a final "/",
// so that walking up its parents meets each folder once.
fs::path absoluteFolder(const std::string& folder) {
    std::error_code ignored;
    fs::path path = fs::absolute(folder, ignored).lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path;
}

// The first line of a password file or descriptor; empty when it has none,
// nullopt when it cannot be read.
std::optional<std::string> readPasswordFromFd(int fd) {
    std::string line;
    const terminal::LineStatus status = terminal::readFirstLine(fd, line);
    if (status == terminal::LineStatus::Line || status == terminal::LineStatus::End) return line;
    return std::nullopt;
}

// Wipes the password copies that the dialogue keeps.
struct PasswordWiper {
    std::string& password;
    ~PasswordWiper() { crypto::secureWipe(password.data(), password.size()); }
};

}  // namespace

TfrmSelfUnlock::TfrmSelfUnlock(StubOptions options, fs::path program, mode_t fileMode, ProgressState& progress)
    : options_(std::move(options)), program_(std::move(program)), fileMode_(fileMode), progress_(progress) {
    FormCreate();
}

void TfrmSelfUnlock::FormCreate() {
    edtPath_ = folderOf(program_);
    caption_ = program_.filename().string() + messages::CaptionSuffix;
}

// Messages carry names read from the program file (the carried name, and
// the restored path made from it): they are shown escaped.
void TfrmSelfUnlock::say(const std::string& text) const {
    if (tool_) {
        tool_->showError(printable(text));
    } else if (terminal_) {
        terminal_->write(printable(text) + "\n");
    } else {
        writeText(STDERR_FILENO, printable(text) + "\n");
    }
}

void TfrmSelfUnlock::sayLines(const std::string& first, const std::string& second) const {
    const std::string text = printable(first) + "\n" + printable(second);
    if (tool_) {
        tool_->showError(text);
    } else if (terminal_) {
        terminal_->write(text + "\n");
    } else {
        writeText(STDERR_FILENO, text + "\n");
    }
}

void TfrmSelfUnlock::complain(const std::string& text) const {
    writeText(STDERR_FILENO, printable(text) + "\n");
}

std::optional<ExistingFile> TfrmSelfUnlock::decideExisting(const std::string& folder) const {
    std::error_code ignored;
    const std::optional<fs::path> output = plannedOutput(program_, fs::absolute(folder, ignored));
    // A name that is not known before the password (a Kelvora 2 body): a
    // file met under it is kept, and the new one restored beside it.
    if (!output)
        return options_.interactive() && !options_.overwrite ? ExistingFile::KeepBoth
               : options_.overwrite                          ? ExistingFile::Replace
                                                             : ExistingFile::Refuse;
    if (!fs::exists(fs::symlink_status(*output, ignored))) return ExistingFile::Refuse;
    // The program's own file is never replaced, whatever the answer: the
    // restore refuses it with its own message.
    if (osfile::sameFile(*output, program_)) return ExistingFile::Refuse;
    if (!options_.interactive()) {
        if (options_.overwrite) return ExistingFile::Replace;
        complain("\"" + output->string() + "\" exists already; nothing was restored.");
        complain("hint: give --overwrite to replace it");
        return std::nullopt;
    }
    if (tool_) {
        return tool_->askReplace(*output, locked::numberedName(*output, 2)) ? ExistingFile::Replace
                                                                            : ExistingFile::KeepBoth;
    }
    const std::optional<bool> replace =
        terminal_->askYesNo("\"" + output->string() + "\" exists already. Replace it? (no: keep both)", false);
    return replace.value_or(false) ? ExistingFile::Replace : ExistingFile::KeepBoth;
}

int TfrmSelfUnlock::run() {
    std::optional<CarriedFile> carried;
    try {
        FileStream program(program_, FileStream::Mode::Read, FileStream::Share::Any);
        carried = readCarriedFile(program);
    } catch (const strong::EDamaged& error) {
        complain(messages::restoreFailed("the carried file is damaged (" + error.detail() + ")"));
        return ExitFailure;
    } catch (const std::exception& error) {
        complain(error.what());
        return ExitFailure;
    }
    if (!carried) {
        complain(program_.filename().string() + " carries no file to restore: it ends without a valid trailer.");
        return ExitNoCarriedFile;
    }
    try {
        return options_.interactive() ? runDialogue(*carried) : runScripted(*carried);
    } catch (const EAESExitError&) {
        // Ctrl-C or SIGTERM during the key derivation.
        complain(messages::Cancelled);
        return ExitCancelled;
    } catch (const strong::EDamaged& error) {
        // A Kelvora 2 body whose first chunk fails its check: found at the
        // password, before any folder or file is made.
        complain(messages::restoreFailed("the carried file is damaged (" + error.detail() + ")"));
        complain(messages::NothingRestored);
        return ExitFailure;
    } catch (const Exception& error) {
        complain(messages::restoreFailed(error.what()));
        complain(messages::NothingRestored);
        return ExitFailure;
    }
}

bool TfrmSelfUnlock::passwordMatches(const CarriedFile& carried, const std::string& password) const {
    // A Kelvora 2 body derives the key (about a second); the worker reuses it.
    return passwordOpens(program_, carried, password, progress_);
}

bool TfrmSelfUnlock::prepareFolder(const std::string& folder) {
    if (folder.empty()) {
        say(messages::CannotCreateDirectory);
        return false;
    }
    std::error_code error;
    // The outermost folder this restore makes: a failed restore takes the
    // new, empty folders away again (removeMadeFolders).
    const fs::path target = absoluteFolder(folder);
    fs::path outermost;
    for (fs::path missing = target; !missing.empty() && !fs::exists(missing, error); missing = missing.parent_path()) {
        outermost = missing;
        if (missing == missing.parent_path()) break;
    }
    fs::create_directories(folder, error);
    if (!error && fs::is_directory(folder, error)) {
        madeFolders_.reset();
        if (!outermost.empty()) madeFolders_ = MadeFolders{target, outermost};
        return true;
    }
    // One message, so that a dialog tool shows one box; only the folder is
    // escaped, the line break between the two is meant.
    sayLines(messages::BadDirectory, "  " + folder + (error ? ": " + error.message() : ": not a folder"));
    return false;
}

void TfrmSelfUnlock::removeMadeFolders() {
    if (!madeFolders_) return;
    std::error_code error;
    const fs::path stop = madeFolders_->outermost.parent_path();
    for (fs::path folder = madeFolders_->target; !folder.empty() && folder != stop; folder = folder.parent_path()) {
        if (!fs::is_empty(folder, error) || !fs::remove(folder, error)) break;
    }
    madeFolders_.reset();
}

int TfrmSelfUnlock::runScripted(const CarriedFile& carried) {
    std::optional<std::string> password;
    if (options_.passwordFd) {
        password = readPasswordFromFd(*options_.passwordFd);
    } else {
        // Without blocking: a FIFO with no writer must not hang the open.
        const int fd = ::open(options_.passwordFile->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            password = readPasswordFromFd(fd);
            ::close(fd);
        }
    }
    if (CancelSignal::raised()) return ExitCancelled;
    if (!password) {
        complain(options_.passwordFd
                     ? "cannot read the password from file descriptor " + std::to_string(*options_.passwordFd)
                     : "cannot read the password file \"" + *options_.passwordFile + "\"");
        return ExitUsage;
    }
    PasswordWiper wiper{*password};
    if (!passwordMatches(carried, *password)) {
        say(locked::messages::PasswordError);
        return ExitWrongPassword;
    }
    const std::string folder = options_.targetFolder.value_or(edtPath_);
    if (!prepareFolder(folder)) return ExitFailure;
    const std::optional<ExistingFile> existing = decideExisting(folder);
    if (!existing) return ExitFailure;
    return btnRunClick(folder, *password, *existing, ::isatty(STDERR_FILENO) ? STDERR_FILENO : -1);
}

int TfrmSelfUnlock::runDialogue(const CarriedFile& carried) {
    terminal_ = terminal::Terminal::open();
    if (!terminal_) return runWithoutTerminal(carried);
    terminal_->write(caption_ + "\n");
    std::string password;
    PasswordWiper wiper{password};
    std::string folder = options_.targetFolder.value_or(edtPath_);
    bool askPassword = true;
    bool askFolder = !options_.targetFolder;
    for (;;) {
        if (askPassword) {
            std::optional<std::string> typed = terminal_->ask(std::string(messages::InputPassword) + " ", false);
            if (!typed) break;
            crypto::secureWipe(password.data(), password.size());
            password = std::move(*typed);
        }
        if (askFolder) {
            const std::optional<std::string> typed =
                terminal_->ask(std::string(messages::SelectDirectory) + " [" + edtPath_ + "] ", true);
            if (!typed) break;
            folder = typed->empty() ? edtPath_ : expandHome(*typed);
        }
        // The password is checked before the folder is made, so that a
        // mistyped password leaves no new empty folders behind.
        if (!passwordMatches(carried, password)) {
            say(locked::messages::PasswordError);
            askPassword = true;
            askFolder = false;
            continue;
        }
        if (!prepareFolder(folder)) {
            if (options_.targetFolder) return ExitFailure;
            askPassword = false;
            askFolder = true;
            continue;
        }
        const ExistingFile existing = *decideExisting(folder);
        const int code = btnRunClick(folder, password, existing, terminal_->outFd());
        holdWindow();
        return code;
    }
    // End of input (Ctrl-D) or Ctrl-C at a prompt: the user closed the dialogue.
    terminal_->write("\n");
    say(messages::Cancelled);
    return ExitCancelled;
}

void TfrmSelfUnlock::holdWindow() const {
    // A terminal window this program opened closes when it ends: keep the
    // result on the screen until the user has read it.
    if (options_.inTerminal && terminal_) (void)terminal_->ask("Press Enter to close this window.", true);
}

int TfrmSelfUnlock::runWithoutTerminal(const CarriedFile& carried) {
    const std::string hint = "hint: give the password with --password-file FILE or --password-fd N (see --help)";
    if (options_.inTerminal || !hasGraphicalSession()) {
        complain("there is no terminal to ask for the password on");
        complain(hint);
        return ExitUsage;
    }
    if (std::optional<DialogTool> tool = DialogTool::find(caption_)) {
        tool_ = std::move(tool);
        return runDesktopDialogue(carried);
    }
    std::vector<std::string> arguments;
    if (options_.targetFolder) arguments = {"--to", *options_.targetFolder};
    if (const std::optional<int> code = runInTerminalWindow(program_, arguments)) return *code;
    reportNoDialogue(caption_,
                     "cannot ask for the password: there is no terminal, and neither a dialog tool (zenity, "
                     "kdialog) nor a terminal program is installed. Run this program in a terminal.");
    complain(hint);
    return ExitUsage;
}

int TfrmSelfUnlock::runDesktopDialogue(const CarriedFile& carried) {
    std::string password;
    PasswordWiper wiper{password};
    std::string folder = options_.targetFolder.value_or(edtPath_);
    bool askFolder = !options_.targetFolder;
    // A signal closes the dialog it arrives in (the tool returns nothing)
    // and ends the loop here, whatever step it came at.
    while (!CancelSignal::raised()) {
        std::optional<std::string> typed = tool_->askPassword();
        if (!typed) break;
        crypto::secureWipe(password.data(), password.size());
        password = std::move(*typed);
        if (askFolder) {
            const std::optional<std::string> chosen = tool_->askFolder(folder);
            if (!chosen) break;
            folder = *chosen;
        }
        // As on the terminal: the password is checked before any folder is made.
        if (!passwordMatches(carried, password)) {
            say(locked::messages::PasswordError);
            askFolder = false;
            continue;
        }
        if (!prepareFolder(folder)) {
            if (options_.targetFolder) return ExitFailure;
            askFolder = true;
            continue;
        }
        return btnRunClick(folder, password, *decideExisting(folder), -1);
    }
    complain(messages::Cancelled);
    return ExitCancelled;
}

void TfrmSelfUnlock::Timer1Timer(terminal::ProgressLine* line, DialogTool::Progress* dialog) {
    if (!line && !dialog) return;
    const ProgressSnapshot view = progress_.snapshot();
    if (!view.inStage()) return;
    if (line) {
        terminal::ProgressLineView shown;
        shown.step = view.step;
        shown.percent = view.percent;
        line->draw(shown);
    }
    if (dialog) dialog->update(view.step, view.percent);
}

int TfrmSelfUnlock::btnRunClick(const std::string& folder, const std::string& password, ExistingFile existing,
                                int progressFd) {
    progress_.reset();
    std::error_code ignored;
    const fs::path absoluteFolder = fs::absolute(folder, ignored);
    RestoreJob job{program_, absoluteFolder.empty() ? fs::path(folder) : absoluteFolder, password, fileMode_, existing};
    PasswordWiper wiper{job.password};
    RestoreResult result;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        result = RestoreWorker(job, progress_);
        finished.store(true);
    });

    std::optional<terminal::ProgressLine> line;
    if (progressFd >= 0) line.emplace(progressFd);
    std::optional<DialogTool::Progress> dialog;
    if (tool_) dialog.emplace(*tool_);
    while (!finished.load()) {
        // A Ctrl-C that came just before the reset above still cancels.
        if (CancelSignal::raised() || (dialog && dialog->cancelled())) progress_.requestCancel();
        Timer1Timer(line ? &*line : nullptr, dialog ? &*dialog : nullptr);
        timespec pause{0, PollIntervalNs};
        ::nanosleep(&pause, nullptr);
    }
    worker.join();
    if (line) line->clear();
    dialog.reset();

    switch (result.outcome) {
        case RestoreResult::Outcome::Restored:
            // The extension comes from the carried name: shown escaped.
            writeText(STDOUT_FILENO, "Restored " + printable(result.output.string()) + "\n");
            for (const std::string& note : result.notes)
                complain(note);
            if (tool_) tool_->showInfo("Restored " + printable(result.output.string()));
            if (terminal_ && options_.inTerminal)
                terminal_->write("Restored " + printable(result.output.string()) + "\n");
            return ExitRestored;
        case RestoreResult::Outcome::Cancelled:
            removeMadeFolders();
            say(messages::Cancelled);
            return ExitCancelled;
        case RestoreResult::Outcome::Failed:
            removeMadeFolders();
            break;
    }
    complain(messages::restoreFailed(result.reason));
    complain(messages::NothingRestored);
    if (tool_) tool_->showError(messages::restoreFailed(result.reason) + "\n" + messages::NothingRestored);
    if (terminal_ && options_.inTerminal) terminal_->write(messages::restoreFailed(result.reason) + "\n");
    return ExitFailure;
}

}  // namespace kelvora::selfunlock
