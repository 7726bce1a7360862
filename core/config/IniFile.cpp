#include "core/config/IniFile.h"

#include "core/io/Errors.h"
#include "core/io/FileOutput.h"
#include "core/io/SmallFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kelvora::config {
namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Blanks around names and values. A carriage return counts too: one left at
// the end of the last line (a file cut after "\r", or old Mac line ends)
// would otherwise become part of a value, and vanish from it as soon as a
// setting written after it gives that line a line end.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// "[name]" with optional spaces: the name, else nullopt.
std::optional<std::string_view> sectionName(std::string_view line) {
    const std::string_view text = trim(line);
    if (text.size() < 2 || text.front() != '[') return std::nullopt;
    const auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(text.substr(1, close - 1));
}

bool isComment(std::string_view line) {
    const std::string_view text = trim(line);
    return text.empty() || text.front() == ';' || text.front() == '#';
}

// The key of a "key=value" line, else nullopt.
std::optional<std::string_view> keyName(std::string_view line) {
    if (isComment(line) || sectionName(line)) return std::nullopt;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return trim(line.substr(0, equals));
}

// The value with one pair of surrounding quotes removed, double or single.
std::string valueOf(std::string_view line) {
    std::string_view value = trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// The UTF-8 byte-order mark that some editors put before the first line.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    // Kept aside, so that it neither hides the first section nor is lost.
    if (text.starts_with(ByteOrderMark)) {
        ini.byteOrderMark_ = true;
        text.remove_prefix(ByteOrderMark.size());
    }
    while (!text.empty()) {
        const auto end = text.find('\n');
        Line line;
        if (end == std::string_view::npos) {
            line.text = std::string(text);
            text = {};
        } else {
            line.text = std::string(text.substr(0, end));
            line.ending = "\n";
            text.remove_prefix(end + 1);
        }
        if (!line.ending.empty() && !line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.ending = "\r\n";
        }
        ini.lines_.push_back(std::move(line));
    }
    return ini;
}

IniFile IniFile::load(const std::filesystem::path& path, std::string* refusal) {
    const auto refuse = [&](std::string why) {
        if (refusal) *refusal = std::move(why);
        return IniFile();
    };
    std::string content;
    const SmallFileRead got = readSmallFile(path, MaxFileSize, content);
    switch (got.status) {
        case SmallFile::Read:
            break;
        case SmallFile::Missing:
            return IniFile();
        case SmallFile::NotRegular:
            return refuse("it is not a regular file");
        case SmallFile::TooLarge:
            return refuse("it is larger than 1 MiB");
        case SmallFile::Unreadable:
            return refuse("it cannot be read (" + systemReason(got.error) + ")");
    }
    // A settings file is text; NUL bytes mean something else stands there
    // (or one saved as UTF-16), whose "lines" would be nonsense.
    if (content.find('\0') != std::string::npos) return refuse("it holds binary data, not text");
    return parse(content);
}

std::size_t IniFile::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = sectionName(lines_[i].text);
        if (name && equalsIgnoringCase(*name, section)) return i;
    }
    return npos;
}

std::size_t IniFile::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && !sectionName(lines_[i].text))
        ++i;
    return i;
}

std::size_t IniFile::findKey(std::size_t header, std::string_view key) const {
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const auto name = keyName(lines_[i].text);
        if (name && equalsIgnoringCase(*name, key)) return i;
    }
    return npos;
}

std::optional<std::string> IniFile::readString(std::string_view section, std::string_view key) const {
    const std::size_t header = findSection(section);
    if (header == npos) return std::nullopt;
    const std::size_t line = findKey(header, key);
    if (line == npos) return std::nullopt;
    return valueOf(lines_[line].text);
}

std::string IniFile::newLineEnding() const {
    for (const Line& line : lines_) {
        if (!line.ending.empty()) return line.ending;
    }
    return "\n";
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // A line break would end the value early and turn the rest into lines
    // of their own: other keys, or sections.
    const auto hasLineBreak = [](std::string_view text) { return text.find_first_of("\r\n") != text.npos; };
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) {
        throw EIniValueError("The setting \"" + std::string(key) +
                             "\" cannot be saved: the settings file cannot hold a line break.");
    }
    const std::string ending = newLineEnding();
    std::size_t header = findSection(section);
    if (header == npos) {
        if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = ending;
        lines_.push_back({"[" + std::string(section) + "]", ending});
        header = lines_.size() - 1;
    }
    const std::size_t existing = findKey(header, key);
    if (existing != npos) {
        std::string& text = lines_[existing].text;
        // Keep the key as it is spelled in the file.
        text = std::string(trim(text.substr(0, text.find('=')))) + "=" + std::string(value);
        return;
    }
    // Add after the section's last key, so blank lines and comments that
    // lead into the next section stay with it.
    std::size_t at = header + 1;
    for (std::size_t i = header + 1; i < sectionEnd(header); ++i) {
        if (keyName(lines_[i].text)) at = i + 1;
    }
    if (at == lines_.size() && !lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = ending;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  {std::string(key) + "=" + std::string(value), ending});
}

std::string IniFile::text() const {
    std::string out(byteOrderMark_ ? ByteOrderMark : std::string_view());
    for (const Line& line : lines_) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

void IniFile::save(const std::filesystem::path& path) const {
    // A linked Kelvora.ini is rewritten where it really lives, and keeps
    // its mode.
    const std::filesystem::path target = followLinks(path);
    const std::string content = text();
    saveToFile(target, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
               keepingModeOf(target, 0666));
}

}  // namespace kelvora::config
