/*
 * Turns a classic key box into a strong one in place. UpgradeKeyBox checks the open file, decrypts
 * its records into a list in memory and seals that list into a complete new box; only then is the
 * disk written, first the optional backup, then the replacement. The list of plain notes is wiped
 * once the sealed bytes exist, or when a step fails. A failure while reading or sealing therefore
 * leaves the classic file as it was.
 */
#include "keybox/UpgradeKeyBox.h"

#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/io/FileOutput.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxFile.h"
#include "keybox/KeyBoxPassword.h"
#include "keybox/StrongKeyBox.h"

#include <sys/stat.h>

namespace kelvora::keybox {
namespace {

// The classic notes, every one of them or an error.
Notes readClassicNotes(KeyBoxFile& file, std::string_view password, const crypto::ScrambleTable& table) {
    Notes notes;
    try {
        const std::int64_t records = file.count();
        // Record 0 is the password record, so notes start at 1: a count of 4 gives records 1, 2
        // and 3, and a count of 1 an empty list.
        for (std::int64_t i = 1; i < records; ++i) {
            const KeyBoxRecord record = file.read(i);
            if (record.damaged || !record.isItemRecord()) throw EKeyBoxDamagedError::record(i);
            Note note;
            try {
                note.name = crypto::UnscrambleHex(record.ItemName, table);
            } catch (const EConvertError&) {
                throw EKeyBoxDamagedError::record(i);
            }
            // A name that does not lead back to its record is no name the
            // classic box lists: carrying it over would change it.
            if (note.name.empty() || crypto::ScrambleHex(note.name, table) != record.ItemName) {
                throw EKeyBoxDamagedError::record(i);
            }
            if (!record.Content.empty()) {
                try {
                    note.text = crypto::DecryptTextAES(record.Content, password, crypto::AESKeySize::Bits128);
                } catch (const Exception&) {
                    // The caller has matched the password already, so a failed decryption is put
                    // down to the record, not to the password.
                    throw EKeyBoxDamagedError::record(i);
                }
                // The text ends at the first zero byte of its last block.
                const auto zero = note.text.find('\0');
                if (zero != std::string::npos) {
                    // resize() only moves the end of the string and leaves the old bytes in its
                    // buffer, so they are wiped first: of 32 bytes with the zero at 20, 12 are
                    // wiped and 20 kept.
                    crypto::secureWipe(note.text.data() + zero, note.text.size() - zero);
                    note.text.resize(zero);
                }
            }
            notes.push_back(std::move(note));
        }
    } catch (...) {
        wipeNotes(notes);
        throw;
    }
    return notes;
}

std::filesystem::path writeBackup(KeyBoxFile& file, const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = file.readAll();
    FileOutput::Options options = keepingModeOf(followLinks(path), S_IRUSR | S_IWUSR);
    std::filesystem::path backup = path;
    backup += ".classic";
    FileOutput output(backup, options);
    output.stream().writeExact(bytes);
    for (int n = 2;; ++n) {
        try {
            // Replace::No turns a taken name into ETargetExists, so no earlier backup is
            // overwritten. The bytes are written once and only the name changes between tries;
            // when ".classic.999" is taken too, the exception goes to the caller.
            output.commitAs(backup, FileOutput::Replace::No);
            return backup;
        } catch (const ETargetExists&) {
            if (n > 999) throw;
            backup = path;
            backup += ".classic." + std::to_string(n);
        }
    }
}

}  // namespace

UpgradeResult UpgradeKeyBox(const std::filesystem::path& path, std::string_view password,
                            const crypto::ScrambleTable& table, bool keepBackup, const strong::KdfParams& params) {
    // Held locked throughout: nobody changes the classic box between our
    // reading it and replacing it, and whoever waited opens the strong one.
    KeyBoxFile file = KeyBoxFile::open(path);
    if (isStrongKeyBox(file)) throw EKeyBoxError("The key box \"" + path.string() + "\" is a strong key box already.");
    if (isForeignFile(file)) throw EKeyBoxForeignFileError(path.string());
    if (needsPassword(file)) throw EKeyBoxUninitializedError();
    if (!passwordMatches(file, password)) throw EKeyBoxPasswordError();

    Notes notes = readClassicNotes(file, password, table);
    UpgradeResult result;
    result.notes = notes.size();
    try {
        std::vector<std::uint8_t> box = sealStrongKeyBox(notes, newPasswordKey(password, params));
        wipeNotes(notes);
        // Has to come before replaceWith(), while the file still holds the classic bytes. If the
        // backup fails, the exception skips the replacement.
        if (keepBackup) result.backup = writeBackup(file, path);
        file.replaceWith(box);
        file.close();
    } catch (...) {
        wipeNotes(notes);
        throw;
    }
    return result;
}

}  // namespace kelvora::keybox
