#pragma once

#include "core/config/SysConfig.h"
#include "core/io/FileStream.h"

#include <filesystem>
#include <memory>

namespace kelvora::locked {

// The folder that the settings name for intermediates: TempFilePath, else
// the system's temporary folder.
std::filesystem::path tempFolder(const config::TSysConfigRec& settings);

// The lock's intermediate: a new, empty, owner-only file in tempFolder() that
// never has a name (see scratchFile()), so that compressed plaintext cannot
// outlive the process however it ends. Raises EFCreateError when the folder
// cannot take it.
std::unique_ptr<FileStream> MakeTempFile(const config::TSysConfigRec& settings);

}  // namespace kelvora::locked
