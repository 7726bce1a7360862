#pragma once

#include "core/crypto/Scramble.h"

#include <QString>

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

// The key box name a password for `file` is kept under: its file name, cut
// to the 20 bytes a name may have.
QString keyBoxNameFor(const QString& file);

// Keeps `password` in the key box of the settings as an item named `name`
// (or "name 2", "name 3", ... when that is taken), asking for the key box's
// password (and for its first one when it has none). False, after telling
// why, when it was not kept: the user cancelled or the file failed.
bool saveInKeyBox(QWidget* parent, const QString& name, const QString& password);
bool saveInKeyBox(QWidget* parent, const std::filesystem::path& keyBoxFile, const crypto::ScrambleTable& table,
                  const QString& name, const QString& password);

}  // namespace kelvora::app
