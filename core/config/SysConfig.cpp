/*
 * Finds the folder that holds the settings, reads the settings file into a TSysConfigRec and
 * writes one back. Reading has two stages: readStoredSysConfig takes each key's text or its
 * default, then readSysConfig swaps unusable paths for defaults, and LoadSysConfig puts the result
 * into the shared SysConfig. Encryption and Compression stay text in the record; the number
 * helpers convert them on demand, so an unknown value shows up as nullopt where it is used. Folder
 * lookups consult the environment anew on each call, with nothing cached.
 */
#include "core/config/SysConfig.h"

#include "core/config/IniFile.h"
#include "core/io/Errors.h"
#include "core/io/Printable.h"

#include <unistd.h>
#include <charconv>
#include <cstdlib>
#include <system_error>

namespace kelvora::config {

// Built before main: its strings are short enough to be held inline, so
// nothing here can throw.
TSysConfigRec SysConfig;  // NOLINT(cert-err58-cpp)

namespace {

constexpr std::string_view Section = "COMMON";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::filesystem::path withSlash(const std::filesystem::path& folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

// The link names the running binary whatever the current directory or argv[0]. When it cannot be
// read the result is empty, which kelvoraHome takes as no folder to look in.
std::filesystem::path executableFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return exe.parent_path();
}

std::filesystem::path userConfigFolder() {
    std::string base = environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and must be ignored (XDG Base Directory).
    if (base.empty() || base.front() != '/') {
        const std::string home = environment("HOME");
        base = (home.empty() ? std::string("/tmp") : home) + "/.config";
    }
    return std::filesystem::path(base) / "kelvora";
}

// The error_code overload turns a failed lookup into false where the other overload would throw.
// Links are followed, so a link to a folder counts.
bool isFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

bool isFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// A value as a warning shows it: escaped, and cut so that a huge value
// cannot flood the terminal or the status bar.
std::string shown(std::string_view value) {
    constexpr std::size_t Longest = 60;
    if (value.size() <= Longest) return "\"" + printable(value) + "\"";
    std::size_t cut = Longest;
    // value[cut] is the first byte left out, and in range because the size exceeds 60. If a
    // two-byte character fills bytes 59 and 60, byte 60 is a continuation byte, so cut drops to 59
    // and the whole character goes.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
        --cut;  // never inside a UTF-8 character
    return "\"" + printable(value.substr(0, cut)) + "...\" (" + std::to_string(value.size()) + " bytes)";
}

void warn(SettingsWarnings* warnings, std::string line) {
    if (warnings) warnings->push_back(std::move(line));
}

}  // namespace

std::filesystem::path kelvoraHome() {
    const std::string explicitHome = environment("KELVORA_HOME");
    if (!explicitHome.empty()) return withSlash(explicitHome);

    const std::filesystem::path exeFolder = executableFolder();
    std::error_code error;
    if (!exeFolder.empty() && std::filesystem::is_regular_file(exeFolder / "Kelvora.ini", error)) {
        return withSlash(exeFolder);
    }

    const std::filesystem::path folder = userConfigFolder();
    // An existing folder is no error, so the owner-only mode is set again on each call that gets
    // here. A failure is not raised: the path is returned anyway.
    std::filesystem::create_directories(folder, error);
    // Created owner-only: it holds the key box.
    if (!error) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    return withSlash(folder);
}

std::filesystem::path configFilePath() {
    return kelvoraHome() / "Kelvora.ini";
}

std::filesystem::path defaultKeyBoxFile() {
    return kelvoraHome() / "MyBox.dat";
}

std::string systemTempFolder() {
    std::string folder = environment("TMPDIR");
    if (folder.empty()) folder = "/tmp/";
    if (folder.back() != '/') folder += '/';
    return folder;
}

// The whole text must be used up: " +2 " gives 2, while "2x" stops early and gives nullopt, as
// does a number too large for int. A leading minus is read too, so callers check the range.
std::optional<int> settingNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // from_chars does not accept a plus sign itself.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<EncryptionSetting> encryptionSetting(const TSysConfigRec& settings) {
    // -1 stands for text that is no number and falls to the default with every other unknown
    // value.
    switch (settingNumber(settings.Encryption).value_or(-1)) {
        case 0:
            return EncryptionSetting::None;
        case 1:
            return EncryptionSetting::Classic;
        case 2:
            return EncryptionSetting::Strong;
        default:
            return std::nullopt;
    }
}

std::optional<int> compressionLevel(const TSysConfigRec& settings) {
    const std::optional<int> level = settingNumber(settings.Compression);
    if (!level || *level < 0 || *level > MaxCompressionLevel) return std::nullopt;
    return level;
}

// The enumerator's number is what the file stores, Strong as "2", so renumbering the choices would
// change the meaning of existing files.
void setEncryption(TSysConfigRec& settings, EncryptionSetting encryption) {
    settings.Encryption = std::to_string(static_cast<int>(encryption));
}

// Not range-checked: a level outside 0 to MaxCompressionLevel is stored, and compressionLevel then
// reads it back as nullopt.
void setCompressionLevel(TSysConfigRec& settings, int level) {
    settings.Compression = std::to_string(level);
}

bool writesStrong(const TSysConfigRec& settings) {
    return encryptionSetting(settings) == EncryptionSetting::Strong && compressionLevel(settings).has_value();
}

