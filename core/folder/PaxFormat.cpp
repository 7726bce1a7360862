#include "core/folder/PaxFormat.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kelvora::folder {
namespace {

// Field places of a ustar header (POSIX.1-2001, "ustar Interchange Format").
struct Field {
    std::size_t offset;
    std::size_t width;
};
constexpr Field NameField{0, 100};
constexpr Field ModeField{100, 8};
constexpr Field UidField{108, 8};
constexpr Field GidField{116, 8};
constexpr Field SizeField{124, 12};
constexpr Field MtimeField{136, 12};
constexpr Field ChecksumField{148, 8};
constexpr std::size_t TypeOffset = 156;
constexpr Field LinkField{157, 100};
constexpr Field MagicField{257, 6};
constexpr Field VersionField{263, 2};
constexpr Field PrefixField{345, 155};

std::string_view textOf(std::span<const std::uint8_t, BlockSize> block, Field field) {
    const auto* start = reinterpret_cast<const char*>(block.data() + field.offset);
    return {start, ::strnlen(start, field.width)};
}

// An octal number (leading spaces allowed, ended by a space or NUL), or a
// base-256 one (high bit of the first byte set), as GNU tar and libarchive
// write sizes and times that do not fit the octal digits.
std::optional<std::int64_t> numberOf(std::span<const std::uint8_t, BlockSize> block, Field field) {
    const std::uint8_t* bytes = block.data() + field.offset;
    if (bytes[0] & 0x80) {
        if (bytes[0] != 0x80) return std::nullopt;  // negative, or too big
        std::uint64_t value = 0;
        for (std::size_t i = 1; i < field.width; ++i) {
            if (value >> 55) return std::nullopt;
            value = (value << 8) | bytes[i];
        }
        if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    std::size_t i = 0;
    while (i < field.width && bytes[i] == ' ')
        ++i;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; i < field.width && bytes[i] >= '0' && bytes[i] <= '7'; ++i, ++digits) {
        if (value >> 60) return std::nullopt;
        value = value * 8 + (bytes[i] - '0');
    }
    if (i < field.width && bytes[i] != ' ' && bytes[i] != '\0') return std::nullopt;
    if (digits == 0 && i < field.width && bytes[i] != '\0' && bytes[i] != ' ') return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::uint64_t checksumOf(std::span<const std::uint8_t, BlockSize> block, bool signedBytes) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < BlockSize; ++i) {
        const bool inField = i >= ChecksumField.offset && i < ChecksumField.offset + ChecksumField.width;
        const std::uint8_t byte = inField ? ' ' : block[i];
        sum += signedBytes ? static_cast<std::int8_t>(byte) : byte;
    }
    return static_cast<std::uint64_t>(sum);
}

void putText(std::span<std::uint8_t> block, Field field, std::string_view text) {
    std::memcpy(block.data() + field.offset, text.data(), std::min(text.size(), field.width));
}

}  // namespace

bool isZeroBlock(std::span<const std::uint8_t, BlockSize> block) {
    return std::all_of(block.begin(), block.end(), [](std::uint8_t byte) { return byte == 0; });
}

bool isValidHeader(std::span<const std::uint8_t, BlockSize> block) {
    // "ustar\0" with version "00" (POSIX), or "ustar " with " \0" (GNU).
    const std::string_view magic(reinterpret_cast<const char*>(block.data() + MagicField.offset), MagicField.width);
    if (magic.substr(0, 5) != "ustar") return false;
    const std::optional<std::int64_t> stored = numberOf(block, ChecksumField);
    if (!stored) return false;
    const auto value = static_cast<std::uint64_t>(*stored);
    // Some old writers summed signed bytes.
    return value == checksumOf(block, false) || value == checksumOf(block, true);
}

std::optional<UstarHeader> parseHeader(std::span<const std::uint8_t, BlockSize> block) {
    UstarHeader header;
    const std::optional<std::int64_t> mode = numberOf(block, ModeField);
    const std::optional<std::int64_t> size = numberOf(block, SizeField);
    const std::optional<std::int64_t> mtime = numberOf(block, MtimeField);
    if (!mode || !size || !mtime) return std::nullopt;
    header.mode = static_cast<std::uint32_t>(*mode & 07777);
    header.size = *size;
    header.mtime = *mtime;
    header.type = static_cast<char>(block[TypeOffset]);
    header.name = std::string(textOf(block, NameField));
    // The prefix field is POSIX ustar's; GNU's own headers use its place
    // for other fields.
    const std::string_view magic(reinterpret_cast<const char*>(block.data() + MagicField.offset), MagicField.width);
    if (magic == std::string_view("ustar\0", 6)) {
        const std::string_view prefix = textOf(block, PrefixField);
        if (!prefix.empty()) header.name = std::string(prefix) + "/" + header.name;
    }
    header.linkName = std::string(textOf(block, LinkField));
    return header;
}

