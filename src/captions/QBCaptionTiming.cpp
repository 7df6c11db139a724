/*
 * Turns the word times of a run of pages into screen times by a fixed chain of passes, each
 * starting from the edges the one before it left. The settings are converted to frames once, when
 * the object is made, and the passes only read them. Cut handling and reading-speed remedies are
 * plugged in as callbacks, so the chain decides when they run but not what they do. The word-edge,
 * cage and duration helpers are shared with the seam rules. The last-line floor stands outside the
 * chain: it takes a list of pages and reports which ones it changed.
 */
#include "captions/QBCaptionTiming.h"

#include "captions/CaptionFrameMath.h"
#include "captions/CaptionsLog.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

#include <algorithm>
#include <cmath>

using captionframes::add;
using captionframes::kMaxFrame;
using captionframes::sub;

namespace {

// Negative for a page that ends before it starts, which the gap pass can produce; the length floor
// then counts a larger deficit.
int64_t lengthOf(const QBCaptionPage& page) { return sub(page.endFrame(), page.startFrame()); }

}  // namespace

QBCaptionTiming QBCaptionTiming::forFile(const QBFile& file) {
  QBCaptionTiming timing;
  // Must be set before the settings are read, because secondsToFrames converts with this field.
  timing.frameDuration = file.videoFrameDuration();
  const MediaTime& fd = timing.frameDuration;
  timing.lengthFloorFrames = qbtime::convertFramesForHighFrameRate(5, fd);
  timing.cageFrames = qbtime::convertFramesForHighFrameRate(8, fd);
  timing.lastLineFloorFrames = qbtime::convertFramesForHighFrameRate(2, fd);
  // Without settings the limits keep their zero defaults, which the passes take as switched off;
  // only the three fixed counts above are set.
  if (const QBCaptionSettingsPtr& settings = file.captionSettings()) {
    timing.minGapFrames = qbtime::convertFramesForHighFrameRate(settings->minGapFrames(), fd);
    timing.shotChangeBoundaryFrames = qbtime::convertFramesForHighFrameRate(settings->shotChangeBoundaryFrames(), fd);
    timing.holdFrames = timing.secondsToFrames(settings->targetHoldSecondsAfterSpeechEnd());
    timing.minDurationFrames = timing.secondsToFrames(settings->minCaptionDurationSeconds());
    timing.hasCaptionSettings = true;
    timing.maxDurationFrames = timing.secondsToFrames(settings->maxCaptionDurationSeconds());
    timing.minDurationMs = wholeMilliseconds(settings->minCaptionDurationSeconds());
    timing.maxDurationMs = wholeMilliseconds(settings->maxCaptionDurationSeconds());
    timing.maxCharactersPerSecond = settings->maxCharactersPerSecond();
    timing.maxWordsPerMinute = settings->maxWordsPerMinute();
    timing.maxCharactersPerLine = settings->maxCharactersPerLine();
    timing.maxLinesPerPage = settings->maxLinesPerPage();
  }
  // An exact, case-sensitive match; for any other type both flags stay false.
  timing.captionTypeIsClosed = file.captionType() == QLatin1String("closed");
  timing.captionTypeIsOpen = file.captionType() == QLatin1String("open");
  return timing;
}

bool QBCaptionTiming::startIsHandSet(const QBCaptionPage& page) {
  return (page.manualTimingAdjustments() & QBManualTimingAdjustmentStart) != 0;
}

bool QBCaptionTiming::endIsHandSet(const QBCaptionPage& page) {
  return (page.manualTimingAdjustments() & QBManualTimingAdjustmentEnd) != 0;
}

bool QBCaptionTiming::hasUsableFrameDuration() const {
  return qbtime::isUsableFrameDuration(frameDuration) && frameDuration.value > 0;
}

int64_t QBCaptionTiming::millisecondsToFrames(int64_t milliseconds) const {
  return qbtime::convertMillisecondsToFrames(milliseconds, frameDuration);
}

int64_t QBCaptionTiming::framesToMilliseconds(int64_t frame) const {
  return qbtime::convertFramesToMilliseconds(frame, frameDuration);
}

// Truncates toward zero, so 1.2345 seconds gives 1234. The bound of 9.0e18 lies just under the
// largest 64-bit value, because casting a double outside that range is undefined. NaN needs the
// separate finite test, since it compares false with any bound.
int64_t QBCaptionTiming::wholeMilliseconds(double seconds) {
  const double milliseconds = std::trunc(seconds * 1000.0);
  // A value no millisecond count can hold (not finite, or beyond the 64-bit range) counts as none.
  if (!std::isfinite(milliseconds) || std::fabs(milliseconds) >= 9.0e18) return 0;
  return static_cast<int64_t>(milliseconds);
}

