#pragma once

// The committed vectors in tests/golden: Kelvora 1.1 locked files at every
// Encryption/Compression pair, the tail of a self-unlocking program and a
// key box, listed with their passwords in tests/golden/MANIFEST.

#include <filesystem>
#include <string>
#include <vector>

namespace kelvora::testing {

struct GoldenVector {
    std::string file;  // in goldenFolder()
    std::string password;
    int encryption = -1;  // -1 for the key box
    int compression = -1;
    std::string content;  // the locked file's content file, or the key box's "name=text;..." notes
};

std::filesystem::path goldenFolder();
// Every line of the manifest; fails the test when it cannot be read.
std::vector<GoldenVector> goldenVectors();
// Those whose file name ends with `suffix` (".kvr", ".run-tail", ".kbx").
std::vector<GoldenVector> goldenVectors(const std::string& suffix);

}  // namespace kelvora::testing