std::optional<std::vector<PaxRecord>> parseRecords(std::string_view data) {
    std::vector<PaxRecord> records;
    while (!data.empty()) {
        std::size_t length = 0;
        const auto [end, error] = std::from_chars(data.data(), data.data() + data.size(), length);
        if (error != std::errc() || end == data.data() || length > data.size() || *end != ' ') return std::nullopt;
        const std::string_view record = data.substr(0, length);
        data.remove_prefix(length);
        if (record.back() != '\n') return std::nullopt;
        const std::string_view body = record.substr(static_cast<std::size_t>(end - record.data()) + 1,
                                                    length - static_cast<std::size_t>(end - record.data()) - 2);
        const std::size_t equals = body.find('=');
        if (equals == std::string_view::npos || equals == 0) return std::nullopt;
        records.push_back({body.substr(0, equals), body.substr(equals + 1)});
    }
    return records;
}

std::string formatRecord(std::string_view key, std::string_view value) {
    // LEN counts its own digits: try the length with as many digits as it has.
    const std::size_t rest = 1 + key.size() + 1 + value.size() + 1;
    std::size_t length = rest + 1;
    while (std::to_string(length).size() + rest != length)
        length = std::to_string(length).size() + rest;
    return std::to_string(length) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

void putOctal(std::span<std::uint8_t> field, std::uint64_t value) {
    const std::size_t digits = field.size() - 1;
    for (std::size_t i = digits; i-- > 0;) {
        field[i] = static_cast<std::uint8_t>('0' + (value & 7));
        value >>= 3;
    }
    field[digits] = '\0';
}

void sealHeader(std::span<std::uint8_t, BlockSize> block) {
    const std::uint64_t sum = checksumOf(block, false);
    // Six digits, NUL, space: the form every tar writes.
    putOctal(block.subspan(ChecksumField.offset, 7), sum);
    block[ChecksumField.offset + 7] = ' ';
}

std::vector<std::uint8_t> markerHeader(std::int64_t files, std::int64_t bytes) {
    const std::string data = formatRecord(MarkerKeyword, MarkerVersion) +
                             formatRecord(FilesKeyword, std::to_string(files)) +
                             formatRecord(BytesKeyword, std::to_string(bytes));
    std::vector<std::uint8_t> out(BlockSize + (data.size() + BlockSize - 1) / BlockSize * BlockSize, 0);
    const std::span<std::uint8_t, BlockSize> block(out.data(), BlockSize);
    putText(block, NameField, "pax_global_header");
    putOctal(block.subspan(ModeField.offset, ModeField.width), 0644);
    putOctal(block.subspan(UidField.offset, UidField.width), 0);
    putOctal(block.subspan(GidField.offset, GidField.width), 0);
    putOctal(block.subspan(SizeField.offset, SizeField.width), data.size());
    putOctal(block.subspan(MtimeField.offset, MtimeField.width), 0);
    block[TypeOffset] = 'g';
    putText(block, MagicField, std::string_view("ustar\0", 6));
    putText(block, VersionField, "00");
    sealHeader(block);
    std::memcpy(out.data() + BlockSize, data.data(), data.size());
    return out;
}

Probe probeFolderArchive(std::span<const std::uint8_t> start, bool complete) {
    if (start.size() < BlockSize) return complete ? Probe::NotFolderArchive : Probe::NeedMore;
    const std::span<const std::uint8_t, BlockSize> block(start.data(), BlockSize);
    if (!isValidHeader(block)) return Probe::NotFolderArchive;
    const std::optional<UstarHeader> header = parseHeader(block);
    if (!header || header->type != 'g' || header->size <= 0 ||
        header->size > static_cast<std::int64_t>(MaxMarkerData)) {
        return Probe::NotFolderArchive;
    }
    const auto needed = BlockSize + static_cast<std::size_t>(header->size);
    if (start.size() < needed) return complete ? Probe::NotFolderArchive : Probe::NeedMore;
    const std::string_view data(reinterpret_cast<const char*>(start.data() + BlockSize),
                                static_cast<std::size_t>(header->size));
    const std::optional<std::vector<PaxRecord>> records = parseRecords(data);
    if (!records) return Probe::NotFolderArchive;
    const bool marked = std::any_of(records->begin(), records->end(),
                                    [](const PaxRecord& record) { return record.key == MarkerKeyword; });
    return marked ? Probe::FolderArchive : Probe::NotFolderArchive;
}

}  // namespace kelvora::folder
