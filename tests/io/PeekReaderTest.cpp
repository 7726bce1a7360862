// PeekReader: the bytes looked at first are read again, in order, before
// the rest of the input.

#include "core/io/Errors.h"
#include "core/io/MemoryStream.h"
#include "core/io/PipeStreams.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kelvora {
namespace {

std::vector<std::uint8_t> counting(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

std::vector<std::uint8_t> readAll(Stream& stream, std::size_t piece) {
    std::vector<std::uint8_t> all;
    std::vector<std::uint8_t> buffer(piece);
    for (;;) {
        const std::size_t n = stream.read(buffer);
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < buffer.size()) return all;
    }
}

TEST(PeekReader, HandsOutThePeekedBytesThenTheRest) {
    const std::vector<std::uint8_t> input = counting(100);
    // Reads smaller than, equal to and larger than the peeked part, and
    // across its end.
    for (const std::size_t piece : {std::size_t{3}, std::size_t{8}, std::size_t{13}, std::size_t{200}}) {
        SCOPED_TRACE(piece);
        MemoryStream source(input);
        PeekReader reader(source);
        const std::span<const std::uint8_t> first = reader.peek(8);
        ASSERT_EQ(std::vector<std::uint8_t>(first.begin(), first.end()),
                  std::vector<std::uint8_t>(input.begin(), input.begin() + 8));
        EXPECT_EQ(reader.peek(4).size(), 4U);  // a shorter look takes nothing more
        EXPECT_EQ(readAll(reader, piece), input);
        EXPECT_EQ(reader.position(), 100);
    }
}

TEST(PeekReader, AnInputShorterThanThePeekEndsAfterIt) {
    MemoryStream source(counting(5));
    PeekReader reader(source);
    EXPECT_EQ(reader.peek(8).size(), 5U);
    std::array<std::uint8_t, 8> buffer{};
    EXPECT_EQ(reader.read(buffer), 5U);
    EXPECT_EQ(reader.read(buffer), 0U);
    // Once read, it cannot be looked at again nor go back.
    EXPECT_THROW(reader.peek(1), EReadError);
    EXPECT_THROW(reader.seek(0), EReadError);
}

}  // namespace
}  // namespace kelvora
