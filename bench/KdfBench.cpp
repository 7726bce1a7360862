// Times the Kelvora 2 key derivation with the default parameters (Argon2id,
// 256 MiB, 3 passes, one lane): prints the best of N runs in seconds.
// Usage: kelvora_kdf_bench [RUNS]

#include "core/strong/StrongFormat.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    using namespace kelvora::strong;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const Salt salt = freshSalt();
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const PasswordKey key = derivePasswordKey("benchmark password", salt, KdfParams{});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (i == 0 || seconds < best) best = seconds;
    }
    std::printf("%.3f\n", best);
    return 0;
}
