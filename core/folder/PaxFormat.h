#pragma once

// The pieces of the POSIX pax interchange format (POSIX.1-2001, the
// "pax" utility's "pax Interchange Format") that folder archives use: 512-byte
// ustar header blocks, extended-header records "LEN key=value\n", and the
// global header by which Kelvora marks a folder archive (docs/file-formats.md,
// "Folder archives").
//
// Shared by the library, which writes archives with libarchive, and by both
// self-unlocking programs, which read them without it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::folder {

inline constexpr std::size_t BlockSize = 512;
using Block = std::array<std::uint8_t, BlockSize>;

// The keyword of the global header that marks a folder archive, and the
// version of the layout it announces; the totals are for progress only.
inline constexpr std::string_view MarkerKeyword = "KELVORA.folder";
inline constexpr std::string_view MarkerVersion = "1";
inline constexpr std::string_view FilesKeyword = "KELVORA.files";
inline constexpr std::string_view BytesKeyword = "KELVORA.bytes";
// The marker's records fit one block; a longer global header at the start
// is not ours.
inline constexpr std::size_t MaxMarkerData = BlockSize;

// The fields of one ustar header that a reader needs.
struct UstarHeader {
    std::string name;  // prefix + "/" + name when the prefix is set
    std::string linkName;
    char type = '0';
    std::uint32_t mode = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
};

// Whether the block's checksum field matches its bytes (the field counted
// as eight spaces), and it carries the ustar magic.
bool isValidHeader(std::span<const std::uint8_t, BlockSize> block);
bool isZeroBlock(std::span<const std::uint8_t, BlockSize> block);
// Reads a valid header's fields; nullopt for a number field that is not a
// number (octal, or base-256 with its high bit set).
std::optional<UstarHeader> parseHeader(std::span<const std::uint8_t, BlockSize> block);

// One "LEN key=value\n" record.
struct PaxRecord {
    std::string_view key;
    std::string_view value;
};
// The records of an extended header's data; nullopt when they do not parse
// (a length that does not fit, no "=", no line end).
std::optional<std::vector<PaxRecord>> parseRecords(std::string_view data);
// "LEN key=value\n" with LEN counting itself.
std::string formatRecord(std::string_view key, std::string_view value);

// The global header block with its data, padded to whole blocks: the
// marker record first, then the totals.
std::vector<std::uint8_t> markerHeader(std::int64_t files, std::int64_t bytes);

// What the start of a content says about it.
enum class Probe { NeedMore, FolderArchive, NotFolderArchive };
// `start` is the content's first bytes; `complete` says there are no more.
// A folder archive starts with a valid global header ('g') of at most
// MaxMarkerData bytes whose records hold MarkerKeyword; any other start is
// an ordinary file, a ".tar" that a user locked included.
Probe probeFolderArchive(std::span<const std::uint8_t> start, bool complete);
// The bytes a probe may need before it decides.
inline constexpr std::size_t ProbeBytes = BlockSize + MaxMarkerData;

// Octal field of `width` bytes (digits, then NUL), as ustar writes them.
void putOctal(std::span<std::uint8_t> field, std::uint64_t value);
// Fills in the checksum field of a header block whose other fields are set.
void sealHeader(std::span<std::uint8_t, BlockSize> block);

}  // namespace kelvora::folder
