/*
 * Shows a text over its owner and blocks until the box is closed.
 */
#include "app/help/PlainMessage.h"

#include <QMessageBox>

namespace kelvora::app {

void showPlainMessage(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kelvora"), text, QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace kelvora::app
