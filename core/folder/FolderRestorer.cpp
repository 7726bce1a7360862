/*
 * Unpacks a tar stream in the pax layout into a folder while its bytes arrive, in pieces of
 * whatever length the caller writes. FolderRestorer is the outward stream and hands each piece to
 * Parser, a state machine that gathers blocks and extended headers, checks that entries lie below
 * one root folder, and passes folders, links and file data to a TreeBuilder. What extended headers
 * say is held back and applied to the entry that follows them. The first header must be the global
 * marker and the first entry the root folder. After the last write the caller must call finish(),
 * which commits the tree and returns its path; an archive that is cut short raises there instead.
 */
#include "core/folder/FolderRestorer.h"

#include "core/folder/FolderErrors.h"
#include "core/folder/PaxFormat.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace kelvora::folder {
namespace {

namespace fs = std::filesystem;
namespace text = messages;

// Accepts a value only when the whole text is one number from 0 up to the int64 maximum. "120"
// gives 120, while "", "12a", "-5" and a number too large for the type give no value, which
// callers must handle.
std::optional<std::int64_t> decimal(std::string_view value) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || number < 0) return std::nullopt;
    return number;
}

// "seconds[.fraction]" of a pax time record, the fraction cut to nanoseconds.
std::optional<std::pair<std::int64_t, std::uint32_t>> paxTime(std::string_view value) {
    // Without a dot, find() gives npos and substr() then takes the whole text as seconds.
    const std::size_t dot = value.find('.');
    const std::string_view whole = value.substr(0, dot);
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
    if (error != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
    std::uint32_t nanoseconds = 0;
    if (dot != std::string_view::npos) {
        const std::string_view fraction = value.substr(dot + 1);
        // Nine digits are read, missing ones as zeros, so the result is a count of nanoseconds:
        // "12.5" reads 5 and eight zeros, giving 500,000,000.
        for (std::size_t i = 0; i < 9; ++i) {
            const char digit = i < fraction.size() ? fraction[i] : '0';
            if (digit < '0' || digit > '9') return std::nullopt;
            nanoseconds = nanoseconds * 10 + static_cast<std::uint32_t>(digit - '0');
        }
        // A time before 1970 with a fraction counts back from the next lower second.
        if (value.starts_with('-') && nanoseconds != 0) {
            // The nanoseconds must count forward from the second. "-1.5" first reads as -1 and
            // 500,000,000, then becomes -2 and 500,000,000, which is -2 + 0.5. The sign is taken
            // from the text because "-0.5" reads its seconds as plain 0.
            seconds -= 1;
            nanoseconds = 1'000'000'000 - nanoseconds;
        }
    }
    return std::make_pair(seconds, nanoseconds);
}

// Bytes from the end of the data to the next block boundary. With tar's 512-byte blocks, 1000
// leaves 488 over and needs 24; for 1024 the inner part gives 512, which the outer remainder turns
// into 0 instead of a whole extra block.
std::int64_t padding(std::int64_t size) {
    return (static_cast<std::int64_t>(BlockSize) - size % static_cast<std::int64_t>(BlockSize)) %
           static_cast<std::int64_t>(BlockSize);
}

// What the extended headers before an entry said about it.
struct Pending {
    // An unset optional means that no record spoke of the value, and entryFrom() then falls back
    // to the entry's own header.
    std::optional<std::string> path;
    std::optional<std::string> linkPath;
    std::optional<std::int64_t> size;
    std::optional<std::pair<std::int64_t, std::uint32_t>> mtime;
    std::optional<std::string> sparseName;
    std::optional<std::int64_t> sparseRealSize;
    bool sparse = false;        // GNU.sparse.major/minor seen
    bool sparseFormat1 = true;  // and they said 1.0, the one format read here
};

// One entry after its own header and the extended ones before it have been merged by entryFrom().
// For a sparse file size covers the map and the data pieces, while realSize is the length of the
// restored file, holes included.
struct Entry {
    std::string path;
    std::string linkPath;
    char type = '0';
    std::int64_t size = 0;  // bytes of data in the archive
    EntryAttributes attributes;
    bool sparse = false;
    std::int64_t realSize = 0;
};

// One piece of a sparse file: where its bytes go.
struct SparsePiece {
    // Offsets are positions in the restored file, not in the archive. deliver() moves offset up
    // and length down as bytes arrive, so a piece describes what is still to be written.
    std::int64_t offset;
    std::int64_t length;
};

}  // namespace

