#include "selfunlock/builder/ProgramResources.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

// The stub's bytes, placed by the generated StubResource.cpp.
extern "C" const std::uint8_t kelvora_stub_program_begin[];
extern "C" const std::uint8_t kelvora_stub_program_end[];
#ifdef KELVORA_HAVE_WINDOWS_STUB
extern "C" const std::uint8_t kelvora_windows_stub_program_begin[];
extern "C" const std::uint8_t kelvora_windows_stub_program_end[];
#endif

namespace kelvora::selfunlock {
namespace {

struct Resource {
    std::string_view type;
    std::string_view name;
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

const Resource Resources[] = {
    {StubResourceType, StubResourceName, kelvora_stub_program_begin, kelvora_stub_program_end},
#ifdef KELVORA_HAVE_WINDOWS_STUB
    {StubResourceType, WindowsStubResourceName, kelvora_windows_stub_program_begin, kelvora_windows_stub_program_end},
#endif
};

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// A new file beside `path`, so that the rename into place stays on one file system.
int createSibling(const std::filesystem::path& path, std::filesystem::path& sibling) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08X.tmp", static_cast<unsigned>(random()));
        sibling = path;
        sibling += suffix;
        const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> findResource(std::string_view type, std::string_view name) {
    for (const Resource& resource : Resources) {
        if (equalIgnoringCase(resource.type, type) && equalIgnoringCase(resource.name, name)) {
            return std::span<const std::uint8_t>(resource.begin, resource.end);
        }
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> stubProgram(StubTarget target) {
    return findResource(StubResourceType, target == StubTarget::Windows ? WindowsStubResourceName : StubResourceName);
}

bool ExtractResourceToFile(std::string_view type, std::string_view name, const std::filesystem::path& path) {
    const auto bytes = findResource(type, name);
    if (!bytes || path.empty()) return false;
    std::filesystem::path sibling;
    const int fd = createSibling(path, sibling);
    if (fd < 0) return false;
    const bool written = writeAll(fd, *bytes);
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(sibling.c_str(), path.c_str()) == 0) return true;
    ::unlink(sibling.c_str());
    return false;
}

}  // namespace kelvora::selfunlock
