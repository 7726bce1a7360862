#pragma once

#include "core/io/Errors.h"

#include <cstdint>
#include <string>

namespace kelvora::keybox {

// The texts the front ends show for key box failures, shared so that the
// desktop program and kelvora-cli say the same thing.
namespace messages {
inline constexpr const char* PasswordError = "password Error !";
inline constexpr const char* InvalidName = "Invoid name , the length must between 1 and 20";
inline constexpr const char* ExistsName = "exists name ";
inline constexpr const char* SelectItem = "select a item before!";
inline constexpr const char* ContentChanged = "Content is changed,not save?";
inline constexpr const char* ConfirmDelete = "delete this item,are you sure?";
inline constexpr const char* NoPassword = "plase input password!";
inline constexpr const char* NoOldPassword = "plase input old password!";
inline constexpr const char* OldPasswordError = "Old password Error !";
inline constexpr const char* NotSame = "not same!";
inline constexpr const char* NoRecord = "Keybox file have no record, do not need reset";
inline constexpr const char* FileMissing = "error,Key box file not exists";
inline constexpr const char* FileNotSet = "Keybox file not exists, please set first";

// The captions and labels of the password dialog; kelvora-cli's prompts
// use the same words.
inline constexpr const char* OpenTitle = "Input Password";
inline constexpr const char* InitTitle = "Initialize Password";
inline constexpr const char* ChangeTitle = "Initialize KEYBOX password";
inline constexpr const char* DialogTitle = "Input password";
inline constexpr const char* PasswordLabel = "Input  password:";
inline constexpr const char* OldPasswordLabel = "Input old Password:";
inline constexpr const char* AgainLabel = "Input password again:";
}  // namespace messages

// Any failure of the key box logic that is not an I/O error.
class EKeyBoxError : public Exception {
public:
    using Exception::Exception;
};

// A name outside 1 to 20 bytes.
class EKeyBoxNameError : public EKeyBoxError {
public:
    EKeyBoxNameError() : EKeyBoxError(messages::InvalidName) {}
};

// A name that the key box already holds (letter case ignored).
class EKeyBoxExistsError : public EKeyBoxError {
public:
    EKeyBoxExistsError() : EKeyBoxError(messages::ExistsName) {}
};

// An item text over 100 bytes, or one holding a zero byte (the stored text
// ends at its first zero byte, so it would come back cut).
class EKeyBoxTextError : public EKeyBoxError {
public:
    using EKeyBoxError::EKeyBoxError;
};

// No item of that name.
class EKeyBoxNotFoundError : public EKeyBoxError {
public:
    explicit EKeyBoxNotFoundError(const std::string& name) : EKeyBoxError("No item named \"" + name + "\".") {}
};

// A password that does not match the key box's verifier.
class EKeyBoxPasswordError : public EKeyBoxError {
public:
    EKeyBoxPasswordError() : EKeyBoxError(messages::PasswordError) {}
};

// A key box that has no password record yet.
class EKeyBoxUninitializedError : public EKeyBoxError {
public:
    EKeyBoxUninitializedError() : EKeyBoxError("The key box has no password yet.") {}
};

// A file that is not empty but holds no record: whatever it is, it is no key
// box, and a password record written over its start would destroy it.
class EKeyBoxForeignFileError : public EKeyBoxError {
public:
    explicit EKeyBoxForeignFileError(const std::string& path)
        : EKeyBoxError("The file \"" + path +
                       "\" is not a key box: it is not empty but holds no key box record. It is left as it is.") {}
};

// An intact strong key box that a later Kelvora made: another version, key
// derivation or costs beyond this reader's limits.
class EKeyBoxUnsupportedError : public EKeyBoxError {
public:
    explicit EKeyBoxUnsupportedError(const std::string& what)
        : EKeyBoxError("The key box file was made by a newer Kelvora (" + what + "); this version cannot open it.") {}
};

// A record whose fields overrun their capacity or whose text does not decrypt.
class EKeyBoxDamagedError : public EKeyBoxError {
public:
    using EKeyBoxError::EKeyBoxError;
    static EKeyBoxDamagedError record(std::int64_t index) {
        return EKeyBoxDamagedError("The key box file is damaged: record " + std::to_string(index) + " cannot be read.");
    }
};

}  // namespace kelvora::keybox
