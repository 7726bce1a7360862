#include <QApplication>

#include <cstdio>
#include <cstring>
#include <optional>

#include "app/common/AppSetup.h"
#include "app/common/FilePaths.h"
#include "app/common/SingleInstance.h"
#include "app/common/Translations.h"
#include "app/main/TfrmMain.h"
#include "core/io/ProcessSafety.h"

namespace {

constexpr const char* Usage =
    "Usage: kelvora [FILE]\n"
    "       kelvora --lock|--unlock|--self-unlock|--crush FILE...\n"
    "Kelvora: lock files with a password, unlock them, make self-unlocking programs,\n"
    "crush files and keep a key box.\n"
    "\n"
    "  FILE                   a locked \".kvr\" file is unlocked at start (its\n"
    "                         password is asked); any other existing file opens\n"
    "                         its folder, selected\n"
    "  --lock FILE...         ask for a new password and lock the files (each\n"
    "                         folder into one file)\n"
    "  --unlock FILE...       ask for the password and unlock the locked files\n"
    "  --self-unlock FILE...  ask for a new password and make self-unlocking\n"
    "                         programs of the files (each folder into one)\n"
    "  --crush FILE...        ask, then crush the files beyond recovery\n"
    "  -h, --help             show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "A folder given to --crush is crushed with all it holds; given to --unlock,\n"
    "it stands for the locked \".kvr\" files in it and its subfolders.\n"
    "A second start while Kelvora runs hands its request to the running window,\n"
    "which comes to the front.\n"
    "Qt's standard options (-platform, -style, ...) are accepted as well.\n"
    "The command-line program is kelvora-cli; see kelvora-cli --help.\n";

// --help and --version are answered before the application starts, so that
// they work without a display.
bool answeredWithoutWindow(int argc, char* argv[], int& exitCode) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Usage, stdout);
            exitCode = 0;
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kelvora %s\n", KELVORA_VERSION);
            exitCode = 0;
            return true;
        }
    }
    return false;
}

std::optional<kelvora::app::FileAction> actionOf(const QString& option) {
    using kelvora::app::FileAction;
    if (option == QStringLiteral("--lock")) return FileAction::Lock;
    if (option == QStringLiteral("--unlock")) return FileAction::Unlock;
    if (option == QStringLiteral("--self-unlock")) return FileAction::SelfUnlock;
    if (option == QStringLiteral("--crush")) return FileAction::Crush;
    return std::nullopt;
}

// What the command line asks, with each path made absolute here, where it
// was typed. Read from argv's bytes (QApplication has taken its own options
// out): QApplication::arguments() would turn a file name that is not UTF-8
// into one that names no file.
kelvora::app::SingleInstance::Request requestOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << kelvora::app::pathFromBytes(argv[i]);
    if (!arguments.isEmpty() && arguments.first() == QStringLiteral("--")) arguments.removeFirst();
    kelvora::app::SingleInstance::Request request;
    const std::optional<kelvora::app::FileAction> action =
        arguments.isEmpty() ? std::nullopt : actionOf(arguments.first());
    if (action) {
        arguments.removeFirst();
        // Names after "--" may start with a dash: the file manager puts it there.
        if (!arguments.isEmpty() && arguments.first() == QStringLiteral("--")) arguments.removeFirst();
        request.action = *action;
        for (const QString& file : std::as_const(arguments))
            request.files << kelvora::app::absolutePath(file);
    } else if (!arguments.isEmpty()) {
        request.file = kelvora::app::absolutePath(arguments.first());
    }
    return request;
}

}  // namespace

// kelvora [FILE]          shows FILE's folder with FILE selected; a locked
//                         file is unlocked at once.
// kelvora --lock FILE...  asks for a password and locks the files (the
//                         file manager's "Lock with Kelvora"); --unlock,
//                         --self-unlock and --crush likewise.
// While Kelvora runs, a second start hands its request over and ends.
int main(int argc, char* argv[]) {
    kelvora::disableCoreDumps();
    int exitCode = 0;
    if (answeredWithoutWindow(argc, argv, exitCode)) return exitCode;

    QApplication application(argc, argv);
    kelvora::app::setUpApplication(application);
    // The windows speak the desktop's language (LANGUAGE, LC_ALL, LC_MESSAGES,
    // LANG) where Kelvora has it; --help above stays English, as the
    // command-line program does.
    kelvora::app::installTranslations(application, QLocale::system());

    const kelvora::app::SingleInstance::Request request = requestOf(argc, argv);
    kelvora::app::SingleInstance instance;
    if (instance.start(request) == kelvora::app::SingleInstance::Start::HandedOver) return 0;

    kelvora::app::TfrmMain mainWindow(request.file);
    if (!request.files.isEmpty()) mainWindow.actOnStart(request.action, request.files);
    QObject::connect(&instance, &kelvora::app::SingleInstance::requested, &mainWindow,
                     &kelvora::app::TfrmMain::handleRequest);
    mainWindow.show();
    return QApplication::exec();
}
