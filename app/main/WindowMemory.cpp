/*
 * Keeps three values in one section of a small ini file: two byte arrays as Base64 text and a
 * folder path as bytes. load() and save() share filePath() and the same key names, so a key
 * changed in one must be changed in the other. Neither lets a std::exception out.
 */
#include "app/main/WindowMemory.h"

#include "app/common/FilePaths.h"
#include "core/config/IniFile.h"
#include "core/config/SysConfig.h"
#include "core/io/FileOutput.h"

#include <span>

namespace kelvora::app {

namespace {

constexpr const char* section = "Window";

// A missing key gives an empty array. Qt's default Base64 decoding skips invalid characters, so a
// damaged value gives other bytes, not an error.
QByteArray readBase64(const config::IniFile& ini, const char* key) {
    const std::optional<std::string> value = ini.readString(section, key);
    if (!value) return {};
    return QByteArray::fromBase64(QByteArray::fromStdString(*value));
}

}  // namespace

std::filesystem::path WindowMemory::filePath() {
    return config::kelvoraHome() / "KelvoraWindow.ini";
}

WindowMemory WindowMemory::load() {
    // Filled field by field: after an exception, the fields read so far keep their values.
    WindowMemory memory;
    try {
        const config::IniFile ini = config::IniFile::load(filePath());
        memory.geometry = readBase64(ini, "Geometry");
        memory.splitter = readBase64(ini, "Splitter");
        if (const std::optional<std::string> folder = ini.readString(section, "Folder"))
            memory.folder = pathFromBytes(*folder);
    } catch (const std::exception&) {
        // No Kelvora home to read from: start with the defaults.
    }
    return memory;
}

bool WindowMemory::save() const {
    try {
        const std::filesystem::path path = filePath();
        // Loaded first so that other keys in the file survive the rewrite.
        config::IniFile ini = config::IniFile::load(path);
        ini.writeString(section, "Geometry", geometry.toBase64().toStdString());
        ini.writeString(section, "Splitter", splitter.toBase64().toStdString());
        // A folder name with a line break cannot be stored in the file; the
        // next run then starts at home.
        ini.writeString(section, "Folder", folder.contains(QLatin1Char('\n')) ? std::string() : bytesOfPath(folder));
        // The span below only views this buffer, so the text must stay alive until saveToFile()
        // returns.
        const std::string text = ini.text();
        saveToFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace kelvora::app
