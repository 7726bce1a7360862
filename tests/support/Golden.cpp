/*
 * Loads the list of golden files from a tab-separated manifest in the source tree. Each call reads
 * the manifest afresh, and the overload with a suffix filters that full list by file name.
 */
#include "tests/support/Golden.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvora::testing {

std::filesystem::path goldenFolder() {
    return std::filesystem::path(KELVORA_SOURCE_DIR) / "tests" / "golden";
}

std::vector<GoldenVector> goldenVectors() {
    std::ifstream manifest(goldenFolder() / "MANIFEST");
    if (!manifest) throw std::runtime_error("cannot read tests/golden/MANIFEST");
    std::vector<GoldenVector> vectors;
    std::string line;
    while (std::getline(manifest, line)) {
        if (line.empty()) continue;
        std::vector<std::string> fields;
        std::istringstream columns(line);
        for (std::string field; std::getline(columns, field, '\t');)
            fields.push_back(field);
        // A trailing tab adds no empty fifth field, so a line whose last column is empty is
        // rejected here.
        if (fields.size() != 5) throw std::runtime_error("bad manifest line: " + line);
        // A "-" column becomes -1; other text must start with a number, or stoi throws.
        const auto number = [](const std::string& text) { return text == "-" ? -1 : std::stoi(text); };
        vectors.push_back({fields[0], fields[1], number(fields[2]), number(fields[3]), fields[4]});
    }
    // Stops a test that loops over the vectors from passing without checking one. The suffix
    // overload may still return none.
    if (vectors.empty()) throw std::runtime_error("tests/golden/MANIFEST is empty");
    return vectors;
}

std::vector<GoldenVector> goldenVectors(const std::string& suffix) {
    std::vector<GoldenVector> found;
    for (GoldenVector& vector : goldenVectors()) {
        if (vector.file.ends_with(suffix)) found.push_back(std::move(vector));
    }
    return found;
}

}  // namespace kelvora::testing
