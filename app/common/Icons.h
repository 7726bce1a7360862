#pragma once

#include <QIcon>

namespace kelvora::app {

// The toolbar images, one per command.
enum class ToolIcon { KeyBox, Lock, Unlock, SelfUnlock, Crush, Refresh, Settings, Help };

// The desktop theme's icon for the command when the theme has a fitting one,
// else our own drawing, so a toolbar button is never empty.
QIcon toolIcon(ToolIcon which);

// The program's own icon: the installed theme icon named ApplicationId, else the logo
// built into the program.
QIcon applicationIcon();

}  // namespace kelvora::app
