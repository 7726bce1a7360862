#include "selfunlock/stub/TfrmSelfUnlock.h"

#include "core/crypto/StreamCipher.h"
#include "core/io/FileStream.h"
#include "core/io/Printable.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <system_error>
#include <thread>

namespace kelvora::selfunlock {
namespace {

namespace fs = std::filesystem;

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

int percentOf(std::int32_t done, std::int32_t total) {
    if (total <= 0) return 0;
    const auto percent = static_cast<std::int64_t>(done) * 100 / total;
    return static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

// Wipes the password copies that the dialogue keeps.
struct PasswordWiper {
    std::string& password;
    ~PasswordWiper() { crypto::secureWipe(password.data(), password.size()); }
};

}  // namespace

TfrmSelfUnlock::TfrmSelfUnlock(StubOptions options, fs::path program, mode_t fileMode, crypto::ProgressState& progress)
    : options_(std::move(options)), program_(std::move(program)), fileMode_(fileMode), progress_(progress) {
    FormCreate();
}

void TfrmSelfUnlock::FormCreate() {
    edtPath_ = folderOf(program_);
    caption_ = program_.filename().string() + " -Self Unlock";
}

// Messages carry names read from the program file (the carried name, and
// the restored path made from it): they are shown escaped.
void TfrmSelfUnlock::say(const std::string& text) const {
    if (terminal_) {
        terminal_->write(printable(text) + "\n");
    } else {
        writeText(STDERR_FILENO, printable(text) + "\n");
    }
}

void TfrmSelfUnlock::complain(const std::string& text) const {
    writeText(STDERR_FILENO, printable(text) + "\n");
}

int TfrmSelfUnlock::run() {
    std::optional<CarriedFile> carried;
    try {
        FileStream program(program_, FileStream::Mode::Read, FileStream::Share::Any);
        carried = readCarriedFile(program);
    } catch (const std::exception& error) {
        complain(error.what());
        return ExitFailure;
    }
    if (!carried) {
        complain(program_.filename().string() + " carries no file to restore: it ends without a valid trailer.");
        return ExitNoCarriedFile;
    }
    return options_.interactive() ? runDialogue(*carried) : runScripted(*carried);
}

bool TfrmSelfUnlock::passwordMatches(const CarriedFile& carried, const std::string& password) const {
    return carried.trailer.passwordMatches(password);
}

bool TfrmSelfUnlock::prepareFolder(const std::string& folder) {
    if (folder.empty()) {
        say("Unable to create directory");
        return false;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error && fs::is_directory(folder, error)) return true;
    say("Input a error directory!");
    say("  " + folder + (error ? ": " + error.message() : ": not a folder"));
    return false;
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
    if (InterruptGuard::interrupted()) return ExitCancelled;
    if (!password) {
        complain(options_.passwordFd
                     ? "cannot read the password from file descriptor " + std::to_string(*options_.passwordFd)
                     : "cannot read the password file \"" + *options_.passwordFile + "\"");
        return ExitUsage;
    }
    PasswordWiper wiper{*password};
    if (!passwordMatches(carried, *password)) {
        say("Password Error!");
        return ExitWrongPassword;
    }
    const std::string folder = options_.targetFolder.value_or(edtPath_);
    if (!prepareFolder(folder)) return ExitFailure;
    return btnRunClick(folder, *password, ::isatty(STDERR_FILENO) ? STDERR_FILENO : -1);
}

int TfrmSelfUnlock::runDialogue(const CarriedFile& carried) {
    terminal_ = Terminal::open();
    if (!terminal_) {
        complain("there is no terminal to ask for the password on");
        complain("hint: give it with --password-file FILE or --password-fd N (see --help)");
        return ExitUsage;
    }
    terminal_->write(caption_ + "\n");
    std::string password;
    PasswordWiper wiper{password};
    std::string folder = options_.targetFolder.value_or(edtPath_);
    bool askPassword = true;
    bool askFolder = !options_.targetFolder;
    for (;;) {
        if (askPassword) {
            std::optional<std::string> typed = terminal_->ask("Input Password: ", false);
            if (!typed) break;
            crypto::secureWipe(password.data(), password.size());
            password = std::move(*typed);
        }
        if (askFolder) {
            const std::optional<std::string> typed = terminal_->ask("Select a Directory: [" + edtPath_ + "] ", true);
            if (!typed) break;
            folder = typed->empty() ? edtPath_ : expandHome(*typed);
        }
        // The password is checked before the folder is made, so that a
        // mistyped password leaves no new empty folders behind.
        if (!passwordMatches(carried, password)) {
            say("Password Error!");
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
        return btnRunClick(folder, password, terminal_->outFd());
    }
    // End of input (Ctrl-D) or Ctrl-C at a prompt: the user closed the dialogue.
    terminal_->write("\n");
    say("Cancelled: nothing was restored.");
    return ExitCancelled;
}

void TfrmSelfUnlock::Timer1Timer(ProgressLine* line) {
    if (!line) return;
    const std::int32_t state = progress_.State.load();
    int percent = 0;
    if (state == crypto::ProgressState::ChunkStage) {
        percent = percentOf(progress_.ChunksDone.load(), progress_.ChunksTotal.load());
    } else if (state == crypto::ProgressState::ByteStage) {
        percent = percentOf(progress_.BytesDone.load(), progress_.BytesTotal.load());
    } else {
        return;
    }
    line->draw(progress_.StepText(), percent);
}

int TfrmSelfUnlock::btnRunClick(const std::string& folder, const std::string& password, int progressFd) {
    progress_.reset();
    std::error_code ignored;
    const fs::path absoluteFolder = fs::absolute(folder, ignored);
    RestoreJob job{program_, absoluteFolder.empty() ? fs::path(folder) : absoluteFolder, password, fileMode_};
    PasswordWiper wiper{job.password};
    RestoreResult result;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        result = RestoreWorker(job, progress_);
        finished.store(true);
    });

    std::optional<ProgressLine> line;
    if (progressFd >= 0) line.emplace(progressFd);
    while (!finished.load()) {
        // A Ctrl-C that came just before the reset above still cancels.
        if (InterruptGuard::interrupted()) progress_.requestCancel();
        Timer1Timer(line ? &*line : nullptr);
        timespec pause{0, PollIntervalNs};
        ::nanosleep(&pause, nullptr);
    }
    worker.join();
    if (line) line->clear();

    switch (result.outcome) {
        case RestoreResult::Outcome::Restored:
            // The extension comes from the carried name: shown escaped.
            writeText(STDOUT_FILENO, "Restored " + printable(result.output.string()) + "\n");
            return ExitRestored;
        case RestoreResult::Outcome::Cancelled:
            say("Cancelled: nothing was restored.");
            return ExitCancelled;
        case RestoreResult::Outcome::Failed:
            break;
    }
    complain("Restore failed: " + result.reason);
    complain("Nothing was restored.");
    return ExitFailure;
}

}  // namespace kelvora::selfunlock
