#pragma once

// Key boxes made through the library for tests that need one in place.
// Header only: just the tests that include it link the key box library.

#include "core/crypto/Scramble.h"
#include "keybox/KeyBox.h"
#include "keybox/KeyBoxPassword.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelvora::testing {

// Items of a key box: name and text, in the order they are added.
using KeyBoxItems = std::vector<std::pair<std::string, std::string>>;

// Writes a key box at `path` (an existing file there is emptied first) whose
// password is `password`, holding `items`.
inline void makeKeyBox(const std::filesystem::path& path, const std::string& password, const KeyBoxItems& items = {}) {
    keybox::KeyBoxFile file = keybox::KeyBoxFile::create(path);
    keybox::InitKeyBoxPassword(file, password);
    keybox::KeyBox box(std::move(file), crypto::defaultScrambleTable());
    if (!box.unlock(password)) throw std::logic_error("a new key box refuses its own password");
    for (const auto& [name, text] : items) {
        box.add(name);
        if (!box.setText(name, text)) throw std::logic_error("the new item " + name + " takes no text");
    }
    box.close();
}

}  // namespace kelvora::testing
