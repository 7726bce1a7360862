#pragma once

// Linux, started without a terminal (a double click in a file manager): the
// dialogue runs in the desktop's own dialog tool (zenity, else kdialog), or
// in a terminal window this program opens on itself. The tools are used only
// when they are installed; the program itself needs none of them.
//
// Tools are found on PATH (absolute folders only: an empty or relative entry
// would run whatever the current folder holds) and started with a fixed
// argument list, never through a shell. Passwords come back through a pipe;
// they are never an argument or an environment variable of another program.

#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::selfunlock {

// The absolute path of `name` in a folder of PATH, when it is an executable
// regular file there.
std::optional<std::filesystem::path> findOnPath(const std::string& name);

// A graphical session to show windows in: DISPLAY or WAYLAND_DISPLAY is set.
bool hasGraphicalSession();

class DialogTool {
public:
    enum class Kind { Zenity, KDialog };

    // zenity where present, else kdialog; nullopt when neither is.
    static std::optional<DialogTool> find(std::string caption);

    Kind kind() const noexcept { return kind_; }
    // "Input Password:", typed hidden; nullopt when the user cancels.
    std::optional<std::string> askPassword() const;
    // "Select a Directory:", starting at `start`; nullopt when the user cancels.
    std::optional<std::string> askFolder(const std::string& start) const;
    // True when the user chooses to replace `path`; the default answer keeps both.
    bool askReplace(const std::filesystem::path& path, const std::filesystem::path& numbered) const;
    void showError(const std::string& text) const;
    void showInfo(const std::string& text) const;

    // A progress dialog with the step text, a bar and Cancel, fed through a
    // pipe. zenity only; with kdialog there is none and the calls do nothing.
    class Progress {
    public:
        Progress(const DialogTool& tool);
        ~Progress();
        Progress(const Progress&) = delete;
        Progress& operator=(const Progress&) = delete;
        void update(const std::string& step, int percent);
        // True once the user pressed Cancel or closed the dialog.
        bool cancelled();

    private:
        pid_t pid_ = -1;
        int input_ = -1;
        bool ended_ = false;
        std::string step_;
        int percent_ = -1;
    };

private:
    DialogTool(Kind kind, std::filesystem::path path, std::string caption)
        : kind_(kind), path_(std::move(path)), caption_(std::move(caption)) {}
    // Runs the tool with `arguments`; the exit code (-1 when it could not
    // run) and, when `output` is given, the first line it printed.
    int run(const std::vector<std::string>& arguments, std::string* output) const;

    Kind kind_;
    std::filesystem::path path_;
    std::string caption_;
};

// Opens a terminal window (x-terminal-emulator, then the common ones) that
// runs `program` with `arguments` and --in-terminal, waits for it and returns
// its exit code; nullopt when no terminal program is installed or none started.
std::optional<int> runInTerminalWindow(const std::filesystem::path& program, std::vector<std::string> arguments);

// Tells the user that there is no way to ask for the password: on stderr and,
// when notify-send is installed, as a desktop notification.
void reportNoDialogue(const std::string& caption, const std::string& text);

}  // namespace kelvora::selfunlock
