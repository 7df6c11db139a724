#pragma once

#include <QWidget>

class KeyHandler;

// The keyboard of the transcript and captions screens outside text editing. It is the focus proxy
// of the window's central widget, so handing the keyboard back to the window (resetFocus) gives it
// the keys. It only translates events: key presses and releases, modifier changes and
// input-method text go to the key handler, which decides. A key it passes on goes to the window.
class QBKeyHandler : public QWidget {
  Q_OBJECT

 public:
  QBKeyHandler(KeyHandler& handler, QWidget* parent = nullptr);

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  // Tab is a key of the table (it does nothing), not a move to the next control.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  KeyHandler& handler_;
};
