#pragma once

#include <QByteArray>
#include <QString>
#include <filesystem>

namespace kelvora::app {

// What the main window remembers between runs: its geometry, the splitter
// positions and the last folder shown. Kept in "KelvoraWindow.ini" in the
// Kelvora home, beside Kelvora.ini, whose keys it never touches.
struct WindowMemory {
    QByteArray geometry;
    QByteArray splitter;
    QString folder;

    static std::filesystem::path filePath();
    // A missing or unreadable file gives an empty memory.
    static WindowMemory load();
    // Written whole or not at all; a failure is not worth a message box when
    // the program is closing, so it is returned, not raised.
    bool save() const;
};

}  // namespace kelvora::app
