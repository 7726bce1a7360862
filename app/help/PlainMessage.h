#pragma once

#include <QString>

class QWidget;

namespace kelvora::app {

// The plain message box: the program's name as its title, no icon, one OK
// button.
void showPlainMessage(QWidget* owner, const QString& text);

}  // namespace kelvora::app