// Holds all the state of one restore between writes, since a header, a name or a file may be split
// at any byte. Handlers run when their block or header is complete and set the phase that decides
// how the next bytes are read. An exception leaves the state as it was at that point; there is no
// way to resume with the next entry.
class FolderRestorer::Parser {
public:
    // The tree is built in the target's parent folder, or in "." when the target is a bare name
    // such as "Photos", whose parent path is empty. The callback given to the tree holds this
    // object's address, so a Parser must stay where it was made.
    Parser(fs::path target, ExistingName existing, ProgressState& progress, NoteSink notes, RestoreLimits limits)
        : target_(std::move(target)),
          existing_(existing),
          progress_(progress),
          notes_(std::move(notes)),
          limits_(limits),
          tree_(target_.parent_path().empty() ? fs::path(".") : target_.parent_path(),
                [this](const std::string& name, const std::string& storedAs) {
                    if (notes_) notes_(text::storedAs(name, storedAs));
                }) {}

    bool ended() const noexcept { return phase_ == Phase::Ended; }

    void take(std::span<const std::uint8_t> data) {
        // A single write may span many entries, so step() is repeated, each call using at most
        // what the current phase wants.
        while (!data.empty()) {
            const std::size_t used = step(data);
            data = data.subspan(used);
        }
    }

    // Raises before the commit if the stream stopped in the middle of an entry, lacks its closing
    // zeros or held no root folder, so an incomplete tree is not committed.
    fs::path finish() {
        // One zero block and then the end: a writer that left out the second.
        if (phase_ == Phase::Header && filled_ == 0 && zeroBlocks_ == 1) phase_ = Phase::Ended;
        if (phase_ != Phase::Ended) throw EFolderArchive("it is cut short");
        if (rootName_.empty()) throw EFolderArchive("it holds no folder");
        return tree_.commit(target_, existing_);
    }

private:
    // Header leads to Extended, to SparseMap or Data for files, or to Skip for padding and unused
    // data. These lead back to Header, until two zero blocks bring Ended.
    enum class Phase { Header, Extended, SparseMap, Data, Skip, Ended };

    // Consumes a part of data for the current phase; returns how much.
    std::size_t step(std::span<const std::uint8_t> data) {
        switch (phase_) {
            case Phase::Header:
            case Phase::SparseMap: {
                // Headers and map blocks are gathered in block_ because their handlers need whole
                // blocks. With 500 bytes of 512 already held, a write of 100 gives 12 here and the
                // other 88 go to the next step.
                const std::size_t n = std::min(BlockSize - filled_, data.size());
                std::memcpy(block_.data() + filled_, data.data(), n);
                filled_ += n;
                if (filled_ == BlockSize) {
                    // Reset before the handler runs, so that the next block starts afresh;
                    // finish() also relies on 0 to mean that no partial header is waiting.
                    filled_ = 0;
                    phase_ == Phase::Header ? onHeader() : onSparseMapBlock();
                }
                return n;
            }
            case Phase::Extended: {
                const std::size_t n = std::min(extendedWanted_ - extended_.size(), data.size());
                extended_.append(reinterpret_cast<const char*>(data.data()), n);
                if (extended_.size() == extendedWanted_) onExtended();
                return n;
            }
            case Phase::Data: {
                const auto n = static_cast<std::size_t>(std::min<std::int64_t>(remaining_, std::ssize(data)));
                deliver(data.first(n));
                remaining_ -= static_cast<std::int64_t>(n);
                // endFile() changes the phase and sets remaining_ for the padding, so it must come
                // after the subtraction.
                if (remaining_ == 0) endFile();
                return n;
            }
            case Phase::Skip: {
                const auto n = static_cast<std::size_t>(std::min<std::int64_t>(remaining_, std::ssize(data)));
                remaining_ -= static_cast<std::int64_t>(n);
                if (remaining_ == 0) phase_ = Phase::Header;
                return n;
            }
            case Phase::Ended:
                // Zeros may pad an archive to a block size; anything else
                // after its end was put there by something else.
                if (std::any_of(data.begin(), data.end(), [](std::uint8_t byte) { return byte != 0; })) {
                    throw EFolderArchive("it holds an entry after its end");
                }
                return data.size();
        }
        return data.size();
    }

