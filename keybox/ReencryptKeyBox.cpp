#include "keybox/ReencryptKeyBox.h"

#include "core/crypto/Md5.h"
#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/io/FileOutput.h"
#include "core/io/FileStream.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxFile.h"
#include "keybox/KeyBoxPassword.h"
#include "keybox/StrongKeyBox.h"

#include <sys/stat.h>

namespace kelvora::keybox {
namespace {

constexpr auto KeySize = crypto::AESKeySize::Bits128;

KeyBoxRecord::Bytes reencrypted(const KeyBoxRecord::Bytes& bytes, std::int64_t index, std::string_view oldPassword,
                                std::string_view newPassword, const std::string& newDigest) {
    KeyBoxRecord record = KeyBoxRecord::fromBytes(bytes);
    if (record.damaged) throw EKeyBoxDamagedError::record(index);
    if (record.isPasswordRecord()) {
        record.PwdDigest = newDigest;
    } else if (record.isItemRecord() && !record.Content.empty()) {
        // The decrypted text keeps the zero bytes of its last block and is
        // encrypted as it comes back, so its stored length stays a whole
        // number of blocks; readers end the text at its first zero byte.
        std::string plain;
        try {
            plain = crypto::DecryptTextAES(record.Content, oldPassword, KeySize);
        } catch (const Exception&) {
            throw EKeyBoxDamagedError::record(index);
        }
        record.Content = crypto::EncryptTextAES(plain, newPassword, KeySize);
        crypto::secureWipe(plain.data(), plain.size());
    } else {
        return bytes;  // other record kinds are kept exactly as they stand
    }
    return record.toBytes();
}

void writeReencrypted(KeyBoxFile& source, Stream& dest, std::string_view oldPassword, std::string_view newPassword) {
    const std::string newDigest = crypto::PasswordDigest(newPassword);
    const std::int64_t records = source.count();
    for (std::int64_t i = 0; i < records; ++i) {
        dest.writeExact(reencrypted(source.readRaw(i), i, oldPassword, newPassword, newDigest));
    }
}

}  // namespace

void ReencryptKeyBox(const std::filesystem::path& path, std::string_view oldPassword, std::string_view newPassword,
                     const strong::PasswordKey* oldKey) {
    // Hold the key box locked throughout, so nobody changes it between our
    // reading it and replacing it.
    KeyBoxFile source = KeyBoxFile::open(path);
    if (isStrongKeyBox(source)) {
        // A strong box gets a new salt, so a new password key, at its own
        // costs; the file is replaced whole as every save replaces it.
        const std::vector<std::uint8_t> box = source.readAll();
        const StrongHeader header = StrongHeader::parse(box);
        const bool fits = oldKey != nullptr && oldKey->salt() == header.salt && oldKey->params() == header.params;
        std::optional<Notes> notes =
            openStrongKeyBox(box, fits ? strong::PasswordKey(*oldKey) : derivePasswordKeyFor(header, oldPassword));
        if (!notes) throw EKeyBoxPasswordError();
        try {
            source.replaceWith(sealStrongKeyBox(*notes, newPasswordKey(newPassword, header.params)));
        } catch (...) {
            wipeNotes(*notes);
            throw;
        }
        wipeNotes(*notes);
        source.close();
        return;
    }
    if (!passwordMatches(source, oldPassword)) throw EKeyBoxPasswordError();

    // Replace the file a symbolic link points to, not the link, and keep
    // its mode exactly.
    const std::filesystem::path target = followLinks(path);
    FileOutput::Options options = keepingModeOf(target, S_IRUSR | S_IWUSR);
    options.bufferSize = 16 * 1024;
    FileOutput dest(target, options);
    writeReencrypted(source, dest.stream(), oldPassword, newPassword);
    dest.commit(FileOutput::Replace::Yes);
    source.close();
}

}  // namespace kelvora::keybox
