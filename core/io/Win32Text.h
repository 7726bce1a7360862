#pragma once

// Windows only: the system's words for an error code, as UTF-8.

#include <string>

namespace kelvora {

// "The system cannot find the file specified." for ERROR_FILE_NOT_FOUND.
std::string win32Reason(unsigned long error);

}  // namespace kelvora
