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

}  // namespace kelvora::locked
