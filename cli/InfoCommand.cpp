/*
 * Prints what a locked file or self-unlocking program records about itself, without a password.
 * runInfo settles the path, then lets showStrongInfo look for a Kelvora 2 body; only when that
 * returns false does it read the classic trailer and check that it is plausible. The describe
 * helpers put the raw trailer strings into words. Both reports are built in memory and go to
 * standard output in one call, while failures leave as CliError: 2 for a missing path or a folder,
 * 4 for a file that is not a locked one, 1 for other library errors.
 */
#include "cli/Commands.h"

#include "core/io/Errors.h"
#include "core/io/FileStream.h"
#include "core/io/Printable.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/LockedFileTrailer.h"
#include "core/locked/PathRules.h"
#include "core/locked/StrongLocked.h"
#include "core/locked/UnlockWorker.h"
#include "core/strong/StrongErrors.h"
#include "core/strong/StrongFile.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

namespace kelvora::cli {

namespace {

namespace fs = std::filesystem;

// Meaningful only after runInfo has checked that the trailer is one of the two kinds: whatever is
// not a locked file is called a program here.
std::string describeKind(const locked::LockedFileTrailer& trailer) {
    if (trailer.isLockedFile()) return "F (locked file)";
    return "E (self-unlocking program)";
}

// Compares the stored text, not a number, so "01" counts as unknown. An unknown value comes
// straight from the file and is escaped before it is shown.
std::string describeEncryption(const std::string& value) {
    if (value == "1") return "1 (AES-128)";
    if (value == "0") return "0 (none)";
    return printable(value) + " (unknown: the body is read as plain bytes)";
}

std::string describeCompression(const std::string& value) {
    if (value == "0") return "0 (none)";
    if (value == "1") return "1 (Fastest)";
    if (value == "2") return "2 (Default)";
    if (value == "3") return "3 (Max)";
    return printable(value) + " (unknown: the body is expanded as zlib)";
}

// The verifier is a password check value; it is not printed, only whether
// it is there in its proper form.
std::string describeVerifier(const std::string& verifier) {
    // The proper form is exactly 32 characters, digits or lowercase a to f. One capital among the
    // 32 gives "malformed (32 characters)"; an empty value already fails on its length and is
    // reported as missing.
    bool hex = verifier.size() == 32;
    // unsigned char, because the ctype functions are undefined for the negative values a plain
    // char can hold.
    for (unsigned char c : verifier)
        hex = hex && std::isxdigit(c) && !std::isupper(c);
    if (hex) return "present (32 hexadecimal digits)";
    if (verifier.empty()) return "missing";
    return "malformed (" + std::to_string(verifier.size()) + " characters)";
}

// Gives back two results: the trailer and, through fileSize, the length that runInfo needs to
// judge the body size. A read that fails for want of bytes means there is no trailer, hence exit
// 4; other library errors give 1.
locked::LockedFileTrailer readTrailerOf(const fs::path& file, std::int64_t& fileSize) {
    try {
        FileStream stream(file, FileStream::Mode::Read, FileStream::Share::Any);
        fileSize = stream.size();
        return locked::readTrailer(stream);
    } catch (const EReadError&) {
        throw CliError(ExitNotLocked, locked::messages::FormatError, file.string() + " is too short");
    } catch (const Exception& error) {
        throw CliError(ExitFailure, error.what());
    }
}

// What the header of a Kelvora 2 file records. The name and the compression
// level travel encrypted and the key check is a password check value, so
// none of them is shown.
bool showStrongInfo(const fs::path& file) {
    try {
        FileStream stream(file, FileStream::Mode::Read, FileStream::Share::Any);
        const std::optional<locked::StrongBody> strongBody = locked::findStrongBody(stream);
        if (!strongBody) return false;
        const strong::BodyExtent& body = strongBody->extent;
        const strong::StrongReader reader(stream, body);
        const strong::Header& header = reader.header();
        const bool program = header.kind == strong::KindSelfUnlocking;
        // Collected first and printed at the end, so an exception on the way leaves no half report
        // on standard output.
        std::ostringstream out;
        // The MiB figure is a whole-number division: 65536 KiB is shown as 64 MiB, and a remainder
        // would be dropped.
        out << "File:         " << printable(file.string()) << "\n"
            << "Format:       Kelvora 2 (Strong: Argon2id and ChaCha20-Poly1305; only Kelvora 2 opens it)\n"
            << "Version:      " << int(header.version)
            << (header.version == strong::FormatVersion1 ? " (key derived for this file alone)"
                                                         : " (file key wrapped under the password key)")
            << "\n"
            << "Kind:         " << (program ? "E (self-unlocking program)" : "F (locked file)") << "\n"
            << "Key from:     Argon2id v1.3, " << header.kdfParams.memoryKiB << " KiB ("
            << header.kdfParams.memoryKiB / 1024 << " MiB), " << header.kdfParams.passes << " passes, " << header.lanes
            << " lane\n"
            << "Chunks:       " << header.chunkSize << " bytes each, ChaCha20-Poly1305\n"
            << "Stored name:  encrypted\n"
            << "Compression:  encrypted\n"
            << "Body size:    " << (body.end - body.start) << " bytes\n";
        // The body's start offset is also the size of the program in front of it.
        if (program) out << "Program:      " << body.start << " bytes before the body\n";
        std::fputs(out.str().c_str(), stdout);
        return true;
    } catch (const EReadError&) {
        // Not an error yet: runInfo goes on to the classic trailer, and that check gives the
        // verdict.
        return false;
    } catch (const Exception& error) {
        throw CliError(ExitFailure, file.string() + ": " + error.what());
    }
}

void runInfo(const std::string& argument) {
    // The reports show this full path, while the two usage errors below repeat the argument as it
    // was typed.
    fs::path file = fs::absolute(fs::path(argument)).lexically_normal();
    std::error_code error;
    if (!fs::exists(file, error)) throw CliError::usage(argument + ": No such file or directory");
    if (fs::is_directory(file, error)) throw CliError::usage(argument + ": is a folder");
    if (showStrongInfo(file)) return;

    std::int64_t fileSize = 0;
    locked::LockedFileTrailer trailer = readTrailerOf(file, fileSize);
    // The bytes in front of the trailer, the most a body can take. If the trailer took 300 bytes
    // of a 10,300-byte file, this would be 10,000: a body size of 10,000 passes, 10,001 is
    // refused, and a body of 4,000 leaves a program of 6,000.
    std::int64_t room = fileSize - static_cast<std::int64_t>(locked::TrailerSize);
    bool known = trailer.isLockedFile() || trailer.isSelfUnlocking();
    // A body size that cannot be true marks a damaged or foreign file.
    if (!known || trailer.BodySize < 0 || trailer.BodySize > room) {
        throw CliError(ExitNotLocked, locked::messages::FormatError,
                       file.string() + " is not a locked file or self-unlocking program");
    }

    std::ostringstream out;
    out << "File:         " << printable(file.string()) << "\n"
        << "Kind:         " << describeKind(trailer) << "\n"
        << "Encryption:   " << describeEncryption(trailer.Encryption) << "\n"
        << "Compression:  " << describeCompression(trailer.Compression) << "\n"
        << "Verifier:     " << describeVerifier(trailer.Verifier) << "\n"
        << "Magic:        " << printable(trailer.Magic) << "\n"
        << "Stored name:  " << printable(trailer.FileName) << "\n"
        << "Body size:    " << trailer.BodySize << " bytes\n";
    if (trailer.isLockedFile()) {
        // Worked out from the file's own path and the stored name; nothing is written to disk
        // here.
        out << "Restores to:  " << printable(locked::unlockedOutputPath(file, trailer.FileName).string()) << "\n";
    } else {
        out << "Program:      " << (room - trailer.BodySize) << " bytes before the body\n";
    }
    std::fputs(out.str().c_str(), stdout);
}

}  // namespace

void registerInfoCommand(CLI::App& app, Context& ctx) {
    auto file = std::make_shared<std::string>();
    auto* command = app.add_subcommand(
        "info", "Show what the trailer of a locked file or self-unlocking program records (no password needed)");
    command->add_option("FILE", *file, "A locked file (.kvr) or a self-unlocking program")->required();
    command->callback([&ctx, file] {
        runInfo(*file);
        // Reached only after a report was printed, since a refusal leaves runInfo as an exception.
        ctx.exitCode = ExitSuccess;
    });
}

}  // namespace kelvora::cli
