#include "app/common/AppSetup.h"

#include <QApplication>

#include "app/common/AppMessages.h"
#include "app/common/Icons.h"

namespace kelvora::app {

void setUpApplication(QApplication& application) {
    QApplication::setApplicationName(QString::fromLatin1(messages::ProgramName));
    QApplication::setOrganizationName(QString::fromLatin1(messages::ProgramName));
    // Lets the desktop match our windows to the installed desktop entry.
    QApplication::setDesktopFileName(QString::fromLatin1(ApplicationId));
    application.setWindowIcon(applicationIcon());
}

}  // namespace kelvora::app
