#pragma once

#include "core/config/SysConfig.h"

class QWidget;

namespace kelvora::app {

// The main window's "Settings" command: the options dialog, then the settings
// read again, then a verified key box password change applied to the file it
// was verified on. A failed change is reported in a message box. Returns
// what reading the settings had to ignore.
config::SettingsWarnings runSettingsDialog(QWidget* parent);

// The main window's "Help" command: the about box, then the settings read
// again, so that a change made by hand in Kelvora.ini meanwhile takes effect.
config::SettingsWarnings runHelpDialog(QWidget* parent);

}  // namespace kelvora::app
