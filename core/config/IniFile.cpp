#include "core/config/IniFile.h"

#include "core/io/Errors.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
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

std::string valueOf(std::string_view line) {
    std::string_view value = trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
}

void writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EWriteError();
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

// A file descriptor of a temporary file that is removed unless released.
class PendingFile {
public:
    explicit PendingFile(const std::filesystem::path& target) {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            path_ = target;
            path_ += ".tmp" + std::to_string(random() % 1000000);
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) throw EFCreateError(target.string(), systemReason(errno));
    }
    ~PendingFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!released_) ::unlink(path_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const noexcept { return fd_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    void closeChecked() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) throw EWriteError();
    }
    void release() noexcept { released_ = true; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool released_ = false;
};

}  // namespace

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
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

IniFile IniFile::load(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return IniFile();
    std::ostringstream content;
    content << file.rdbuf();
    return parse(content.str());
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
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

void IniFile::save(const std::filesystem::path& path) const {
    PendingFile pending(path);
    writeAll(pending.fd(), text());
    if (::fsync(pending.fd()) != 0) throw EWriteError();
    pending.closeChecked();
    if (::rename(pending.path().c_str(), path.c_str()) != 0) throw EFCreateError(path.string(), systemReason(errno));
    pending.release();
}

}  // namespace kelvora::config
