#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kelvora::terminal {

enum class LineStatus {
    Line,       // a line, possibly the last one without a line end
    End,        // end of input before any byte
    TooLong,    // more than the limit before a line end
    Cancelled,  // `cancelled` said so while waiting or reading
    Failed      // the read failed; errno holds why
};

// Reads one line from `fd` into `line` (emptied first), without its line end
// ("\n" or "\r\n"). Byte by byte, so nothing after the line is taken from a
// descriptor the caller reads on. Bounded on every side: at most `limit`
// bytes are kept and a longer line is refused rather than read forever (an
// endless source such as /dev/zero), and a source that sends nothing is
// waited on in short steps that look at `cancelled`, so a signal that sets it
// always ends the wait.
LineStatus readBoundedLine(int fd, std::string& line, std::size_t limit, const std::function<bool()>& cancelled);

}  // namespace kelvora::terminal
