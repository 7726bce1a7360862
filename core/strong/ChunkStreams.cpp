#include "core/strong/ChunkStreams.h"

#include "core/crypto/StreamCipher.h"
#include "core/strong/StrongErrors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace kelvora::strong {
namespace {

// About 512 KiB of text a slot and 2 MiB in all; at least one chunk a slot
// and two slots, so that reading or writing one overlaps the work on another.
constexpr std::size_t SlotTextBytes = 512 * 1024;
constexpr std::size_t StreamTextBytes = 2 * 1024 * 1024;

std::span<const std::uint8_t> associatedData(std::uint64_t index, const HeaderBytes& header) {
    return index == 0 ? header.view() : std::span<const std::uint8_t>();
}

// Slots take their memory when first used, as much as their chunks need: a
// small file never allocates the megabytes a large one works in.
std::unique_ptr<ChunkSlot[]> makeSlots(const SlotLayout& layout) {
    return std::make_unique<ChunkSlot[]>(layout.slotCount);
}

// Makes room for `chunks` chunks. What the slot held is not needed any more
// and is wiped before the memory goes back.
void reserveChunks(ChunkSlot& slot, const SlotLayout& layout, std::size_t chunks) {
    if (slot.boxes.size() >= chunks * layout.stride) return;
    crypto::secureWipe(slot.boxes.data(), slot.boxes.size());
    slot.boxes = std::vector<std::uint8_t>(chunks * layout.stride);
    slot.outcomes.resize(chunks);
}

void wipeSlots(ChunkSlot* slots, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        crypto::secureWipe(slots[i].boxes.data(), slots[i].boxes.size());
        crypto::secureWipe(slots[i].spare.data(), slots[i].spare.size());
    }
}

}  // namespace

SlotLayout::SlotLayout(std::uint32_t chunkSize)
    : stride(static_cast<std::size_t>(chunkSize) + TagSize),
      chunksPerSlot(std::max<std::size_t>(1, SlotTextBytes / chunkSize)),
      slotCount(std::clamp<std::size_t>(StreamTextBytes / (chunksPerSlot * chunkSize), 2, 4)) {}

SealingStream::SealingStream(Stream& out, const AeadKey& key, const HeaderBytes& header, std::uint32_t chunkSize,
                             std::int64_t expectedBytes, const Backend& backend)
    : out_(out),
      key_(key),
      header_(header),
      chunkSize_(chunkSize),
      backend_(backend),
      layout_(chunkSize),
      slots_(makeSlots(layout_)),
      workers_(layout_.chunks(), WorkerPool::helperThreads()) {
    // The first slot as large as the expected stream (one byte more, so
    // that a stream of whole chunks still fits), the others full-sized.
    const std::uint64_t expectedChunks =
        static_cast<std::uint64_t>(std::max<std::int64_t>(expectedBytes, 0)) / chunkSize_ + 1;
    reserveChunks(slots_[0], layout_,
                  expectedBytes < 0
                      ? layout_.chunksPerSlot
                      : static_cast<std::size_t>(std::min<std::uint64_t>(expectedChunks, layout_.chunksPerSlot)));
}

std::size_t SealingStream::capacity() const noexcept {
    return slots_[current_].boxes.size() / layout_.stride * chunkSize_;
}

SealingStream::~SealingStream() {
    // The jobs work on the slots: they stop before the slots are wiped.
    workers_.cancel();
    crypto::secureWipe(key_.data(), key_.size());
    wipeSlots(slots_.get(), layout_.slotCount);
}

std::size_t SealingStream::write(std::span<const std::uint8_t> data) {
    std::size_t taken = 0;
    while (taken < data.size()) {
        // A full slot is sealed only now that more data follows it: its
        // final chunk is then not the last of the stream.
        if (filled_ == capacity()) {
            submitCurrent(false);
            moveToNextSlot();
        }
        const std::size_t chunk = filled_ / chunkSize_;
        const std::size_t offset = filled_ % chunkSize_;
        const std::size_t piece = std::min(data.size() - taken, chunkSize_ - offset);
        std::memcpy(slots_[current_].boxes.data() + chunk * layout_.stride + offset, data.data() + taken, piece);
        filled_ += piece;
        taken += piece;
    }
    written_ += static_cast<std::int64_t>(data.size());
    return data.size();
}

