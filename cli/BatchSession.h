#pragma once

// What the lock and unlock commands share: the FILE arguments, the conflict
// options, and running one batch of the library's BatchRunner while the bar
// polls ProgressState on this thread.

#include "cli/Context.h"
#include "cli/PasswordInput.h"
#include "cli/Secret.h"

#include "core/config/SysConfig.h"
#include "core/locked/Batch.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace kelvora::cli {

struct ConflictOptions {
    bool overwrite = false;
    bool rename = false;
};

// --encryption and --compression of the commands that write locked bodies
// (lock, self-unlock); -1 stands for the setting of Kelvora.ini.
struct FormatOptions {
    int encryption = -1;
    int compression = -1;
};

// Adds --encryption and --compression to a command.
void addFormatOptions(CLI::App& command, FormatOptions& options);

// Kelvora.ini's settings with this run's flags in place of Encryption and
// Compression. A setting that no reader understands is refused here, before
// the password is asked.
config::TSysConfigRec settingsForRun(const Context& ctx, const FormatOptions& options);

// Adds --overwrite and --rename (mutually exclusive) to a command.
void addConflictOptions(CLI::App& command, ConflictOptions& options, const std::string& outputNoun);

// What every batch command takes: the files, the password's source and the
// answer to an existing output.
struct BatchArguments {
    std::vector<std::string> files;
    PasswordOptions password;
    ConflictOptions conflicts;
};

// How a batch command presents itself in --help.
struct BatchCommandText {
    std::string name;
    std::string description;
    std::string filesHelp;   // of the FILE arguments
    std::string outputNoun;  // what it writes, for --overwrite and --rename
};

// Adds a batch command: FILE... (required, kept in order), the format
// options when `format` is given (lock, self-unlock), then the password and
// the conflict options. The caller adds its callback.
CLI::App* addBatchCommand(CLI::App& app, const BatchCommandText& text, BatchArguments& arguments,
                          FormatOptions* format = nullptr);

// How a batch command treats the folders among its FILE arguments.
struct FolderChoice {
    bool take = false;     // --folders: each folder is one item of the batch
    std::string flagHint;  // the hint of the skipped-folder warning: how to take them ("" for none)
};

// Adds --folders to a command; `what` says what it does with each folder.
void addFoldersOption(CLI::App& command, bool& folders, const std::string& what);

// The files of a batch from the FILE arguments, as full paths in the given
// order. A path that does not exist is a usage error (exit 2); other
// non-regular files are left out with a warning, and so are folders unless
// `folders.take`, as the desktop program skips selected folders unless
// asked; none left: "Select a file first, Please".
// The folders taken are also added to `foldersTaken` when given.
std::vector<std::filesystem::path> collectFiles(const Context& ctx, const std::vector<std::string>& arguments,
                                                const FolderChoice& folders = {},
                                                std::vector<std::filesystem::path>* foldersTaken = nullptr);

// Runs one batch to its end with the progress bar, Ctrl-C as Cancel and
// conflicts answered from the options, then reports in the program's voice
// and returns the exit code: 0, 1 (a failure, or a file left out), 3 (wrong
// password for a later file), 130 (cancelled).
int runBatch(const Context& ctx, std::vector<std::filesystem::path> files, const Secret& password,
             const config::TSysConfigRec& settings, locked::FileWorker worker, const ConflictOptions& conflicts);

}  // namespace kelvora::cli
