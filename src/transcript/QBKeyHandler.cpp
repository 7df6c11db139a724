/*
 * Sorts Qt key and input-method events into calls on the key handler and turns its answers back
 * into event acceptance. A modifier key goes to flagsChanged on both press and release and stays
 * ignored, so the parent widget sees it too. For other keys the handler's KeyDisposition decides:
 * anything but Taken leaves the event unaccepted, and Qt offers it to the parent.
 */
#include "QBKeyHandler.h"

#include "transcript/KeyHandler.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace {

bool isModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
         key == Qt::Key_AltGr;
}

KeyInput inputOf(const QKeyEvent* event) {
  return {event->key(), event->modifiers(), event->isAutoRepeat(), event->text()};
}

}  // namespace

QBKeyHandler::QBKeyHandler(KeyHandler& handler, QWidget* parent) : QWidget(parent), handler_(handler) {
  setObjectName(QStringLiteral("keyHandler"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  // It draws nothing and takes no room.
  setGeometry(0, 0, 0, 0);
}

void QBKeyHandler::keyPressEvent(QKeyEvent* event) {
  if (isModifierKey(event->key())) {
    handler_.flagsChanged(event->modifiers());
    event->ignore();
    return;
  }
  event->setAccepted(handler_.keyDown(inputOf(event)) == KeyDisposition::Taken);
}

void QBKeyHandler::keyReleaseEvent(QKeyEvent* event) {
  if (isModifierKey(event->key())) {
    handler_.flagsChanged(event->modifiers());
    event->ignore();
    return;
  }
  event->setAccepted(handler_.keyUp(inputOf(event)) == KeyDisposition::Taken);
}

// The composition is settled before the commit: an event that ends one typically carries an empty
// preedit and the final text, so the marked text is dropped first and the committed text then
// inserted once.
void QBKeyHandler::inputMethodEvent(QInputMethodEvent* event) {
  if (event->preeditString().isEmpty())
    handler_.unmarkText();
  else
    handler_.setMarkedText(event->preeditString());
  if (!event->commitString().isEmpty()) handler_.insertText(event->commitString());
  event->accept();
}

QVariant QBKeyHandler::inputMethodQuery(Qt::InputMethodQuery query) const {
  // Nothing is shown here: no surrounding text, and the composition sits at the view's corner.
  switch (query) {
    // Without a true answer here, Qt would not treat the widget as a target for input methods.
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
      return QRect();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
      return 0;
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
      return QString();
    default:
      return QWidget::inputMethodQuery(query);
  }
}

#include "moc_QBKeyHandler.cpp"
