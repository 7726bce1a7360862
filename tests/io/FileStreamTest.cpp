/*
 * Checks file streams against an in-memory model, against the bytes found on disk and against the
 * errors that opening must raise. The fixture gives each test an empty folder and plain helpers
 * that bypass the stream under test, so a fault in it cannot hide itself. One test drives a file
 * and a memory stream through the same random steps and compares them after each. The others cover
 * reopening, the lock that keeps a second opener out, and the type, path and wording of open
 * failures.
 */
#include "core/io/FileStream.h"

#include "core/io/Errors.h"
#include "core/io/MemoryStream.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace kelvora {
namespace {

namespace fs = std::filesystem;

// Owns a folder per test, created before the body runs and removed with its contents afterwards.
class FileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps test processes running side by side out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("kelvora-io-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path file(const char* name) const { return dir_ / name; }

    // Reads through a separate handle, so it sees just what has reached the file, not bytes still
    // in a stream's buffer. A file that cannot be opened yields an empty vector.
    static std::vector<std::uint8_t> contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void writeFile(const fs::path& path, const std::string& text) {
        // The temporary closes at the end of the statement, so the text is in the file on return.
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path dir_;
};

// Random interleavings of every operation, with sizes around the (smallest)
// buffer, must leave the file stream exactly where a memory stream is.
TEST_F(FileStreamTest, BufferedFileBehavesLikeMemory) {
    constexpr std::size_t BufferSize = 4096;
    // Each round starts over with a newly created file and an empty memory stream. The seed and
    // step in the trace tell which sequence failed.
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        // Both ends are included.
        auto pick = [&](std::int64_t low, std::int64_t high) {
            return std::uniform_int_distribution<std::int64_t>(low, high)(random);
        };
        auto length = [&] {
            // Mostly small moves, sometimes around or past the buffer's size.
            switch (pick(0, 3)) {
                case 0:
                    return pick(0, 20);
                case 1:
                    // 4076 to 4116 bytes: just under, exactly at and just over the buffer's size.
                    return pick(BufferSize - 20, BufferSize + 20);
                case 2:
                    return pick(0, 3 * BufferSize);
                default:
                    return pick(1, 300);
            }
        };
        const fs::path path = file("random.bin");
        FileStream disk(path, FileStream::Mode::Create, FileStream::Share::Exclusive, 0600, BufferSize);
        MemoryStream memory;
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            // Out of ten draws, three write, three read, two seek, one resizes and one does
            // nothing but the checks below.
            switch (pick(0, 9)) {
                case 0:
                case 1:
                case 2: {
                    std::vector<std::uint8_t> data(static_cast<std::size_t>(length()));
                    for (auto& b : data)
                        b = static_cast<std::uint8_t>(random());
                    // Asserts rather than expects: once the streams differ, comparing later steps
                    // would tell nothing.
                    ASSERT_EQ(disk.write(data), memory.write(data));
                    break;
                }
                case 3:
                case 4:
                case 5: {
                    const auto n = static_cast<std::size_t>(length());
                    // The same filler in both buffers means a short read must also leave the bytes
                    // after its end alike.
                    std::vector<std::uint8_t> fromDisk(n, 0xee);
                    std::vector<std::uint8_t> fromMemory(n, 0xee);
                    ASSERT_EQ(disk.read(fromDisk), memory.read(fromMemory));
                    ASSERT_EQ(fromDisk, fromMemory);
                    break;
                }
                case 6:
                case 7: {
                    // May land up to 100 bytes past the end, so that later reads and writes there
                    // are compared too.
                    const std::int64_t to = pick(0, memory.size() + 100);
                    disk.seek(to);
                    memory.seek(to);
                    break;
                }
                case 8: {
                    // Cuts or grows the file, by up to 8192 bytes, without a seek, so the position
                    // may end up beyond the new end.
                    const std::int64_t to = pick(0, memory.size() + 2 * BufferSize);
                    disk.setSize(to);
                    memory.setSize(to);
                    break;
                }
                default:
                    break;
            }
            ASSERT_EQ(disk.size(), memory.size());
            ASSERT_EQ(disk.position(), memory.position());
        }
        // Buffered bytes must be in the file before contents() opens it by itself.
        disk.close();
        EXPECT_EQ(contents(path), memory.bytes());
    }
}

