/*
 * Turns opposite insets into the remaining share of the frame, floored at 0.
 */
#include "model/QBOpenCaptionArea.h"

double QBOpenCaptionArea::widthFraction() const {
  const double f = 1.0 - m_leftInset - m_rightInset;
  return f > 0 ? f : 0;
}

double QBOpenCaptionArea::heightFraction() const {
  const double f = 1.0 - m_topInset - m_bottomInset;
  return f > 0 ? f : 0;
}
