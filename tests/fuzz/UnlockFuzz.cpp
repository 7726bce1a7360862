// The decompression stage as unlock meets it: the input is the body of an
// unencrypted, compressed locked file. Unlock either restores exactly what
// the zlib stream holds, or fails and leaves nothing but the locked file.

#include "core/crypto/Md5.h"
#include "core/io/ProgressState.h"
#include "core/locked/Batch.h"
#include "core/locked/LockedFileTrailer.h"
#include "core/locked/UnlockWorker.h"
#include "tests/fuzz/FuzzSupport.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kelvora;
namespace fs = std::filesystem;

namespace {

constexpr const char* Password = "fuzz";

// What zlib itself makes of the body: the expanded bytes when it holds one
// complete stream (its end marker and checksum reached), else nullopt.
std::optional<std::string> expandWhole(const std::uint8_t* data, std::size_t size) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) fuzzing::fail("inflateInit");
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    std::string out;
    int status = Z_OK;
    char buffer[65536];
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // input ended early
        if (out.size() > (64u << 20)) break;                               // a bomb: not worth checking
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzzer's inputs stay small; a large one only slows the run down.
    if (size > (1u << 20)) return 0;
    const fs::path folder = fuzzing::scratchFolder();
    const fs::path locked = folder / "data.kvr";
    const fs::path restored = folder / "data.bin";

    locked::LockedFileTrailer trailer;
    trailer.Kind = std::string(locked::KindLockedFile);
    trailer.Encryption = "0";
    trailer.Compression = "1";
    trailer.Verifier = crypto::PasswordDigest(Password);
    trailer.Magic = std::string(locked::LockedMagic);
    trailer.FileName = "data.bin";
    trailer.BodySize = static_cast<std::int64_t>(size);
    std::vector<std::uint8_t> file(data, data + size);
    const locked::TrailerBytes bytes = trailer.serialize();
    file.insert(file.end(), bytes.begin(), bytes.end());
    fuzzing::writeWhole(locked, file.data(), file.size());

    ProgressState progress;
    locked::BatchJob job;
    job.WorkList = {locked};
    job.BatchPassword = Password;
    job.settings = config::TSysConfigRec{};
    job.settings.TempFilePath = folder.string() + "/";
    job.worker = locked::UnlockWorker;
    job.progress = &progress;
    const locked::BatchResult result = locked::BatchRunner::run(job);

    const std::optional<std::string> expected = expandWhole(data, size);
    std::error_code error;
    const bool written = fs::exists(restored, error);
    if (result.outcome == locked::BatchResult::Outcome::Finished) {
        if (!written) fuzzing::fail("a finished unlock wrote nothing");
        if (!expected) fuzzing::fail("a damaged or cut-off zlib stream was restored as a success");
        if (fuzzing::readWhole(restored) != *expected) fuzzing::fail("the restored file is not the stream's content");
    } else {
        if (written) fuzzing::fail("a failed unlock left its output");
    }
    std::size_t names = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++names;
    }
    if (names != (written ? 2u : 1u)) fuzzing::fail("unlock left a file behind");
    fs::remove(restored, error);
    fs::remove(locked, error);
    return 0;
}
