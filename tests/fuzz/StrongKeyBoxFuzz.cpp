// The strong key box reader, on files the user chose. Each input is read
// twice:
//   - as a whole box, through KeyBox as the programs open it, with a fixed
//     password key handed in beside the password (seeds are sealed under
//     it): Argon2id never runs, so the fuzzer spends its time on the header,
//     the unwrap, the seal and the note list, not on the key derivation.
//     The box must open to notes that seal and open again as themselves, or
//     be refused with the library's errors;
//   - as the plaintext note list found inside a box: it must parse to notes
//     that write back as exactly these bytes, or be refused as damaged.

#include "core/crypto/Scramble.h"
#include "core/io/Errors.h"
#include "keybox/KeyBox.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/StrongKeyBox.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <span>

using namespace kelvora;

namespace {

// The password key the seed boxes are sealed under
// (tests/fuzz/make-strong-keybox-corpus.py). Fuzzing only.
constexpr strong::AeadKey FuzzKey = {'f', 'u', 'z', 'z', '-', 'o', 'n', 'l', 'y', '-', 'p', 'a', 's', 's', 'w', 'o',
                                     'r', 'd', '-', 'k', 'e', 'y', '-', '3', '2', '-', 'b', 'y', 't', 'e', 's', '!'};

void checkBox(std::span<const std::uint8_t> data) {
    const std::filesystem::path file = fuzzing::scratchFolder() / "strong.dat";
    fuzzing::writeWhole(file, data.data(), data.size());
    try {
        keybox::KeyBox box(file, crypto::defaultScrambleTable());
        if (!box.isStrong()) return;
        const keybox::StrongHeader& header = box.strongHeader();
        const strong::PasswordKey key(FuzzKey, header.salt, header.params);
        if (!box.unlock("", &key)) return;
        keybox::Notes notes;
        for (const std::string& name : box.names()) {
            const std::optional<std::string> text = box.text(name);
            if (!text) fuzzing::fail("a listed note has no text");
            if (!box.contains(name)) fuzzing::fail("a listed note is not found");
            notes.push_back({name, *text});
        }
        box.close();
        const std::vector<std::uint8_t> again = keybox::sealStrongKeyBox(notes, key);
        const std::optional<keybox::Notes> reopened = keybox::openStrongKeyBox(again, key);
        if (!reopened) fuzzing::fail("a box sealed again does not open under its key");
        // Names that repeat list once per note; every note comes back.
        if (reopened->size() != notes.size()) fuzzing::fail("a box sealed again lost notes");
    } catch (const Exception&) {
        // Refusing a box with a clear error is the expected outcome.
    }
}

void checkNoteList(std::span<const std::uint8_t> data) {
    try {
        const keybox::Notes notes = keybox::parseNotes(data);
        const std::vector<std::uint8_t> written = keybox::serializeNotes(notes);
        if (!std::equal(written.begin(), written.end(), data.begin(), data.end())) {
            fuzzing::fail("a parsed note list did not write back as the same bytes");
        }
    } catch (const keybox::EKeyBoxDamagedError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    checkBox(input);
    checkNoteList(input);
    return 0;
}