TSysConfigRec readStoredSysConfig(const std::filesystem::path& iniPath, SettingsWarnings* warnings) {
    std::string refusal;
    // A refused file comes back empty, so the keys below take their defaults and this stays the
    // one warning.
    const IniFile ini = IniFile::load(iniPath, &refusal);
    if (!refusal.empty())
        warn(warnings, shown(iniPath.string()) + " was not read: " + refusal + "; using the defaults");
    TSysConfigRec config;
    // Loaded as they stand: Lock and Self Unlock decide what a value means,
    // and refuse, naming the setting, one they do not know.
    config.Encryption = ini.readString(Section, "Encryption").value_or("1");
    config.Compression = ini.readString(Section, "Compression").value_or("0");
    config.TempFilePath = ini.readString(Section, "TempFilePath").value_or(std::string());
    // A key without a value gives empty text, which value_or leaves alone, so the empty case needs
    // its own test.
    if (config.TempFilePath.empty()) config.TempFilePath = systemTempFolder();
    config.IsDelFile = ini.readString(Section, "IsDelFile").value_or("0");
    config.KeyBoxFile = ini.readString(Section, "KeyBoxFile").value_or(std::string());
    if (config.KeyBoxFile.empty()) config.KeyBoxFile = defaultKeyBoxFile().string();
    const std::string target = ini.readString(Section, "SelfUnlockTarget").value_or("linux");
    // Compared exactly: "Windows" gives linux with a warning, an empty value gives linux without
    // one.
    config.SelfUnlockTarget = target == "windows" ? "windows" : "linux";
    if (target != "windows" && target != "linux" && !target.empty()) {
        warn(warnings, "Kelvora.ini: SelfUnlockTarget=" + shown(target) + " is neither linux nor windows; using linux");
    }
    const std::string format = ini.readString(Section, "KeyBoxFormat").value_or("classic");
    config.KeyBoxFormat = format == "strong" ? "strong" : "classic";
    if (format != "strong" && format != "classic" && !format.empty()) {
        warn(warnings, "Kelvora.ini: KeyBoxFormat=" + shown(format) + " is neither classic nor strong; using classic");
    }
    const auto table = crypto::parseScrambleTable(ini.readString(Section, "ScrambleTable").value_or(std::string()));
    config.ScrambleTable = table ? *table : crypto::defaultScrambleTable();
    return config;
}

TSysConfigRec readSysConfig(const std::filesystem::path& iniPath, SettingsWarnings* warnings) {
    TSysConfigRec config = readStoredSysConfig(iniPath, warnings);
    // The default is exempt, having nothing to fall back to. The comparison is textual: "/tmp"
    // differs from "/tmp/" but then passes isFolder and stays as written.
    if (config.TempFilePath != systemTempFolder() && !isFolder(config.TempFilePath)) {
        warn(warnings, "Kelvora.ini: TempFilePath=" + shown(config.TempFilePath) + " is not a folder; using " +
                           systemTempFolder());
        config.TempFilePath = systemTempFolder();
    }
    const std::string defaultBox = defaultKeyBoxFile().string();
    // The default box is accepted without a check, so it need not exist yet.
    if (config.KeyBoxFile != defaultBox && !isFile(config.KeyBoxFile)) {
        std::error_code error;
        const bool exists = std::filesystem::exists(config.KeyBoxFile, error);
        warn(warnings, "Kelvora.ini: KeyBoxFile=" + shown(config.KeyBoxFile) +
                           (exists ? " is not a regular file" : " does not exist") + "; using " + shown(defaultBox));
        config.KeyBoxFile = defaultBox;
    }
    return config;
}

void LoadSysConfig(SettingsWarnings* warnings) {
    // The record is complete before the assignment, so an exception while reading leaves SysConfig
    // as it was.
    SysConfig = readSysConfig(configFilePath(), warnings);
}

void WriteSysConfig(const TSysConfigRec& settings, const std::filesystem::path& iniPath) {
    // A file that exists but cannot be read would otherwise be replaced by
    // the keys alone, losing every other line; one that is no regular file
    // (a link to a device) must not be written through at all.
    std::string refusal;
    // Read afresh so that lines changed on disk since loading survive. A missing file is no
    // refusal, so the first write can create it.
    IniFile ini = IniFile::load(iniPath, &refusal);
    if (!refusal.empty()) throw EFOpenError(iniPath.string(), "It was not read: " + refusal + ".");
    // These edits touch memory only: a text with a line break raises EIniValueError before save()
    // is reached, and the file stays untouched. ScrambleTable is not written, so its line stays as
    // it was.
    ini.writeString(Section, "Encryption", settings.Encryption);
    ini.writeString(Section, "Compression", settings.Compression);
    ini.writeString(Section, "TempFilePath", settings.TempFilePath);
    ini.writeString(Section, "IsDelFile", settings.IsDelFile);
    ini.writeString(Section, "KeyBoxFile", settings.KeyBoxFile);
    ini.writeString(Section, "SelfUnlockTarget", settings.SelfUnlockTarget);
    ini.writeString(Section, "KeyBoxFormat", settings.KeyBoxFormat);
    ini.save(iniPath);
}

void WriteSysConfig(const TSysConfigRec& settings) {
    WriteSysConfig(settings, configFilePath());
}

}  // namespace kelvora::config
