#include "keybox/KeyBox.h"

#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxPassword.h"

#include <algorithm>

namespace kelvora::keybox {
namespace {

constexpr auto KeySize = crypto::AESKeySize::Bits128;

char asciiLower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A decrypted text carries the zero bytes that filled its last block; the
// text itself ends at the first of them.
std::string cutAtZero(std::string text) {
    const auto zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

}  // namespace

bool isValidName(std::string_view name) noexcept {
    return !name.empty() && name.size() <= MaxNameBytes;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) noexcept {
    return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

KeyBox::KeyBox(const std::filesystem::path& path, const crypto::ScrambleTable& table)
    : KeyBox(KeyBoxFile::open(path), table) {}

KeyBox::KeyBox(KeyBoxFile file, const crypto::ScrambleTable& table) : file_(std::move(file)), table_(table) {}

// The password is copied, not moved, so that the source's buffer can be wiped:
// a moved short string leaves its bytes behind.
KeyBox::KeyBox(KeyBox&& other) noexcept
    : file_(std::move(other.file_)),
      table_(other.table_),
      password_(other.password_),
      damaged_(std::move(other.damaged_)) {
    other.wipePassword();
}

KeyBox::~KeyBox() {
    wipePassword();
}

void KeyBox::wipePassword() noexcept {
    crypto::secureWipe(password_.data(), password_.capacity());
    password_.clear();
}

bool KeyBox::unlock(std::string_view password) {
    if (!passwordMatches(file_, password)) return false;
    setPassword(password);
    return true;
}

void KeyBox::setPassword(std::string_view password) {
    wipePassword();
    password_.assign(password);
}

std::vector<std::string> KeyBox::names() {
    damaged_.clear();
    std::vector<std::string> result;
    const std::int64_t records = file_.count();
    for (std::int64_t i = 0; i < records; ++i) {
        const KeyBoxRecord record = file_.read(i);
        if (record.damaged) damaged_.push_back(i);
        if (!record.isItemRecord()) continue;
        try {
            std::string name = crypto::UnscrambleHex(record.ItemName, table_);
            // Listed only when it leads back to this record: a stored name of
            // odd length, in lowercase or cut at its capacity would list an
            // item that show, set and delete can never find.
            if (crypto::ScrambleHex(name, table_) == record.ItemName) {
                result.push_back(std::move(name));
                continue;
            }
        } catch (const EConvertError&) {
        }
        if (!record.damaged) damaged_.push_back(i);
    }
    return result;
}

bool KeyBox::contains(std::string_view name) {
    return file_.find(crypto::ScrambleHex(name, table_)).has_value();
}

std::optional<std::string> KeyBox::text(std::string_view name) {
    const auto index = file_.find(crypto::ScrambleHex(name, table_));
    if (!index) return std::nullopt;
    const KeyBoxRecord record = file_.read(*index);
    if (record.Content.empty()) return std::string();
    try {
        return cutAtZero(crypto::DecryptTextAES(record.Content, password_, KeySize));
    } catch (const Exception&) {
        throw EKeyBoxDamagedError("The text of the item \"" + std::string(name) + "\" is damaged and cannot be read.");
    }
}

void KeyBox::add(std::string_view name) {
    if (!isValidName(name)) throw EKeyBoxNameError();
    for (const std::string& existing : names()) {
        if (sameNameIgnoringCase(existing, name)) throw EKeyBoxExistsError();
    }
    file_.append(KeyBoxRecord::itemRecord(crypto::ScrambleHex(name, table_)));
    file_.sync();
}

bool KeyBox::setText(std::string_view name, std::string_view text) {
    if (text.size() > MaxTextBytes) {
        throw EKeyBoxTextError("An item text holds at most " + std::to_string(MaxTextBytes) + " bytes.");
    }
    if (text.find('\0') != std::string_view::npos) throw EKeyBoxTextError("An item text cannot hold a zero byte.");
    const auto index = file_.find(crypto::ScrambleHex(name, table_));
    if (!index) return false;
    KeyBoxRecord record = file_.read(*index);
    record.Content = text.empty() ? std::string() : crypto::EncryptTextAES(text, password_, KeySize);
    file_.write(*index, record);
    file_.sync();
    return true;
}

bool KeyBox::remove(std::string_view name) {
    if (!file_.remove(crypto::ScrambleHex(name, table_))) return false;
    file_.sync();
    return true;
}

void KeyBox::close() {
    file_.close();
}

}  // namespace kelvora::keybox
