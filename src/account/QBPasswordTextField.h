#pragma once

#include <QLineEdit>
#include <QPointer>

class QBAuthViewController;

// A password field that tells the sign-in form when it takes the keyboard focus, so the form can
// show the password rules. Without a form it is a plain password field.
class QBPasswordTextField : public QLineEdit {
  Q_OBJECT

 public:
  explicit QBPasswordTextField(QWidget* parent = nullptr);

  QBAuthViewController* authAccountVC() const { return authAccountVC_; }
  void setAuthAccountVC(QBAuthViewController* controller) { authAccountVC_ = controller; }

 protected:
  // Qt calls it only once the focus has arrived: a field that cannot take it tells nobody.
  // Regaining the focus with the window is not taking it.
  void focusInEvent(QFocusEvent* event) override;

 private:
  QPointer<QBAuthViewController> authAccountVC_;
};