TEST_F(FileStreamTest, ReopenedFileReadsWhatWasWritten) {
    const fs::path path = file("plain.bin");
    std::vector<std::uint8_t> data(1'500'000);
    std::mt19937 random(3);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    {
        FileStream out(path, FileStream::Mode::CreateExclusive);
        // A short write first, so the 1,499,990 bytes that follow do not start at offset 0.
        out.writeExact(std::span(data).first(10));
        out.writeExact(std::span(data).subspan(10));
        out.close();
    }
    FileStream in(path, FileStream::Mode::Read);
    EXPECT_EQ(in.size(), static_cast<std::int64_t>(data.size()));
    std::vector<std::uint8_t> back(data.size());
    in.readExact(back);
    EXPECT_EQ(back, data);
    std::uint8_t extra = 0;
    // At the end a read returns 0 instead of throwing.
    EXPECT_EQ(in.read(std::span(&extra, 1)), 0u);
    // The stream was opened for reading only, so a write must be refused.
    EXPECT_THROW(in.write(std::span(&extra, 1)), EWriteError);
}

// A file another Kelvora holds cannot be opened, in any mode, and creating
// it must not empty it under its holder.
TEST_F(FileStreamTest, ExclusiveLockRefusesASecondOpen) {
    const fs::path path = file("held.kvr");
    writeFile(path, "precious");
    // Holds the file with the default sharing until it is closed further down.
    FileStream holder(path, FileStream::Mode::ReadWrite);

    struct Case {
        FileStream::Mode mode;
        bool isCreate;
    };
    for (const Case c : {Case{FileStream::Mode::Read, false}, Case{FileStream::Mode::ReadWrite, false},
                         Case{FileStream::Mode::Create, true}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        try {
            FileStream second(path, c.mode);
            ADD_FAILURE() << "opened a held file";
        } catch (const EFCreateError& e) {
            // The two handlers tell the error types apart: a create refused with an open error, or
            // the reverse, fails here.
            EXPECT_TRUE(c.isCreate);
            EXPECT_EQ(std::string(e.what()),
                      "Cannot create file \"" + path.string() + "\". The file is in use by another program.");
            EXPECT_EQ(e.failure(), PathFailure::InUse);
        } catch (const EFOpenError& e) {
            EXPECT_FALSE(c.isCreate);
            EXPECT_EQ(std::string(e.what()),
                      "Cannot open file \"" + path.string() + "\". The file is in use by another program.");
            EXPECT_EQ(e.failure(), PathFailure::InUse);
        }
    }
    // Create mode normally empties a file, so the old bytes prove the lock was checked before any
    // truncation.
    EXPECT_EQ(contents(path), (std::vector<std::uint8_t>{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));

    // Share::Any gets in beside the holder; the size is the 8 bytes of "precious".
    FileStream reader(path, FileStream::Mode::Read, FileStream::Share::Any);
    EXPECT_EQ(reader.size(), 8);

    holder.close();
    // Closing the holder is enough to free the file, although the object still exists. The
    // Share::Any reader is also still open and must not block this.
    EXPECT_NO_THROW(FileStream(path, FileStream::Mode::Read));
}

TEST_F(FileStreamTest, OpenFailuresCarryThePathAndReason) {
    writeFile(file("exists.bin"), "x");
    const struct {
        fs::path path;
        FileStream::Mode mode;
        // Selects both the expected exception class and the "create" or "open" wording of the
        // message.
        bool creates;
        PathFailure failure;
        std::string reason;
    } rows[] = {
        {file("missing.bin"), FileStream::Mode::Read, false, PathFailure::NotFound, "No such file or directory."},
        {file("missing/a.bin"), FileStream::Mode::Create, true, PathFailure::NotFound, "No such file or directory."},
        {file("exists.bin"), FileStream::Mode::CreateExclusive, true, PathFailure::Exists, "File exists."},
        {dir_, FileStream::Mode::Read, false, PathFailure::NotAFile, "Is a directory."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.string());
        try {
            FileStream stream(row.path, row.mode);
            ADD_FAILURE() << "opened";
        } catch (const EPathError& e) {
            EXPECT_EQ(dynamic_cast<const EFCreateError*>(&e) != nullptr, row.creates);
            EXPECT_EQ(e.path(), row.path.string());
            EXPECT_EQ(e.failure(), row.failure);
            EXPECT_EQ(e.reason(), row.reason);
            // The full text is verb, quoted path, then reason, as in: Cannot open file
            // "<folder>/missing.bin". No such file or directory.
            EXPECT_EQ(std::string(e.what()), (row.creates ? "Cannot create file \"" : "Cannot open file \"") +
                                                 row.path.string() + "\". " + row.reason);
        }
    }
}

}  // namespace
}  // namespace kelvora
