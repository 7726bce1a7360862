#pragma once

// Private to the cipher unit: reading hexadecimal digits of either case.

namespace kelvora::crypto {

// The value of one hexadecimal digit, or -1 for anything but 0-9, a-f, A-F.
constexpr int hexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace kelvora::crypto
