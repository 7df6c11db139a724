#include "QBPasswordTextField.h"

#include "QBAuthViewController.h"

#include <QFocusEvent>

QBPasswordTextField::QBPasswordTextField(QWidget* parent) : QLineEdit(parent) { setEchoMode(QLineEdit::Password); }

void QBPasswordTextField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // The focus coming back with its window (or from a menu) is no new focus.
  const bool returning = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
  if (authAccountVC_ && !returning) authAccountVC_->passwordFieldGotFocus(this);
}

#include "moc_QBPasswordTextField.cpp"
