#pragma once

// A pax archive written by hand, block by block, from the standard's text
// alone (POSIX.1-2001 "pax Interchange Format"): the test writer of the
// hostile-archive table, independent of Kelvora's reader and of libarchive.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kelvora::testing {

class TarBuilder {
public:
    // Kelvora's mark of a folder archive: a global header with its record.
    TarBuilder& marker(const std::string& version = "1") { return extended('g', record("KELVORA.folder", version)); }
    TarBuilder& folder(const std::string& path, unsigned mode = 0755) { return entry(path, '5', mode, ""); }
    TarBuilder& file(const std::string& path, const std::string& content, unsigned mode = 0644) {
        entry(path, '0', mode, "", content.size());
        return data(content);
    }
    TarBuilder& symlink(const std::string& path, const std::string& target) { return entry(path, '2', 0777, target); }
    TarBuilder& hardlink(const std::string& path, const std::string& target) { return entry(path, '1', 0644, target); }
    TarBuilder& special(const std::string& path, char type) { return entry(path, type, 0644, ""); }
    // An extended header ('x') for the next entry, holding these records.
    TarBuilder& pax(const std::vector<std::pair<std::string, std::string>>& records) {
        std::string text;
        for (const auto& [key, value] : records)
            text += record(key, value);
        return extended('x', text);
    }
    // Two zero blocks.
    TarBuilder& end() {
        bytes.append(1024, '\0');
        return *this;
    }

    // A header block; names longer than the field go in an extended header.
    TarBuilder& entry(const std::string& path, char type, unsigned mode, const std::string& link,
                      std::uint64_t size = 0) {
        if (path.size() > 99 || link.size() > 99) {
            std::vector<std::pair<std::string, std::string>> records;
            if (path.size() > 99) records.emplace_back("path", path);
            if (link.size() > 99) records.emplace_back("linkpath", link);
            pax(records);
        }
        header(path.substr(0, 99), type, mode, link.substr(0, 99), size);
        return *this;
    }

    TarBuilder& data(const std::string& content) {
        bytes += content;
        bytes.append((512 - content.size() % 512) % 512, '\0');
        return *this;
    }

    std::string bytes;

private:
    static std::string record(const std::string& key, const std::string& value) {
        const std::size_t rest = key.size() + value.size() + 3;
        std::size_t length = rest + 1;
        while (std::to_string(length).size() + rest != length)
            length = std::to_string(length).size() + rest;
        return std::to_string(length) + " " + key + "=" + value + "\n";
    }

    TarBuilder& extended(char type, const std::string& text) {
        header(type == 'g' ? "pax_global_header" : "PaxHeader", type, 0644, "", text.size());
        return data(text);
    }

    void header(const std::string& name, char type, unsigned mode, const std::string& link, std::uint64_t size) {
        char block[512] = {};
        std::memcpy(block, name.data(), name.size());
        std::snprintf(block + 100, 8, "%07o", mode);
        std::snprintf(block + 108, 8, "%07o", 0u);
        std::snprintf(block + 116, 8, "%07o", 0u);
        std::snprintf(block + 124, 12, "%011llo", static_cast<unsigned long long>(size));
        std::snprintf(block + 136, 12, "%011o", 1700000000u);
        block[156] = type;
        std::memcpy(block + 157, link.data(), link.size());
        std::memcpy(block + 257, "ustar", 6);
        std::memcpy(block + 263, "00", 2);
        std::memset(block + 148, ' ', 8);
        unsigned sum = 0;
        for (const char c : block)
            sum += static_cast<unsigned char>(c);
        std::snprintf(block + 148, 8, "%06o", sum);
        block[155] = ' ';
        bytes.append(block, sizeof block);
    }
};

}  // namespace kelvora::testing