    // Zero bytes go straight to Header, so that an entry without padding does not leave the parser
    // waiting in Skip at the end of the input.
    void skip(std::int64_t bytes) {
        remaining_ = bytes;
        phase_ = bytes > 0 ? Phase::Skip : Phase::Header;
    }

    void onHeader() {
        if (isZeroBlock(block_)) {
            // The end of a tar archive is two zero blocks. The first only counts, and a header
            // after it is refused by the next check.
            if (++zeroBlocks_ == 2) phase_ = Phase::Ended;
            return;
        }
        if (zeroBlocks_ != 0) throw EFolderArchive("it holds an entry after its end");
        if (!isValidHeader(block_)) throw EFolderArchive("an entry's header fails its checksum");
        std::optional<UstarHeader> header = parseHeader(block_);
        if (!header) throw EFolderArchive("an entry's header holds a number that does not read");
        // Type 'g' is a global header. Whether it really is the marker is decided in onGlobal(),
        // once its records have been gathered.
        if (!markerSeen_ && header->type != 'g') throw EFolderArchive("it does not start with Kelvora's folder marker");
        switch (header->type) {
            case 'x':
            case 'g':
            case 'L':
            case 'K':
                return startExtended(*header);
            default:
                return onEntry(*header);
        }
    }

    void startExtended(const UstarHeader& header) {
        // The header is collected in memory as a whole before it is parsed, so its declared size
        // is checked before a byte of it is taken.
        if (header.size < 0 || static_cast<std::uint64_t>(header.size) > limits_.maxExtendedHeader) {
            throw EFolderArchive("an extended header of " + std::to_string(header.size) + " bytes, more than the " +
                                 std::to_string(limits_.maxExtendedHeader) + " that names and attributes may take");
        }
        extendedType_ = header.type;
        extendedWanted_ = static_cast<std::size_t>(header.size);
        extendedPadding_ = padding(header.size);
        extended_.clear();
        phase_ = Phase::Extended;
        // An empty header is completed at once and does not wait for input.
        if (extendedWanted_ == 0) onExtended();
    }

    void onExtended() {
        const char type = extendedType_;
        std::string data = std::move(extended_);
        // A moved-from string is valid but its content is unspecified, so it is emptied explicitly
        // before the next header appends to it.
        extended_.clear();
        // Sets the next phase before the records are read, so that each return below leaves the
        // parser on the padding or on the next header. Type and data were copied out first.
        skip(extendedPadding_);
        if (type == 'L' || type == 'K') {
            // GNU long names: the name, ended by a NUL.
            std::string name(data.c_str());
            (type == 'L' ? pending_.path : pending_.linkPath) = std::move(name);
            return;
        }
        const std::optional<std::vector<PaxRecord>> records = parseRecords(data);
        if (!records) throw EFolderArchive("an extended header's records do not read");
        if (type == 'g') return onGlobal(*records);
        for (const PaxRecord& record : *records)
            applyRecord(record);
    }

    void onGlobal(const std::vector<PaxRecord>& records) {
        // Only the first global header is checked for the marker and may set the totals.
        if (markerSeen_) return;  // later global headers say nothing Kelvora uses
        const auto find = [&](std::string_view key) -> std::optional<std::string_view> {
            for (const PaxRecord& record : records)
                if (record.key == key) return record.value;
            return std::nullopt;
        };
        const std::optional<std::string_view> version = find(MarkerKeyword);
        if (!version) throw EFolderArchive("it does not start with Kelvora's folder marker");
        if (*version != MarkerVersion) throw EFolderArchive("it was made by a later Kelvora");
        markerSeen_ = true;
        // The totals serve the progress display, so a count that does not read becomes 0 and the
        // restore goes on.
        if (const auto files = find(FilesKeyword)) progress_.TreeFilesTotal.store(decimal(*files).value_or(0));
        if (const auto bytes = find(BytesKeyword)) progress_.TreeBytesTotal.store(decimal(*bytes).value_or(0));
    }