void SealingStream::finish() {
    if (finished_) return;
    if (filled_ == 0) throw EWriteError("A Kelvora 2 stream cannot end with an empty chunk.");
    submitCurrent(true);
    // Out in stream order: the oldest slot is the one after the current.
    for (std::size_t step = 1; step <= layout_.slotCount; ++step) {
        ChunkSlot& slot = slots_[(current_ + step) % layout_.slotCount];
        if (slot.busy) writeOut(slot);
    }
    finished_ = true;
}

// Seals the current slot's chunks in place, on the workers.
void SealingStream::submitCurrent(bool last) {
    ChunkSlot& slot = slots_[current_];
    slot.first = nextIndex_;
    slot.chunks = (filled_ + chunkSize_ - 1) / chunkSize_;
    slot.bytes = filled_ + slot.chunks * TagSize;
    slot.endsStream = last;
    slot.busy = true;
    for (std::size_t chunk = 0; chunk < slot.chunks; ++chunk)
        workers_.post(slot.batch, {&runChunkOf, this, &slot, chunk});
    nextIndex_ += slot.chunks;
}

void SealingStream::runChunkOf(void* stream, void* slot, std::size_t chunk) {
    static_cast<SealingStream*>(stream)->runChunk(*static_cast<ChunkSlot*>(slot), chunk);
}

void SealingStream::runChunk(ChunkSlot& slot, std::size_t chunk) {
    const std::uint64_t index = slot.first + chunk;
    const bool final = chunk + 1 == slot.chunks;
    const std::size_t offset = chunk * layout_.stride;
    const std::size_t length = final ? slot.bytes - offset - TagSize : chunkSize_;
    std::uint8_t* box = slot.boxes.data() + offset;
    backend_.seal(std::span(box, length + TagSize), std::span<const std::uint8_t>(box, length), key_,
                  chunkNonce(index, slot.endsStream && final), associatedData(index, header_));
}

void SealingStream::moveToNextSlot() {
    current_ = (current_ + 1) % layout_.slotCount;
    filled_ = 0;
    if (slots_[current_].busy) writeOut(slots_[current_]);
    reserveChunks(slots_[current_], layout_, layout_.chunksPerSlot);
}

void SealingStream::writeOut(ChunkSlot& slot) {
    workers_.wait(slot.batch);
    out_.writeExact(std::span<const std::uint8_t>(slot.boxes.data(), slot.bytes));
    slot.busy = false;
}

std::size_t SealingStream::read(std::span<std::uint8_t>) {
    throw EReadError();
}

void SealingStream::seek(std::int64_t position) {
    if (position != written_) throw EWriteError("A sealing stream only moves forward.");
}

void SealingStream::setSize(std::int64_t) {
    throw EWriteError();
}

OpeningStream::OpeningStream(Stream& in, std::int64_t bodyStart, std::int64_t bodyEnd, const AeadKey& key,
                             const HeaderBytes& header, std::uint32_t chunkSize, const Backend& backend)
    : in_(in),
      bodyStart_(bodyStart),
      key_(key),
      header_(header),
      chunkSize_(chunkSize),
      backend_(backend),
      layout_(chunkSize),
      workers_(layout_.chunks(), WorkerPool::helperThreads()) {
    const auto fullBox = static_cast<std::int64_t>(layout_.stride);
    const std::int64_t length = bodyEnd - bodyStart;
    // Every chunk, the last included, holds at least one plaintext byte
    // after its tag; anything shorter was cut.
    if (length <= 0) throw EDamaged("it ends right after its header");
    chunkCount_ = static_cast<std::uint64_t>((length + fullBox - 1) / fullBox);
    lastBoxSize_ = length - static_cast<std::int64_t>(chunkCount_ - 1) * fullBox;
    if (lastBoxSize_ <= static_cast<std::int64_t>(TagSize)) {
        throw EDamaged("it ends early, inside " + partName(chunkCount_ - 1));
    }
    plainSize_ = length - static_cast<std::int64_t>(chunkCount_ * TagSize);
    slots_ = makeSlots(layout_);
}

