#pragma once

#include "core/io/Errors.h"

#include <string>

// Failures of the batch work that the shared failure types do not name.
namespace kelvora::locked {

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
// message is "Password Error! [" + path + "]". Ends the batch.
class EBatchPasswordError : public Exception {
public:
    using Exception::Exception;
};

// The body of a locked file does not decode: its compressed data is cut
// short or corrupt. The batch names the file beside the message.
inline constexpr const char* DamagedBodyMessage =
    "the file is damaged: its compressed data is cut short or corrupt; nothing was written";

class EDamagedFile : public Exception {
public:
    EDamagedFile() : Exception(DamagedBodyMessage) {}
};

}  // namespace kelvora::locked
