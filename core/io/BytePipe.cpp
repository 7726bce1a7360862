/*
 * Carries bytes from a producer thread to a consumer through a queue of chunks with a bounded
 * length. write() gathers bytes in filling_, and pushChunk() queues each full chunk, waiting while
 * the queue is at its limit; read() takes chunks from the front and copies them out. The queue,
 * spare_, the flags and the error are shared under mutex_, while filling_ belongs to the producer
 * and reading_ to the consumer. Both sides wait on changed_, so a change that may let one go on is
 * followed by notify_all().
 */
#include "core/io/BytePipe.h"

#include "core/io/Errors.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kelvora {

BytePipe::BytePipe(std::int64_t declaredSize, std::size_t chunkBytes, std::size_t maxChunks)
    : declaredSize_(declaredSize),
      chunkBytes_(chunkBytes),
      maxChunks_(maxChunks),
      thread_(1, 1, WorkerPool::Start::AtOnce) {}

BytePipe::~BytePipe() {
    // The producer writes into this pipe: it ends before the pipe does.
    abandon();
    // The order matters: a producer waiting in pushChunk() for room wakes only because abandoned_
    // is already set, and joining it first could wait forever.
    thread_.cancel();
}

void BytePipe::startProducer(std::function<void(Stream& out)> fn) {
    producer_ = std::move(fn);
    thread_.post(produced_, {&produceJob, this});
}

void BytePipe::produceJob(void* pipe, void*, std::size_t) {
    static_cast<BytePipe*>(pipe)->produce();
}

void BytePipe::produce() noexcept {
    std::exception_ptr error;
    try {
        producer_(*this);
        // The last chunk is usually short, so write() has not queued it.
        if (!filling_.empty()) pushChunk(std::move(filling_));
    } catch (const Abandoned&) {
        // The consumer has stopped and reports its own reason.
    } catch (...) {
        error = std::current_exception();
    }
    {
        // Both are set under one lock, so a reader that sees closed_ also sees the error.
        std::lock_guard lock(mutex_);
        closed_ = true;
        error_ = error;
    }
    changed_.notify_all();
}

std::size_t BytePipe::write(std::span<const std::uint8_t> data) {
    const std::size_t total = data.size();
    while (!data.empty()) {
        if (filling_.capacity() < chunkBytes_) filling_.reserve(chunkBytes_);
        // With 4-byte chunks and 3 bytes already held, a write of 6 takes 1 and queues, takes 4
        // and queues, then keeps 1 for the next call.
        const std::size_t n = std::min(chunkBytes_ - filling_.size(), data.size());
        filling_.insert(filling_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        data = data.subspan(n);
        if (filling_.size() == chunkBytes_) pushChunk(std::move(filling_));
    }
    return total;
}

void BytePipe::pushChunk(std::vector<std::uint8_t> chunk) {
    filling_ = std::vector<std::uint8_t>();
    std::unique_lock lock(mutex_);
    // With a limit of 0 this waits until the limit is raised or the pipe is abandoned.
    changed_.wait(lock, [this] { return abandoned_ || chunks_.size() < maxChunks_; });
    if (abandoned_) throw Abandoned();
    chunks_.push_back(std::move(chunk));
    // A chunk the reader is done with is filled again: fresh memory would
    // be faulted in page by page.
    filling_ = std::exchange(spare_, {});
    lock.unlock();
    changed_.notify_all();
}

void BytePipe::limitChunks(std::size_t n) {
    {
        std::lock_guard lock(mutex_);
        maxChunks_ = n;
    }
    changed_.notify_all();
}

std::size_t BytePipe::read(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        if (readOffset_ == reading_.size()) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return closed_ || !chunks_.empty(); });
            if (chunks_.empty()) {
                // An error met after some bytes were copied waits for the next call, so this call
                // can still return those bytes.
                if (error_ && done == 0) std::rethrow_exception(error_);
                break;
            }
            // The capacity test passes over the empty vector that reading_ starts as.
            if (reading_.capacity() == chunkBytes_ && spare_.capacity() == 0) {
                reading_.clear();
                spare_ = std::move(reading_);
            }
            reading_ = std::move(chunks_.front());
            chunks_.pop_front();
            readOffset_ = 0;
            lock.unlock();
            changed_.notify_all();
        }
        const std::size_t n = std::min(buffer.size() - done, reading_.size() - readOffset_);
        std::memcpy(buffer.data() + done, reading_.data() + readOffset_, n);
        readOffset_ += n;
        done += n;
    }
    readCount_ += static_cast<std::int64_t>(done);
    return done;
}

void BytePipe::abandon() noexcept {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        chunks_.clear();
    }
    changed_.notify_all();
}

void BytePipe::finish() {
    abandon();
    // A producer that never got to run wrote nothing and has nothing to
    // report; cancel() drops it and joins the thread.
    thread_.cancel();
    // Locked only after the join, since produce() needs the mutex to close the pipe.
    const std::lock_guard lock(mutex_);
    if (error_) std::rethrow_exception(error_);
}

void BytePipe::seek(std::int64_t position) {
    if (position != readCount_) throw EReadError();
}

void BytePipe::setSize(std::int64_t) {
    throw EWriteError();
}

}  // namespace kelvora
