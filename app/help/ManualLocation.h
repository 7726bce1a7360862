#pragma once

#include <QString>
#include <QStringList>

namespace kelvora::app {

// The folders that may hold the user manual, best first. When the
// environment variable KELVORA_MANUAL_DIR is set, it is the only one, so that
// a test or a user can point Help at a copy of the manual. Otherwise: the
// folder the build installs it to, the same folder relative to the running
// program (for an installation moved to another prefix), and the copy next
// to the build tree.
QStringList manualFolders();

// The full path of the manual's index page in the first folder that holds
// one, or an empty text when none does.
QString findManualIndex();

// The address the about box shows and opens: the build setting
// KELVORA_HOMEPAGE_URL, or, when that is empty, the manual's index page.
QString homePageAddress();

}  // namespace kelvora::app
