#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kelvora::app {

// What one of the window's file commands is asked to do from outside: the
// command line (kelvora --lock FILE...) or a file manager's menu.
enum class FileAction : quint8 { Lock = 0, Unlock = 1, SelfUnlock = 2, Crush = 3 };

// What a start of the program asks of the window; paths absolute, as
// FilePaths.h holds them.
struct StartRequest {
    QString file;  // unlock (a locked file) or show; empty: just come to the front
    FileAction action = FileAction::Lock;
    QStringList files;  // when not empty: `action` on these files and folders

    bool operator==(const StartRequest&) const = default;
};

}  // namespace kelvora::app
