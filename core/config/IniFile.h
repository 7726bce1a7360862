#pragma once

// Reading and writing "Kelvora.ini": a Windows-style initialization file
// (sections in square brackets, then "key=value" lines, ";" comments).
//
//   IniFile ini = IniFile::load(path);             // a missing file reads as empty
//   std::optional<std::string> v = ini.readString("COMMON", "Encryption");
//   ini.writeString("COMMON", "Encryption", "1");  // edits in memory
//   ini.save(path);                                // whole or not at all (FileOutput)
//
// Section and key names match without regard to (ASCII) case. Every line the
// program does not change is kept as it was: comments, blank lines, other
// sections, other keys, their order and their line ends. Writing a key that is
// missing adds it at the end of its section; a missing section is added at the
// end of the file.

#include "core/io/Errors.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::config {

// A text that the file cannot hold, such as a value with a line break.
class EIniValueError : public Exception {
public:
    using Exception::Exception;
};

class IniFile {
public:
    IniFile() = default;

    // Parses text; never fails (lines that are neither section, key nor
    // comment are kept and otherwise ignored).
    static IniFile parse(std::string_view text);
    // The largest settings file read; anything larger is refused.
    static constexpr std::int64_t MaxFileSize = 1024 * 1024;

    // Reads and parses the file; a missing file gives an empty one. So does
    // a file that cannot be used, and then `refusal` (when given) says why:
    // not a regular file once links are followed (a device, a FIFO, a
    // folder), larger than MaxFileSize, unreadable, or holding binary data.
    static IniFile load(const std::filesystem::path& path, std::string* refusal = nullptr);

    // The value of the first matching key of the first matching section,
    // with spaces and tabs around it removed, and one pair of surrounding
    // double or single quotes removed. nullopt when the key is missing; a key with an
    // empty value gives the empty text.
    std::optional<std::string> readString(std::string_view section, std::string_view key) const;
    // Replaces the value of the key (keeping its spelling and place), or adds
    // "key=value" at the end of the section, creating the section at the end
    // of the file when missing. Raises EIniValueError, changing nothing, for
    // a text that holds a line break.
    void writeString(std::string_view section, std::string_view key, std::string_view value);

    // The whole file as it would be written.
    std::string text() const;
    // Writes text() whole or not at all (FileOutput): a crash never leaves a
    // half-written file. A symbolic link at path is kept and its target
    // rewritten; an existing file keeps its mode. Raises EFCreateError or
    // EWriteError; the old file then stays as it was.
    void save(const std::filesystem::path& path) const;

private:
    struct Line {
        std::string text;    // without its line end
        std::string ending;  // "\n", "\r\n" or "" (last line without one)
    };
    // Index of the line holding section's header, or npos.
    std::size_t findSection(std::string_view section) const;
    // One past the last line that belongs to the section starting at header.
    std::size_t sectionEnd(std::size_t header) const;
    std::size_t findKey(std::size_t header, std::string_view key) const;
    std::string newLineEnding() const;

    std::vector<Line> lines_;
    bool byteOrderMark_ = false;  // the file began with one; it is written back
};

}  // namespace kelvora::config
