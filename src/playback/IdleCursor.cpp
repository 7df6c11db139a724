/*
 * Hides the pointer across the whole application until the mouse moves. The watcher, an event
 * filter on the application object, doubles as the state: the pointer counts as hidden exactly
 * while watcher() is not null.
 */
#include "playback/IdleCursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>

namespace idlecursor {

namespace {

class MoveWatcher : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove) stopHiding();
    // The event is only observed; returning true would keep it from its receiver.
    return false;
  }
};

QPointer<MoveWatcher>& watcher() {
  static QPointer<MoveWatcher> w;
  return w;
}

}  // namespace

void hideUntilMouseMoves() {
  // Override cursors stack, so a second one would outlast the single restore in stopHiding.
  if (isHidden()) return;
  auto* w = new MoveWatcher;
  w->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(w);
  watcher() = w;
  QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
}

void stopHiding() {
  if (!isHidden()) return;
  // Deleted later: this may run inside the watcher's own filter.
  watcher()->deleteLater();
  QCoreApplication::instance()->removeEventFilter(watcher());
  watcher() = nullptr;
  QGuiApplication::restoreOverrideCursor();
}

bool isHidden() { return !watcher().isNull(); }

}  // namespace idlecursor
