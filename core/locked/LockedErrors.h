#pragma once

#include "core/io/Errors.h"

#include <string>

// Failures of the batch work that the shared failure types do not name.
namespace kelvora::locked {

// The texts the front ends show about locked files, shared so that the
// desktop program, kelvora-cli and the self-unlocking program say the same
// thing. The password length texts go with the rule (core/password/PasswordRule.h).
namespace messages {
inline constexpr const char* SelectFileFirst = "Select a file first, Please";
inline constexpr const char* SetPassword = "Plase set a password";
inline constexpr const char* FilePassword = "Plase input file's password";
inline constexpr const char* PasswordError = "Password Error!";
inline constexpr const char* FormatError = "File format error, is not Kelvora V1.1 files!";
inline constexpr const char* DamagedBody =
    "the file is damaged: its compressed data is cut short or corrupt; nothing was written";

// "Password Error! [path]": a later file of a batch that the batch's
// password does not open.
inline std::string batchPasswordError(const std::string& path) {
    return std::string(PasswordError) + " [" + path + "]";
}
}  // namespace messages

// The output would replace the very file that is being read.
class EOutputIsSource : public Exception {
public:
    using Exception::Exception;
};

// A setting holds a number that no locked-file reader understands.
class ESettingError : public Exception {
public:
    using Exception::Exception;
};

// The password of the batch does not fit a later file of the batch; the
// message is messages::batchPasswordError(path). Ends the batch.
class EBatchPasswordError : public Exception {
public:
    using Exception::Exception;
};

// The body of a locked file does not decode: its compressed data is cut
// short or corrupt. The batch names the file beside the message.
class EDamagedFile : public Exception {
public:
    EDamagedFile() : Exception(messages::DamagedBody) {}
};

}  // namespace kelvora::locked
