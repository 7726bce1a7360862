#include "core/terminal/LineReader.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>

namespace kelvora::terminal {

LineStatus readBoundedLine(int fd, std::string& line, std::size_t limit, const std::function<bool()>& cancelled) {
    line.clear();
    // Room for the whole line up front: a password is never left behind in
    // a buffer that growing would free unwiped.
    line.reserve(limit);
    for (;;) {
        if (cancelled && cancelled()) return LineStatus::Cancelled;
        // A tenth of a second at most between two looks at `cancelled`.
        pollfd waiter{fd, POLLIN, 0};
        const int ready = ::poll(&waiter, 1, 100);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return LineStatus::Failed;
        if (n == 0 && line.empty()) return LineStatus::End;
        if (n == 0 || c == '\n') break;
        if (line.size() >= limit) return LineStatus::TooLong;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return LineStatus::Line;
}

}  // namespace kelvora::terminal
