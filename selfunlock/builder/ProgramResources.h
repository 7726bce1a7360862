#pragma once

// The resources built into Kelvora's programs. The self-unlocking stub is one
// of them: type "exefile", name "UnlockSelf". Types and names compare without
// regard to case.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace kelvora::selfunlock {

inline constexpr std::string_view StubResourceType = "exefile";
inline constexpr std::string_view StubResourceName = "UnlockSelf";

// The bytes of the resource, which live as long as the program; nullopt when
// no resource of that type and name is built in.
std::optional<std::span<const std::uint8_t>> findResource(std::string_view type, std::string_view name);

// The stub program's bytes, the front of every self-unlocking program.
std::span<const std::uint8_t> stubProgram();

// Writes all bytes of the resource to `path`, which is created (mode 0755
// less the umask: the resources are programs) or emptied. True when all went
// well; false on any failure (no such resource, the file not writable), with
// nothing left half written at `path` by a write that failed.
bool ExtractResourceToFile(std::string_view type, std::string_view name, const std::filesystem::path& path);

}  // namespace kelvora::selfunlock