int64_t QBCaptionTiming::secondsToFrames(double seconds) const {
  const double milliseconds = std::trunc(seconds * 1000.0);
  // Rejects the same values as wholeMilliseconds, before the cast and the frame conversion.
  if (!std::isfinite(milliseconds) || std::fabs(milliseconds) >= 9.0e18) return 0;
  return millisecondsToFrames(static_cast<int64_t>(milliseconds));
}

// Lines without words are passed over, so an empty first line does not hide the first spoken word
// below it.
int64_t QBCaptionTiming::firstWordStartFrameForPage(const QBCaptionPage& page) const {
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    if (!line->words().isEmpty()) return millisecondsToFrames(line->words().first()->start());
  }
  return page.startFrame();
}

int64_t QBCaptionTiming::lastWordEndFrameForPage(const QBCaptionPage& page) const {
  // Walks the lines backwards for the same reason: an empty last line must not hide the end of
  // speech.
  for (auto it = page.captionLines().crbegin(); it != page.captionLines().crend(); ++it) {
    if (!(*it)->words().isEmpty()) return millisecondsToFrames((*it)->words().last()->end());
  }
  return page.endFrame();
}

// The order matters. Hold and minimum duration only lengthen pages, the gap then trims what is too
// close, and cuts are handled on edges that already respect it. The length floor mends pages the
// earlier steps left too short. Reading speed comes late because it may remove pages from the run.
void QBCaptionTiming::adjustTimingForCaptionPages(Pages& pages, int64_t previousPageEndFrame,
                                                  int64_t nextPageStartFrame) const {
  // Without a usable frame duration every frame here is the failure value: the pages stay as
  // laid out rather than be timed from meaningless numbers.
  if (pages.empty() || !hasUsableFrameDuration()) return;
  const int64_t G = minGapFrames;
  const int64_t H = holdFrames;
  const int64_t D = minDurationFrames;
  const int64_t P = previousPageEndFrame;
  const int64_t N = nextPageStartFrame;
  const size_t n = pages.size();
  // Reads the neighbour's start at the moment of the call; the first two passes move ends only, so
  // they see the starts the pages came in with.
  auto nextStart = [&](size_t i) { return i + 1 < n ? pages[i + 1]->startFrame() : N; };

  // 1. The hold after speech ends, up to the gap before the next page.
  if (H > 0) {
    for (size_t i = 0; i < n; ++i) {
      QBCaptionPage& page = *pages[i];
      if (endIsHandSet(page) || (isLyricsPage && isLyricsPage(page))) continue;
      const int64_t wanted = add(lastWordEndFrameForPage(page), H);
      const int64_t room = sub(nextStart(i), G);
      // With speech ending at 100, a hold of 12, the next page at 108 and a gap of 2, the end
      // becomes 106 rather than 112. When the room already lies before the end, the page is left
      // for the gap pass to trim.
      if (page.endFrame() < wanted && room >= page.endFrame()) page.setEndFrame(std::min(wanted, room));
    }
  }

  // 2. The minimum duration, lyrics pages included.
  if (D > 0) {
    for (size_t i = 0; i < n; ++i) {
      QBCaptionPage& page = *pages[i];
      if (endIsHandSet(page)) continue;
      const int64_t room = sub(nextStart(i), G);
      // A page can stay under the minimum when its neighbour is close: starting at 100 with a
      // minimum of 24 and the next page at 120, it ends at 118 under a gap of 2.
      if (lengthOf(page) < D && room >= page.endFrame()) {
        page.setEndFrame(std::min(add(page.startFrame(), D), room));
      }
    }
  }

  // 3. The minimum gap to the neighbours; hand-set edges give way too.
  if (G > 0) {
    QBCaptionPage& first = *pages.front();
    // A P of 0 stands for no earlier page, so the first start is then left on its word.
    if (P > 0 && sub(first.startFrame(), P) < G) first.setStartFrame(add(P, G));
    QBCaptionPage& last = *pages.back();
    if (sub(N, last.endFrame()) < G) last.setEndFrame(sub(N, G));
    for (size_t i = 0; i + 1 < n; ++i) {
      QBCaptionPage& earlier = *pages[i];
      const QBCaptionPage& later = *pages[i + 1];
      // The earlier page gives way, which leaves the later start where it was. A very short page
      // may end before its start here; the length floor and the clamp after it deal with that.
      if (sub(later.startFrame(), earlier.endFrame()) < G) earlier.setEndFrame(sub(later.startFrame(), G));
    }
  }

  // 4. Shot changes, when detection found any and the boundary is on.
  const bool noShotChanges =
      shotChangeFrames.empty() || (shotChangeFrames.size() == 1 && shotChangeFrames.front() < 0);
  // The lone negative entry is a marker and not a cut, so it must not reach the pass.
  if (!noShotChanges && shotChangeBoundaryFrames > 0 && shotChangePass) shotChangePass(pages, P, N);

  // 5. The length floor, borrowed from neighbours within the run.
  applyLengthFloor(pages);

  // 6. No page ends before it starts.
  for (const QBCaptionPagePtr& page : pages) {
    // The floor can fail when the neighbours have nothing to lend; this keeps negative lengths
    // from the reading-speed pass.
    if (page->endFrame() < page->startFrame()) page->setEndFrame(page->startFrame());
  }

  // 7. Reading-speed remedies; they may merge pages.
  if (readingSpeedPass) readingSpeedPass(pages, P, N);

  // 8.
  for (const QBCaptionPagePtr& page : pages) page->calculateReadingSpeed();
}

