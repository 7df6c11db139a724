#pragma once

#include "model/QBModelFwd.h"
#include "model/QBProperty.h"

#include <cstdint>

// The closed-caption limits of one file. A new instance has every number 0 and the flag false;
// nothing fills in defaults, and the record does not check ranges.
class QBCaptionSettings {
 public:
  QBCaptionSettings() = default;
  virtual ~QBCaptionSettings() = default;
  QBCaptionSettings(const QBCaptionSettings&) = delete;
  QBCaptionSettings& operator=(const QBCaptionSettings&) = delete;

  QB_PROPERTY(int64_t, maxCharactersPerLine, setMaxCharactersPerLine, 0)
  QB_PROPERTY(int64_t, maxLinesPerPage, setMaxLinesPerPage, 0)
  QB_PROPERTY(double, maxCaptionDurationSeconds, setMaxCaptionDurationSeconds, 0)
  QB_PROPERTY(double, minCaptionDurationSeconds, setMinCaptionDurationSeconds, 0)
  QB_PROPERTY(double, targetHoldSecondsAfterSpeechEnd, setTargetHoldSecondsAfterSpeechEnd, 0)
  // Frame counts at up to 30 frames a second; users pass them through the high-frame-rate
  // conversion.
  QB_PROPERTY(int64_t, minGapFrames, setMinGapFrames, 0)
  QB_PROPERTY(int64_t, shotChangeBoundaryFrames, setShotChangeBoundaryFrames, 0)  // 0: ignore shot changes
  QB_PROPERTY(int64_t, maxCharactersPerSecond, setMaxCharactersPerSecond, 0)  // 0 when the limit is in WPM
  QB_PROPERTY(int64_t, maxWordsPerMinute, setMaxWordsPerMinute, 0)  // > 0: the limit is in WPM
  QB_PROPERTY(bool, cpsIncludesSpacesAndPunctuation, setCpsIncludesSpacesAndPunctuation)

 public:
  // The reading-speed metric: words per minute when maxWordsPerMinute > 0, else characters
  // per second.
  bool usesWordsPerMinute() const { return m_maxWordsPerMinute > 0; }
};
