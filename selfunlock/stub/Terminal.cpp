/*
 * Handles the terminal side of a restore: prompts, hidden password input, signals that cancel, and
 * a progress bar redrawn in place. The signal handler and the readers share one process-wide flag,
 * which the readers poll so that a signal ends a waiting prompt. The same handler passes the
 * cancel to the ProgressState registered by the living InterruptGuard. Output goes through
 * writeText, whether it is a prompt or the bar.
 */
#include "selfunlock/stub/Terminal.h"

#include "core/crypto/StreamCipher.h"
#include "core/io/EchoOff.h"
#include "core/io/LineReader.h"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace kelvora::selfunlock {
namespace {

// Bounds what a single prompt or password source can make the program hold in memory.
constexpr std::size_t MaxLineLength = 4096;
constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Nothing here sets it back to 0: after one signal, later reads see the interrupt as well, even
// once the guard is gone.
volatile std::sig_atomic_t interruptSeen = 0;
std::atomic<crypto::ProgressState*> cancelTarget{nullptr};

// Runs in signal context, so it only sets the flag and passes the cancel on. The pointer is null
// while no guard is registered.
extern "C" void onInterrupt(int) {
    interruptSeen = 1;
    if (auto* progress = cancelTarget.load()) progress->requestCancel();
}

// Reads up to a line end; nullopt on end of input before any byte, on an
// interrupt, on a read error or on a line that never ends.
std::optional<std::string> readRawLine(int fd) {
    std::string line;
    if (readBoundedLine(fd, line, MaxLineLength, [] { return interruptSeen != 0; }) == LineStatus::Line) return line;
    // The unfinished line may be part of a password, so it is wiped before its memory is released.
    crypto::secureWipe(line.data(), line.size());
    return std::nullopt;
}

}  // namespace

void writeText(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 also ends the loop; retrying it could spin forever.
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

InterruptGuard::InterruptGuard(crypto::ProgressState& progress) {
    // Registered before the handlers are installed, so the first signal they catch already finds
    // its target. `progress` must outlive the guard.
    cancelTarget.store(&progress);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read waiting at a prompt must return so that the
    // dialogue can end.
    action.sa_flags = 0;
    for (int signal : HandledSignals)
        ::sigaction(signal, &action, nullptr);
}

// Handlers go first and the target last, the reverse of the constructor. The signals return to
// their default action, not to an earlier handler, so guards must not be nested.
InterruptGuard::~InterruptGuard() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : HandledSignals)
        ::sigaction(signal, &action, nullptr);
    cancelTarget.store(nullptr);
}

bool InterruptGuard::interrupted() noexcept {
    return interruptSeen != 0;
}

std::optional<Terminal> Terminal::open() {
    // O_NOCTTY keeps the open from giving the process a controlling terminal, and O_CLOEXEC keeps
    // the descriptor out of programs it starts.
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return Terminal(fd, fd, true);
    // These descriptors belong to the process, so the Terminal does not own them and leaves them
    // open.
    if (::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO)) return Terminal(STDIN_FILENO, STDERR_FILENO, false);
    return std::nullopt;
}

Terminal::Terminal(Terminal&& other) noexcept : inFd_(other.inFd_), outFd_(other.outFd_), owned_(other.owned_) {
    // The source keeps its descriptor numbers but gives up ownership, so only one of the two
    // closes them.
    other.owned_ = false;
}

Terminal& Terminal::operator=(Terminal&& other) noexcept {
    // Without this test a self-move would close the descriptor and then go on using it.
    if (this == &other) return *this;
    if (owned_) ::close(inFd_);
    inFd_ = other.inFd_;
    outFd_ = other.outFd_;
    owned_ = other.owned_;
    other.owned_ = false;
    return *this;
}

Terminal::~Terminal() {
    // One close is enough: an owned terminal has the same descriptor for input and output.
    if (owned_) ::close(inFd_);
}

std::optional<std::string> Terminal::ask(std::string_view prompt, bool echo) const {
    if (echo) {
        write(prompt);
        return readRawLine(inFd_);
    }
    std::optional<std::string> line;
    {
        // The inner block ends the echo guard's life before the line break below is written.
        EchoOff quiet(inFd_);
        write(prompt);
        line = readRawLine(inFd_);
    }
    // The Enter that ended the hidden line was not echoed either.
    write("\n");
    return line;
}

std::optional<std::string> readPasswordFromFd(int fd) {
    std::string line;
    switch (readBoundedLine(fd, line, MaxLineLength, [] { return interruptSeen != 0; })) {
        case LineStatus::Line:
            return line;
        case LineStatus::End:
            // End of input counts as an empty password, which the caller can tell from the nullopt
            // of a failed read.
            return std::string();
        default:
            crypto::secureWipe(line.data(), line.size());
            return std::nullopt;
    }
}

void ProgressLine::draw(std::string_view step, int percent) {
    constexpr int Width = 30;
    // Clamping keeps both repeat counts below from going negative, which the cast to size_t would
    // turn into huge lengths.
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    // Rounds down, so the bar is full only at 100: 50 fills 15 of 30 cells, 99 fills 29.
    const int filled = percent * Width / 100;
    std::string line = "\r";
    line.append(step);
    line.append(" [");
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(Width - filled), '-');
    char tail[16];
    std::snprintf(tail, sizeof tail, "] %3d%%", percent);
    line.append(tail);
    // Erases to the end of the line, so a shorter step text leaves no remains of a longer one.
    line.append("\x1b[K");
    writeText(fd_, line);
    drawn_ = true;
}

void ProgressLine::clear() {
    // Writes nothing when no bar was drawn, so other output on that line is not erased.
    if (drawn_) writeText(fd_, "\r\x1b[K");
    drawn_ = false;
}

}  // namespace kelvora::selfunlock
