/*
 * Checks how a key box record is laid out in its 329 bytes and how those bytes are read back.
 * Every field is a length byte followed by room for its full capacity: type at 0, digest at 2,
 * name at 36 and content at 78. The tests turn records into bytes and look at these offsets, or
 * set bytes by hand and see what fromBytes makes of them.
 */
#include "core/crypto/Md5.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxRecord.h"

#include <gtest/gtest.h>

#include <string>

using kelvora::keybox::KeyBoxRecord;

namespace {

// The byte at `offset` is the length and the text starts right behind it; padding after the text
// is left out.
std::string fieldText(const KeyBoxRecord::Bytes& bytes, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), bytes[offset]);
}

// The offsets add up from the capacities 1, 33, 41 and 250, each with its length byte: 2 + 34 + 42
// + 251 = 329.
TEST(KeyBoxRecord, PasswordRecordLayout) {
    const auto bytes = KeyBoxRecord::passwordRecord("secret").toBytes();
    ASSERT_EQ(bytes.size(), 329u);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], '0');
    EXPECT_EQ(bytes[2], 32);
    EXPECT_EQ(fieldText(bytes, 2), kelvora::crypto::PasswordDigest("secret"));
    EXPECT_EQ(bytes[36], 0);
    EXPECT_EQ(bytes[78], 0);
}

TEST(KeyBoxRecord, ItemRecordLayoutWithFullFields) {
    KeyBoxRecord record = KeyBoxRecord::itemRecord(std::string(40, 'A'));
    record.Content = std::string(250, 'C');
    const auto bytes = record.toBytes();
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], '1');
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[36], 40);
    EXPECT_EQ(fieldText(bytes, 36), std::string(40, 'A'));
    EXPECT_EQ(bytes[78], 250);
    // A full content field ends on the record's last byte, 78 + 250 = 328.
    EXPECT_EQ(bytes[328], 'C');

    const KeyBoxRecord back = KeyBoxRecord::fromBytes(bytes);
    EXPECT_FALSE(back.damaged);
    EXPECT_TRUE(back.isItemRecord());
    EXPECT_EQ(back.ItemName, record.ItemName);
    EXPECT_EQ(back.Content, record.Content);
}

TEST(KeyBoxRecord, FieldOverCapacityIsRefusedNotCut) {
    // 42 bytes are one more than a name can hold. The name is then shortened, so the second
    // refusal can only come from the 251 bytes of content.
    KeyBoxRecord record = KeyBoxRecord::itemRecord(std::string(42, 'A'));
    EXPECT_THROW(record.toBytes(), kelvora::keybox::EKeyBoxError);
    record.ItemName = "AA";
    record.Content = std::string(251, 'C');
    EXPECT_THROW(record.toBytes(), kelvora::keybox::EKeyBoxError);
}

TEST(KeyBoxRecord, RecordKindNeedsLengthOneAndKnownCharacter) {
    struct Case {
        std::uint8_t length;
        char kind;
        bool password;
        bool item;
    };
    for (const Case& c : {Case{1, '0', true, false}, Case{1, '1', false, true}, Case{1, '2', false, false},
                          Case{0, '1', false, false}}) {
        KeyBoxRecord::Bytes bytes{};
        bytes[0] = c.length;
        bytes[1] = static_cast<std::uint8_t>(c.kind);
        const KeyBoxRecord record = KeyBoxRecord::fromBytes(bytes);
        EXPECT_EQ(record.isPasswordRecord(), c.password) << int(c.length) << c.kind;
        EXPECT_EQ(record.isItemRecord(), c.item) << int(c.length) << c.kind;
    }
}

// A length byte beyond its field's capacity must be read up to the capacity
// only, never into the next field or past the record.
TEST(KeyBoxRecord, OverlongLengthByteIsClampedAndReported) {
    struct Case {
        std::size_t offset;
        std::size_t capacity;
        std::string KeyBoxRecord::*field;
    };
    for (const Case& c : {Case{0, 1, &KeyBoxRecord::RecType}, Case{2, 33, &KeyBoxRecord::PwdDigest},
                          Case{36, 41, &KeyBoxRecord::ItemName}, Case{78, 250, &KeyBoxRecord::Content}}) {
        // With 'x' everywhere, an unset length byte would count as 120 and exceed the smaller
        // capacities. Resetting all four lengths first leaves the one set to 255 as the only
        // fault.
        KeyBoxRecord::Bytes bytes{};
        bytes.fill('x');
        bytes[0] = 1;
        bytes[2] = 0;
        bytes[36] = 0;
        bytes[78] = 0;
        bytes[c.offset] = 255;
        const KeyBoxRecord record = KeyBoxRecord::fromBytes(bytes);
        EXPECT_TRUE(record.damaged) << "field at " << c.offset;
        EXPECT_EQ((record.*c.field).size(), c.capacity) << "field at " << c.offset;
    }
}

}  // namespace
