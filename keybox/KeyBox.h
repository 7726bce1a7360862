#pragma once

#include "core/crypto/Scramble.h"
#include "core/strong/KeyWrap.h"
#include "keybox/KeyBoxFile.h"
#include "keybox/StrongKeyBox.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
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

// The header of the strong key box at `path`, read without waiting for the
// box's lock, so that the slow key derivation can run before the lock is
// taken; nullopt for anything else (a classic box, a missing or damaged
// file: opening it tells what is wrong).
std::optional<StrongHeader> peekStrongHeader(const std::filesystem::path& path);

// An open key box of either format, found by the file's first bytes: its
// file, held locked, and what opens it.
//
// A classic box keeps the password its item texts are encrypted under. The
// password is checked by unlock() or was checked by the caller before
// setPassword(); it is never written anywhere.
//
// A strong box is read and checked whole when it is opened (a damaged one
// raises EKeyBoxDamagedError from the constructor); unlock() derives the
// password key once and decrypts every note. Each change then saves the
// whole box under a fresh save key, wrapped under that same password key
// with a fresh nonce, with no key derivation; the file is replaced whole
// and stays locked.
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
    bool isStrong() const noexcept { return strong_ != nullptr; }
    // The strong box's header; only when isStrong().
    const StrongHeader& strongHeader() const;

    // Checks `password` against the password record and keeps it when it
    // matches. A strong box derives the password key (or takes `derived`,
    // when it was derived for this box's salt and costs) and opens the box
    // with it; EKeyBoxDamagedError when the notes fail their seal.
    bool unlock(std::string_view password, const strong::PasswordKey* derived = nullptr);
    // Takes a password that the caller has verified; a strong box is opened
    // with it (EKeyBoxPasswordError when it does not open).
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
    struct Strong;

    void wipePassword() noexcept;
    Strong& openStrong();
    // Saves `next` as the strong box's notes and keeps them in memory when
    // the file has them; else the notes stay as they were.
    void saveStrong(Notes next);

    KeyBoxFile file_;
    std::unique_ptr<Strong> strong_;
    crypto::ScrambleTable table_;
    std::string password_;
    std::vector<std::int64_t> damaged_;
};

}  // namespace kelvora::keybox
