// The self-unlocking program for Windows: the same body and trailer as the
// Linux program, a window for the person who double-clicks it, and the
// scripted form (--to, --password-file) for everyone else.

#include "core/io/FileStream.h"
#include "core/io/Printable.h"
#include "core/io/ProgressState.h"
#include "selfunlock/stub/CarriedFile.h"
#include "selfunlock/stub/RestoreFlow.h"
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

// The scripted restore's other side: the password from --password-file or
// standard input, and every message on the standard files. A script gives
// the folder and --overwrite up front; nothing else is asked.
class ScriptedRestore final : public RestorePrompter {
public:
    ScriptedRestore(const StubOptions& options, ProgressState& progress) : options_(options), progress_(progress) {}

    std::optional<crypto::Secret> askPassword() override {
        std::optional<std::string> password = readPassword(options_);
        if (!password) return std::nullopt;
        return crypto::takeSecret(*password);
    }
    std::optional<std::string> askFolder(const std::string&) override { return std::nullopt; }
    std::optional<ExistingFile> askReplace(const fs::path&) override { return std::nullopt; }
    int closed() override {
        complain(options_.passwordFd
                     ? messages::cannotReadPasswordFd(*options_.passwordFd) + messages::WindowsDescriptorNote
                     : messages::cannotReadPasswordFile(*options_.passwordFile));
        return ExitUsage;
    }
    // Ctrl-C ends the program; the restore leaves nothing behind then either.
    RestoreResult restore(const RestoreJob& job) override { return RestoreWorker(job, progress_); }
    void say(const std::string& text) override { complain(text); }
    void sayLines(const std::string& first, const std::string& second) override {
        complain(first);
        complain(second);
    }
    void complain(const std::string& text) override { ::complain(text); }
    void print(const std::string& text) override {
        writeStd(STD_OUTPUT_HANDLE, printable(text, Backslash::Keep) + "\n");
    }
    void restoreEnded(const RestoreResult&) override {}

private:
    const StubOptions& options_;
    ProgressState& progress_;
};

int runScripted(const StubOptions& options, const fs::path& program, const CarriedFile& carried,
                ProgressState& progress) {
    ScriptedRestore script(options, progress);
    Win32Folders folders;
    RestoreSettings settings{.offeredFolder = utf8Of(program.parent_path()),
                             .targetFolder = options.targetFolder,
                             .overwrite = options.overwrite};
    return RestoreFlow(program, carried, progress, std::move(settings), script, folders).run();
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
        complain(messages::noWindow(name));
        complain(messages::NoWindowHint);
        return ExitUsage;
    }
    if (!carried) {
        complain(messages::noCarriedFile(name));
        return ExitNoCarriedFile;
    }
    return runScripted(options, program, *carried, progress);
}
