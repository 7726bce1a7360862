// The strong key box against the classic one, as the desktop window uses a
// key box: open it (the strong box derives its password key, Argon2id at
// Kelvora 2's costs), then add 100 notes, each saved at once, to a box of
// 1,000 notes. Prints, for each format, the median over RUNS of the opening,
// of the 100 adds, and the slowest single save, then the ratios strong /
// classic. The goal: a save of the open strong box costs no key derivation,
// at most 50 ms for 1,000 notes.
// Usage: kelvora_keybox_bench FOLDER [RUNS] [NOTES]

#include "core/crypto/Scramble.h"
#include "core/crypto/StreamCipher.h"
#include "keybox/KeyBox.h"
#include "keybox/KeyBoxFile.h"
#include "keybox/KeyBoxPassword.h"
#include "keybox/StrongKeyBox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kelvora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* Password = "benchPassword16b";
constexpr int Adds = 100;

struct Timing {
    double openMs = 0;
    double addsMs = 0;
    double slowestSaveMs = 0;
};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

keybox::Notes makeNotes(int count) {
    keybox::Notes notes;
    for (int i = 0; i < count; ++i)
        notes.push_back({"note-" + std::to_string(i), "text of note " + std::to_string(i) + std::string(40, '.')});
    return notes;
}

void writeClassic(const std::filesystem::path& path, const keybox::Notes& notes) {
    keybox::KeyBoxFile file = keybox::KeyBoxFile::create(path);
    keybox::InitKeyBoxPassword(file, Password);
    for (const keybox::Note& note : notes) {
        keybox::KeyBoxRecord record = keybox::KeyBoxRecord::itemRecord(crypto::ScrambleHex(note.name));
        record.Content = crypto::EncryptTextAES(note.text, Password, crypto::AESKeySize::Bits128);
        file.append(record);
    }
    file.sync();
    file.close();
}

Timing run(const std::filesystem::path& path) {
    Timing timing;
    const auto start = Clock::now();
    keybox::KeyBox box(path, crypto::defaultScrambleTable());
    if (!box.unlock(Password)) {
        std::fprintf(stderr, "the box refused its password\n");
        std::exit(1);
    }
    timing.openMs = msSince(start);
    const auto adds = Clock::now();
    for (int i = 0; i < Adds; ++i) {
        const auto save = Clock::now();
        box.add("added-" + std::to_string(i));
        timing.slowestSaveMs = std::max(timing.slowestSaveMs, msSince(save));
    }
    timing.addsMs = msSince(adds);
    box.close();
    return timing;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [RUNS] [NOTES]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int count = argc > 3 ? std::max(0, std::atoi(argv[3])) : 1000;
    const keybox::Notes notes = makeNotes(count);
    const std::filesystem::path classic = folder / "classic.dat";
    const std::filesystem::path strong = folder / "strong.dat";
    // One strong box, written once (its own key derivation is not timed),
    // copied afresh for every run as the classic one is rewritten.
    const std::filesystem::path strongSource = folder / "strong-source.dat";
    {
        const std::vector<std::uint8_t> bytes = keybox::sealStrongKeyBox(notes, keybox::newPasswordKey(Password));
        std::ofstream(strongSource, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<double> open[2], adds[2], slowest[2];
    for (int i = 0; i < runs; ++i) {
        // The formats take turns going first, so that a change in the
        // machine's load meets both.
        for (int turn = 0; turn < 2; ++turn) {
            const int format = (turn + i) % 2;  // 0 classic, 1 strong
            if (format == 0) {
                writeClassic(classic, notes);
            } else {
                std::filesystem::copy_file(strongSource, strong, std::filesystem::copy_options::overwrite_existing);
            }
            const Timing t = run(format == 0 ? classic : strong);
            open[format].push_back(t.openMs);
            adds[format].push_back(t.addsMs);
            slowest[format].push_back(t.slowestSaveMs);
        }
    }
    const char* names[2] = {"classic", "strong"};
    std::printf("key box of %d notes, open then %d adds, median of %d runs\n", count, Adds, runs);
    std::printf("%-8s %10s %12s %14s %16s\n", "format", "open ms", "100 adds ms", "per add ms", "slowest save ms");
    for (int f = 0; f < 2; ++f) {
        std::printf("%-8s %10.1f %12.1f %14.2f %16.2f\n", names[f], median(open[f]), median(adds[f]),
                    median(adds[f]) / Adds, median(slowest[f]));
    }
    const double classicTotal = median(open[0]) + median(adds[0]);
    const double strongTotal = median(open[1]) + median(adds[1]);
    std::printf("ratio strong / classic: open + 100 adds %.2f, 100 adds alone %.2f\n", strongTotal / classicTotal,
                median(adds[1]) / median(adds[0]));
    std::printf("slowest strong save: %.2f ms (goal: at most 50 ms, no key derivation)\n", median(slowest[1]));
    return 0;
}
