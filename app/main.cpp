#include <QApplication>

#include "app/common/AppSetup.h"
#include "app/main/TfrmMain.h"

// kelvora [FILE]          shows FILE's folder with FILE selected; a locked
//                         file is unlocked at once.
// kelvora --lock FILE...  asks for a password and locks the files (the
//                         desktop entry's "Lock with Kelvora").
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kelvora::app::setUpApplication(application);

    QStringList arguments = QApplication::arguments().mid(1);
    const bool lock = !arguments.isEmpty() && arguments.first() == QStringLiteral("--lock");
    if (lock) arguments.removeFirst();
    kelvora::app::TfrmMain mainWindow(lock || arguments.isEmpty() ? QString() : arguments.first());
    if (lock) mainWindow.lockOnStart(arguments);
    mainWindow.show();
    return QApplication::exec();
}
