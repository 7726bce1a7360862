#include "selfunlock/stub/TfrmSelfUnlock.h"

#include "core/io/FileStream.h"
#include "core/io/Printable.h"
#include "core/io/WorkerPool.h"
#include "core/locked/PathRules.h"
#include "core/strong/StrongErrors.h"
#include "core/terminal/CancelSignal.h"
#include "selfunlock/stub/StubMessages.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <exception>

namespace kelvora::selfunlock {
namespace {

namespace fs = std::filesystem;
using terminal::CancelSignal;
using terminal::writeText;

constexpr long PollIntervalNs = 50'000'000;

// The restore as a job for the worker thread, while the main thread paints
// its progress and passes a cancel on.
struct Restore {
    const RestoreJob& job;
    ProgressState& progress;
    RestoreResult result;

    static void run(void* restore, void*, std::size_t) {
        auto& self = *static_cast<Restore*>(restore);
        self.result = RestoreWorker(self.job, self.progress);
    }
};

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

// The first line of a password file or descriptor; empty when it has none,
// nullopt when it cannot be read.
std::optional<std::string> readPasswordFromFd(int fd) {
    std::string line;
    const terminal::LineStatus status = terminal::readFirstLine(fd, line);
    if (status == terminal::LineStatus::Line || status == terminal::LineStatus::End) return line;
    return std::nullopt;
}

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
void TfrmSelfUnlock::say(const std::string& text) {
    if (tool_) {
        tool_->showError(printable(text));
    } else if (terminal_) {
        terminal_->write(printable(text) + "\n");
    } else {
        writeText(STDERR_FILENO, printable(text) + "\n");
    }
}

void TfrmSelfUnlock::sayLines(const std::string& first, const std::string& second) {
    const std::string text = printable(first) + "\n" + printable(second);
    if (tool_) {
        tool_->showError(text);
    } else if (terminal_) {
        terminal_->write(text + "\n");
    } else {
        writeText(STDERR_FILENO, text + "\n");
    }
}

void TfrmSelfUnlock::complain(const std::string& text) {
    writeText(STDERR_FILENO, printable(text) + "\n");
}

void TfrmSelfUnlock::print(const std::string& text) {
    writeText(STDOUT_FILENO, printable(text) + "\n");
}

int TfrmSelfUnlock::run() {
    std::optional<CarriedFile> carried;
    try {
        FileStream program(program_, FileStream::Mode::Read, FileStream::Share::Any);
        carried = readCarriedFile(program);
    } catch (const strong::EDamaged& error) {
        complain(messages::restoreFailed(messages::damaged(error.detail())));
        return ExitFailure;
    } catch (const std::exception& error) {
        complain(error.what());
        return ExitFailure;
    }
    if (!carried) {
        complain(messages::noCarriedFile(program_.filename().string()));
        return ExitNoCarriedFile;
    }
    return options_.interactive() ? runDialogue(*carried) : runFlow(*carried);
}

int TfrmSelfUnlock::runFlow(const CarriedFile& carried) {
    RestoreSettings settings{.offeredFolder = edtPath_,
                             .targetFolder = options_.targetFolder,
                             .interactive = options_.interactive(),
                             // The dialog boxes start again from the password.
                             .passwordWithFolder = tool_.has_value(),
                             .overwrite = options_.overwrite,
                             .fileMode = fileMode_};
    return RestoreFlow(program_, carried, progress_, std::move(settings), *this, folders_).run();
}

std::optional<crypto::Secret> TfrmSelfUnlock::readScriptedPassword() const {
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
    if (!password) return std::nullopt;
    crypto::Secret secret = crypto::takeSecret(*password);
    if (CancelSignal::raised()) return std::nullopt;
    return secret;
}

std::optional<crypto::Secret> TfrmSelfUnlock::askPassword() {
    if (!options_.interactive()) return readScriptedPassword();
    std::optional<std::string> typed;
    if (tool_) {
        // A signal closes the dialog it arrives in (the tool returns nothing)
        // and ends the dialogue here, whatever step it came at.
        if (CancelSignal::raised()) return std::nullopt;
        typed = tool_->askPassword();
    } else {
        typed = terminal_->ask(std::string(messages::InputPassword) + " ", false);
    }
    if (!typed) return std::nullopt;
    return crypto::takeSecret(*typed);
}

std::optional<std::string> TfrmSelfUnlock::askFolder(const std::string& current) {
    if (tool_) return tool_->askFolder(current);
    const std::optional<std::string> typed =
        terminal_->ask(std::string(messages::SelectDirectory) + " [" + edtPath_ + "] ", true);
    if (!typed) return std::nullopt;
    return typed->empty() ? edtPath_ : expandHome(*typed);
}

std::optional<ExistingFile> TfrmSelfUnlock::askReplace(const fs::path& output) {
    if (tool_) {
        return tool_->askReplace(output, locked::numberedName(output, 2)) ? ExistingFile::Replace
                                                                          : ExistingFile::KeepBoth;
    }
    const std::optional<bool> replace = terminal_->askYesNo(messages::replaceOnTerminal(output.string()), false);
    return replace.value_or(false) ? ExistingFile::Replace : ExistingFile::KeepBoth;
}

int TfrmSelfUnlock::closed() {
    if (!options_.interactive()) {
        if (CancelSignal::raised()) return ExitCancelled;
        complain(options_.passwordFd ? messages::cannotReadPasswordFd(*options_.passwordFd)
                                     : messages::cannotReadPasswordFile(*options_.passwordFile));
        return ExitUsage;
    }
    if (tool_) {
        complain(messages::Cancelled);
        return ExitCancelled;
    }
    // End of input (Ctrl-D) or Ctrl-C at a prompt: the user closed the dialogue.
    terminal_->write("\n");
    say(messages::Cancelled);
    return ExitCancelled;
}

int TfrmSelfUnlock::runDialogue(const CarriedFile& carried) {
    terminal_ = terminal::Terminal::open();
    if (!terminal_) return runWithoutTerminal(carried);
    terminal_->write(caption_ + "\n");
    return runFlow(carried);
}

void TfrmSelfUnlock::holdWindow() const {
    // A terminal window this program opened closes when it ends: keep the
    // result on the screen until the user has read it.
    if (options_.inTerminal && terminal_) (void)terminal_->ask(messages::PressEnterToClose, true);
}

int TfrmSelfUnlock::runWithoutTerminal(const CarriedFile& carried) {
    if (options_.inTerminal || !hasGraphicalSession()) {
        complain(messages::NoTerminal);
        complain(messages::PasswordOptionHint);
        return ExitUsage;
    }
    if (std::optional<DialogTool> tool = DialogTool::find(caption_)) {
        tool_ = std::move(tool);
        return runFlow(carried);
    }
    std::vector<std::string> arguments;
    if (options_.targetFolder) arguments = {"--to", *options_.targetFolder};
    if (const std::optional<int> code = runInTerminalWindow(program_, arguments)) return *code;
    reportNoDialogue(caption_, messages::NoDialogue);
    complain(messages::PasswordOptionHint);
    return ExitUsage;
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

RestoreResult TfrmSelfUnlock::restore(const RestoreJob& job) {
    progress_.reset();
    Restore restore{job, progress_, {}};
    WorkerPool worker(1, 1, WorkerPool::Start::AtOnce);
    WorkerPool::Batch restored;
    worker.post(restored, {&Restore::run, &restore});

    std::optional<terminal::ProgressLine> line;
    if (terminal_) {
        line.emplace(terminal_->outFd());
    } else if (!tool_ && ::isatty(STDERR_FILENO)) {
        line.emplace(STDERR_FILENO);
    }
    std::optional<DialogTool::Progress> dialog;
    if (tool_) dialog.emplace(*tool_);
    while (!worker.finished(restored)) {
        // A Ctrl-C that came just before the reset above still cancels.
        if (CancelSignal::raised() || (dialog && dialog->cancelled())) progress_.requestCancel();
        Timer1Timer(line ? &*line : nullptr, dialog ? &*dialog : nullptr);
        timespec pause{0, PollIntervalNs};
        ::nanosleep(&pause, nullptr);
    }
    worker.wait(restored);
    if (line) line->clear();
    return restore.result;
}

void TfrmSelfUnlock::restoreEnded(const RestoreResult& result) {
    const bool window = terminal_ && options_.inTerminal;
    switch (result.outcome) {
        case RestoreResult::Outcome::Restored: {
            // The extension comes from the carried name: shown escaped.
            const std::string restored = messages::restored(printable(result.output.string()));
            if (tool_) tool_->showInfo(restored);
            if (window) terminal_->write(restored + "\n");
            break;
        }
        case RestoreResult::Outcome::Failed:
            if (tool_) tool_->showError(messages::restoreFailed(result.reason) + "\n" + messages::NothingRestored);
            if (window) terminal_->write(messages::restoreFailed(result.reason) + "\n");
            break;
        case RestoreResult::Outcome::Cancelled:
            break;
    }
    holdWindow();
}

}  // namespace kelvora::selfunlock
