#include "core/config/SysConfig.h"

#include "core/config/IniFile.h"
#include "core/io/Errors.h"

#include <unistd.h>
#include <charconv>
#include <cstdlib>
#include <fstream>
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

bool isFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

bool isFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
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

std::optional<int> settingNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

TSysConfigRec readStoredSysConfig(const std::filesystem::path& iniPath) {
    const IniFile ini = IniFile::load(iniPath);
    TSysConfigRec config;
    config.Encryption = ini.readString(Section, "Encryption").value_or("1");
    config.Compression = ini.readString(Section, "Compression").value_or("0");
    config.TempFilePath = ini.readString(Section, "TempFilePath").value_or(std::string());
    if (config.TempFilePath.empty()) config.TempFilePath = systemTempFolder();
    config.IsDelFile = ini.readString(Section, "IsDelFile").value_or("0");
    config.KeyBoxFile = ini.readString(Section, "KeyBoxFile").value_or(std::string());
    if (config.KeyBoxFile.empty()) config.KeyBoxFile = defaultKeyBoxFile().string();
    config.SelfUnlockTarget =
        ini.readString(Section, "SelfUnlockTarget").value_or("") == "windows" ? "windows" : "linux";
    const auto table = crypto::parseScrambleTable(ini.readString(Section, "ScrambleTable").value_or(std::string()));
    config.ScrambleTable = table ? *table : crypto::defaultScrambleTable();
    return config;
}

TSysConfigRec readSysConfig(const std::filesystem::path& iniPath) {
    TSysConfigRec config = readStoredSysConfig(iniPath);
    if (!isFolder(config.TempFilePath)) config.TempFilePath = systemTempFolder();
    if (!isFile(config.KeyBoxFile)) config.KeyBoxFile = defaultKeyBoxFile().string();
    return config;
}

void LoadSysConfig() {
    SysConfig = readSysConfig(configFilePath());
}

void WriteSysConfig(const TSysConfigRec& settings, const std::filesystem::path& iniPath) {
    // A file that exists but cannot be read would otherwise be replaced by
    // the five keys alone, losing every other line.
    std::error_code error;
    if (std::filesystem::exists(iniPath, error) && !std::ifstream(iniPath, std::ios::binary)) {
        throw EFOpenError(iniPath.string(), "Permission denied.");
    }
    IniFile ini = IniFile::load(iniPath);
    ini.writeString(Section, "Encryption", settings.Encryption);
    ini.writeString(Section, "Compression", settings.Compression);
    ini.writeString(Section, "TempFilePath", settings.TempFilePath);
    ini.writeString(Section, "IsDelFile", settings.IsDelFile);
    ini.writeString(Section, "KeyBoxFile", settings.KeyBoxFile);
    ini.writeString(Section, "SelfUnlockTarget", settings.SelfUnlockTarget);
    ini.save(iniPath);
}

void WriteSysConfig(const TSysConfigRec& settings) {
    WriteSysConfig(settings, configFilePath());
}

}  // namespace kelvora::config
