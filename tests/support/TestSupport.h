#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace testsupport {

// Saves a picture of `widget` to build/screenshots/<name>.png and returns the path.
QString saveScreenshot(QWidget* widget, const QString& name);

// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it held.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Runs the event loop for `ms` milliseconds.
void spin(int ms);

}  // namespace testsupport
