#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvora::app {

// File names on Linux are bytes, most often UTF-8 but not always (a name
// written by an old program in Latin-1, a name off a foreign disk). Qt turns
// such bytes into U+FFFD, which names no file, so a path never travels through
// QFile::decodeName, QFileInfo or QString::toStdString in the desktop program.
//
// A path is held as a QString in which every byte that is not part of a
// well-formed UTF-8 sequence stands as the lone surrogate U+DC00 + byte (the
// escape of PEP 383), so that bytes -> QString -> bytes gives back the same
// bytes. A path that is UTF-8 looks exactly as Qt would decode it.
QString pathFromBytes(std::string_view bytes);
std::string bytesOfPath(const QString& path);
inline QString pathFromNative(const std::filesystem::path& path) {
    return pathFromBytes(path.native());
}
inline std::filesystem::path nativePath(const QString& path) {
    return {bytesOfPath(path)};
}

// True when `path` holds bytes that are not UTF-8 (Qt's own file classes
// cannot reach it).
bool hasEscapedBytes(const QString& path);

// A name or path as shown on screen, on one line: a line break as U+21B5
// ("↵"), and each other control character and each byte that is not UTF-8
// as U+FFFD.
QString displayPath(const QString& path);
QStringList displayPaths(const QStringList& paths);

// The file system, asked with the path's own bytes; symbolic links are
// followed, as the commands follow them.
bool isRegularFile(const QString& path);
bool isDirectory(const QString& path);
qint64 fileSize(const QString& path);  // -1 when it cannot be read

// The last component of `path` and the folder before it ("/" for a file at
// the top; "" for a bare name).
QString fileNameOf(const QString& path);
QString folderOf(const QString& path);
// `path` made absolute against the current folder (kept as it is when it
// is absolute already), with "." and ".." components and doubled slashes
// taken out without looking at the disk.
QString absolutePath(const QString& path);
QString joinPath(const QString& folder, const QString& name);

}  // namespace kelvora::app
