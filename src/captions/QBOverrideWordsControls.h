#pragma once

#include "captions/OverrideControlsRules.h"
#include "widgets/PanelViews.h"

class QGraphicsOpacityEffect;
class QToolButton;
class QVariantAnimation;

// The words-override button floating over the transcript table beside the first selected word's
// line: "Override with custom caption" (Alt+O) or, on an overridden word, "Edit override". Hidden
// until the override refresh shows it; caption editing decides its form, the window its place. It
// fades in and out over kFadeMilliseconds: the fade runs on the animation clock and ends on the
// main queue's, so a test's virtual clock drives both.
class QBOverrideWordsControls : public PanelView {
  Q_OBJECT

 public:
  explicit QBOverrideWordsControls(QWidget* parent = nullptr);

  static constexpr int kFadeMilliseconds = 250;

  // Shows the form, fading in from where the opacity stands; Form::Hidden fades out and then hides
  // the control. A fade overtaken by another leaves the opacity to the newer one.
  void setForm(overridecontrols::Form form);
  double opacity() const;
  overridecontrols::Form form() const { return form_; }
  QToolButton* overrideButton() const { return button_; }
  // The image the button shows: "override_add_off" or "override_applied_off".
  QString imageName() const;

 signals:
  void addPressed();
  void editPressed();

 private:
  void fadeTo(double target);

  QToolButton* button_ = nullptr;
  overridecontrols::Form form_ = overridecontrols::Form::Hidden;
  QGraphicsOpacityEffect* opacity_ = nullptr;
  QVariantAnimation* fade_ = nullptr;
  quint64 fadeGeneration_ = 0;
  bool fading_ = false;
  double fadeTarget_ = 0;
};
