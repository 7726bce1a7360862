#pragma once

// The settings of "Kelvora.ini" (section "COMMON") and where Kelvora keeps
// its files.
//
// Usage: LoadSysConfig() fills the process's one SysConfig (user-interface
// thread only). Batch workers never read SysConfig itself: a batch takes a
// copy when it starts (core/locked/Batch.h). The options dialog writes
// the five keys with WriteSysConfig().

#include "core/crypto/Scramble.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::config {

struct TSysConfigRec {
    // The five settings exactly as loaded; consumers convert them.
    std::string Encryption;    // "1" when missing
    std::string Compression;   // "0" when missing
    std::string TempFilePath;  // an existing folder, else systemTempFolder()
    std::string IsDelFile;     // "0" when missing
    std::string KeyBoxFile;    // an existing file, else defaultKeyBoxFile()
    // The "SelfUnlockTarget" setting: the system self-unlocking programs are
    // made for, "linux" (.run) or "windows" (.exe); "linux" when missing or
    // anything else.
    std::string SelfUnlockTarget = "linux";
    // The "KeyBoxFormat" setting: the format a new key box is made in,
    // "classic" or "strong"; "classic" when missing or anything else.
    std::string KeyBoxFormat = "classic";
    // The "ScrambleTable" setting: 16 hexadecimal digits; absent or malformed
    // gives crypto::defaultScrambleTable().
    crypto::ScrambleTable ScrambleTable = crypto::defaultScrambleTable();
};

// The process's settings, filled by LoadSysConfig and by nothing else.
extern TSysConfigRec SysConfig;

// What loading ignored, one line each, for the front end to show (the CLI
// on stderr, the desktop program in its status bar): a settings file that
// cannot be used, and settings whose values cannot be, each replaced by its
// default. Values in them are cut and escaped.
using SettingsWarnings = std::vector<std::string>;

// Replaces SysConfig from configFilePath(). A missing file gives the
// defaults; an unusable file or value gives them too, with a warning.
void LoadSysConfig(SettingsWarnings* warnings = nullptr);
// The same loading rules, for a given file, without touching SysConfig.
TSysConfigRec readSysConfig(const std::filesystem::path& iniPath, SettingsWarnings* warnings = nullptr);
// The settings as the file stores them: the defaults for missing or empty
// keys, but TempFilePath and KeyBoxFile kept as stored even when they no
// longer exist. The options dialog shows them this way, so that Ok can name
// the problem instead of silently falling back; readSysConfig() is this with
// the fallbacks applied.
// A SelfUnlockTarget other than linux or windows falls back to linux here
// already (with a warning).
TSysConfigRec readStoredSysConfig(const std::filesystem::path& iniPath, SettingsWarnings* warnings = nullptr);

// Writes "Encryption", "Compression", "TempFilePath", "IsDelFile",
// "KeyBoxFile", "SelfUnlockTarget" and "KeyBoxFormat" of `settings` into section "COMMON" of
// iniPath, in that order, keeping every other line. Atomic; raises EFCreateError or EWriteError.
void WriteSysConfig(const TSysConfigRec& settings, const std::filesystem::path& iniPath);
void WriteSysConfig(const TSysConfigRec& settings);  // to configFilePath()

// A setting's whole number as every reader takes it: optional spaces around,
// an optional "+", digits. nullopt for anything else ("yes", "1.5", "").
std::optional<int> settingNumber(std::string_view text);

// The Encryption setting: how a lock writes its files. Each choice is the
// number the setting stores, which is also the digit a V1.1 trailer keeps.
enum class EncryptionSetting {
    None = 0,     // V1.1, content stored as it was
    Classic = 1,  // V1.1, AES-128
    Strong = 2,   // Kelvora 2
};
inline constexpr int MaxCompressionLevel = 3;  // 0 none, 1 fastest, 2 default, 3 max

// The choices the settings hold, nullopt for a value no writer knows (not a
// number, or another number): a lock refuses it, naming the setting, while
// the options dialog shows the default choice (Classic, no compression).
std::optional<EncryptionSetting> encryptionSetting(const TSysConfigRec& settings);
std::optional<int> compressionLevel(const TSysConfigRec& settings);
void setEncryption(TSysConfigRec& settings, EncryptionSetting encryption);
void setCompressionLevel(TSysConfigRec& settings, int level);

// Whether a lock with these settings writes Kelvora 2: Encryption is Strong
// and Compression is usable, so that the lock starts at all.
bool writesStrong(const TSysConfigRec& settings);

// The Kelvora home, ending in "/": $KELVORA_HOME when set and not empty; else
// the executable's folder when a Kelvora.ini stands there (portable use);
// else $XDG_CONFIG_HOME/kelvora/ (default ~/.config/kelvora/), created when
// missing (mode 0700).
std::filesystem::path kelvoraHome();
std::filesystem::path configFilePath();     // kelvoraHome() + "Kelvora.ini"
std::filesystem::path defaultKeyBoxFile();  // kelvoraHome() + "MyBox.dat"
// $TMPDIR when set and not empty, else "/tmp/"; always ends in "/".
std::string systemTempFolder();

}  // namespace kelvora::config
