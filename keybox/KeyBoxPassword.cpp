/*
 * Tells by size, magic and first record what an open file holds, gives a new key box its password
 * and checks a password against an existing one. The check follows the format: a strong box is
 * opened with a key derived from its own header, while a record box has the verifier in record 0
 * compared.
 */
#include "keybox/KeyBoxPassword.h"

#include "core/crypto/Md5.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/StrongKeyBox.h"

namespace kelvora::keybox {

std::string trimPassword(std::string_view text) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

bool isStrongKeyBox(KeyBoxFile& file) {
    return hasStrongKeyBoxMagic(file.readPrefix(StrongKeyBoxMagic.size()));
}

bool needsPassword(KeyBoxFile& file) {
    // A 100-byte file without the magic has 100 / 329 = 0 whole records, so it passes this test
    // and isForeignFile as well.
    return file.byteSize() == 0 || (file.count() == 0 && !isStrongKeyBox(file));
}

bool isForeignFile(KeyBoxFile& file) {
    // The count is tested before read(0), which throws when there is no whole record.
    if (file.byteSize() == 0 || isStrongKeyBox(file)) return false;
    // Every key box starts with its password record.
    return file.count() == 0 || !file.read(0).isPasswordRecord();
}

void InitKeyBoxPassword(KeyBoxFile& file, std::string_view password) {
    if (isForeignFile(file)) throw EKeyBoxForeignFileError(file.path().string());
    file.write(0, KeyBoxRecord::passwordRecord(password));
    file.sync();
}

void InitStrongKeyBox(KeyBoxFile& file, std::string_view password, const strong::KdfParams& params) {
    if (file.byteSize() != 0) throw EKeyBoxForeignFileError(file.path().string());
    std::vector<std::uint8_t> box = sealStrongKeyBox({}, newPasswordKey(password, params));
    file.replaceWith(box);
}

bool passwordMatches(KeyBoxFile& file, std::string_view password) {
    if (isStrongKeyBox(file)) {
        const std::vector<std::uint8_t> box = file.readAll();
        // The notes are decrypted just to prove the password and are wiped at once. No value means
        // the password did not fit; damage leaves as an exception instead.
        std::optional<Notes> notes = openStrongKeyBox(box, derivePasswordKeyFor(StrongHeader::parse(box), password));
        if (!notes) return false;
        wipeNotes(*notes);
        return true;
    }
    if (file.count() == 0) return false;
    return passwordMatches(file.read(0), password);
}

bool passwordMatches(const KeyBoxRecord& first, std::string_view password) {
    // Password record only: an item's empty PwdDigest never equals a verifier
    // anyway, but a damaged first record must not pass by accident.
    return first.isPasswordRecord() && first.PwdDigest == crypto::PasswordDigest(password);
}

}  // namespace kelvora::keybox
