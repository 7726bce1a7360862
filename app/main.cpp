#include <QApplication>

#include "app/common/AppSetup.h"
#include "app/main/TfrmMain.h"
#include "core/io/ProcessSafety.h"

int main(int argc, char* argv[]) {
    kelvora::disableCoreDumps();
    QApplication application(argc, argv);
    kelvora::app::setUpApplication(application);

    const QStringList arguments = QApplication::arguments();
    kelvora::app::TfrmMain mainWindow(arguments.size() > 1 ? arguments.at(1) : QString());
    mainWindow.show();
    return QApplication::exec();
}