    void applyRecord(const PaxRecord& record) {
        const std::string_view key = record.key;
        const std::string_view value = record.value;
        if (key == "path") {
            pending_.path = std::string(value);
        } else if (key == "linkpath") {
            pending_.linkPath = std::string(value);
        } else if (key == "size") {
            pending_.size = decimal(value);
            // A wrong size would make the parser take file data for headers, so it is refused,
            // whereas a time that does not read falls back to the header's.
            if (!pending_.size) throw EFolderArchive("an entry's size does not read");
        } else if (key == "mtime") {
            pending_.mtime = paxTime(value);
        } else if (key == "GNU.sparse.major" || key == "GNU.sparse.minor") {
            pending_.sparse = true;
            // Format 1.0 is spread over two records, major "1" and minor "0". Any other value
            // marks the layout as unreadable, and entryFrom() raises once the entry's name is
            // known.
            if (value != (key == "GNU.sparse.major" ? "1" : "0")) pending_.sparseFormat1 = false;
        } else if (key == "GNU.sparse.name") {
            pending_.sparseName = std::string(value);
        } else if (key == "GNU.sparse.realsize") {
            pending_.sparseRealSize = decimal(value);
        } else if (key.starts_with("GNU.sparse.")) {
            // The 0.x sparse layouts keep their map in these records.
            pending_.sparse = true;
            pending_.sparseFormat1 = false;
        }
        // Everything else (times of access and change, owners, charsets,
        // vendors' records) is not restored.
    }

    Entry entryFrom(const UstarHeader& header) {
        // Taking the pending values also clears them; otherwise a long name or size would carry
        // over to the next entry.
        Pending pending = std::exchange(pending_, Pending{});
        Entry entry;
        entry.type = header.type;
        // The sparse name comes first because GNU tar puts a made-up placeholder path on format
        // 1.0 files and the true name in GNU.sparse.name. A pax path goes before the header's name
        // field, which is short and may be cut.
        entry.path = pending.sparseName ? *pending.sparseName : pending.path ? *pending.path : header.name;
        entry.linkPath = pending.linkPath ? *pending.linkPath : header.linkName;
        entry.size = pending.size ? *pending.size : header.size;
        entry.attributes.mode = header.mode & 0777;  // never set-user-ID, set-group-ID or sticky
        entry.attributes.mtime = pending.mtime ? pending.mtime->first : header.mtime;
        entry.attributes.mtimeNanoseconds = pending.mtime ? pending.mtime->second : 0;
        if (entry.size < 0) throw EFolderArchive("an entry's size does not read");
        if (pending.sparse) {
            if (!pending.sparseFormat1 || !pending.sparseRealSize) {
                throw EFolderArchive("\"" + printable(entry.path) + "\" is a sparse file of a layout not read here");
            }
            entry.sparse = true;
            entry.realSize = *pending.sparseRealSize;
        }
        return entry;
    }

    // The entry's components below the root, checked: never outside it.
    std::vector<std::string> placeOf(const std::string& path, bool isRootCandidate) {
        if (path.size() > limits_.maxPath) throw EUnsafeEntry(path, text::NameTooLong);
        // Pax values are counted by length and can contain a NUL, at which system calls would cut
        // the name short.
        if (path.empty() || path.find('\0') != std::string::npos) throw EUnsafeEntry(path, text::BadName);
        if (path.front() == '/') throw EUnsafeEntry(path, text::Absolute);
        std::vector<std::string> parts;
        std::size_t start = 0;
        // Empty parts and "." are dropped, so "NAME/./sub//x" gives NAME, sub and x, and the
        // trailing slash of "NAME/" adds nothing. ".." is refused outright, even where it would
        // stay inside the root.
        while (start <= path.size()) {
            const std::size_t slash = std::min(path.find('/', start), path.size());
            const std::string_view part(path.data() + start, slash - start);
            if (part == "..") throw EUnsafeEntry(path, text::DotDot);
            if (!part.empty() && part != ".") parts.emplace_back(part);
            start = slash + 1;
        }
        if (parts.empty()) throw EUnsafeEntry(path, text::BadName);
        if (rootName_.empty()) {
            // The first entry names the root, and it must be a folder entry with a single
            // component. Later entries must begin with that same name.
            if (!isRootCandidate || parts.size() != 1) throw EFolderArchive("it does not start with its folder");
            rootName_ = parts.front();
        } else if (parts.front() != rootName_) {
            throw EUnsafeEntry(path, text::OtherRoot);
        }
        // The root's own name is removed, so an empty result means the root folder itself.
        parts.erase(parts.begin());
        return parts;
    }

