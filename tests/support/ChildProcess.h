#pragma once

// Helpers for tests that run the real programs as child processes.

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace kelvora::testing {

// Makes `to` refer to what `from` refers to, and closes `from`.
inline void moveFd(int from, int to) {
    if (from == to) return;
    ::dup2(from, to);
    ::close(from);
}

// Waits for the child; its exit code, or 128 + the signal that ended it.
inline int waitExit(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Feeds `input` to the child's stdin (closing it when done) while reading both
// output pipes to their end, so that no pipe fills up in either direction.
// A child that exits or closes its stdin before reading everything is not an
// error: EPIPE only means it did not read the rest (SIGPIPE is ignored in the
// test process by runProgram, so the write cannot kill the test).
inline void pump(int inFd, std::string_view input, int outFd, int errFd, std::string& out, std::string& err) {
    if (inFd >= 0) ::fcntl(inFd, F_SETFL, ::fcntl(inFd, F_GETFL) | O_NONBLOCK);
    if (inFd >= 0 && input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    std::string* sinks[2] = {&out, &err};
    char buffer[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            const ssize_t n = ::write(fds[2].fd, input.data(), input.size());
            if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
            const bool failed = n < 0 && errno != EINTR && errno != EAGAIN;
            if (input.empty() || failed) {
                ::close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
}

}  // namespace kelvora::testing
