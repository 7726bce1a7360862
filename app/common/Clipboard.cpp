/*
 * Copies a secret, then clears it from a timer bound to the application object, which compares the
 * texts first to spare newer copies.
 */
#include "app/common/Clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

namespace kelvora::app {

void copySecret(const QString& text, int clearAfterMs) {
    QGuiApplication::clipboard()->setText(text);
    QTimer::singleShot(clearAfterMs, QCoreApplication::instance(), [text] {
        QClipboard* board = QGuiApplication::clipboard();
        if (board->text() == text) board->clear();
    });
}

}  // namespace kelvora::app
