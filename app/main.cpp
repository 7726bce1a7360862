#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/common/AppSetup.h"
#include "app/common/FilePaths.h"
#include "app/common/SingleInstance.h"
#include "app/main/TfrmMain.h"
#include "core/io/ProcessSafety.h"

namespace {

constexpr const char* Usage =
    "Usage: kelvora [FILE]\n"
    "Kelvora: lock files with a password, unlock them, make self-unlocking programs,\n"
    "crush files and keep a key box.\n"
    "\n"
    "  FILE         a locked \".kvr\" file is unlocked at start (its password is\n"
    "               asked); any other existing file opens its folder, selected\n"
    "  --lock FILE...  ask for a new password and lock the files (each folder\n"
    "               into one file)\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "A second start while Kelvora runs hands FILE (or --lock FILE...) to the\n"
    "running window, which comes to the front.\n"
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
    if (!arguments.isEmpty() && arguments.first() == QStringLiteral("--lock")) {
        arguments.removeFirst();
        for (const QString& file : std::as_const(arguments))
            request.lockFiles << kelvora::app::absolutePath(file);
    } else if (!arguments.isEmpty()) {
        request.file = kelvora::app::absolutePath(arguments.first());
    }
    return request;
}

}  // namespace

// kelvora [FILE]          shows FILE's folder with FILE selected; a locked
//                         file is unlocked at once.
// kelvora --lock FILE...  asks for a password and locks the files (the
//                         desktop entry's "Lock with Kelvora").
// While Kelvora runs, a second start hands its request over and ends.
int main(int argc, char* argv[]) {
    kelvora::disableCoreDumps();
    int exitCode = 0;
    if (answeredWithoutWindow(argc, argv, exitCode)) return exitCode;

    QApplication application(argc, argv);
    kelvora::app::setUpApplication(application);

    const kelvora::app::SingleInstance::Request request = requestOf(argc, argv);
    kelvora::app::SingleInstance instance;
    if (instance.start(request) == kelvora::app::SingleInstance::Start::HandedOver) return 0;

    kelvora::app::TfrmMain mainWindow(request.file);
    if (!request.lockFiles.isEmpty()) mainWindow.lockOnStart(request.lockFiles);
    QObject::connect(&instance, &kelvora::app::SingleInstance::requested, &mainWindow,
                     &kelvora::app::TfrmMain::handleRequest);
    mainWindow.show();
    return QApplication::exec();
}
