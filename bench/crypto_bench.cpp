// Throughput of the AES paths and of the stream cipher.
//
//   crypto_bench [Google Benchmark options]        the in-memory benchmarks
//   crypto_bench encrypt-file IN OUT PASSWORD      EncryptStreamAES, file to file
//   crypto_bench decrypt-file IN OUT PASSWORD      DecryptStreamAES, file to file
//
// The file modes print the seconds spent and the throughput; run-crypto.sh
// sets them against openssl on the same file.

#include "core/crypto/Aes.h"
#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/io/FileStream.h"
#include "core/io/MemoryStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kelvora;
using namespace kelvora::crypto;

constexpr std::size_t BufferBytes = 64 * 1024;  // stays in the L2 cache

template <class Key>
Key benchKey() {
    Key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return key;
}

// One bulk call over a whole buffer.
template <class Key, bool Encrypt>
void bulk(benchmark::State& state) {
    const auto path = static_cast<AesPath>(state.range(0));
    if (path == AesPath::Instructions && !aesInstructionsAvailable()) {
        state.SkipWithError("no AES instructions");
        return;
    }
    const Key key = benchKey<Key>();
    const auto schedule = Encrypt ? ExpandKeyForEncryption(key) : ExpandKeyForDecryption(key);
    std::vector<std::uint8_t> buffer(BufferBytes, 0x5a);
    for (auto _ : state) {
        if constexpr (Encrypt)
            encryptBlocks(schedule, buffer.data(), buffer.data(), buffer.size() / 16, path);
        else
            decryptBlocks(schedule, buffer.data(), buffer.data(), buffer.size() / 16, path);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buffer.size()));
    state.SetLabel(path == AesPath::Table ? "table" : "instructions");
}

// Calls of eight blocks, as the stream loop makes them between two looks at
// the cancel flag.
void groupsOfEight(benchmark::State& state) {
    const auto path = static_cast<AesPath>(state.range(0));
    if (path == AesPath::Instructions && !aesInstructionsAvailable()) {
        state.SkipWithError("no AES instructions");
        return;
    }
    const auto schedule = ExpandKeyForEncryption(benchKey<AESKey128>());
    std::vector<std::uint8_t> buffer(BufferBytes, 0x5a);
    for (auto _ : state) {
        for (std::size_t at = 0; at < buffer.size(); at += 128)
            encryptBlocks(schedule, buffer.data() + at, buffer.data() + at, 8, path);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buffer.size()));
    state.SetLabel(path == AesPath::Table ? "table" : "instructions");
}

// A source served from memory, and a dest that drops what it is given: what is left to measure is the stream layer
// itself (chunks, groups, progress, cancel checks) plus one copy per chunk.
class DiscardSink final : public Stream {
public:
    std::size_t read(std::span<std::uint8_t>) override { return 0; }
    std::size_t write(std::span<const std::uint8_t> data) override {
        position_ += static_cast<std::int64_t>(data.size());
        return data.size();
    }
    std::int64_t size() override { return position_; }
    std::int64_t position() override { return position_; }
    void seek(std::int64_t position) override { position_ = position; }
    void setSize(std::int64_t) override {}

private:
    std::int64_t position_ = 0;
};

void streamInMemory(benchmark::State& state) {
    MemoryStream source(std::vector<std::uint8_t>(64 * 1024 * 1024, 0x33));
    ProgressState progress;
    for (auto _ : state) {
        DiscardSink dest;
        EncryptStreamAES(source, dest, "benchmark", AESKeySize::Bits128, progress);
        benchmark::DoNotOptimize(dest.position());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * source.size());
}

constexpr auto Table = static_cast<std::int64_t>(AesPath::Table);
constexpr auto Instructions = static_cast<std::int64_t>(AesPath::Instructions);

BENCHMARK(bulk<AESKey128, true>)->Name("encrypt/AES-128")->Arg(Table)->Arg(Instructions);
BENCHMARK(bulk<AESKey128, false>)->Name("decrypt/AES-128")->Arg(Table)->Arg(Instructions);
BENCHMARK(bulk<AESKey192, true>)->Name("encrypt/AES-192")->Arg(Table)->Arg(Instructions);
BENCHMARK(bulk<AESKey192, false>)->Name("decrypt/AES-192")->Arg(Table)->Arg(Instructions);
BENCHMARK(bulk<AESKey256, true>)->Name("encrypt/AES-256")->Arg(Table)->Arg(Instructions);
BENCHMARK(bulk<AESKey256, false>)->Name("decrypt/AES-256")->Arg(Table)->Arg(Instructions);
BENCHMARK(groupsOfEight)->Name("encrypt/AES-128/groups-of-8")->Arg(Table)->Arg(Instructions);
BENCHMARK(streamInMemory)->Name("EncryptStreamAES/memory-64MiB")->Unit(benchmark::kMillisecond);

int runFile(const std::string& mode, const char* in, const char* out, const char* password) {
    try {
        FileStream source(in, FileStream::Mode::Read);
        FileStream dest(out, FileStream::Mode::Create);
        ProgressState progress;
        const auto start = std::chrono::steady_clock::now();
        if (mode == "encrypt-file")
            EncryptStreamAES(source, dest, password, AESKeySize::Bits128, progress);
        else
            DecryptStreamAES(source, dest, password, source.size(), AESKeySize::Bits128, progress);
        dest.close();
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        std::printf("%s %.6f s %.1f MB/s\n", mode.c_str(), seconds.count(),
                    static_cast<double>(source.size()) / seconds.count() / 1e6);
        return 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "crypto_bench: error: %s\n", e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "encrypt-file") == 0 || std::strcmp(argv[1], "decrypt-file") == 0)) {
        if (argc != 5) {
            std::fprintf(stderr, "usage: crypto_bench %s IN OUT PASSWORD\n", argv[1]);
            return 2;
        }
        return runFile(argv[1], argv[2], argv[3], argv[4]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
