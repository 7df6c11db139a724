/*
 * Shows one button that adds or edits an override, or nothing, according to the form last set.
 * setForm picks the icon and tool tip and asks fadeTo for opacity 1 or 0. The animation only moves
 * the opacity, while a delayed call of the same length settles the end state and hides the widget
 * after a fade-out.
 */
#include "QBOverrideWordsControls.h"

#include "platform/system/MainQueue.h"
#include "widgets/Icons.h"
#include "widgets/ToolTips.h"

#include <QGraphicsOpacityEffect>
#include <QToolButton>
#include <QVariantAnimation>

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
    // In the Hidden form neither signal goes out, so a click during the fade-out does nothing.
    if (form_ == overridecontrols::Form::Add) emit addPressed();
    else if (form_ == overridecontrols::Form::Edit) emit editPressed();
  });
  opacity_ = new QGraphicsOpacityEffect(this);
  opacity_->setOpacity(0);
  setGraphicsEffect(opacity_);
  fade_ = new QVariantAnimation(this);
  fade_->setDuration(kFadeMilliseconds);
  connect(fade_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { opacity_->setOpacity(value.toDouble()); });
  hide();
}

double QBOverrideWordsControls::opacity() const { return opacity_->opacity(); }

void QBOverrideWordsControls::fadeTo(double target) {
  // The refresh runs often (every selection change, every stop of the player): a fade already on
  // its way to the same end goes on rather than start again.
  if (fading_ && fadeTarget_ == target) return;
  fade_->stop();
  // Raising the count makes the delayed call of an earlier fade return early, so a fade-out that
  // was cut short can't hide a widget that is fading in again.
  const quint64 generation = ++fadeGeneration_;
  fadeTarget_ = target;
  auto finish = [this, target] {
    fading_ = false;
    opacity_->setOpacity(target);
    if (target <= 0) hide();
  };
  if (opacity_->opacity() == target) return finish();
  fading_ = true;
  // Starts from the current opacity, so a fade turned round at 0.5 goes on from 0.5 without a
  // jump.
  fade_->setStartValue(opacity_->opacity());
  fade_->setEndValue(target);
  fade_->start();
  MainQueue::after(kFadeMilliseconds, this, [this, generation, finish] {
    if (generation != fadeGeneration_) return;
    // Stopped first so that no later animation step overwrites the exact target.
    fade_->stop();
    finish();
  });
}

QString QBOverrideWordsControls::imageName() const {
  return form_ == overridecontrols::Form::Edit ? QStringLiteral("override_applied_off")
                                               : QStringLiteral("override_add_off");
}

void QBOverrideWordsControls::setForm(overridecontrols::Form form) {
  form_ = form;
  if (form == overridecontrols::Form::Hidden) {
    // The button keeps its last icon and tool tip while it fades out.
    if (!isHidden()) fadeTo(0);
    return;
  }
  button_->setIcon(Icons::named(imageName()));
  button_->setProperty("imageName", imageName());
  button_->setToolTip(form == overridecontrols::Form::Edit
                          ? tr("Edit override")
                          : toolTipWithText(tr("Override with custom caption"), shortcut::kOption, u'O'));
  if (isHidden()) {
    opacity_->setOpacity(0);
    show();
  }
  raise();
  fadeTo(1);
}

#include "moc_QBOverrideWordsControls.cpp"
