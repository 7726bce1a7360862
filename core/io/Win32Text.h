#pragma once

// Windows only: the system's words for an error code, as UTF-8.

#include "core/io/Errors.h"

#include <string>

namespace kelvora {

// "The system cannot find the file specified." for ERROR_FILE_NOT_FOUND.
std::string win32Reason(unsigned long error);

// The kind of a Win32 error code.
PathFailure win32Failure(unsigned long error);

// "Cannot create file ..." for a Win32 error code: its kind and the system's words.
inline EFCreateError win32CreateError(const std::string& path, unsigned long error) {
    return EFCreateError(path, win32Failure(error), win32Reason(error));
}

}  // namespace kelvora
