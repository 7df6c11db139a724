#pragma once

#include "captions/OverrideControlsRules.h"
#include "widgets/PanelViews.h"

class QToolButton;

// The words-override button floating over the transcript table beside the first selected word's
// line: "Override with custom caption" (Alt+O) or, on an overridden word, "Edit override". Hidden
// until the override refresh shows it; caption editing decides its form, the window its place.
class QBOverrideWordsControls : public PanelView {
  Q_OBJECT

 public:
  explicit QBOverrideWordsControls(QWidget* parent = nullptr);

  // Shows the form (hidden for Form::Hidden).
  void setForm(overridecontrols::Form form);
  overridecontrols::Form form() const { return form_; }
  QToolButton* overrideButton() const { return button_; }
  // The image the button shows: "override_add_off" or "override_applied_off".
  QString imageName() const;

 signals:
  void addPressed();
  void editPressed();

 private:
  QToolButton* button_ = nullptr;
  overridecontrols::Form form_ = overridecontrols::Form::Hidden;
};