    void onEntry(const UstarHeader& header) {
        // Cancelling is looked at here once per entry, not while the data of a file is being
        // delivered.
        if (progress_.cancelRequested()) throw EAESExitError();
        Entry entry = entryFrom(header);
        switch (entry.type) {
            case '0':
            case '\0':
            case '7':
                // Files return without skip(), because startFile() has already set the phase for
                // the map, the data or the padding. '\0' is the regular file of old tar archives,
                // and '7' a contiguous file, treated as a regular one.
                return guarded(entry, [&] { startFile(entry); });
            case '5':
                guarded(entry, [&] {
                    const std::vector<std::string> parts = placeOf(entry.path, true);
                    tree_.enter(parts, &entry.attributes);
                });
                // Folders and links normally carry no data, but a declared size is still passed
                // over so that the next header is found at its place.
                return skip(entry.size + padding(entry.size));
            case '2':
                guarded(entry, [&] { makeSymlink(entry); });
                return skip(entry.size + padding(entry.size));
            case '1':
                guarded(entry, [&] { makeHardLink(entry); });
                return skip(entry.size + padding(entry.size));
            case '3':
            case '4':
            case '6':
                throw EUnsafeEntry(entry.path, text::DeviceEntry);
            default:
                throw EFolderArchive("\"" + printable(entry.path) + "\" is an entry of a kind not read here ('" +
                                     printable(std::string(1, entry.type)) + "')");
        }
    }

    // Words the tree's refusals with the entry's name.
    template <class Work>
    void guarded(const Entry& entry, Work&& work) {
        // The tree knows only the reason of a refusal, not the archive path. Refusals raised by
        // placeOf() are of another type and pass through unchanged.
        try {
            work();
        } catch (const EEntryRefused& refused) {
            switch (refused.reason) {
                case EEntryRefused::Reason::LinkInPath:
                    throw EUnsafeEntry(entry.path, text::LinkInPath);
                case EEntryRefused::Reason::AlreadyThere:
                    throw EUnsafeEntry(entry.path, text::Twice);
                case EEntryRefused::Reason::TargetMissing:
                    throw EUnsafeEntry(entry.path, text::HardLinkOutside);
                case EEntryRefused::Reason::BadName:
                    throw EUnsafeEntry(entry.path, text::BadName);
            }
            throw;
        }
    }

    // The entry's folder entered; returns its own name.
    std::string enterFolderOf(const Entry& entry) {
        // The last component is split off and the tree enters what remains: "NAME/a/b.txt" enters
        // a and returns "b.txt". False is passed because a file or link cannot be the root.
        std::vector<std::string> parts = placeOf(entry.path, false);
        if (parts.empty()) throw EUnsafeEntry(entry.path, text::Twice);  // it would stand in for the folder
        std::string name = std::move(parts.back());
        parts.pop_back();
        tree_.enter(parts);
        return name;
    }

    void makeSymlink(const Entry& entry) {
        // The link's target is checked for length and NUL but may point anywhere, since it is
        // stored as text and not followed here.
        if (entry.linkPath.empty() || entry.linkPath.size() > limits_.maxPath ||
            entry.linkPath.find('\0') != std::string::npos) {
            throw EUnsafeEntry(entry.path, text::BadName);
        }
        const std::string name = enterFolderOf(entry);
        // False means that no link was made. That is reported as a note, and the restore
        // continues.
        if (!tree_.makeSymlink(name, entry.linkPath, entry.attributes) && notes_) {
            notes_(text::note(entry.path, text::SymlinkNotRestored));
        }
    }

