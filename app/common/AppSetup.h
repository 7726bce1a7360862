#pragma once

class QApplication;

namespace kelvora::app {

// The reverse-DNS name under which the desktop knows the program: its desktop
// entry (io.github.kelvora.Kelvora.desktop), its icon and its AppStream data.
inline constexpr const char* ApplicationId = "io.github.kelvora.Kelvora";

// Names the application, gives it its icon and its desktop entry, and installs
// the error box for failures that reach the event loop. Called once by the
// program entry, and by the GUI tests so they run the same application.
void setUpApplication(QApplication& application);

}  // namespace kelvora::app
