#pragma once

#include "core/io/FileCopy.h"

#include <QString>

namespace kelvora::app {

// Why a backup of the key box could not be made, in the user's language:
// the step, the file or folder it concerns and the system's reason.
QString backupFailureText(const ECopyError& error);

}  // namespace kelvora::app