OpeningStream::OpeningStream(Stream& in, const AeadKey& key, const HeaderBytes& header, std::uint32_t chunkSize,
                             const Backend& backend)
    : in_(in),
      bodyStart_(in.position()),
      key_(key),
      header_(header),
      chunkSize_(chunkSize),
      backend_(backend),
      layout_(chunkSize),
      inOrder_(true),
      plainSize_(UnknownSize),
      slots_(makeSlots(layout_)),
      workers_(layout_.chunks(), WorkerPool::helperThreads()) {}

OpeningStream::~OpeningStream() {
    // The jobs work on the slots: they stop before the slots are wiped.
    workers_.cancel();
    crypto::secureWipe(key_.data(), key_.size());
    wipeSlots(slots_.get(), layout_.slotCount);
}

std::string OpeningStream::partName(std::uint64_t index) const {
    // Read in order, the count is not known where most failures are found.
    if (inOrder_) return "part " + std::to_string(index + 1);
    return "part " + std::to_string(index + 1) + " of " + std::to_string(chunkCount_);
}

// A slot's chunks are all full but its final one, which is shorter when it
// ends the stream.
std::size_t OpeningStream::plainLength(const ChunkSlot& slot, std::size_t chunk) const {
    return chunk + 1 == slot.chunks ? slot.bytes - chunk * layout_.stride - TagSize : chunkSize_;
}

bool OpeningStream::readsFurther() const noexcept {
    if (!inOrder_) return nextToRead_ < chunkCount_;
    if (inputEnded_) return false;
    // In order, the next slot is read only once the oldest is being handed
    // out: from a pipe, its chunks go on as soon as they have come.
    std::size_t busy = 0;
    for (std::size_t i = 0; i < layout_.slotCount; ++i)
        busy += slots_[i].busy ? 1 : 0;
    return busy < 2;
}

// Reads the next chunks into every free slot, one read a slot, and has the
// workers open them in place.
void OpeningStream::readAhead() {
    while (readsFurther() && !slots_[readSlot_].busy) {
        ChunkSlot& slot = slots_[readSlot_];
        slot.first = nextToRead_;
        if (inOrder_) {
            readInOrder(slot);
        } else {
            slot.chunks =
                static_cast<std::size_t>(std::min<std::uint64_t>(layout_.chunksPerSlot, chunkCount_ - nextToRead_));
            slot.endsStream = slot.first + slot.chunks == chunkCount_;
            reserveChunks(slot, layout_, slot.chunks);
            slot.bytes = (slot.chunks - 1) * layout_.stride +
                         (slot.endsStream ? static_cast<std::size_t>(lastBoxSize_) : layout_.stride);
            in_.seek(bodyStart_ + static_cast<std::int64_t>(slot.first * layout_.stride));
            in_.readExact(std::span(slot.boxes.data(), slot.bytes));
        }
        slot.busy = true;
        for (std::size_t chunk = 0; chunk < slot.chunks; ++chunk) {
            workers_.post(slot.batch, {&runChunkOf, this, &slot, chunk});
        }
        nextToRead_ += slot.chunks;
        readSlot_ = (readSlot_ + 1) % layout_.slotCount;
    }
}

// Fills the slot from the input in order. A full slot is followed by one
// more byte, carried into the next, or by the input's end: only then is it
// known whether its final chunk is the last.
void OpeningStream::readInOrder(ChunkSlot& slot) {
    reserveChunks(slot, layout_, layout_.chunksPerSlot);
    const std::size_t room = layout_.chunksPerSlot * layout_.stride;
    std::size_t got = 0;
    if (carrying_) {
        slot.boxes[0] = carried_;
        carrying_ = false;
        got = 1;
    }
    got += in_.read(std::span(slot.boxes.data() + got, room - got));
    if (got == room) {
        std::array<std::uint8_t, 1> next{};
        carrying_ = in_.read(next) == 1;
        carried_ = next[0];
    }
    inputEnded_ = !carrying_;
    if (got == 0) throw EDamaged("it ends right after its header");
    slot.chunks = (got + layout_.stride - 1) / layout_.stride;
    slot.bytes = got;
    slot.endsStream = inputEnded_;
    if (!inputEnded_) return;
    chunkCount_ = slot.first + slot.chunks;
    if (got - (slot.chunks - 1) * layout_.stride <= TagSize) {
        throw EDamaged("it ends early, inside " + partName(chunkCount_ - 1));
    }
}

