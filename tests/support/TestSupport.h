#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace testsupport {

// Saves a picture of `widget` to build/screenshots/<name>.png and returns the path.
QString saveScreenshot(QWidget* widget, const QString& name);

// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it held. The
// default deadline is generous: it only matters when the condition never holds, and a machine
// busy with other builds and tests can keep a process off the processor for seconds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// Runs the event loop for `ms` milliseconds.
void spin(int ms);

}  // namespace testsupport
