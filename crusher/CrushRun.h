#pragma once

// A crush run over a list of files, shared by the desktop and the terminal
// programs.

#include "core/io/ProgressState.h"
#include "crusher/CrushFile.h"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::crusher {

struct CrushFailure {
    std::filesystem::path path;
    std::string message;       // the exception's text, ready for an error box
    std::exception_ptr error;  // for a front end that wants to rethrow it
};

struct CrushOutcome {
    std::size_t crushed = 0;              // files overwritten (perhaps cut short) and deleted
    bool cancelled = false;               // a cancel was seen during the run
    std::optional<CrushFailure> failure;  // the file that stopped the run
};

enum class OnCancel {
    NextFile,  // the desktop's way: a cancel cuts short only the file in work
    StopRun    // the terminal's way: the file in work is cut short, the run ends
};

// For each path in order: CancelFlag 0, State 2, BytesDone 0, CurrentFile,
// then CrushFile. Stops at the first failure, leaving every later file
// untouched; State is 0 at the end.
CrushOutcome CrushRun(const std::vector<std::filesystem::path>& paths, ProgressState& progress,
                      const std::function<void()>& afterBlock = {}, OnCancel onCancel = OnCancel::NextFile,
                      OtherLinks otherLinks = OtherLinks::Refuse);

}  // namespace kelvora::crusher
