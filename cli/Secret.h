#pragma once

#include <string.h>

#include <string>
#include <utility>

namespace kelvora::cli {

// A password held in memory only as long as needed: its bytes are wiped
// when it goes away, so that freed heap memory does not keep it.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string value) : value_(std::move(value)) {}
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
        explicit_bzero(value_.data(), value_.capacity());
        value_.clear();
    }

private:
    std::string value_;
};

}  // namespace kelvora::cli
