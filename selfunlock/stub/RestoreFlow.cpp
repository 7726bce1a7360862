#include "selfunlock/stub/RestoreFlow.h"

#include "core/io/Errors.h"
#include "core/io/OsFile.h"
#include "core/locked/LockedErrors.h"
#include "core/strong/StrongErrors.h"
#include "selfunlock/stub/StubMessages.h"
#include "selfunlock/stub/StubOptions.h"

namespace kelvora::selfunlock {

RestoreFlow::RestoreFlow(std::filesystem::path program, const CarriedFile& carried, ProgressState& progress,
                         RestoreSettings settings, RestorePrompter& prompter, RestoreFolders& folders)
    : program_(std::move(program)),
      carried_(carried),
      progress_(progress),
      settings_(std::move(settings)),
      prompter_(prompter),
      folders_(folders) {}

int RestoreFlow::run() {
    try {
        return steps();
    } catch (const EAESExitError&) {
        // A cancel (Ctrl-C, SIGTERM, the dialog's Cancel) during the key derivation.
        prompter_.complain(messages::Cancelled);
        return ExitCancelled;
    } catch (const strong::EDamaged& error) {
        // A Kelvora 2 body whose first chunk fails its check: found at the
        // password, before any folder or file is made.
        prompter_.complain(messages::restoreFailed(messages::damaged(error.detail())));
        prompter_.complain(messages::NothingRestored);
        return ExitFailure;
    } catch (const Exception& error) {
        prompter_.complain(messages::restoreFailed(error.what()));
        prompter_.complain(messages::NothingRestored);
        return ExitFailure;
    }
}

int RestoreFlow::steps() {
    std::optional<crypto::Secret> password;
    std::string folder = settings_.targetFolder.value_or(settings_.offeredFolder);
    bool askPassword = true;
    bool askFolder = settings_.interactive && !settings_.targetFolder;
    for (;;) {
        if (askPassword) {
            password = prompter_.askPassword();
            if (!password) return prompter_.closed();
        }
        if (askFolder) {
            const std::optional<std::string> chosen = prompter_.askFolder(folder);
            if (!chosen) return prompter_.closed();
            folder = *chosen;
        }
        // A Kelvora 2 body derives the key here (about a second); the restore
        // takes it from this check.
        if (!passwordOpens(program_, carried_, password->str(), progress_)) {
            prompter_.say(locked::messages::PasswordError);
            if (!settings_.interactive) return ExitWrongPassword;
            askPassword = true;
            askFolder = false;
            continue;
        }
        if (!prepareFolder(folder)) {
            if (!settings_.interactive || settings_.targetFolder) return ExitFailure;
            askPassword = settings_.passwordWithFolder;
            askFolder = true;
            continue;
        }
        const std::optional<ExistingFile> existing = decideExisting(folder);
        if (!existing) return ExitFailure;
        return restore(folder, *password, *existing);
    }
}

bool RestoreFlow::prepareFolder(const std::string& folder) {
    if (folder.empty()) {
        prompter_.say(messages::CannotCreateDirectory);
        return false;
    }
    const std::optional<std::string> failure = folders_.make(folder);
    if (!failure) return true;
    // One message, so that a dialog tool shows one box.
    prompter_.sayLines(messages::BadDirectory, "  " + *failure);
    return false;
}

std::optional<ExistingFile> RestoreFlow::decideExisting(const std::string& folder) {
    const std::optional<std::filesystem::path> output = plannedOutput(program_, folders_.absolute(folder));
    // A name that is not known before the password (a Kelvora 2 body): a
    // file met under it is kept in a dialogue, and the new one restored
    // beside it.
    if (!output) {
        if (settings_.overwrite) return ExistingFile::Replace;
        return settings_.interactive ? ExistingFile::KeepBoth : ExistingFile::Refuse;
    }
    // The program's own file is never replaced, whatever the answer: the
    // restore refuses it with its own message.
    if (!folders_.exists(*output) || osfile::sameFile(*output, program_)) return ExistingFile::Refuse;
    if (settings_.interactive) return prompter_.askReplace(*output);
    if (settings_.overwrite) return ExistingFile::Replace;
    prompter_.complain(messages::existsAlready(folders_.textOf(*output)));
    prompter_.complain(messages::OverwriteHint);
    return std::nullopt;
}

int RestoreFlow::restore(const std::string& folder, const crypto::Secret& password, ExistingFile existing) {
    const RestoreResult result = prompter_.restore(
        RestoreJob{program_, folders_.absolute(folder), crypto::Secret(password.str()), settings_.fileMode, existing});
    int code = ExitRestored;
    switch (result.outcome) {
        case RestoreResult::Outcome::Restored:
            prompter_.print(messages::restored(folders_.textOf(result.output)));
            for (const std::string& note : result.notes)
                prompter_.complain(note);
            break;
        case RestoreResult::Outcome::Cancelled:
            folders_.removeMade();
            prompter_.say(messages::Cancelled);
            code = ExitCancelled;
            break;
        case RestoreResult::Outcome::Failed:
            folders_.removeMade();
            prompter_.complain(messages::restoreFailed(result.reason));
            prompter_.complain(messages::NothingRestored);
            code = ExitFailure;
            break;
    }
    prompter_.restoreEnded(result);
    return code;
}

}  // namespace kelvora::selfunlock
