#pragma once

#include <QString>

#include <cstdint>

class QBCaptionSettings;

// How much of the caption pages a change of the caption settings disturbs: nothing; only the
// reading speeds, statistics and issue marks (a timing or reading-speed limit changed); the
// existing lines regrouped into pages (closed captions got another line limit); or every page laid
// out anew (another caption type, words mode or line length, or another line limit for open
// captions).
enum QBCaptionSettingsChangeTier : int64_t {
  QBCaptionSettingsChangeTierNone = 0,
  QBCaptionSettingsChangeTierRecomputeCompliance = 1,
  QBCaptionSettingsChangeTierRedistributeLines = 2,
  QBCaptionSettingsChangeTierRebuildAllPages = 3,
};

namespace captionsettings {

// The tier of going from the old settings, words mode and caption type to the new ones. A missing
// caption type counts as "closed", a missing words mode as the empty one, missing settings as
// settings whose limits are all 0. Durations compare exactly, so a NaN always counts as a change.
// A pure function: the settings sheet asks it before anything is stored.
QBCaptionSettingsChangeTier changeTier(const QBCaptionSettings* oldSettings, const QString& oldWordsMode,
                                       const QString& oldCaptionType, const QBCaptionSettings* newSettings,
                                       const QString& newWordsMode, const QString& newCaptionType);

}  // namespace captionsettings
