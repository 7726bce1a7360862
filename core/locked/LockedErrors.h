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

// A no-replace rename found a file under the target name.
class ETargetExists : public EStreamError {
public:
    explicit ETargetExists(const std::string& path)
        : EStreamError("Cannot create file \"" + path + "\". The file exists."), path_(path) {}
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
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
