/*
 * Keeps named notes in one of two file formats behind one set of methods; whether strong_ is set
 * decides the branch taken. In the classic format the methods work on the records in the file,
 * finding names in scrambled form and encrypting texts under password_. In the strong format the
 * notes stay decrypted in memory after unlock(), and a change edits a copy that saveStrong() seals
 * and writes before it replaces them. A classic box therefore needs its password before texts are
 * read or stored, a strong one before its notes are reached at all.
 */
#include "keybox/KeyBox.h"

#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/io/FileStream.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxPassword.h"

#include <algorithm>
#include <array>

namespace kelvora::keybox {
namespace {

// Reading and storing a classic text share this size; with another one, texts already stored would
// no longer decrypt.
constexpr auto KeySize = crypto::AESKeySize::Bits128;

// Bytes outside A to Z pass unchanged, whatever the locale, so accented letters in UTF-8 that
// differ in case count as different.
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

// The limit is in bytes, not letters: eleven two-byte UTF-8 letters make 22 bytes and are refused.
bool isValidName(std::string_view name) noexcept {
    return !name.empty() && name.size() <= MaxNameBytes;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) noexcept {
    return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

KeyBox::KeyBox(const std::filesystem::path& path, const crypto::ScrambleTable& table)
    : KeyBox(KeyBoxFile::open(path), table) {}

// What a strong box holds while it is open: its header and sealed bytes until
// it is unlocked, then its notes and the password key that seals each save.
struct KeyBox::Strong {
    StrongHeader header;
    std::vector<std::uint8_t> sealed;
    Notes notes;
    // Empty until unlock() succeeds and again after close(); openStrong() takes its presence as
    // the sign that the notes may be used.
    std::optional<strong::PasswordKey> key;

    Strong() = default;
    Strong(const Strong&) = delete;
    Strong& operator=(const Strong&) = delete;
    ~Strong() { wipeNotes(notes); }

    // Compares exactly, while add() ignores letter case: with "Mail" stored, "mail" is not found,
    // yet it cannot be added either. The result is an index so that it also fits a copy of the
    // notes.
    std::optional<std::size_t> find(std::string_view name) const {
        for (std::size_t i = 0; i < notes.size(); ++i)
            if (notes[i].name == name) return i;
        return std::nullopt;
    }
};

std::optional<StrongHeader> peekStrongHeader(const std::filesystem::path& path) {
    try {
        FileStream stream(path, FileStream::Mode::Read, FileStream::Share::Any, 0600, 4096);
        std::array<std::uint8_t, StrongMinSize> start{};
        if (stream.size() < static_cast<std::int64_t>(start.size())) return std::nullopt;
        stream.readExact(start);
        if (!hasStrongKeyBoxMagic(start)) return std::nullopt;
        return StrongHeader::parse(start);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

KeyBox::KeyBox(KeyBoxFile file, const crypto::ScrambleTable& table) : file_(std::move(file)), table_(table) {
    if (!isStrongKeyBox(file_)) return;
    strong_ = std::make_unique<Strong>();
    // The sealed bytes are kept because unlock() works from them, and may do so again after a
    // wrong password.
    strong_->sealed = file_.readAll();
    strong_->header = StrongHeader::parse(strong_->sealed);
}

// The password is copied, not moved, so that the source's buffer can be wiped:
// a moved short string leaves its bytes behind.
KeyBox::KeyBox(KeyBox&& other) noexcept
    : file_(std::move(other.file_)),
      strong_(std::move(other.strong_)),
      table_(other.table_),
      password_(other.password_),
      damaged_(std::move(other.damaged_)) {
    other.wipePassword();
}

KeyBox::~KeyBox() {
    wipePassword();
}

void KeyBox::wipePassword() noexcept {
    // Covers the capacity, not just the length, since bytes of an earlier, longer value can lie
    // behind the current end.
    crypto::secureWipe(password_.data(), password_.capacity());
    password_.clear();
}

const StrongHeader& KeyBox::strongHeader() const {
    if (!strong_) throw EKeyBoxError("The key box is not a strong key box.");
    return strong_->header;
}

// Callers test strong_ first; this checks only for the key.
KeyBox::Strong& KeyBox::openStrong() {
    if (!strong_->key) throw EKeyBoxError("The strong key box has not been unlocked.");
    return *strong_;
}

bool KeyBox::unlock(std::string_view password, const strong::PasswordKey* derived) {
    if (strong_) {
        Strong& box = *strong_;
        // A key derived before the box was locked may belong to a file replaced since. It is used
        // only if salt and costs equal those of the header read at opening; otherwise the password
        // is derived anew.
        const bool fits =
            derived != nullptr && derived->salt() == box.header.salt && derived->params() == box.header.params;
        const strong::PasswordKey key = fits ? *derived : derivePasswordKeyFor(box.header, password);
        std::optional<Notes> notes = openStrongKeyBox(box.sealed, key);
        // Nothing has been changed yet, so a wrong password leaves the notes and key of an earlier
        // unlock in place.
        if (!notes) return false;
        wipeNotes(box.notes);
        box.notes = std::move(*notes);
        box.key.emplace(key);
        return true;
    }
    if (!passwordMatches(file_, password)) return false;
    setPassword(password);
    return true;
}

void KeyBox::setPassword(std::string_view password) {
    // unlock() calls back into this method only for a classic box, and this calls unlock() only
    // for a strong one, so the two cannot loop.
    if (strong_) {
        if (!unlock(password)) throw EKeyBoxPasswordError();
        return;
    }
    // Wiped before the assignment, because a longer password may need a new buffer and the old one
    // would be freed with its bytes.
    wipePassword();
    password_.assign(password);
}

void KeyBox::saveStrong(Notes next) {
    Strong& box = openStrong();
    try {
        std::vector<std::uint8_t> bytes = sealStrongKeyBox(next, *box.key);
        // The file comes first: if sealing or writing throws, the header, sealed bytes and notes
        // in memory are still the old ones. `next` holds plain text, so the handler wipes it
        // before passing the error on.
        file_.replaceWith(bytes);
        box.header = StrongHeader::parse(bytes);
        box.sealed = std::move(bytes);
    } catch (...) {
        wipeNotes(next);
        throw;
    }
    wipeNotes(box.notes);
    box.notes = std::move(next);
}

std::vector<std::string> KeyBox::names() {
    if (strong_) {
        std::vector<std::string> result;
        for (const Note& note : openStrong().notes)
            result.push_back(note.name);
        return result;
    }
    // Rebuilt on each call for a classic box, so damagedRecords() reflects the latest names().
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
        // A record can have an overlong field and an unreadable name as well; the test keeps its
        // index from being noted twice.
        if (!record.damaged) damaged_.push_back(i);
    }
    return result;
}

bool KeyBox::contains(std::string_view name) {
    if (strong_) return openStrong().find(name).has_value();
    return file_.find(crypto::ScrambleHex(name, table_)).has_value();
}

std::optional<std::string> KeyBox::text(std::string_view name) {
    if (strong_) {
        Strong& box = openStrong();
        const auto index = box.find(name);
        if (!index) return std::nullopt;
        return box.notes[*index].text;
    }
    const auto index = file_.find(crypto::ScrambleHex(name, table_));
    if (!index) return std::nullopt;
    const KeyBoxRecord record = file_.read(*index);
    // An empty text is stored without encryption, so there is nothing to decrypt.
    if (record.Content.empty()) return std::string();
    try {
        return cutAtZero(crypto::DecryptTextAES(record.Content, password_, KeySize));
    } catch (const Exception&) {
        throw EKeyBoxDamagedError("The text of the item \"" + std::string(name) + "\" is damaged and cannot be read.");
    }
}

void KeyBox::add(std::string_view name) {
    if (!isValidName(name)) throw EKeyBoxNameError();
    // A lookup in the file compares scrambled names exactly and would miss "mail" beside "Mail",
    // so the readable names are compared one by one.
    for (const std::string& existing : names()) {
        if (sameNameIgnoringCase(existing, name)) throw EKeyBoxExistsError();
    }
    if (strong_) {
        Notes next = openStrong().notes;
        next.push_back({std::string(name), std::string()});
        saveStrong(std::move(next));
        return;
    }
    file_.append(KeyBoxRecord::itemRecord(crypto::ScrambleHex(name, table_)));
    file_.sync();
}

bool KeyBox::setText(std::string_view name, std::string_view text) {
    // Both checks come before the formats part, so they hold for strong boxes too: 100 bytes pass,
    // 101 raise.
    if (text.size() > MaxTextBytes) {
        throw EKeyBoxTextError("An item text holds at most " + std::to_string(MaxTextBytes) + " bytes.");
    }
    if (text.find('\0') != std::string_view::npos) throw EKeyBoxTextError("An item text cannot hold a zero byte.");
    if (strong_) {
        Strong& box = openStrong();
        const auto index = box.find(name);
        if (!index) return false;
        Notes next = box.notes;
        next[*index].text.assign(text);
        saveStrong(std::move(next));
        return true;
    }
    const auto index = file_.find(crypto::ScrambleHex(name, table_));
    if (!index) return false;
    // The whole record is read and written back, so that its other fields survive the new text.
    KeyBoxRecord record = file_.read(*index);
    record.Content = text.empty() ? std::string() : crypto::EncryptTextAES(text, password_, KeySize);
    file_.write(*index, record);
    file_.sync();
    return true;
}

bool KeyBox::remove(std::string_view name) {
    if (strong_) {
        Strong& box = openStrong();
        const auto index = box.find(name);
        if (!index) return false;
        Notes next = box.notes;
        next.erase(next.begin() + static_cast<std::ptrdiff_t>(*index));
        saveStrong(std::move(next));
        return true;
    }
    if (!file_.remove(crypto::ScrambleHex(name, table_))) return false;
    file_.sync();
    return true;
}

void KeyBox::close() {
    if (strong_) {
        // strong_ itself stays, so isStrong() still answers true, and using the notes without the
        // key raises an error.
        wipeNotes(strong_->notes);
        strong_->key.reset();
    }
    file_.close();
}

}  // namespace kelvora::keybox
