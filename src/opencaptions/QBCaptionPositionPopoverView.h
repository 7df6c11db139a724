#pragma once

#include <QWidget>

class QToolButton;

// The content of the caption position popover: 190 x 115 points of nine borderless image buttons
// (openCaptionLayout::positionButtons), the page's present position drawn "on". A press reports
// the button's position; the popover's owner closes it.
class QBCaptionPositionPopoverView : public QWidget {
  Q_OBJECT

 public:
  explicit QBCaptionPositionPopoverView(int32_t currentPosition, QWidget* parent = nullptr);

  // The button that sets `position` (its tag), or null.
  QToolButton* buttonForPosition(int32_t position) const;

 signals:
  void positionChosen(int32_t position);
};