void OpeningStream::runChunkOf(void* stream, void* slot, std::size_t chunk) {
    static_cast<OpeningStream*>(stream)->runChunk(*static_cast<ChunkSlot*>(slot), chunk);
}

void OpeningStream::runChunk(ChunkSlot& slot, std::size_t chunk) {
    const std::uint64_t index = slot.first + chunk;
    const bool last = slot.endsStream && chunk + 1 == slot.chunks;
    const std::size_t length = plainLength(slot, chunk);
    const std::span<std::uint8_t> box(slot.boxes.data() + chunk * layout_.stride, length + TagSize);
    const std::span<std::uint8_t> plain = box.first(length);
    const std::span<const std::uint8_t> ad = associatedData(index, header_);
    if (!last) {
        slot.outcomes[chunk] =
            backend_.open(plain, box, key_, chunkNonce(index, false), ad) ? ChunkSlot::Opened : ChunkSlot::Failed;
        return;
    }
    // A whole chunk that opens as an inner one, at the end of the body: the
    // chunks after it are missing. Told apart only for the message, on a
    // copy, as a failed open in place leaves no box to try again.
    slot.spare.assign(box.begin(), box.end());
    if (backend_.open(plain, box, key_, chunkNonce(index, true), ad)) {
        slot.outcomes[chunk] = ChunkSlot::Opened;
    } else {
        const std::span<std::uint8_t> spare(slot.spare);
        slot.outcomes[chunk] = backend_.open(spare.first(length), spare, key_, chunkNonce(index, false), ad)
                                   ? ChunkSlot::EndsEarly
                                   : ChunkSlot::Failed;
    }
    crypto::secureWipe(slot.spare.data(), slot.spare.size());
}

// Waits for the oldest slot to be opened and checks its chunks in order.
void OpeningStream::takeNextSlot() {
    readAhead();
    ChunkSlot& slot = slots_[serveSlot_];
    workers_.wait(slot.batch);
    for (std::size_t chunk = 0; chunk < slot.chunks; ++chunk) {
        const std::uint64_t index = slot.first + chunk;
        switch (slot.outcomes[chunk]) {
            case ChunkSlot::Opened:
                break;
            case ChunkSlot::Failed:
                // Read in order, a failure where the input ended is most
                // likely a cut, but bytes after the last part look the same.
                if (inOrder_ && slot.endsStream && chunk + 1 == slot.chunks) {
                    throw EDamaged(partName(index) +
                                   ", where it ends, fails its authentication check: it was cut "
                                   "short, changed or followed by other bytes");
                }
                throw EDamaged(partName(index) + " fails its authentication check");
            case ChunkSlot::EndsEarly:
                throw EDamaged("it ends early: the parts after " + partName(index) + " are missing");
        }
    }
    serving_ = true;
    serveChunk_ = 0;
    serveOffset_ = 0;
}

std::size_t OpeningStream::read(std::span<std::uint8_t> buffer) {
    std::size_t given = 0;
    while (given < buffer.size()) {
        if (!serving_) {
            if (inOrder_ ? inputEnded_ && served_ == nextToRead_ : served_ == chunkCount_) break;
            takeNextSlot();
        }
        ChunkSlot& slot = slots_[serveSlot_];
        const std::size_t length = plainLength(slot, serveChunk_);
        const std::size_t piece = std::min(buffer.size() - given, length - serveOffset_);
        std::memcpy(buffer.data() + given, slot.boxes.data() + serveChunk_ * layout_.stride + serveOffset_, piece);
        serveOffset_ += piece;
        given += piece;
        if (serveOffset_ < length) continue;
        ++served_;
        serveOffset_ = 0;
        if (++serveChunk_ == slot.chunks) {
            // Every chunk of the slot handed out: it takes the next ones.
            slot.busy = false;
            serving_ = false;
            serveSlot_ = (serveSlot_ + 1) % layout_.slotCount;
            readAhead();
        }
    }
    position_ += static_cast<std::int64_t>(given);
    return given;
}

std::size_t OpeningStream::write(std::span<const std::uint8_t>) {
    throw EWriteError();
}

void OpeningStream::seek(std::int64_t position) {
    if (position != position_) throw EReadError("An opening stream only moves forward.");
}

void OpeningStream::setSize(std::int64_t) {
    throw EWriteError();
}

}  // namespace kelvora::strong
