#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

// The failure types of the non-visual code. Each carries its message text,
// and those about a file also what went wrong in a form a caller can test
// (EPathError); front ends word them for their users.
namespace kelvora {

// The system's words for an errno value: "No such file or directory".
// strerror_r, as batches run on worker threads (strerror may share a buffer).
inline std::string systemText(int error) {
    char buffer[256] = {};
#ifdef _WIN32
    return ::strerror_s(buffer, sizeof buffer, error) == 0 ? buffer : "";
#else
    return ::strerror_r(error, buffer, sizeof buffer);  // the GNU form returns the text
#endif
}

// The same as a sentence: "No such file or directory."
inline std::string systemReason(int error) {
    std::string text = systemText(error);
    if (!text.empty()) text += '.';
    return text;
}

// The general exception type every failure below the user interface derives from.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// Invalid cipher input, such as a ciphertext that is not a whole number of blocks.
class EAESError : public Exception {
public:
    using Exception::Exception;
};

// The user cancelled a running stage; the message is empty.
class EAESExitError : public Exception {
public:
    EAESExitError() : Exception(std::string()) {}
};

// The stream layer's failures.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EReadError : public EStreamError {
public:
    EReadError() : EStreamError("Stream read error") {}
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError("Stream write error") {}
    // "Stream write error. No space left on device.": the system's reason,
    // so that a full disk says so.
    explicit EWriteError(int error) : EStreamError("Stream write error. " + systemReason(error)) {}
    using EStreamError::EStreamError;
};

// Why a file could not be opened or created, in the kinds a caller may act
// on; reason() keeps the system's own words.
enum class PathFailure {
    Other,     // any other reason
    NotFound,  // the file, or a folder on its path, does not exist
    Denied,    // not allowed: permissions, a read-only file system
    Exists,    // a file has the name already
    InUse,     // another program holds the file
    NotAFile,  // a folder, device or pipe where a regular file is needed
    NoSpace,   // the disk or the user's quota is full
};

// The kind of an errno value.
inline PathFailure pathFailureOf(int error) noexcept {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return PathFailure::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return PathFailure::Denied;
        case EEXIST:
            return PathFailure::Exists;
        case EISDIR:
            return PathFailure::NotAFile;
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return PathFailure::NoSpace;
        default:
            return PathFailure::Other;
    }
}

// A stream failure about one file, which path() names, with its kind and
// the system's reason as a sentence ("No such file or directory.").
class EPathError : public EStreamError {
public:
    const std::string& path() const noexcept { return path_; }
    PathFailure failure() const noexcept { return failure_; }
    const std::string& reason() const noexcept { return reason_; }

protected:
    EPathError(const std::string& message, const std::string& path, PathFailure failure, const std::string& reason)
        : EStreamError(message), path_(path), reason_(reason), failure_(failure) {}

private:
    std::string path_;
    std::string reason_;
    PathFailure failure_;
};

// "Cannot open file "%s". %s": the path and the system's reason.
class EFOpenError : public EPathError {
public:
    EFOpenError(const std::string& path, PathFailure failure, const std::string& reason)
        : EPathError("Cannot open file \"" + path + "\". " + reason, path, failure, reason) {}
    // A reason of Kelvora's own ("It is not a regular file.").
    EFOpenError(const std::string& path, const std::string& reason) : EFOpenError(path, PathFailure::Other, reason) {}
    // The system's reason for an errno value.
    EFOpenError(const std::string& path, int error) : EFOpenError(path, pathFailureOf(error), systemReason(error)) {}
};

// The reason given for a file that another program holds.
inline constexpr const char* FileInUseReason = "The file is in use by another program.";

// An existing file that another Kelvora holds locked: "Cannot open file
// "%s". The file is in use by another program."
class EFileInUse : public EFOpenError {
public:
    explicit EFileInUse(const std::string& path) : EFOpenError(path, PathFailure::InUse, FileInUseReason) {}
};

// "Cannot create file "%s". %s": the path and the system's reason.
class EFCreateError : public EPathError {
public:
    EFCreateError(const std::string& path, PathFailure failure, const std::string& reason)
        : EPathError("Cannot create file \"" + path + "\". " + reason, path, failure, reason) {}
    EFCreateError(const std::string& path, const std::string& reason)
        : EFCreateError(path, PathFailure::Other, reason) {}
    EFCreateError(const std::string& path, int error)
        : EFCreateError(path, pathFailureOf(error), systemReason(error)) {}
};

// A no-replace commit found a file under the target name.
class ETargetExists : public EPathError {
public:
    explicit ETargetExists(const std::string& path)
        : EPathError("Cannot create file \"" + path + "\". The file exists.", path, PathFailure::Exists,
                     "The file exists.") {}
};

// A text that is not a valid number: "'%s' is not a valid integer value".
class EConvertError : public Exception {
public:
    using Exception::Exception;
    static EConvertError notAnInteger(const std::string& text) {
        return EConvertError("'" + text + "' is not a valid integer value");
    }
};

// zlib reported an error while compressing; the message is "Error".
class ECompressionError : public Exception {
public:
    ECompressionError() : Exception("Error") {}
    using Exception::Exception;
};

// zlib reported an error while expanding; the message is "Error".
class EDecompressionError : public Exception {
public:
    EDecompressionError() : Exception("Error") {}
    using Exception::Exception;
};

}  // namespace kelvora
