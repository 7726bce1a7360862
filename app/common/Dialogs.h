#pragma once

#include <QString>
#include <QStringList>

#include "core/password/PasswordRule.h"

class QWidget;

namespace kelvora::app {

// The message box of the batch commands: empty title, information icon, one
// OK button. A null owner makes it the application's rather than a window's.
void showInfo(QWidget* owner, const QString& text);

// The same box with OK and Cancel; true when the user chose OK.
bool askOkCancel(QWidget* owner, const QString& text);

// The crush question: `question` followed by the names of `files` (the
// first few and the count of the rest), a warning icon, the buttons "Crush"
// and "Cancel", and Cancel as the default button so that Enter destroys
// nothing. True when the user chose Crush.
bool askCrush(QWidget* owner, const QString& question, const QStringList& files);

// The same box for one file that has other names (hard links): "Crush" or
// "Skip", Skip the default. True for Crush.
bool askCrushLinked(QWidget* owner, const QString& question);

// The look of a box that tells a refusal: the batch commands' (empty title,
// information icon) or the plain one (the program's name, no icon).
enum class MessageStyle { Information, Plain };

// Tells `text` (a wrong password) and offers "Try Again" (the default) or
// "Cancel" (also Escape and the close box). True for Try Again.
bool askTryAgain(QWidget* owner, const QString& text, MessageStyle style);

// A failure the user must hear about: a warning box titled "Kelvora".
void showError(QWidget* owner, const QString& text);

// The plain message box: the program's name as its title, no icon, one OK
// button.
void showPlainMessage(QWidget* owner, const QString& text);

// The modal one-line input box with masked input. Cancel gives the empty text.
QString askPassword(QWidget* owner, const QString& title, const QString& prompt);

// Whether the UTF-8 form of `text` fits the password rule of `format`.
bool passwordLengthValid(const QString& text, password::PasswordFormat format);

// What to do with an output name that exists already.
enum class ConflictChoice { Overwrite, KeepBoth, Skip };
struct ConflictAnswer {
    ConflictChoice choice = ConflictChoice::Skip;
    bool applyToAll = false;
};

// Asks about one output path that exists: Overwrite, Keep both or Skip, with
// "Apply to all" for the rest of the batch. Escape skips.
ConflictAnswer askConflict(QWidget* owner, const QString& outputPath);

}  // namespace kelvora::app
