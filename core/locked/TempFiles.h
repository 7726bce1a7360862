#pragma once

#include "core/config/SysConfig.h"

#include <filesystem>

namespace kelvora::locked {

// A new, empty file with a unique hexadecimal name and ".tmp" in the
// settings' TempFilePath (joined with one "/"), created exclusively
// (O_CREAT|O_EXCL) with mode 0600 to reserve the name. The caller writes it
// and deletes it. Raises EFCreateError when the folder cannot take it.
std::filesystem::path MakeTempFileName(const config::TSysConfigRec& settings);

}  // namespace kelvora::locked