// Takes frames from a neighbour by moving both edges of the seam by the same amount, so the gap
// between the pages is unchanged. Pages are visited in order, and each sees what earlier ones
// already borrowed. A page stays short when both neighbours run out.
void QBCaptionTiming::applyLengthFloor(Pages& pages) const {
  const int64_t F = lengthFloorFrames;
  const size_t n = pages.size();
  // Only the frames above the floor can be lent, so helping one page does not push its neighbour
  // under the floor.
  auto slackOf = [F](const QBCaptionPage& page) {
    const int64_t slack = sub(lengthOf(page), F);
    return slack < 1 ? int64_t{0} : slack;
  };
  for (size_t i = 0; i < n; ++i) {
    QBCaptionPage& page = *pages[i];
    // With a floor of 5, a page of 2 frames lacks 3. Between two neighbours of 6 frames it gets 1
    // from each and ends up with 4.
    int64_t deficit = sub(F, lengthOf(page));
    if (deficit <= 0) continue;
    QBCaptionPage* previous = i > 0 ? pages[i - 1].get() : nullptr;
    QBCaptionPage* next = i + 1 < n ? pages[i + 1].get() : nullptr;
    // Both slacks are measured before any frame moves.
    const int64_t previousSlack = previous ? slackOf(*previous) : 0;
    const int64_t nextSlack = next ? slackOf(*next) : 0;
    auto borrowFromNext = [&] {
      const int64_t m = std::min(deficit, nextSlack);
      if (m <= 0) return;
      next->setStartFrame(add(next->startFrame(), m));
      page.setEndFrame(add(page.endFrame(), m));
      deficit -= m;
    };
    auto borrowFromPrevious = [&] {
      const int64_t m = std::min(deficit, previousSlack);
      if (m <= 0) return;
      previous->setEndFrame(sub(previous->endFrame(), m));
      page.setStartFrame(sub(page.startFrame(), m));
      deficit -= m;
    };
    // The earlier neighbour gives first when it is at least as long as the later one.
    const bool previousFirst = previous && (!next || lengthOf(*previous) >= lengthOf(*next));
    if (previousFirst) {
      borrowFromPrevious();
      if (deficit > 0) borrowFromNext();
    } else {
      borrowFromNext();
      if (deficit > 0) borrowFromPrevious();
    }
  }
}

// Converts the wanted time to a frame as a first guess, then steps forward until the length in
// milliseconds is enough, since conversion to whole frames can fall short. At 25 frames per
// second, 1010 ms from frame 100 gives frame 126: frame 125 yields only 1000 ms.
int64_t QBCaptionTiming::endFrameForStartFrame(int64_t startFrame, int64_t durationMs) const {
  if (!hasUsableFrameDuration()) return startFrame;
  const int64_t c = framesToMilliseconds(startFrame);
  const int64_t target = add(c, durationMs);
  // kMaxFrame is the failure value of the conversions, so reaching it means no usable answer and
  // the caller gets its own frame back.
  if (c == kMaxFrame || target == kMaxFrame) return startFrame;
  int64_t frame = millisecondsToFrames(target);
  if (frame == kMaxFrame) return startFrame;
  // Milliseconds grow with the frame under a positive frame duration, so this ends; the guard
  // stops at the top of the range.
  while (true) {
    const int64_t ms = framesToMilliseconds(frame);
    if (ms == kMaxFrame) return startFrame;
    if (sub(ms, c) >= durationMs) return frame;
    if (frame == kMaxFrame - 1) return startFrame;
    ++frame;
  }
}

// The mirror search, stepping backwards from the guess. At 25 frames per second, 1010 ms before
// frame 200 gives frame 174, because frame 175 leaves only 1000 ms.
int64_t QBCaptionTiming::startFrameForEndFrame(int64_t endFrame, int64_t durationMs) const {
  if (!hasUsableFrameDuration()) return endFrame;
  const int64_t c = framesToMilliseconds(endFrame);
  const int64_t target = sub(c, durationMs);
  if (c == kMaxFrame || target == captionframes::kMinFrame) return endFrame;
  int64_t frame = millisecondsToFrames(target);
  if (frame == kMaxFrame) return endFrame;
  while (true) {
    const int64_t ms = framesToMilliseconds(frame);
    if (ms == kMaxFrame) return endFrame;
    if (sub(c, ms) >= durationMs) return frame;
    // Stops before the decrement could leave the range.
    if (frame == captionframes::kMinFrame) return endFrame;
    --frame;
  }
}

