#pragma once

#include "core/crypto/Scramble.h"
#include "keybox/KeyBoxFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::keybox {

// Lengths count bytes, so that every stored field fits its capacity: a
// name of 20 bytes scrambles to 40 characters (capacity 41), a text of 100
// bytes encrypts to 240 characters (capacity 250).
inline constexpr std::size_t MaxNameBytes = 20;
inline constexpr std::size_t MaxTextBytes = 100;

bool isValidName(std::string_view name) noexcept;
// Names are unique ignoring the letter case of ASCII letters.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) noexcept;

// An open key box: its file, held locked, and the password that the item
// texts are encrypted under. The password is checked by unlock() or was
// checked by the caller before setPassword(); it is never written anywhere.
class KeyBox {
public:
    // Opens an existing key box file; raises EFOpenError (also when another
    // Kelvora holds it).
    KeyBox(const std::filesystem::path& path, const crypto::ScrambleTable& table);
    KeyBox(KeyBoxFile file, const crypto::ScrambleTable& table);
    KeyBox(KeyBox&& other) noexcept;
    KeyBox& operator=(KeyBox&&) noexcept = delete;
    ~KeyBox();

    KeyBoxFile& file() noexcept { return file_; }

    // Checks `password` against the password record and keeps it when it
    // matches.
    bool unlock(std::string_view password);
    // Takes a password that the caller has verified.
    void setPassword(std::string_view password);

    // The item names in file order. Item records whose name cannot be read
    // are left out, and they and records with overlong fields are noted in
    // damagedRecords().
    std::vector<std::string> names();
    const std::vector<std::int64_t>& damagedRecords() const noexcept { return damaged_; }

    bool contains(std::string_view name);
    // The item's text (empty when it has none), or nullopt when there is no
    // item of that name. Raises EKeyBoxDamagedError when the stored text does
    // not decrypt.
    std::optional<std::string> text(std::string_view name);

    // Appends an item without text. Raises EKeyBoxNameError for a name
    // outside 1 to 20 bytes, EKeyBoxExistsError for a name already there.
    void add(std::string_view name);
    // Stores the item's text in place (an empty text is stored empty).
    // Raises EKeyBoxTextError for a text over 100 bytes or holding a zero
    // byte; returns false when there is no item of that name.
    bool setText(std::string_view name, std::string_view text);
    // Removes the item; returns false when there is none.
    bool remove(std::string_view name);

    void close();

private:
    void wipePassword() noexcept;

    KeyBoxFile file_;
    crypto::ScrambleTable table_;
    std::string password_;
    std::vector<std::int64_t> damaged_;
};

}  // namespace kelvora::keybox
