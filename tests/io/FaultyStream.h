#pragma once

#include "core/io/MemoryStream.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kelvora::test {

// A memory stream that takes only `writeLimit` bytes in all, like a disk
// that fills up, and hands out only `readLimit` bytes in all, like a file
// cut short by someone else while it is read. Its size still reports every
// byte it holds.
class FaultyStream final : public Stream {
public:
    static constexpr std::int64_t Unlimited = std::numeric_limits<std::int64_t>::max();

    explicit FaultyStream(std::vector<std::uint8_t> bytes = {}, std::int64_t writeLimit = Unlimited,
                          std::int64_t readLimit = Unlimited)
        : inner_(std::move(bytes)), writeLeft_(writeLimit), readLeft_(readLimit) {}

    std::size_t read(std::span<std::uint8_t> buffer) override {
        const auto n =
            static_cast<std::size_t>(std::min<std::int64_t>(readLeft_, static_cast<std::int64_t>(buffer.size())));
        const std::size_t got = inner_.read(buffer.first(n));
        readLeft_ -= static_cast<std::int64_t>(got);
        return got;
    }
    std::size_t write(std::span<const std::uint8_t> data) override {
        const auto n =
            static_cast<std::size_t>(std::min<std::int64_t>(writeLeft_, static_cast<std::int64_t>(data.size())));
        const std::size_t put = inner_.write(data.first(n));
        writeLeft_ -= static_cast<std::int64_t>(put);
        return put;
    }
    std::int64_t size() override { return inner_.size(); }
    std::int64_t position() override { return inner_.position(); }
    void seek(std::int64_t position) override { inner_.seek(position); }
    void setSize(std::int64_t newSize) override {
        ++setSizeCalls_;
        inner_.setSize(newSize);
    }

    const std::vector<std::uint8_t>& bytes() const noexcept { return inner_.bytes(); }
    int setSizeCalls() const noexcept { return setSizeCalls_; }

private:
    MemoryStream inner_;
    std::int64_t writeLeft_;
    std::int64_t readLeft_;
    int setSizeCalls_ = 0;
};

}  // namespace kelvora::test
