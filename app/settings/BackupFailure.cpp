/*
 * Turns a failed copy into one sentence for the user: the error's step picks a text, which is
 * filled with the path and joined to the reason.
 */
#include "app/settings/BackupFailure.h"

#include "app/common/AppMessages.h"
#include "app/common/FilePaths.h"

namespace kelvora::app {

namespace {

// The failed step, with %1 for the file or folder.
const char* stepText(ECopyError::Step step) {
    switch (step) {
        case ECopyError::Step::ReadSource:
            return messages::BackupCannotRead;
        case ECopyError::Step::StartCopy:
            return messages::BackupCannotWriteFolder;
        case ECopyError::Step::WriteCopy:
            return messages::BackupCannotWrite;
        case ECopyError::Step::NameCopy:
            break;
    }
    // Serves NameCopy and also gives a text for a value outside the listed steps.
    return messages::BackupCannotCreate;
}

}  // namespace

QString backupFailureText(const ECopyError& error) {
    const QString path = displayPath(pathFromNative(error.path()));
    // Tested before the step, since this message needs neither step nor reason.
    if (error.failure() == PathFailure::Exists) return ui(messages::BackupExists).arg(path);
    // The two-argument arg() fills both places in one pass, so a "%2" in a file name is not
    // replaced.
    return ui(messages::BackupFailed).arg(ui(stepText(error.step())).arg(path), QString::fromStdString(error.reason()));
}

}  // namespace kelvora::app
