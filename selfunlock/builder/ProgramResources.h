#pragma once

// The resources built into Kelvora's programs. The self-unlocking stubs are
// among them: type "exefile", name "UnlockSelf" for Linux and "UnlockSelfWin"
// for Windows (present only when the build had the cross compiler). Types and
// names compare without regard to case.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace kelvora::selfunlock {

inline constexpr std::string_view StubResourceType = "exefile";
inline constexpr std::string_view StubResourceName = "UnlockSelf";
inline constexpr std::string_view WindowsStubResourceName = "UnlockSelfWin";

// The system a self-unlocking program runs on.
enum class StubTarget { Linux, Windows };
// The system Kelvora runs on: what a program is made for unless told otherwise.
inline constexpr StubTarget NativeStubTarget = StubTarget::Linux;

// The bytes of the resource, which live as long as the program; nullopt when
// no resource of that type and name is built in.
std::optional<std::span<const std::uint8_t>> findResource(std::string_view type, std::string_view name);

// The stub program's bytes, the front of every self-unlocking program for
// `target`; nullopt when this build has no stub for it.
std::optional<std::span<const std::uint8_t>> stubProgram(StubTarget target = NativeStubTarget);

// Writes all bytes of the resource to `path`, which is created (mode 0755
// less the umask: the resources are programs) or emptied. True when all went
// well; false on any failure (no such resource, the file not writable), with
// nothing left half written at `path` by a write that failed.
bool ExtractResourceToFile(std::string_view type, std::string_view name, const std::filesystem::path& path);

}  // namespace kelvora::selfunlock
