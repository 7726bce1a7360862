#pragma once

#include "core/crypto/Scramble.h"

#include <filesystem>

class QWidget;

namespace kelvora::app {

// What the main window's "Key Box" button does: creates the key box file of
// the settings when it is missing, asks for its first password when it has
// none, asks for the password, checks it ("password Error !" when wrong) and
// shows the key box window. Failures to read or write the file are shown in
// an error box owned by `parent`.
void openKeyBox(QWidget* parent);
void openKeyBox(QWidget* parent, const std::filesystem::path& keyBoxFile, const crypto::ScrambleTable& table);

}  // namespace kelvora::app
