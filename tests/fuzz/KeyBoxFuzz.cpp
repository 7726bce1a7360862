// Key box records, as the key box reads them from a file the user chose:
// every record parses, an undamaged record writes back as the same bytes it
// came from (padding aside), and opening the box with its password lists and
// decrypts what is readable and reports the rest as damaged, never anything
// else.

#include "core/crypto/Scramble.h"
#include "core/io/Errors.h"
#include "keybox/KeyBox.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxRecord.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace kelvora;

namespace {

// The password of the seed key boxes, so that mutations of them open.
constexpr const char* SeedPassword = "fuzz-box";

void checkRecords(const std::uint8_t* data, std::size_t size) {
    for (std::size_t offset = 0; offset + keybox::KeyBoxRecord::Size <= size; offset += keybox::KeyBoxRecord::Size) {
        keybox::KeyBoxRecord::Bytes bytes{};
        std::memcpy(bytes.data(), data + offset, bytes.size());
        const keybox::KeyBoxRecord record = keybox::KeyBoxRecord::fromBytes(bytes);
        if (record.damaged) continue;
        const keybox::KeyBoxRecord::Bytes again = record.toBytes();
        const keybox::KeyBoxRecord back = keybox::KeyBoxRecord::fromBytes(again);
        if (back.RecType != record.RecType || back.PwdDigest != record.PwdDigest || back.ItemName != record.ItemName ||
            back.Content != record.Content || back.damaged) {
            fuzzing::fail("an undamaged record did not read back as itself");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkRecords(data, size);

    const std::filesystem::path file = fuzzing::scratchFolder() / "box.dat";
    fuzzing::writeWhole(file, data, size);
    try {
        keybox::KeyBox box(file, crypto::defaultScrambleTable());
        if (!box.unlock(SeedPassword)) return 0;
        for (const std::string& name : box.names()) {
            if (!box.contains(name)) fuzzing::fail("a listed name is not found");
            try {
                const std::optional<std::string> text = box.text(name);
                if (!text) fuzzing::fail("a listed item has no text entry");
            } catch (const keybox::EKeyBoxDamagedError&) {
            }
        }
        (void)box.damagedRecords();
        box.close();
    } catch (const Exception&) {
        // Refusing a file with a clear error is the expected outcome.
    }
    return 0;
}
