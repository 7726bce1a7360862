#pragma once

// Small helpers shared by the tests of the options dialog and the about box.

#include <QAbstractButton>
#include <QByteArray>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QTest>

#include "GuiTestSupport.h"

namespace kelvora::guitest {

inline void writeBytes(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// The file's bytes, or a null array when it cannot be read.
inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    QByteArray content = file.readAll();
    if (content.isNull()) content = QByteArray("");
    return content;
}

// Records the text of a plain message box (the program's name as title, no
// icon, OK alone) and presses OK.
inline void answerPlainMessage(QWidget* modal, QString* text) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    KELVORA_REQUIRE_MODAL(box != nullptr, modal);
    *text = box->text();
    KELVORA_REQUIRE_MODAL(box->icon() == QMessageBox::NoIcon, modal);
    KELVORA_REQUIRE_MODAL(box->buttons().size() == 1, modal);
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    KELVORA_REQUIRE_MODAL(ok != nullptr, modal);
    ok->click();
}

// Clicks `button` and answers the plain message box it opens (see
// answerPlainMessage); returns the message, empty when none appeared.
inline QString clickForPlainMessage(QWidget* button) {
    QString message;
    ModalScript script;
    script.then([&message](QWidget* modal) { answerPlainMessage(modal, &message); });
    QTest::mouseClick(button, Qt::LeftButton);
    return message;
}

// Chooses `path` in a Qt file dialog the way a user types a name and
// confirms. `title` receives the dialog's title when given.
inline void choosePath(QWidget* modal, const QString& path, QString* title = nullptr) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    KELVORA_REQUIRE_MODAL(dialog != nullptr, modal);
    if (title) *title = dialog->windowTitle();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    KELVORA_REQUIRE_MODAL(name != nullptr, modal);
    // As a user types: with the focus in the name box, a typed name replaces
    // whatever the list had selected.
    dialog->activateWindow();
    name->setFocus(Qt::OtherFocusReason);
    KELVORA_REQUIRE_MODAL(QTest::qWaitFor([name] { return name->hasFocus(); }), modal);
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
}

}  // namespace kelvora::guitest
