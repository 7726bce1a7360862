#include "core/crypto/InflateBackend.h"

#include "core/io/Errors.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>

namespace kelvora::crypto {
namespace {

// isa-l's inflate (several times zlib's speed). The two header bytes are
// checked here by zlib's own rules, so that the two decoders accept and
// refuse the same headers; isa-l then decodes the raw deflate data and
// verifies the Adler-32 that follows it.
class IsalInflate final : public InflateBackend {
public:
    IsalInflate() : state_(std::make_unique<inflate_state>()) {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_ZLIB_NO_HDR_VER;
    }

    InflateStep step(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override {
        InflateStep result;
        while (headerLength_ < 2 && result.consumed < in.size())
            header_[headerLength_++] = in[result.consumed++];
        if (headerLength_ < 2) return result;
        if (!headerChecked_) {
            checkHeader();
            headerChecked_ = true;
        }
        state_->next_in = const_cast<std::uint8_t*>(in.data() + result.consumed);  // isa-l only reads it
        state_->avail_in = static_cast<std::uint32_t>(in.size() - result.consumed);
        state_->next_out = out.data();
        state_->avail_out = static_cast<std::uint32_t>(out.size());
        if (isal_inflate(state_.get()) < 0) throw EDecompressionError();
        result.produced = out.size() - state_->avail_out;
        result.ended = state_->block_state == ISAL_BLOCK_FINISH;
        // isa-l reads ahead a word at a time: at the end of the stream the
        // whole bytes still in its bit buffer lie after the stream and are
        // not consumed, as zlib leaves them.
        const std::size_t readAhead =
            result.ended ? static_cast<std::size_t>(std::max(state_->read_in_length, 0) / 8) : 0;
        result.consumed = in.size() - state_->avail_in - readAhead;
        return result;
    }

private:
    // RFC 1950 section 2.2, as zlib's inflate checks it: deflate with a
    // window of at most 32 KiB, FCHECK making the pair divisible by 31, and
    // no preset dictionary (Kelvora never writes one).
    void checkHeader() const {
        const unsigned cmf = header_[0];
        const unsigned flg = header_[1];
        if ((cmf * 256 + flg) % 31 != 0 || (cmf & 0x0f) != 8 || (cmf >> 4) > 7 || (flg & 0x20) != 0)
            throw EDecompressionError();
    }

    std::unique_ptr<inflate_state> state_;
    std::uint8_t header_[2] = {};
    int headerLength_ = 0;
    bool headerChecked_ = false;
};

}  // namespace

std::unique_ptr<InflateBackend> makeIsalInflate() {
    return std::make_unique<IsalInflate>();
}

}  // namespace kelvora::crypto
