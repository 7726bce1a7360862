/*
 * Turns the raw bytes of file names into QString and back without loss, so that a name that is not
 * valid UTF-8 can still be opened. pathFromBytes stores each byte that fits no UTF-8 sequence as a
 * lone low surrogate, and bytesOfPath turns it back into that byte. The file queries go through
 * statOf, which hands the restored bytes to the system. displayPath works one way only: its result
 * is for the eye and must not be used as a path again.
 */
#include "app/common/FilePaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace kelvora::app {

namespace {

// Byte 0xE9 on its own becomes U+DCE9. Bytes below 0x80 need no escape, as they are valid UTF-8 by
// themselves.
constexpr char16_t EscapeBase = 0xDC00;  // U+DC80..U+DCFF stand for the bytes 0x80..0xFF
constexpr char16_t Replacement = 0xFFFD;
constexpr char16_t LineBreakMark = 0x21B5;  // "↵", in the fonts every desktop has

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629, table 3-7
// of the Unicode standard: no overlong forms, no surrogates, nothing past
// U+10FFFF), or 0 when the byte there starts none. Stores its code point.
std::size_t sequenceAt(std::string_view bytes, std::size_t at, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    const std::size_t left = bytes.size() - at;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the bounds of the second byte
    // 0xC0 and 0xC1 could only start overlong forms, so the two-byte leads begin at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        // Without this bound the bytes ED B2 80 would decode to U+DC80, the escape for a lone byte
        // 0x80, and bytesOfPath would give back one byte instead of three.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so that a sequence cut off by the end of the name is refused
    // before its second byte is read.
    if (left < length || byte(1) < low || byte(1) > high) return 0;
    // The mask keeps the lead's payload bits, and each further byte adds six. E2 86 B5 gives 0x2,
    // then 0x86, then 0x21B5.
    char32_t value = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(byte(i))) return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    codePoint = value;
    return length;
}

// Code points past U+FFFF take two units: U+1F480 has the offset 0xF480 and becomes D83D DC80. Its
// second half looks like an escaped byte, which is why the readers of such texts also check the
// unit before it.
void appendCodePoint(QString& text, char32_t codePoint) {
    if (codePoint < 0x10000) {
        text.append(QChar(static_cast<char16_t>(codePoint)));
    } else {
        const char32_t offset = codePoint - 0x10000;
        text.append(QChar(static_cast<char16_t>(0xD800 + (offset >> 10))));
        text.append(QChar(static_cast<char16_t>(0xDC00 + (offset & 0x3FF))));
    }
}

bool isEscapedByte(char16_t unit) {
    return unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF;
}

bool statOf(const QString& path, struct stat& info) {
    const std::string bytes = bytesOfPath(path);
    return !bytes.empty() && ::stat(bytes.c_str(), &info) == 0;
}

}  // namespace

QString pathFromBytes(std::string_view bytes) {
    QString text;
    // Enough for any name, since no sequence yields more UTF-16 units than it has bytes.
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t at = 0;
    while (at < bytes.size()) {
        char32_t codePoint = 0;
        const std::size_t length = sequenceAt(bytes, at, codePoint);
        if (length == 0) {
            // Only one byte is consumed, so decoding resumes at the very next one and a valid
            // character after a bad byte survives.
            text.append(QChar(static_cast<char16_t>(EscapeBase + static_cast<unsigned char>(bytes[at]))));
            ++at;
            continue;
        }
        appendCodePoint(text, codePoint);
        at += length;
    }
    return text;
}

std::string bytesOfPath(const QString& path) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(path.size()));
    // UTF-8 runs between escaped bytes are converted by Qt; an escaped byte
    // is put back as it was.
    qsizetype runStart = 0;
    // Converts the units from runStart up to `end`; an empty run, as between two neighbouring
    // escapes, adds nothing.
    const auto flushRun = [&](qsizetype end) {
        if (end > runStart) bytes += QStringView(path).sliced(runStart, end - runStart).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path.at(i).unicode();
        if (!isEscapedByte(unit)) continue;
        // Half of a surrogate pair is no escape.
        if (i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode())) continue;
        flushRun(i);
        bytes.push_back(static_cast<char>(unit - EscapeBase));
        runStart = i + 1;
    }
    // The text after the last escape, or the whole path when it has none.
    flushRun(path.size());
    return bytes;
}

bool hasEscapedBytes(const QString& path) {
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isEscapedByte(path.at(i).unicode()) && (i == 0 || !QChar::isHighSurrogate(path.at(i - 1).unicode())))
            return true;
    }
    return false;
}

// Each unit is replaced by exactly one other, so positions stay the same. High surrogates are left
// as they are, which keeps the look back at the previous unit right while the text changes.
QString displayPath(const QString& path) {
    QString shown = path;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t unit = shown.at(i).unicode();
        const bool escapedByte = isEscapedByte(unit) && (i == 0 || !QChar::isHighSurrogate(shown.at(i - 1).unicode()));
        if (unit == u'\n') {
            shown[i] = QChar(LineBreakMark);
        } else if (escapedByte || unit < 0x20 || unit == 0x7F) {
            shown[i] = QChar(Replacement);
        }
    }
    return shown;
}

QStringList displayPaths(const QStringList& paths) {
    QStringList shown;
    shown.reserve(paths.size());
    for (const QString& path : paths)
        shown << displayPath(path);
    return shown;
}

// stat() follows symbolic links, so a link to a regular file counts as one; a missing file or an
// empty path gives false.
bool isRegularFile(const QString& path) {
    struct stat info {};
    return statOf(path, info) && S_ISREG(info.st_mode);
}

bool isDirectory(const QString& path) {
    struct stat info {};
    return statOf(path, info) && S_ISDIR(info.st_mode);
}

// An empty file gives 0, a failed query -1.
qint64 fileSize(const QString& path) {
    struct stat info {};
    return statOf(path, info) ? static_cast<qint64>(info.st_size) : -1;
}

QString fileNameOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// "a.txt" gives an empty text, "/a.txt" gives "/" and "/home/a.txt" gives "/home".
QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString absolutePath(const QString& path) {
    // QDir::cleanPath leaves the escapes alone: it only looks at '/' and '.'.
    if (path.startsWith(QLatin1Char('/'))) return QDir::cleanPath(path);
    // ERANGE means that the folder's path did not fit, so the buffer doubles, from 4096 to 8192
    // and on, until it does.
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Gone or unreadable: Qt's answer is as good as any.
        if (errno != ERANGE) return QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + path);
        buffer.resize(buffer.size() * 2);
    }
    return QDir::cleanPath(pathFromBytes(buffer.data()) + QLatin1Char('/') + path);
}

// The test keeps the root folder from giving "//name".
QString joinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

}  // namespace kelvora::app
