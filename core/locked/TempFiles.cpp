/*
 * Chooses where intermediates go and creates them there; the folder is worked out anew on each
 * call, so a changed TempFilePath affects the next file.
 */
#include "core/locked/TempFiles.h"

#include "core/io/FileOutput.h"

namespace kelvora::locked {

std::filesystem::path tempFolder(const config::TSysConfigRec& settings) {
    return settings.TempFilePath.empty() ? std::filesystem::path(config::systemTempFolder())
                                         : std::filesystem::path(settings.TempFilePath);
}

std::unique_ptr<FileStream> MakeTempFile(const config::TSysConfigRec& settings) {
    return scratchFile(tempFolder(settings));
}

}  // namespace kelvora::locked
