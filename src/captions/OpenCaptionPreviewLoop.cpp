/*
 * Picks the time span and pages that a loop preview plays, and the slice of words that a hover
 * preview lays out. Both searches stop at the first match, so pages must come ordered by start and
 * words by end.
 */
#include "captions/OpenCaptionPreviewLoop.h"

#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "opencaptions/QBOpenCaptionTiming.h"

#include <algorithm>

namespace previewloop {

namespace {

constexpr int64_t kLeadMs = 500;
constexpr int64_t kLoopSpanMs = 10000;
constexpr int64_t kShortestLoopMs = 1000;
constexpr size_t kWordsBefore = 50;
constexpr size_t kWordsFrom = 50;  // the word at the time and the 49 after it

// Gives null past the end of the list too, so callers can ask for a neighbour without checking the
// index.
const QBOpenCaptionPageTiming* timingOf(const std::vector<QBCaptionPagePtr>& pages, size_t i) {
  return i < pages.size() && pages[i] ? pages[i]->openTiming().get() : nullptr;
}

}  // namespace

std::optional<LoopBounds> loopBounds(const std::vector<QBCaptionPagePtr>& pages, int64_t frame, bool keepsNeighboursOut,
                                     int64_t durationMs) {
  if (pages.empty()) return std::nullopt;
  // The last page starting at or before the frame; -1 before the first page.
  int64_t at = -1;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i]->startFrame() > frame) break;
    at = int64_t(i);
  }
  const int64_t last = int64_t(pages.size()) - 1;
  int64_t a = 0, b = 0;
  if (pages.size() == 1) {
    a = b = 0;
  } else if (at < 0) {
    a = 0, b = 1;
  } else if (at == last) {
    // The last page has no page after it, so it is paired with the one before.
    a = at - 1, b = at;
  } else {
    a = at, b = at + 1;
  }
  const QBOpenCaptionPageTiming* first = timingOf(pages, size_t(a));
  if (!first || !timingOf(pages, size_t(b))) return std::nullopt;

  int64_t start = first->showStartMs > kLeadMs ? first->showStartMs - kLeadMs : 0;
  if (keepsNeighboursOut && a > 0) {
    if (const QBOpenCaptionPageTiming* before = timingOf(pages, size_t(a - 1))) start = std::max(start, before->hideEndMs);
  }
  // With a start of 1500, pages are added while the last one hides before 11500; if that one hides
  // at 11800, the end is 12300. The walk also stops before a page without timing, so page e has
  // one.
  size_t e = size_t(b);
  while (e + 1 < pages.size() && timingOf(pages, e)->hideEndMs < start + kLoopSpanMs && timingOf(pages, e + 1)) ++e;
  int64_t end = timingOf(pages, e)->hideEndMs + kLeadMs;
  if (durationMs > 0) end = std::min(end, durationMs);
  if (keepsNeighboursOut) {
    if (const QBOpenCaptionPageTiming* next = timingOf(pages, e + 1)) end = std::min(end, next->showStartMs);
  }
  // The caps can pull the end back: a start of 9500 with a duration of 9000 gives 9500 to 10500.
  if (end <= start) end = start + kShortestLoopMs;
  return LoopBounds{start, end, size_t(a), e};
}

std::pair<size_t, size_t> windowWordRange(const std::vector<QBWordPtr>& words, int64_t ms) {
  if (words.empty()) return {0, 0};
  size_t i = words.size() - 1;
  for (size_t k = 0; k < words.size(); ++k) {
    if (words[k]->end() > ms) {
      i = k;
      break;
    }
  }
  // Of 200 words, index 80 gives 30 to 130, and index 10 gives 0 to 60.
  return {i > kWordsBefore ? i - kWordsBefore : 0, std::min(words.size(), i + kWordsFrom)};
}

}  // namespace previewloop
