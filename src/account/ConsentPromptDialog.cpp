/*
 * Asks for an address and two names in a window-modal dialog and hands the outcome to a callback.
 * Each call of ask builds a fresh dialog that deletes itself on closing; dialog_ tracks the
 * current one and turns null once it is gone. Both buttons and the closing of the window feed one
 * answer lambda, whose shared flag lets the first outcome through and drops later ones. The
 * callback runs from a MainQueue task, not inside the button's signal.
 */
#include "ConsentPromptDialog.h"

#include "account/AuthFormRules.h"
#include "platform/system/MainQueue.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* addField(QFormLayout* form, const QString& label, const QString& objectName, const QString& text) {
  auto* field = new QLineEdit(text);
  field->setObjectName(objectName);
  form->addRow(label, field);
  return field;
}

}  // namespace

ConsentPromptDialog::~ConsentPromptDialog() {
  if (dialog_) dialog_->deleteLater();
}

// Rejecting an open dialog emits its finished signal, so the earlier caller gets Closed unless its
// answer was already given. The new question does not block: the result arrives through done
// alone.
void ConsentPromptDialog::ask(const Request& request, std::function<void(const Answer& answer)> done) {
  // A question left open ends as closed.
  if (dialog_) dialog_->reject();

  const bool apple = request.provider == Provider::Apple;
  const QString provider = apple ? QStringLiteral("Apple") : QStringLiteral("Google");
  auto* dialog = new QDialog(parent_);
  dialog->setObjectName(QStringLiteral("consentPrompt"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(QObject::tr("Sign in with %1").arg(provider));
  dialog_ = dialog;

  auto* layout = new QVBoxLayout(dialog);
  auto* heading = new QLabel(QObject::tr("Sign in with %1 on this computer").arg(provider));
  QFont headingFont = heading->font();
  headingFont.setBold(true);
  headingFont.setPointSizeF(headingFont.pointSizeF() + 2);
  heading->setFont(headingFont);
  layout->addWidget(heading);
  auto* note = new QLabel(
      QObject::tr("No %1 account is contacted. This computer plays the sign-in itself: the address and names you "
                  "give here make or open an account on this computer, and anyone using this computer can sign in "
                  "to it the same way.")
          .arg(provider));
  note->setObjectName(QStringLiteral("consentNote"));
  note->setWordWrap(true);
  note->setTextFormat(Qt::PlainText);
  layout->addWidget(note);

  auto* form = new QFormLayout;
  QLineEdit* email = addField(form, QObject::tr("Email address"), QStringLiteral("consentEmailField"), request.emailHint);
  QLineEdit* given = addField(form, QObject::tr("First name"), QStringLiteral("consentFirstNameField"), QString());
  QLineEdit* family = addField(form, QObject::tr("Last name"), QStringLiteral("consentLastNameField"), QString());
  layout->addLayout(form);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QObject::tr("Cancel"));
  cancel->setObjectName(QStringLiteral("consentCancelButton"));
  auto* allow = new QPushButton(QObject::tr("Continue"));
  allow->setObjectName(QStringLiteral("consentAllowButton"));
  allow->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(allow);
  layout->addLayout(buttons);
  dialog->setMinimumWidth(420);

  // An address, when one is given, must be a plain one; without one the token carries none.
  auto refresh = [email, allow] {
    // A field holding nothing but spaces counts as no address here, and normalizedEmail later
    // turns it into an empty string.
    allow->setEnabled(email->text().trimmed().isEmpty() || authform::isValidEmail(email->text()));
  };
  QObject::connect(email, &QLineEdit::textChanged, dialog, refresh);
  // The hint was set before the connection existed, so textChanged never reported it; the button's
  // first state is worked out here.
  refresh();

  // Exactly one answer per question, on a later turn than the button.
  auto answered = std::make_shared<bool>(false);
  // Every connection below holds its own copy of this lambda, so the flag sits behind a shared
  // pointer; a bool captured by value would be separate in each copy.
  auto answer = [dialog, done, answered](const Answer& a) {
    if (*answered) return;
    *answered = true;
    MainQueue::post([done, a] { done(a); });
    // Closing emits finished, which enters this lambda again with Closed. The flag is already set
    // by then, so after Cancel the caller gets Cancelled and the nested Closed is dropped.
    dialog->close();
  };
  QObject::connect(allow, &QPushButton::clicked, dialog, [=] {
    answer({Outcome::Allowed, {authform::normalizedEmail(email->text()), authform::trimmedWhiteSpace(given->text()),
                               authform::trimmedWhiteSpace(family->text())}});
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog, [=] { answer({Outcome::Cancelled, {}}); });
  QObject::connect(dialog, &QDialog::finished, dialog, [=] { answer({Outcome::Closed, {}}); });
  (request.emailHint.isEmpty() ? email : given)->setFocus();
  dialog->open();
}
