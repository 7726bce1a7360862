#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kelvora::crusher {

using Bytes = std::vector<std::uint8_t>;

// A private folder per test, and files whose every 64-byte piece is told
// apart from random bytes at a glance.
class CrushFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvora-crush-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path path(const std::string& name) const { return dir_ / name; }

    static Bytes original(std::size_t size) {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>("ORIGINAL-"[i % 9]);
        return bytes;
    }

    std::filesystem::path makeFile(const std::string& name, std::size_t size) const {
        const auto p = path(name);
        const Bytes bytes = original(size);
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    // A second name for the same inode: it keeps the content readable after
    // the crusher has deleted the first name.
    std::filesystem::path witness(const std::filesystem::path& file) const {
        auto second = file;
        second += ".witness";
        std::filesystem::create_hard_link(file, second);
        return second;
    }

    static Bytes read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    static Bytes firstBlock(const std::filesystem::path& p) {
        const Bytes all = read(p);
        return Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(all.size(), 4096)));
    }

    static bool present(const std::filesystem::path& p) {
        struct stat info {};
        return ::lstat(p.c_str(), &info) == 0;
    }

    // True when content is buffer repeated from the start, the last copy cut.
    static bool isRepeated(const Bytes& content, const Bytes& buffer) {
        if (buffer.empty()) return content.empty();
        for (std::size_t i = 0; i < content.size(); ++i)
            if (content[i] != buffer[i % buffer.size()]) return false;
        return true;
    }

    // No 64-byte piece of the file still holds what was there before.
    static bool nothingOfOriginal(const Bytes& content) {
        const Bytes before = original(content.size());
        for (std::size_t at = 0; at + 64 <= content.size(); at += 64)
            if (std::equal(content.begin() + at, content.begin() + at + 64, before.begin() + at)) return false;
        return true;
    }

    std::filesystem::path dir_;
};

}  // namespace kelvora::crusher
