/*
 * Sets up a caption style's default colours and derives values from its fields: the smallest units
 * its background type permits for animation and shuffling, and a text key of its measurement
 * inputs. The unit minimums are computed on demand, and stored units change only when
 * raiseUnitsToMinimum is called.
 */
#include "QBOpenCaptionTemplate.h"

#include <algorithm>

#include "OpenCaptionColors.h"

QBOpenCaptionTemplate::QBOpenCaptionTemplate() {
  using namespace opencaptions;
  // Source colours must be set before the dependent ones below, which copy their values at that
  // moment.
  faceColor_ = opaqueWhite();
  outlineColor_ = opaqueBlack();
  shadowColor_ = opaqueBlack();
  backgroundColor_ = defaultBackgroundColor();
  backgroundBorderColor_ = opaqueBlack();
  backgroundShadowColor_ = opaqueBlack();
  showGlowColor_ = opaqueWhite();
  hideGlowColor_ = opaqueWhite();
  emphasisGlowColor_ = opaqueWhite();
  // The dependent colours start out as their sources (and linked to them).
  inactiveFaceColor_ = faceColor_;
  inactiveOutlineColor_ = outlineColor_;
  inactiveBackgroundColor_ = backgroundColor_;
  inactiveBackgroundBorderColor_ = backgroundBorderColor_;
  emphasisFaceColor_ = faceColor_;
  emphasisOutlineColor_ = outlineColor_;
  emphasisBackgroundColor_ = backgroundColor_;
  emphasisBackgroundBorderColor_ = backgroundBorderColor_;
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::create() { return std::make_shared<QBOpenCaptionTemplate>(); }

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::copy() const { return std::make_shared<QBOpenCaptionTemplate>(*this); }

qint64 QBOpenCaptionTemplate::minimumAnimationUnit() const {
  if (backgroundType_ == QBOpenCaptionBackgroundTypeCaption) return QBOpenCaptionUnitCaption;
  if (backgroundType_ == QBOpenCaptionBackgroundTypeLine) return QBOpenCaptionUnitLine;
  return QBOpenCaptionUnitWord;
}

// Line is skipped for shuffling: a line background gives a minimum of caption here, though
// animation may still go by line.
qint64 QBOpenCaptionTemplate::minimumRandomizeUnit() const {
  const qint64 unit = minimumAnimationUnit();
  return unit == QBOpenCaptionUnitLine ? qint64(QBOpenCaptionUnitCaption) : unit;
}

// Taking the larger value relies on the unit constants growing from word through line to caption.
// With a line background, word units become line for show and hide, and caption for randomize.
// Units are never lowered, so returning to a less strict background keeps the raised values.
void QBOpenCaptionTemplate::raiseUnitsToMinimum() {
  showUnit_ = std::max(showUnit_, minimumAnimationUnit());
  hideUnit_ = std::max(hideUnit_, minimumAnimationUnit());
  randomizeUnit_ = std::max(randomizeUnit_, minimumRandomizeUnit());
}

// Styles differing only in fields left out here, such as colours, share a key, as do sizes that
// agree to four decimals.
QString QBOpenCaptionTemplate::measurementIdentity() const {
  const QString font = fontName_.isEmpty() ? QBOpenCaptionDefaultFontName : fontName_;
  // QString::asprintf formats numbers in the C locale, so the text is the same in every language.
  return QString::asprintf("%.4f|", textSize_) + font +
         QString::asprintf("|%lld|%.4f|%.4f|%lld|%.4f|%.4f|%.4f|%d", static_cast<long long>(textCase_), tracking_,
                           wordSpacing_, static_cast<long long>(backgroundType_), backgroundPaddingHorizontal_,
                           outlineWidth_, variationFraction_, hidePunctuation_ ? 1 : 0);
}
