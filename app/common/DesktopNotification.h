#pragma once

#include <QString>

namespace kelvora::app {

// Shows a notification through the freedesktop notification service on the
// session bus. Does nothing (and never waits) when there is no bus or no
// service: the call is sent without expecting a reply.
void notifyDesktop(const QString& title, const QString& text);

}  // namespace kelvora::app
