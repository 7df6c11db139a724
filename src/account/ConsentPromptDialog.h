#pragma once

#include "platform/auth/LocalProviderSessions.h"

#include <QPointer>

class QDialog;
class QWidget;

// The window in which the person at this computer answers a Sign in with Apple or Google: the
// address and the names to sign in with. It says plainly that neither company is contacted. A
// sheet on `parent`; one at a time (a new question closes the one before).
class ConsentPromptDialog final : public auth::ConsentPrompt {
 public:
  explicit ConsentPromptDialog(QWidget* parent) : parent_(parent) {}
  ~ConsentPromptDialog() override;

  void ask(const Request& request, std::function<void(const Answer& answer)> done) override;
  // The question showing now, if any.
  QDialog* dialog() const { return dialog_; }

 private:
  QPointer<QWidget> parent_;
  QPointer<QDialog> dialog_;
};
