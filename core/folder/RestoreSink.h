#pragma once

// Where the content of a locked file goes as it is decoded: an ordinary
// file's bytes go to a file; a folder archive (PaxFormat.h's marker at its
// start) goes to a FolderRestorer. The first bytes decide, so the reader
// needs to know nothing in advance; until they do, they are held here
// (at most ProbeBytes).
//
//   RestoreSink sink([&]() -> Stream& { return fileOutput.stream(); },
//                    [&]() -> Stream& { return restorer; });
//   ... decode into sink ...
//   sink.finish();
//   if (sink.kind() == RestoreSink::Kind::Folder) ... else ...

#include "core/io/Stream.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kelvora::folder {

class RestoreSink final : public Stream {
public:
    enum class Kind { Undecided, File, Folder };
    // Called once, when the start has decided; the stream they return must
    // outlive the sink's use. They may raise (a name the user declined).
    using Open = std::function<Stream&()>;

    RestoreSink(Open openFile, Open openFolder);

    std::size_t write(std::span<const std::uint8_t> data) override;
    // The content has ended: a start too short to be an archive is a file's.
    void finish();
    Kind kind() const noexcept { return kind_; }

    std::size_t read(std::span<std::uint8_t> buffer) override;  // raises EReadError
    std::int64_t size() override;
    std::int64_t position() override;
    void seek(std::int64_t position) override;
    void setSize(std::int64_t newSize) override;

private:
    void decide(bool complete);

    Open openFile_;
    Open openFolder_;
    Kind kind_ = Kind::Undecided;
    Stream* target_ = nullptr;
    std::vector<std::uint8_t> held_;
    std::int64_t position_ = 0;  // while undecided: the write position in held_
};

}  // namespace kelvora::folder
