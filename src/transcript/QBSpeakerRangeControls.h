#pragma once

#include "transcript/SpeakerRangeControls.h"
#include "widgets/PanelViews.h"

class QToolButton;

// The controls beside the highlighted speaker range, floating over the transcript table: from the
// top, change the start of the current range, add (or insert) a range, change the start of the
// next range; 30 by 30 points each, 2 apart, in a view 30 wide and 100 high. The window places it.
class QBSpeakerRangeControls : public PanelView {
  Q_OBJECT

 public:
  explicit QBSpeakerRangeControls(QWidget* parent = nullptr);

  QToolButton* currentButton() const { return current_; }
  QToolButton* addButton() const { return add_; }
  QToolButton* nextButton() const { return next_; }
  // Shows the buttons the controller's answer allows and gives the add button its tool tip.
  void setControls(const speakerrangecontrols::Controls& controls);

 signals:
  void currentPressed();
  void addPressed();
  void nextPressed();

 private:
  QToolButton* current_ = nullptr;
  QToolButton* add_ = nullptr;
  QToolButton* next_ = nullptr;
};
