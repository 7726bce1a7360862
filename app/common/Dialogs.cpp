/*
 * Builds the modal boxes that tell the user something or ask for a decision, and checks password
 * lengths. A box lives on the stack of its function and runs in exec(), so the caller waits and
 * gets the answer as a plain value once the box has closed. The one-button messages share
 * showMessage and differ only in icon and title. In the questions about crushing and overwriting,
 * neither the default button nor Escape destroys a file.
 */
#include "app/common/Dialogs.h"

#include "app/common/AppMessages.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

namespace kelvora::app {

namespace {

void showMessage(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace

void showInfo(QWidget* owner, const QString& text) {
    showMessage(owner, QMessageBox::Information, QString(), text);
}

void showPlainMessage(QWidget* owner, const QString& text) {
    showMessage(owner, QMessageBox::NoIcon, ui(messages::ProgramName), text);
}

bool askOkCancel(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok | QMessageBox::Cancel, owner);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

// The box names at most eight files. With ten files it lists eight names and "... and 2 more", and
// the details hold all ten full paths.
bool askCrush(QWidget* owner, const QString& question, const QStringList& files) {
    constexpr qsizetype shown = 8;
    QStringList names;
    for (qsizetype i = 0; i < std::min(shown, files.size()); ++i)
        names << QFileInfo(files.at(i)).fileName();
    if (files.size() > shown)
        names << QCoreApplication::translate("Dialogs", "... and %1 more").arg(files.size() - shown);
    QMessageBox box(QMessageBox::Warning, QString(), question, QMessageBox::Ok | QMessageBox::Cancel, owner);
    box.setObjectName(QStringLiteral("crushBox"));
    // The count is filled in before the names, so a "%1" inside a file name is not taken for a
    // placeholder.
    box.setInformativeText(
        files.size() == 1
            ? names.first()
            : QCoreApplication::translate("Dialogs", "%1 files:\n%2").arg(files.size()).arg(names.join('\n')));
    box.setDetailedText(files.size() > shown ? files.join(QLatin1Char('\n')) : QString());
    // Only the label changes: the button keeps its standard identity, so exec() still returns Ok
    // for it.
    box.button(QMessageBox::Ok)->setText(ui(messages::CrushButton));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

// False means that this one file is to be skipped: the Cancel button carries the label "Skip", and
// Escape gives the same answer.
bool askCrushLinked(QWidget* owner, const QString& question) {
    QMessageBox box(QMessageBox::Warning, QString(), question, QMessageBox::Ok | QMessageBox::Cancel, owner);
    box.setObjectName(QStringLiteral("crushLinkedBox"));
    box.button(QMessageBox::Ok)->setText(ui(messages::CrushButton));
    box.button(QMessageBox::Cancel)->setText(ui(messages::SkipButton));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

// The style sets only icon and title; buttons and result are the same for both.
bool askTryAgain(QWidget* owner, const QString& text, MessageStyle style) {
    const bool plain = style == MessageStyle::Plain;
    QMessageBox box(plain ? QMessageBox::NoIcon : QMessageBox::Information,
                    plain ? ui(messages::ProgramName) : QString(), text, QMessageBox::Retry | QMessageBox::Cancel,
                    owner);
    box.setObjectName(QStringLiteral("tryAgainBox"));
    box.button(QMessageBox::Retry)->setText(ui(messages::TryAgainButton));
    box.setDefaultButton(QMessageBox::Retry);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Retry;
}

void showError(QWidget* owner, const QString& text) {
    showMessage(owner, QMessageBox::Warning, ui(messages::ProgramName), text);
}

// Pressing OK on an empty field also returns an empty text, so the caller cannot tell it from
// Cancel.
QString askPassword(QWidget* owner, const QString& title, const QString& prompt) {
    QInputDialog dialog(owner);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(QLineEdit::Password);
    // The hints ask an input method neither to show nor to store or predict what is typed.
    dialog.setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.textValue();
}

// The rule counts bytes, not characters: "é" is two bytes in UTF-8, so eight of them count as 16.
bool passwordLengthValid(const QString& text, password::PasswordFormat format) {
    return password::valid(format, static_cast<std::size_t>(text.toUtf8().size()));
}

ConflictAnswer askConflict(QWidget* owner, const QString& outputPath) {
    const QFileInfo output(outputPath);
    // Both names go into one arg() call, which replaces them in a single pass; with chained calls
    // a "%2" in the file name would be filled with the folder.
    QMessageBox box(QMessageBox::Question, ui(messages::ProgramName),
                    QCoreApplication::translate("Dialogs", "\"%1\" already exists in \"%2\".")
                        .arg(output.fileName(), output.absolutePath()),
                    QMessageBox::NoButton, owner);
    box.setObjectName(QStringLiteral("conflictBox"));
    box.setInformativeText(QCoreApplication::translate(
        "Dialogs", "Overwrite it, keep both files (the new one gets a numbered name), or skip this file?"));
    QPushButton* overwrite =
        box.addButton(QCoreApplication::translate("Dialogs", "&Overwrite"), QMessageBox::DestructiveRole);
    QPushButton* keepBoth =
        box.addButton(QCoreApplication::translate("Dialogs", "&Keep both"), QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(QCoreApplication::translate("Dialogs", "&Skip"), QMessageBox::RejectRole);
    overwrite->setObjectName(QStringLiteral("overwrite"));
    keepBoth->setObjectName(QStringLiteral("keepBoth"));
    skip->setObjectName(QStringLiteral("skip"));
    box.setDefaultButton(keepBoth);
    box.setEscapeButton(skip);
    // The box owns the check box and the buttons, so they are read before the function returns and
    // destroys them.
    auto* applyToAll = new QCheckBox(QCoreApplication::translate("Dialogs", "&Apply to all remaining files"), &box);
    box.setCheckBox(applyToAll);
    box.exec();

    ConflictAnswer answer;
    answer.applyToAll = applyToAll->isChecked();
    // These buttons are not standard ones, so exec() gives no usable code and the clicked button
    // is compared instead. Whatever is neither Overwrite nor Keep both counts as Skip, the answer
    // that leaves the existing file alone.
    if (box.clickedButton() == overwrite)
        answer.choice = ConflictChoice::Overwrite;
    else if (box.clickedButton() == keepBoth)
        answer.choice = ConflictChoice::KeepBoth;
    else
        answer.choice = ConflictChoice::Skip;
    return answer;
}

}  // namespace kelvora::app
