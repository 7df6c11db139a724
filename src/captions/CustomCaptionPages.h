#pragma once

#include "model/QBStyledText.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <limits>
#include <vector>

// Custom caption pages from typed text, apart from the records: which lines a text makes, the shot
// change nearest a frame, and how the frames of a span are shared among the typed pages. The page
// builder of caption editing makes its pages from this plan; custom pages and the pages of a words
// override both come from it.
namespace customcaptions {

inline constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

// The shot change (of an ascending list) nearest the frame within the boundary; of two equally
// near the earlier. Not found for a boundary of 0 or less or an empty list.
int64_t nearestShotChange(const std::vector<int64_t>& shotChanges, int64_t frame, int64_t boundary);

struct PlanInput {
  QList<QBStyledText> texts;  // one per card; a newline separates lines
  int64_t startFrame = 0;
  int64_t endFrame = 0;
  qsizetype prefixLength = 0;  // the speaker-name prefix counted in the first built page
  int64_t minGapFrames = 0;    // after the high-frame-rate doubling
  int64_t shotChangeBoundaryFrames = 0;
  std::vector<int64_t> shotChanges;
};

struct PlannedPage {
  int64_t startFrame = 0;
  int64_t endFrame = 0;
  QList<QBStyledText> lines;
};

// The pages of the texts over [start, end): a text without lines makes no page; each page's share
// of the span follows its characters (the prefix counted on the first); pages keep the gap between
// them unless the span is too short for it; a page start moves onto a shot change near it (or near
// the previous page's end), but always stays at least gap + 1 frames after the previous start and
// gap + 1 frames before the next, so pages never overlap. Nothing when start >= end, when no text
// has a line, or when the span holds fewer frames than pages.
std::vector<PlannedPage> planPages(const PlanInput& input);

}  // namespace customcaptions
