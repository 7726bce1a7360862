/*
 * Finds program images linked into the binary by type and name, and can write one out as an
 * executable file. A fixed table pairs each name with the start and end of its bytes, and both
 * stubProgram and ExtractResourceToFile go through findResource to search it. The spans handed out
 * point straight at the linked bytes, without a copy.
 */
#include "selfunlock/builder/ProgramResources.h"

#include "core/io/Errors.h"
#include "core/io/FileOutput.h"

#include <algorithm>
#include <cctype>
#include <string>

// The stub's bytes, placed by the generated StubResource.cpp.
extern "C" const std::uint8_t kelvora_stub_program_begin[];
extern "C" const std::uint8_t kelvora_stub_program_end[];
#ifdef KELVORA_HAVE_WINDOWS_STUB
// Declared under the same switch as its table entry, so a build without the Windows stub still
// links and the lookup answers nullopt.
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

// Texts of different length are unequal. The casts are needed because std::tolower is undefined
// for a negative char other than EOF, which a byte above 127 can be.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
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
    try {
        saveToFile(path, *bytes, {.permissions = 0755});
    } catch (const Exception&) {
        return false;  // the caller only needs to know that no program is there
    }
    return true;
}

}  // namespace kelvora::selfunlock