    void makeHardLink(const Entry& entry) {
        const std::string name = enterFolderOf(entry);
        std::vector<std::string> target;
        try {
            // A hard link's target is a path within the archive, so it goes through the same
            // checks as an entry. A failure is reported under the link's own name, not the
            // target's.
            target = placeOf(entry.linkPath, false);
        } catch (const EUnsafeEntry&) {
            throw EUnsafeEntry(entry.path, text::HardLinkOutside);
        }
        tree_.makeHardLink(name, target);
    }

    void startFile(const Entry& entry) {
        const std::string name = enterFolderOf(entry);
        file_ = tree_.createFile(name);
        // Copied, because the entry lives in onEntry() while the data arrives over later writes.
        fileEntry_ = entry;
        fileOffset_ = 0;
        fileDataDone_ = 0;
        pieces_.clear();
        piece_ = 0;
        if (entry.sparse) {
            mapNumbers_.clear();
            mapDigits_.clear();
            mapBytes_ = 0;
            phase_ = Phase::SparseMap;
            return;
        }
        // A plain file has no holes, so its real size is its archived size; endFile() can then
        // treat both kinds alike.
        fileEntry_.realSize = entry.size;
        startData(entry.size);
    }

    void startData(std::int64_t bytes) {
        remaining_ = bytes;
        phase_ = Phase::Data;
        // An empty file has no data to bring step() to endFile(), so it is finished here.
        if (bytes == 0) endFile();
    }

    // The GNU sparse 1.0 map: decimal numbers, one a line, in whole blocks
    // before the data: the count of pieces, then offset and length of each.
    void onSparseMapBlock() {
        mapBytes_ += static_cast<std::int64_t>(BlockSize);
        for (const std::uint8_t byte : block_) {
            // What follows the last number in its block is padding and is not examined.
            if (mapComplete()) break;
            if (byte >= '0' && byte <= '9') {
                if (mapDigits_.size() >= 19) throw EFolderArchive("a sparse file's map does not read");
                mapDigits_.push_back(static_cast<char>(byte));
            } else if (byte == '\n' && !mapDigits_.empty()) {
                mapNumbers_.push_back(*decimal(mapDigits_));
                mapDigits_.clear();
                // The count is checked as soon as it is read, before the list of numbers can grow
                // to match it.
                if (mapNumbers_.size() == 1 && static_cast<std::uint64_t>(mapNumbers_[0]) > limits_.maxSparsePieces) {
                    throw EFolderArchive("a sparse file of more than " + std::to_string(limits_.maxSparsePieces) +
                                         " pieces");
                }
            } else {
                throw EFolderArchive("a sparse file's map does not read");
            }
        }
        if (!mapComplete()) {
            // The entry's size covers map and data, so a map that has used all of it without being
            // complete cannot be valid.
            if (mapBytes_ >= fileEntry_.size) throw EFolderArchive("a sparse file's map does not read");
            return;
        }
        std::int64_t dataBytes = 0;
        std::int64_t end = 0;
        for (std::size_t i = 1; i + 1 < mapNumbers_.size(); i += 2) {
            const SparsePiece piece{mapNumbers_[i], mapNumbers_[i + 1]};
            // Pieces must be in rising order, without overlap, and end within the real size. After
            // a piece at 0 of length 10, one at offset 5 is refused. Subtracting the offset avoids
            // the overflow that offset + length could cause.
            if (piece.offset < end || piece.length > fileEntry_.realSize - piece.offset) {
                throw EFolderArchive("a sparse file's map does not read");
            }
            end = piece.offset + piece.length;
            dataBytes += piece.length;
            // Empty pieces carry no bytes and are dropped, so deliver() finds room in each piece
            // it reaches.
            if (piece.length > 0) pieces_.push_back(piece);
        }
        // One 512-byte map block and pieces of 4096 and 8192 bytes need a size of exactly 12800.
        // With this check the data phase ends where the pieces do, and pieces_ is not read past
        // its end.
        if (mapBytes_ + dataBytes != fileEntry_.size) throw EFolderArchive("a sparse file's map does not read");
        startData(dataBytes);
    }

    bool mapComplete() const {
        // The first number is the count of pieces, each with two numbers of its own: a count of 2
        // is complete at five numbers, a count of 0 at one.
        return !mapNumbers_.empty() && mapNumbers_.size() == 1 + 2 * static_cast<std::size_t>(mapNumbers_[0]);
    }

