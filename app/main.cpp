#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/common/AppSetup.h"
#include "app/main/TfrmMain.h"
#include "core/io/ProcessSafety.h"

namespace {

constexpr const char* Usage =
    "Usage: kelvora [FILE]\n"
    "Kelvora: lock files with a password, unlock them, make self-unlocking programs,\n"
    "crush files and keep a key box.\n"
    "\n"
    "  FILE         a locked \".kvr\" file is unlocked at start (its password is\n"
    "               asked); any other existing file opens its folder\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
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

}  // namespace

int main(int argc, char* argv[]) {
    kelvora::disableCoreDumps();
    int exitCode = 0;
    if (answeredWithoutWindow(argc, argv, exitCode)) return exitCode;

    QApplication application(argc, argv);
    kelvora::app::setUpApplication(application);

    const QStringList arguments = QApplication::arguments();
    kelvora::app::TfrmMain mainWindow(arguments.size() > 1 ? arguments.at(1) : QString());
    mainWindow.show();
    return QApplication::exec();
}
