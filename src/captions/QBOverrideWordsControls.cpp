#include "QBOverrideWordsControls.h"

#include "widgets/Icons.h"
#include "widgets/ToolTips.h"

#include <QToolButton>

QBOverrideWordsControls::QBOverrideWordsControls(QWidget* parent)
    : PanelView(QStringLiteral("overrideWordsControls"), Qt::transparent, parent) {
  resize(30, 30);
  button_ = new QToolButton(this);
  button_->setObjectName(QStringLiteral("overrideButton"));
  button_->setAutoRaise(true);
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setIconSize(QSize(24, 24));
  button_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  button_->setGeometry(0, 0, 30, 30);
  connect(button_, &QToolButton::clicked, this, [this] {
    if (form_ == overridecontrols::Form::Add) emit addPressed();
    else if (form_ == overridecontrols::Form::Edit) emit editPressed();
  });
  setForm(overridecontrols::Form::Hidden);
}

QString QBOverrideWordsControls::imageName() const {
  return form_ == overridecontrols::Form::Edit ? QStringLiteral("override_applied_off")
                                               : QStringLiteral("override_add_off");
}

void QBOverrideWordsControls::setForm(overridecontrols::Form form) {
  form_ = form;
  if (form == overridecontrols::Form::Hidden) {
    hide();
    return;
  }
  button_->setIcon(Icons::named(imageName()));
  button_->setProperty("imageName", imageName());
  button_->setToolTip(form == overridecontrols::Form::Edit
                          ? tr("Edit override")
                          : toolTipWithText(tr("Override with custom caption"), shortcut::kOption, u'O'));
  show();
  raise();
}

#include "moc_QBOverrideWordsControls.cpp"