    void deliver(std::span<const std::uint8_t> data) {
        progress_.TreeBytesDone.fetch_add(std::ssize(data));
        fileDataDone_ += std::ssize(data);
        if (!fileEntry_.sparse) {
            file_->writeAt(fileOffset_, data);
            fileOffset_ += std::ssize(data);
        } else {
            while (!data.empty()) {
                // Changed in place, so that a piece can be split over several writes. If 600 bytes
                // arrive for a piece at 4096 of length 1000, it becomes 4696 with 400 left.
                SparsePiece& piece = pieces_[piece_];
                const auto n = static_cast<std::size_t>(std::min<std::int64_t>(piece.length, std::ssize(data)));
                file_->writeAt(piece.offset, data.first(n));
                piece.offset += static_cast<std::int64_t>(n);
                piece.length -= static_cast<std::int64_t>(n);
                data = data.subspan(n);
                if (piece.length == 0) ++piece_;
            }
        }
    }

    void endFile() {
        // The real size is passed as well because a hole at the end of a sparse file is not
        // written by any piece.
        file_->finish(fileEntry_.realSize, fileEntry_.attributes);
        file_.reset();
        progress_.TreeFilesDone.fetch_add(1);
        // A sparse file's holes count as done with it.
        progress_.TreeBytesDone.fetch_add(fileEntry_.realSize - fileDataDone_);
        // The map fills whole blocks, so the padding of the entry's full size is also that of its
        // data.
        skip(padding(fileEntry_.size));
    }

    fs::path target_;
    ExistingName existing_;
    ProgressState& progress_;
    NoteSink notes_;
    RestoreLimits limits_;
    // Must stay declared after target_ and notes_: members are initialised in this order, and the
    // tree's constructor arguments use both.
    TreeBuilder tree_;

    Phase phase_ = Phase::Header;
    Block block_{};
    std::size_t filled_ = 0;
    int zeroBlocks_ = 0;
    // Shared by Data and Skip, which are not active at the same time: bytes left until the phase
    // ends.
    std::int64_t remaining_ = 0;
    bool markerSeen_ = false;
    // Empty until the first entry has been placed, which placeOf() and finish() use as the sign
    // that no root exists yet.
    std::string rootName_;

    char extendedType_ = 'x';
    std::string extended_;
    std::size_t extendedWanted_ = 0;
    std::int64_t extendedPadding_ = 0;
    Pending pending_;

    std::unique_ptr<TreeFile> file_;
    Entry fileEntry_;
    std::int64_t fileOffset_ = 0;
    std::vector<SparsePiece> pieces_;
    // Index of the piece in pieces_ that takes the next byte.
    std::size_t piece_ = 0;
    std::vector<std::int64_t> mapNumbers_;
    std::string mapDigits_;
    std::int64_t mapBytes_ = 0;
    std::int64_t fileDataDone_ = 0;
};

FolderRestorer::FolderRestorer(fs::path target, ExistingName existing, ProgressState& progress, NoteSink notes,
                               RestoreLimits limits)
    : parser_(std::make_unique<Parser>(std::move(target), existing, progress, std::move(notes), limits)) {}

// Defined here because destroying a unique_ptr needs the complete Parser type.
FolderRestorer::~FolderRestorer() = default;

std::size_t FolderRestorer::write(std::span<const std::uint8_t> data) {
    parser_->take(data);
    // Counted after the parser has accepted the data, so a write that raises does not move the
    // position.
    taken_ += static_cast<std::int64_t>(data.size());
    return data.size();
}

fs::path FolderRestorer::finish() {
    return parser_->finish();
}

std::size_t FolderRestorer::read(std::span<std::uint8_t>) {
    throw EReadError();
}

void FolderRestorer::seek(std::int64_t position) {
    // Output goes strictly forward, so only a seek to the current position is accepted while the
    // archive is being read. After its end any position is accepted and has no effect.
    if (position != taken_ && !parser_->ended()) throw EWriteError();
}

void FolderRestorer::setSize(std::int64_t newSize) {
    // Follows the rule of seek(): the size may only be the bytes taken so far until the archive
    // has ended, and nothing is resized.
    if (newSize != taken_ && !parser_->ended()) throw EWriteError();
}

}  // namespace kelvora::folder
