// Writes the seeds of the strong_file fuzz target into the folder it is
// given: small Kelvora 2 files under the seeds' password, salt and cost
// (StrongFuzzKey.h), as Kelvora writes them (stored, zstd, empty, a folder,
// a self-unlocking program's end) and as the document's writer writes the
// others (version 1, and zlib in version 2); and plaintext streams, which
// the target seals itself.
//
//   fuzz_strong_seeds tests/fuzz/corpus/strong_file

#include "core/folder/FolderArchive.h"
#include "core/io/MemoryStream.h"
#include "core/io/ProgressState.h"
#include "core/strong/StrongFile.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/StrongFuzzKey.h"
#include "tests/strong/IndependentStrong.h"

#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace kelvora;
namespace fs = std::filesystem;

namespace {

std::string lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

void save(const fs::path& file, const std::string& bytes) {
    fuzzing::writeWhole(file, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

strong::PasswordKey seedKey() {
    strong::AeadKey key{};
    strong::stretchPassword(key, fuzzing::StrongPassword, fuzzing::StrongSalt, fuzzing::StrongCost);
    return {key, fuzzing::StrongSalt, fuzzing::StrongCost};
}

// A body as Kelvora writes it, of `source` from its position on.
std::string body(Stream& source, int compression, const std::string& name, std::uint8_t kind = strong::KindLockedFile) {
    static strong::PasswordKey key = seedKey();
    strong::LockRequest request;
    request.kind = kind;
    request.compression = compression;
    request.storedName = name;
    request.kdf = fuzzing::StrongCost;
    request.chunkSize = fuzzing::StrongChunkSize;
    MemoryStream out;
    ProgressState progress;
    strong::writeStrongBody(source, out, request, key, progress);
    return {out.bytes().begin(), out.bytes().end()};
}

std::string body(const std::string& content, int compression, const std::string& name,
                 std::uint8_t kind = strong::KindLockedFile) {
    MemoryStream source(std::vector<std::uint8_t>(content.begin(), content.end()));
    return body(source, compression, name, kind);
}

// A folder of two files and an empty folder, as its archive.
std::string folderBody(const fs::path& scratch) {
    const fs::path folder = scratch / "photos";
    fs::create_directories(folder / "empty");
    save(folder / "a.txt", lines(40));
    save(folder / "b.bin", std::string(300, '\x07'));
    ProgressState progress;
    folder::FolderArchiveSource source(folder, progress);
    std::string made = body(source, 1, "photos.tar");
    source.finish();
    return made;
}

// A self-unlocking program's end: a piece of its stub, its body and the locator.
std::string programEnd(const std::string& content) {
    const std::string made = body(content, 0, "notes.txt", strong::KindSelfUnlocking);
    MemoryStream out(std::vector<std::uint8_t>(made.begin(), made.end()));
    strong::appendLocator(out, static_cast<std::int64_t>(made.size()));
    return std::string(
               "\x7f"
               "ELF stub bytes before the body\n") +
           std::string(out.bytes().begin(), out.bytes().end());
}

std::string independent(const std::string& content, int version, int compression, int codec) {
    testing::IndependentParams params;
    params.version = version;
    params.codec = codec;
    params.memoryKiB = fuzzing::StrongCost.memoryKiB;
    params.passes = fuzzing::StrongCost.passes;
    params.chunkSize = fuzzing::StrongChunkSize;
    params.salt.assign(fuzzing::StrongSalt.begin(), fuzzing::StrongSalt.end());
    return testing::independentSeal(content, "old.txt", compression, std::string(fuzzing::StrongPassword), params);
}

// A plaintext stream: the metadata record, then the content as `codec` stores it.
std::string plaintext(const std::string& content, int compression, strong::Codec codec, const std::string& name) {
    const std::vector<std::uint8_t> record = strong::Metadata{compression, codec, name}.serialize();
    std::string stored = content;
    if (codec == strong::Codec::Zlib) {
        uLongf size = compressBound(static_cast<uLong>(content.size()));
        stored.assign(size, '\0');
        compress2(reinterpret_cast<Bytef*>(stored.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
                  content.size(), 6);
        stored.resize(size);
    } else if (codec == strong::Codec::Zstd) {
        stored.assign(ZSTD_compressBound(content.size()), '\0');
        stored.resize(ZSTD_compress(stored.data(), stored.size(), content.data(), content.size(), 3));
    }
    return std::string(record.begin(), record.end()) + stored;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_strong_seeds FOLDER\n");
        return 2;
    }
    const fs::path out(argv[1]);
    fs::create_directories(out);
    const std::string notes = lines(400);
    save(out / "stored.kvr", body(lines(300), 0, "notes.txt"));
    save(out / "zstd.kvr", body(notes, 2, "notes.txt"));
    save(out / "empty.kvr", body("", 0, "empty.dat"));
    save(out / "empty-zstd.kvr", body("", 1, "empty.dat"));
    save(out / "long-name.kvr", body("x", 3, std::string(255, 'n')));
    save(out / "folder.kvr", folderBody(fuzzing::scratchFolder()));
    save(out / "program-end", programEnd(lines(120)));
    save(out / "v1-stored.kvr", independent(lines(200), 1, 0, 0));
    save(out / "v1-zlib.kvr", independent(notes, 1, 2, 1));
    save(out / "v2-zlib.kvr", independent(notes, 2, 3, 1));
    save(out / "plain-stored", plaintext(lines(100), 0, strong::Codec::Stored, "a.txt"));
    save(out / "plain-zlib", plaintext(notes, 2, strong::Codec::Zlib, "b.txt"));
    save(out / "plain-zstd", plaintext(notes, 1, strong::Codec::Zstd, "c.txt"));
    save(out / "plain-empty-zstd", plaintext("", 3, strong::Codec::Zstd, ""));
    return 0;
}
