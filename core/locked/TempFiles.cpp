#include "core/locked/TempFiles.h"

#include "core/io/Errors.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace kelvora::locked {

std::filesystem::path MakeTempFileName(const config::TSysConfigRec& settings) {
    std::string folder = settings.TempFilePath;
    if (folder.empty()) folder = config::systemTempFolder();
    if (folder.back() != '/') folder += '/';

    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::uint32_t> pick(1, 0xFFFFFFFFu);
    for (int attempt = 0;; ++attempt) {
        char name[16];
        std::snprintf(name, sizeof name, "%X.tmp", pick(generator));
        const std::string path = folder + name;
        // Owner-only: the file will hold the compressed content.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST || attempt >= 64) {
            const int error = errno;
            throw EFCreateError(path, std::string(std::strerror(error)) + ".");
        }
    }
}

}  // namespace kelvora::locked
