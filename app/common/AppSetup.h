#pragma once

class QApplication;

namespace kelvora::app {

// Names the application, gives it its icon and its desktop entry, and installs
// the error box for failures that reach the event loop. Called once by the
// program entry, and by the GUI tests so they run the same application.
void setUpApplication(QApplication& application);

}  // namespace kelvora::app
