/*
 * Finds how much rework a change of caption settings calls for by comparing the two sides limit by
 * limit. The checks run from the heaviest tier down to the lightest and return at the first
 * difference, so several changes made at once get the tier of the heaviest one. Nothing is stored,
 * and the arguments are only read.
 */
#include "captions/CaptionSettingsChange.h"

#include "model/QBCaptionSettings.h"

namespace captionsettings {

namespace {

QString typeOrClosed(const QString& type) { return type.isEmpty() ? QStringLiteral("closed") : type; }

}  // namespace

QBCaptionSettingsChangeTier changeTier(const QBCaptionSettings* oldSettings, const QString& oldWordsMode,
                                       const QString& oldCaptionType, const QBCaptionSettings* newSettings,
                                       const QString& newWordsMode, const QString& newCaptionType) {
  // Must stay in scope as long as `a` and `b`, which refer to it when their pointer is null.
  const QBCaptionSettings none;
  const QBCaptionSettings& a = oldSettings ? *oldSettings : none;
  const QBCaptionSettings& b = newSettings ? *newSettings : none;
  const QString newType = typeOrClosed(newCaptionType);

  // A null and an empty mode are the same mode.
  if (typeOrClosed(oldCaptionType) != newType || oldWordsMode != newWordsMode)
    return QBCaptionSettingsChangeTierRebuildAllPages;
  if (a.maxCharactersPerLine() != b.maxCharactersPerLine()) return QBCaptionSettingsChangeTierRebuildAllPages;
  // The caption type is the same on both sides by now, as a switch has returned above, so testing
  // the new one is enough. Going from 2 lines to 3 regroups closed captions but rebuilds open
  // ones.
  if (a.maxLinesPerPage() != b.maxLinesPerPage()) {
    // Open captions are laid out by width, so their lines cannot be regrouped as they are.
    return newType == QLatin1String("open") ? QBCaptionSettingsChangeTierRebuildAllPages
                                            : QBCaptionSettingsChangeTierRedistributeLines;
  }
  // `!=` is true for a NaN on either side.
  if (a.minCaptionDurationSeconds() != b.minCaptionDurationSeconds() ||
      a.maxCaptionDurationSeconds() != b.maxCaptionDurationSeconds() ||
      a.targetHoldSecondsAfterSpeechEnd() != b.targetHoldSecondsAfterSpeechEnd() ||
      a.minGapFrames() != b.minGapFrames() || a.shotChangeBoundaryFrames() != b.shotChangeBoundaryFrames() ||
      a.cpsIncludesSpacesAndPunctuation() != b.cpsIncludesSpacesAndPunctuation() ||
      a.maxCharactersPerSecond() != b.maxCharactersPerSecond() || a.maxWordsPerMinute() != b.maxWordsPerMinute()) {
    return QBCaptionSettingsChangeTierRecomputeCompliance;
  }
  return QBCaptionSettingsChangeTierNone;
}

}  // namespace captionsettings
