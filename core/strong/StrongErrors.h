#pragma once

// The texts and failure types of the Kelvora 2 format.

#include "core/io/Errors.h"

#include <string>
#include <string_view>

namespace kelvora::strong {

inline constexpr std::string_view DerivingKeyText = "Deriving the key...";

// The file is a Kelvora 2 file whose bytes were changed, reordered or cut:
// "the file is damaged (<detail>)". Nothing is written from such a file.
class EDamaged : public Exception {
public:
    explicit EDamaged(const std::string& detail) : Exception("the file is damaged (" + detail + ")"), detail_(detail) {}
    const std::string& detail() const noexcept { return detail_; }

private:
    std::string detail_;
};

// An intact header asks for something this reader does not do: a later
// format version, another key derivation, or parameters beyond its limits.
class EUnsupported : public Exception {
public:
    explicit EUnsupported(const std::string& what)
        : Exception("the file was made by a newer Kelvora (" + what + "); this version cannot open it") {}
};

}  // namespace kelvora::strong
