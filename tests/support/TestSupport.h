#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

class QImage;
class QWidget;
class VirtualClock;

namespace testsupport {

// Saves a picture of `widget` to build/screenshots/<name>.png and returns the path (widget tests).
QString saveScreenshot(QWidget* widget, const QString& name);
// The same for a window with windows of its own over it (popovers, sheets), each drawn at its place.
QString saveScreenshot(QWidget* window, const QList<QWidget*>& above, const QString& name);
// The same for a picture drawn by the test (at any pixel scale).
QString saveScreenshot(const QImage& image, const QString& name);

// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it held. The
// default deadline is generous: it only matters when the condition never holds, and a machine
// busy with other builds and tests can keep a process off the processor for seconds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// The threads this process has now (as /proc/self/task lists them), to check that a part that was
// stopped left none behind. A thread just joined may stay listed for a moment: wait for the count.
int processThreadCount();

// For code that runs on the main thread alone (posted work and delayed blocks): runs the posted
// work and moves `clock` from one delayed block to the next until `done` holds. False if it never
// holds, that is when no block is left or `limitMs` of virtual time have passed.
bool advanceUntil(VirtualClock& clock, const std::function<bool()>& done, qint64 limitMs = 600000);

}  // namespace testsupport
