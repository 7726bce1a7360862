#pragma once

#include "core/crypto/WipeMemory.h"

#include <string>
#include <utility>

namespace kelvora::crypto {

// A password held in memory only as long as needed: its bytes are wiped
// when it goes away, so that freed heap memory does not keep it. The one
// holder for passwords in the command line and both self-unlocking
// programs; header-only, so that the programs take nothing else with it.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string value) : value_(std::move(value)) { wipeLeftOver(value); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& other) noexcept : value_(std::move(other.value_)) { other.wipe(); }
    Secret& operator=(Secret&& other) noexcept {
        wipe();
        value_ = std::move(other.value_);
        other.wipe();
        return *this;
    }
    ~Secret() { wipe(); }

    const std::string& str() const noexcept { return value_; }
    std::size_t size() const noexcept { return value_.size(); }
    bool empty() const noexcept { return value_.empty(); }

    // Appends one byte; the caller reading a line byte by byte builds it so.
    void push_back(char c) {
        if (value_.size() == value_.capacity()) {
            // Growing would free the old buffer unwiped; move to a wiped copy.
            std::string bigger;
            bigger.reserve(value_.capacity() * 2 + 32);
            bigger = value_;
            wipe();
            value_ = std::move(bigger);
        }
        value_.push_back(c);
    }

    // Drops the last byte, overwriting it first.
    void pop_back() noexcept {
        value_.back() = '\0';
        value_.pop_back();
    }

    void wipe() noexcept {
        wipeMemory(value_.data(), value_.capacity());
        value_.clear();
    }

private:
    // A moved-from short string keeps its bytes in its own buffer.
    static void wipeLeftOver(std::string& movedFrom) noexcept {
        movedFrom.clear();
        wipeMemory(movedFrom.data(), movedFrom.capacity());
    }

    friend Secret takeSecret(std::string& text);

    std::string value_;
};

// Moves `text` into a Secret and wipes what the move leaves in it.
inline Secret takeSecret(std::string& text) {
    Secret secret(std::move(text));
    Secret::wipeLeftOver(text);
    return secret;
}

}  // namespace kelvora::crypto