int64_t QBCaptionTiming::cageLatestStartForPage(const QBCaptionPage& page, int64_t minDuration) const {
  if (!hasUsableFrameDuration()) return page.startFrame();
  const int64_t firstWordStart = firstWordStartFrameForPage(page);
  // The first word wins over the minimum duration. With a first word at 100, a cage of 8 and a
  // minimum of 24, an end at 130 allows a start up to 106, while an end at 110 still allows 100.
  return std::max(firstWordStart,
                  std::min(add(firstWordStart, cageFrames), sub(page.endFrame(), minDuration)));
}

int64_t QBCaptionTiming::cageEarliestEndForPage(const QBCaptionPage& page, int64_t minDuration) const {
  if (!hasUsableFrameDuration()) return page.endFrame();
  // The larger bound decides. For a start of 100, a minimum of 24 and a cage of 8, speech ending
  // at 140 gives 132, but speech ending at 120 gives 124, past the last word.
  return std::max(add(page.startFrame(), minDuration), sub(lastWordEndFrameForPage(page), cageFrames));
}

bool QBCaptionTiming::pageIsCustom(const QBCaptionPage& page) const {
  // A set callback decides alone; the first line is then not consulted.
  if (isCustomPage) return isCustomPage(page);
  return !page.captionLines().isEmpty() && page.captionLines().first()->isCustom();
}

void QBCaptionTiming::note(const QString& line) const {
  if (log) log(line);
  else qCInfo(lcCaptions).noquote() << line;
}

QBCaptionTiming::Pages QBCaptionTiming::enforceLineStripOverlapFloor(const Pages& pages) const {
  std::vector<size_t> all(pages.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  return enforceLineStripOverlapFloor(pages, all);
}

// Changes the pages through their shared pointers although the list itself is const. A page can
// appear twice in the answer: once when its start was pushed by the page before it, and again when
// its own end is raised.
QBCaptionTiming::Pages QBCaptionTiming::enforceLineStripOverlapFloor(const Pages& pages,
                                                                     const std::vector<size_t>& indexes) const {
  Pages changed;
  if (!hasUsableFrameDuration()) return changed;
  const int64_t G = minGapFrames;
  const int64_t F = lengthFloorFrames;
  for (const size_t i : indexes) {
    if (i >= pages.size()) continue;
    const QBCaptionPagePtr& page = pages[i];
    if (pageIsCustom(*page) || (page->manualTimingAdjustments() & QBManualTimingAdjustmentEnd)) continue;
    if (page->captionLines().isEmpty() || page->captionLines().last()->words().isEmpty()) continue;
    const QBWordPtr& word = page->captionLines().last()->words().first();
    // For a last line whose first word starts at frame 100, the floor is 102 with T2 of 2, and
    // with a gap of 2 the next page may not start before 104.
    const int64_t floor = add(millisecondsToFrames(word->start()), lastLineFloorFrames);
    if (page->endFrame() >= floor) continue;
    const QBCaptionPagePtr next = i + 1 < pages.size() ? pages[i + 1] : nullptr;
    const int64_t nextStart = add(floor, G);
    const bool nextMustMove = next && next->startFrame() < nextStart;
    // The next page must keep F frames after the push. With a new start of 104 and F of 5, an end
    // at 109 is enough and an end at 108 is not.
    if (nextMustMove && (pageIsCustom(*next) || (next->manualTimingAdjustments() & QBManualTimingAdjustmentStart) ||
                         sub(next->endFrame(), F) < nextStart)) {
      note(QStringLiteral("enforceLineStripOverlapFloor: seam after page %1 left unenforced (next page immovable)")
               .arg(static_cast<qlonglong>(i)));
      // Leaves both pages as they were, since raising this end alone would eat into the gap.
      continue;
    }
    page->setEndFrame(floor);
    // The reading speed has to be fresh before the issue callback runs, and the edge has to be
    // stored before either.
    page->calculateReadingSpeed();
    if (updateIssueCategories) updateIssueCategories(page);
    changed.push_back(page);
    if (nextMustMove) {
      // Moves the start only as far as needed, so the gap after the raised end is exactly G.
      next->setStartFrame(nextStart);
      next->calculateReadingSpeed();
      if (updateIssueCategories) updateIssueCategories(next);
      changed.push_back(next);
    }
  }
  return changed;
}
