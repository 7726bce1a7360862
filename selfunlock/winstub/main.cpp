// The self-unlocking program for Windows: the same body and trailer as the
// Linux program, a window for the person who double-clicks it, and the
// scripted form (--to, --password-file) for everyone else.

#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/io/FileStream.h"
#include "core/io/OsFile.h"
#include "core/io/Printable.h"
#include "core/io/ProgressState.h"
#include "core/io/Win32Text.h"
#include "core/locked/LockedErrors.h"
#include "core/strong/StrongErrors.h"
#include "selfunlock/stub/CarriedFile.h"
#include "selfunlock/stub/RestoreWorker.h"
#include "selfunlock/stub/StubMessages.h"
#include "selfunlock/stub/StubOptions.h"
#include "selfunlock/winstub/SelfUnlockWindow.h"
#include "selfunlock/winstub/WinText.h"

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kelvora;
using namespace kelvora::selfunlock;

constexpr std::size_t MaxLineLength = 4096;

// A window program has no console of its own: its output goes to the
// console of the program that started it, when there is one, or to the
// handles it was given (a pipe, a file, Wine's terminal).
void writeStd(DWORD which, const std::string& text) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
        handle = GetStdHandle(which);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    }
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Messages carry names read from the program (the carried name, and the
// restored path made from it): shown escaped, so that a crafted name cannot
// send escape sequences to the console. Windows paths keep their backslashes.
void complain(const std::string& text) {
    writeStd(STD_ERROR_HANDLE, printable(text, Backslash::Keep) + "\n");
}

fs::path ownProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return fs::path(path);
        }
        path.resize(path.size() * 2);
    }
}

std::vector<std::string> arguments() {
    int count = 0;
    wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; list && i < count; ++i)
        result.push_back(narrow(list[i]));
    if (list) LocalFree(list);
    return result;
}

// The first line of the handle's content, without "\r\n"; nullopt when it
// cannot be read.
std::optional<std::string> readFirstLine(HANDLE handle) {
    std::string line;
    for (;;) {
        char c = 0;
        DWORD read = 0;
        if (!ReadFile(handle, &c, 1, &read, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;
            return std::nullopt;
        }
        if (read == 0 || c == '\n') break;
        if (line.size() < MaxLineLength) line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::optional<std::string> readPassword(const StubOptions& options) {
    if (options.passwordFd) {
        // Windows programs share no numbered descriptors but standard input.
        if (*options.passwordFd != 0) return std::nullopt;
        return readFirstLine(GetStdHandle(STD_INPUT_HANDLE));
    }
    HANDLE file = CreateFileW(widen(*options.passwordFile).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> line = readFirstLine(file);
    CloseHandle(file);
    return line;
}

int runScripted(const StubOptions& options, const fs::path& program, const CarriedFile& carried,
                ProgressState& progress) {
    std::optional<std::string> password = readPassword(options);
    if (!password) {
        complain(options.passwordFd ? "cannot read the password from file descriptor " +
                                          std::to_string(*options.passwordFd) + " (Windows: only 0, standard input)"
                                    : "cannot read the password file \"" + *options.passwordFile + "\"");
        return ExitUsage;
    }
    struct Wiper {
        std::string& text;
        ~Wiper() { crypto::secureWipe(text.data(), text.size()); }
    } wiper{*password};
    // A Kelvora 2 body derives its key here (Ctrl-C ends the program); the
    // restore takes the key from this check.
    bool opens = false;
    try {
        opens = passwordOpens(program, carried, *password, progress);
    } catch (const strong::EDamaged& error) {
        complain(messages::restoreFailed("the carried file is damaged (" + error.detail() + ")"));
        complain(messages::NothingRestored);
        return ExitFailure;
    } catch (const Exception& error) {
        complain(messages::restoreFailed(error.what()));
        complain(messages::NothingRestored);
        return ExitFailure;
    }
    if (!opens) {
        complain(locked::messages::PasswordError);
        return ExitWrongPassword;
    }
    const fs::path folder =
        absolutePath(options.targetFolder ? pathFromUtf8(*options.targetFolder) : program.parent_path());
    if (!makeFolders(folder)) {
        // Read before writing: the console calls may set the last error too.
        const DWORD error = GetLastError();
        complain(messages::BadDirectory);
        complain("  " + utf8Of(folder) + ": " + win32Reason(error));
        return ExitFailure;
    }
    ExistingFile existing = options.overwrite ? ExistingFile::Replace : ExistingFile::Refuse;
    if (const auto output = plannedOutput(program, folder);
        output && !options.overwrite && pathExists(*output) && !osfile::sameFile(*output, program)) {
        complain("\"" + utf8Of(*output) + "\" exists already; nothing was restored.");
        complain("hint: give --overwrite to replace it");
        return ExitFailure;
    }
    const RestoreResult result = RestoreWorker(RestoreJob{program, folder, *password, 0644, existing}, progress);
    switch (result.outcome) {
        case RestoreResult::Outcome::Restored:
            writeStd(STD_OUTPUT_HANDLE, "Restored " + printable(utf8Of(result.output), Backslash::Keep) + "\n");
            for (const std::string& note : result.notes)
                complain(note);
            return ExitRestored;
        case RestoreResult::Outcome::Cancelled:
            complain(messages::Cancelled);
            return ExitCancelled;
        case RestoreResult::Outcome::Failed:
            break;
    }
    complain(messages::restoreFailed(result.reason));
    complain(messages::NothingRestored);
    return ExitFailure;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const fs::path program = ownProgramPath();
    const std::string name = utf8Of(program.filename());
    StubOptions options;
    try {
        options = parseStubOptions(arguments());
    } catch (const UsageError& error) {
        complain(name + ": " + error.message + "\nTry '" + name + " --help'.");
        return ExitUsage;
    }
    if (options.help) {
        writeStd(STD_OUTPUT_HANDLE, stubUsage(name));
        return ExitRestored;
    }

    std::optional<CarriedFile> carried;
    try {
        FileStream stream(program, FileStream::Mode::Read, FileStream::Share::Any);
        carried = readCarriedFile(stream);
    } catch (const std::exception& error) {
        const std::string text = error.what();
        complain(text);
        if (options.interactive()) MessageBoxW(nullptr, widen(text).c_str(), L"SelfUnlock", MB_OK | MB_ICONERROR);
        return ExitFailure;
    }
    auto& progress = ProgressState::global();
    if (options.interactive()) {
        std::optional<fs::path> folder;
        if (options.targetFolder) folder = pathFromUtf8(*options.targetFolder);
        const int code = runSelfUnlockWindow(program, carried, folder, progress);
        if (code != NoWindow) return code;
        complain(name + ": cannot open its window: there is no display to show it on.");
        complain("hint: give the folder and the password with --to FOLDER --password-file FILE (see --help)");
        return ExitUsage;
    }
    if (!carried) {
        complain(name + " carries no file to restore: it ends without a valid trailer.");
        return ExitNoCarriedFile;
    }
    return runScripted(options, program, *carried, progress);
}
