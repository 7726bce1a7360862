#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvora::keybox {

// One 329-byte record of a key box file. Every field is a short text: a
// length byte followed by a fixed number of character bytes (its capacity).
// Record 0 is the password record; items follow in the order they were added.
//
//   offset  size  field      capacity
//        0     2  RecType           1   "0" password record, "1" item record
//        2    34  PwdDigest        33   password verifier (password record)
//       36    42  ItemName         41   scrambled item name (item record)
//       78   251  Content         250   encrypted item text as hex, or empty
struct KeyBoxRecord {
    static constexpr std::size_t Size = 329;
    using Bytes = std::array<std::uint8_t, Size>;

    struct Field {
        std::size_t offset;
        std::size_t capacity;
    };
    static constexpr Field RecTypeField{0, 1};
    static constexpr Field PwdDigestField{2, 33};
    static constexpr Field ItemNameField{36, 41};
    static constexpr Field ContentField{78, 250};

    std::string RecType;
    std::string PwdDigest;
    std::string ItemName;
    std::string Content;

    // Set by fromBytes when a length byte claimed more than its field's
    // capacity; the field was read up to its capacity only.
    bool damaged = false;

    bool isPasswordRecord() const noexcept { return RecType == "0"; }
    bool isItemRecord() const noexcept { return RecType == "1"; }

    static KeyBoxRecord passwordRecord(std::string_view password);
    static KeyBoxRecord itemRecord(std::string scrambledName);

    static KeyBoxRecord fromBytes(const Bytes& bytes);
    // Bytes past each field's length are zero. Raises EKeyBoxError when a
    // field does not fit its capacity: a stored text is never cut.
    Bytes toBytes() const;
};

}  // namespace kelvora::keybox
