#include "app/settings/BackupCopy.h"

#include "app/common/FilePaths.h"

#include "core/io/FileOutput.h"
#include "core/io/FileStream.h"
#include "core/io/ProgressState.h"

#include <sys/stat.h>
#include <QCoreApplication>
#include <QString>
#include <cerrno>
#include <string>

namespace kelvora::app {

namespace {

// What went wrong, in the user's language: `what` names the step, with %1
// for the file or folder; the reason is the system's own text.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path, const std::string& reason) {
    const QString step = QCoreApplication::translate("Messages", what).arg(displayPath(pathFromNative(path)));
    throw EBackupError(QCoreApplication::translate("Messages", "Backup failed: %1: %2")
                           .arg(step, QString::fromStdString(reason))
                           .toStdString());
}

[[noreturn]] void failExists(const std::filesystem::path& target) {
    throw EBackupError(QCoreApplication::translate("Messages", "Backup failed: the file \"%1\" already exists.")
                           .arg(displayPath(pathFromNative(target)))
                           .toStdString());
}

constexpr const char* CannotRead = QT_TRANSLATE_NOOP("Messages", "cannot read \"%1\"");
constexpr const char* CannotWriteFolder = QT_TRANSLATE_NOOP("Messages", "cannot write to the folder \"%1\"");
constexpr const char* CannotWrite = QT_TRANSLATE_NOOP("Messages", "cannot write \"%1\"");
constexpr const char* CannotCreate = QT_TRANSLATE_NOOP("Messages", "cannot create \"%1\"");

// The reason part of a stream error: "Cannot open file "x". Reason." gives "Reason.".
std::string reasonOf(const EStreamError& error, const std::string& path) {
    const std::string text = error.what();
    const std::string quoted = "\"" + path + "\". ";
    const std::size_t at = text.find(quoted);
    return at == std::string::npos ? text : text.substr(at + quoted.size());
}

}  // namespace

void copyWithoutOverwriting(const std::filesystem::path& source, const std::filesystem::path& target) {
    struct stat targetStatus {};
    if (::lstat(target.c_str(), &targetStatus) == 0) failExists(target);

    struct stat sourceStatus {};
    if (::stat(source.c_str(), &sourceStatus) != 0) fail(CannotRead, source, systemReason(errno));
    if (!S_ISREG(sourceStatus.st_mode)) fail(CannotRead, source, systemReason(EINVAL));
    std::unique_ptr<FileStream> in;
    try {
        in = std::make_unique<FileStream>(source, FileStream::Mode::Read, FileStream::Share::Any);
    } catch (const EFOpenError& error) {
        fail(CannotRead, source, reasonOf(error, source.string()));
    }

    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // The copy gets the source's permission bits exactly: a key box stays
    // readable by its owner only.
    std::unique_ptr<FileOutput> out;
    try {
        out = std::make_unique<FileOutput>(
            target, FileOutput::Options{.permissions = sourceStatus.st_mode & 0777, .applyUmask = false});
    } catch (const EFCreateError& error) {
        fail(CannotWriteFolder, folder, reasonOf(error, target.string()));
    }
    try {
        ProgressState quiet;  // a key box copies in a moment: nothing to show or cancel
        copyWithProgress(*in, out->stream(), in->size(), quiet);
    } catch (const EReadError& error) {
        fail(CannotRead, source, error.what());
    } catch (const EWriteError& error) {
        fail(CannotWrite, target, error.what());
    }
    try {
        out->commit(FileOutput::Replace::No);
    } catch (const ETargetExists&) {
        failExists(target);
    } catch (const EStreamError& error) {
        fail(CannotCreate, target, reasonOf(error, target.string()));
    }
}

}  // namespace kelvora::app
