#include "core/io/BytePipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kelvora {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t Chunk = 1024 * 1024;

Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
    return bytes;
}

// A producer on the pipe's thread against a consumer that reads up to
// `consumerReads` bytes: what arrives is what was written, in order; the
// producer's failure reaches the consumer after the whole chunks before it; a
// consumer that stops early, or fails and leaves the pipe to its
// destructor, ends a producer that is still writing (no hang).
TEST(BytePipe, HandsBytesAndFailuresToTheConsumer) {
    const struct {
        const char* name;
        std::size_t produced;
        bool producerFails;
        std::size_t consumerReads;
        bool consumerLeavesByDestructor;
    } rows[] = {
        {"everything, in pieces across chunks", 3 * 1024 * 1024 + 17, false, SIZE_MAX, false},
        {"nothing at all", 0, false, SIZE_MAX, false},
        {"a failure after the bytes before it", 2 * 1024 * 1024 + 5, true, SIZE_MAX, false},
        {"a failure before any byte", 0, true, SIZE_MAX, false},
        {"the consumer stops early", 16 * 1024 * 1024, false, 1000, false},
        {"the consumer leaves it to the destructor", 16 * 1024 * 1024, false, 1000, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes sent = pattern(row.produced);
        std::optional<BytePipe> pipe(std::in_place, Stream::UnknownSize, Chunk, 4);
        pipe->startProducer([&](Stream& out) {
            // Written in uneven pieces, so that chunks fill across writes.
            std::size_t at = 0;
            for (std::size_t piece = 1; at < sent.size(); piece = piece * 3 % 100003 + 1) {
                const std::size_t n = std::min(piece, sent.size() - at);
                out.writeExact(std::span(sent).subspan(at, n));
                at += n;
            }
            if (row.producerFails) throw std::runtime_error("producer failed");
        });

        Bytes received;
        bool readFailed = false;
        std::uint8_t buffer[7000];
        try {
            while (received.size() < row.consumerReads) {
                const std::size_t n = pipe->read(std::span(buffer, std::min(sizeof buffer, row.consumerReads)));
                if (n == 0) break;
                received.insert(received.end(), buffer, buffer + n);
            }
        } catch (const std::runtime_error& error) {
            readFailed = true;
            EXPECT_STREQ(error.what(), "producer failed");
        }
        // A failing producer's last chunk, not yet full, goes with it.
        const std::size_t expected =
            row.producerFails ? row.produced / Chunk * Chunk : std::min(row.produced, row.consumerReads);
        EXPECT_EQ(received, Bytes(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(expected)));
        EXPECT_EQ(readFailed, row.producerFails);
        EXPECT_EQ(pipe->position(), static_cast<std::int64_t>(expected));

        if (row.consumerLeavesByDestructor) {
            pipe.reset();
        } else if (row.producerFails) {
            EXPECT_THROW(pipe->finish(), std::runtime_error);
        } else {
            EXPECT_NO_THROW(pipe->finish());
        }
    }
}

}  // namespace
}  // namespace kelvora
