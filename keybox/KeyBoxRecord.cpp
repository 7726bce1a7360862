/*
 * Converts a record between its four texts and its fixed 329 bytes. Both directions use one pair
 * of field helpers driven by the same offset and capacity constants, so the layout is stated once.
 * Reading tolerates a bad length byte and flags the record, whereas writing throws.
 */
#include "keybox/KeyBoxRecord.h"

#include "core/crypto/Md5.h"
#include "keybox/KeyBoxErrors.h"

#include <algorithm>
#include <cstring>

namespace kelvora::keybox {
namespace {

// Reads a short text without ever leaving its field: a length byte beyond the
// capacity is taken as the capacity and reported through `damaged`.
std::string readField(const KeyBoxRecord::Bytes& bytes, KeyBoxRecord::Field field, bool& damaged) {
    // With a length byte of 60, ItemName is read as 41 characters from bytes 37 to 77, stopping
    // just before Content at 78.
    std::size_t length = bytes[field.offset];
    if (length > field.capacity) {
        damaged = true;
        length = field.capacity;
    }
    const auto* start = reinterpret_cast<const char*>(bytes.data() + field.offset + 1);
    return std::string(start, length);
}

void writeField(KeyBoxRecord::Bytes& bytes, KeyBoxRecord::Field field, const std::string& text, const char* name) {
    if (text.size() > field.capacity) {
        throw EKeyBoxError(std::string("Key box field ") + name + " holds " + std::to_string(text.size()) +
                           " bytes, more than its " + std::to_string(field.capacity) + ".");
    }
    // The largest capacity is 250, so a size that passed the check fits the single length byte.
    bytes[field.offset] = static_cast<std::uint8_t>(text.size());
    std::memcpy(bytes.data() + field.offset + 1, text.data(), text.size());
}

}  // namespace

KeyBoxRecord KeyBoxRecord::passwordRecord(std::string_view password) {
    KeyBoxRecord record;
    record.RecType = "0";
    record.PwdDigest = crypto::PasswordDigest(password);
    return record;
}

KeyBoxRecord KeyBoxRecord::itemRecord(std::string scrambledName) {
    KeyBoxRecord record;
    record.RecType = "1";
    record.ItemName = std::move(scrambledName);
    return record;
}

KeyBoxRecord KeyBoxRecord::fromBytes(const Bytes& bytes) {
    KeyBoxRecord record;
    // All four calls share one flag, which is set but not cleared, so a single bad field marks the
    // whole record.
    record.RecType = readField(bytes, RecTypeField, record.damaged);
    record.PwdDigest = readField(bytes, PwdDigestField, record.damaged);
    record.ItemName = readField(bytes, ItemNameField, record.damaged);
    record.Content = readField(bytes, ContentField, record.damaged);
    return record;
}

KeyBoxRecord::Bytes KeyBoxRecord::toBytes() const {
    // Starting from zeros matters, as writeField leaves the unused rest of a field alone.
    Bytes bytes{};
    writeField(bytes, RecTypeField, RecType, "RecType");
    writeField(bytes, PwdDigestField, PwdDigest, "PwdDigest");
    writeField(bytes, ItemNameField, ItemName, "ItemName");
    writeField(bytes, ContentField, Content, "Content");
    return bytes;
}

}  // namespace kelvora::keybox
