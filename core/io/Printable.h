#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kelvora {

// Text read from files (a stored file name, a key box name) made safe for a
// terminal: control bytes and the backslash are shown as "\xNN", so that a
// crafted name can neither send escape sequences nor fake a line of its own,
// and an escape in the output always means one. Where the text must stay
// usable as typed (a name to copy into a later command) the backslash may be
// kept as it is.
enum class Backslash { Escape, Keep };

inline std::string printable(std::string_view text, Backslash backslash = Backslash::Escape) {
    std::string shown;
    shown.reserve(text.size());
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x20 || c == 0x7F || (c == '\\' && backslash == Backslash::Escape)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += byte;
        }
    }
    return shown;
}

}  // namespace kelvora
