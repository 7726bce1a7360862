#include "keybox/ReencryptKeyBox.h"

#include "core/crypto/Md5.h"
#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/io/FileStream.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxFile.h"
#include "keybox/KeyBoxPassword.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

namespace kelvora::keybox {
namespace {

constexpr auto KeySize = crypto::AESKeySize::Bits128;

// A new file with an unused name in the key box's folder, so that the final
// rename stays on one file system and is atomic.
std::unique_ptr<FileStream> createSibling(const std::filesystem::path& target, std::filesystem::path& created) {
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        created = target.parent_path() / ("." + target.filename().string() + "." + suffix + ".tmp");
        try {
            return std::make_unique<FileStream>(created, FileStream::Mode::CreateExclusive,
                                                FileStream::Share::Exclusive, S_IRUSR | S_IWUSR, 16 * 1024);
        } catch (const EFCreateError&) {
            std::error_code error;
            if (attempt >= 100 || !std::filesystem::exists(created, error)) throw;
        }
    }
}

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

void writeReencrypted(KeyBoxFile& source, FileStream& dest, std::string_view oldPassword,
                      std::string_view newPassword) {
    const std::string newDigest = crypto::PasswordDigest(newPassword);
    const std::int64_t records = source.count();
    for (std::int64_t i = 0; i < records; ++i) {
        dest.writeExact(reencrypted(source.readRaw(i), i, oldPassword, newPassword, newDigest));
    }
}

// Makes the rename itself durable; the new content was synced before it.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename is done; only its durability is less certain
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void ReencryptKeyBox(const std::filesystem::path& path, std::string_view oldPassword, std::string_view newPassword) {
    // Hold the key box locked throughout, so nobody changes it between our
    // reading it and replacing it.
    KeyBoxFile source = KeyBoxFile::open(path);
    if (!passwordMatches(source, oldPassword)) throw EKeyBoxPasswordError();

    // Replace the file a symbolic link points to, not the link.
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error) throw EFOpenError(path.string(), error.message() + ".");
    std::filesystem::path temporary;
    std::unique_ptr<FileStream> dest = createSibling(target, temporary);
    try {
        writeReencrypted(source, *dest, oldPassword, newPassword);
        struct stat info {};
        if (::stat(target.c_str(), &info) == 0) ::fchmod(dest->fd(), info.st_mode & 07777);
        dest->sync();
        dest->close();
        std::filesystem::rename(temporary, target, error);
        if (error)
            throw EStreamError("Cannot replace the key box file \"" + target.string() + "\". " + error.message() + ".");
    } catch (...) {
        dest.reset();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
    syncFolder(target.parent_path());
    source.close();
}

}  // namespace kelvora::keybox
