// Reading speed of closed-caption pages: the time a text needs, by how much a page is too fast,
// the remedies for pages too fast to read (extend, merge, pull the start forward), and the issue
// marks every page carries.

#include "captions/CaptionFrameMath.h"
#include "captions/QBCaptionTiming.h"
#include "captions/ShotChangeRules.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"

#include <algorithm>
#include <cmath>

using captionframes::add;
using captionframes::sub;

namespace {

int64_t lengthMs(const QBCaptionPage& page) { return sub(page.end(), page.start()); }

// Lines without words are skipped. The result is null only when no line has a word.
QBWordPtr firstWord(const QBCaptionPage& page) {
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    if (!line->words().isEmpty()) return line->words().first();
  }
  return nullptr;
}
QBWordPtr lastWord(const QBCaptionPage& page) {
  for (auto it = page.captionLines().crbegin(); it != page.captionLines().crend(); ++it) {
    if (!(*it)->words().isEmpty()) return (*it)->words().last();
  }
  return nullptr;
}

// A division rounded up to whole milliseconds, none below 0; the largest value when it cannot be
// held.
int64_t ceilingMs(double value) {
  // The test is written as a negation so that a NaN also gives 0. The limit of 9.0e18 lies just
  // below the largest int64_t, which keeps the cast defined.
  const double up = std::ceil(value);
  if (!(up > 0)) return 0;
  return up >= 9.0e18 ? captionframes::kMaxFrame : static_cast<int64_t>(up);
}

// Words that came over from a merged page still refer to the page they left. This has to run after
// the lines are appended, so that the moved words are among those visited.
void rebindWords(const QBCaptionPagePtr& page) {
  for (const QBWordPtr& word : page->words()) word->setCaptionPage(page);
}

}  // namespace

// With both limits set, the slower one decides. 40 characters at 17 per second need 2353 ms and 10
// words at 180 per minute need 3334 ms, so the answer is 3334. A limit of 0 or less is ignored,
// and with neither limit the need is 0.
int64_t QBCaptionTiming::requiredReadingSpeedDurationMs(int64_t charCount, int64_t wordCount) const {
  int64_t need = 0;
  if (maxCharactersPerSecond > 0) need = ceilingMs(static_cast<double>(charCount) * 1000.0 / maxCharactersPerSecond);
  if (maxWordsPerMinute > 0) {
    need = std::max(need, ceilingMs(static_cast<double>(wordCount) * 60000.0 / maxWordsPerMinute));
  }
  return need;
}

int64_t QBCaptionTiming::requiredReadingSpeedDurationMsForPage(const QBCaptionPage& page) const {
  return requiredReadingSpeedDurationMs(page.readingSpeedCharacterCount(), page.wordCount());
}

// Judges the page's text over the given frames rather than the page's own times, so other times
// can be tried without changing the page. The result is in the unit of the limit in force: 40
// characters over 2000 ms are 20 per second, 3 above a limit of 17. The word limit counts only
// when there is no character limit.
double QBCaptionTiming::readingSpeedExcessForPage(const QBCaptionPage& page, int64_t fromFrame,
                                                  int64_t toFrame) const {
  if (!hasCaptionSettings || pageIsLyrics(page) || !hasUsableFrameDuration()) return 0;
  const int64_t span = sub(framesToMilliseconds(toFrame), framesToMilliseconds(fromFrame));
  // Guards the divisions below against an empty or reversed span.
  if (span <= 0) return 0;
  double excess = 0;
  if (maxCharactersPerSecond > 0) {
    excess = static_cast<double>(page.readingSpeedCharacterCount()) * 1000.0 / span - maxCharactersPerSecond;
  } else if (maxWordsPerMinute > 0) {
    excess = static_cast<double>(page.wordCount()) * 60000.0 / span - maxWordsPerMinute;
  }
  return excess > 0 ? excess : 0;
}

// Tells whether two neighbouring pages may become one, whatever their reading speed. The edges
// that would vanish, the first page's end and the second page's start, must not have been set by
// hand.
bool QBCaptionTiming::pageIsMergeableForReadingSpeed(const QBCaptionPage& page, const QBCaptionPage& following) const {
  if (pageIsCustom(page) || pageIsCustom(following)) return false;
  if (endIsHandSet(page) || startIsHandSet(following)) return false;
  if (page.captionLines().size() + following.captionLines().size() > maxLinesPerPage) return false;
  const QBWordPtr last = lastWord(page);
  const QBWordPtr next = firstWord(following);
  if (!last || !next) return false;
  // Speech a second or more apart stays on separate pages.
  if (sub(next->start(), last->end()) > 999) return false;
  if (last->isStartWord()) return false;
  // A page that ends a sentence may only take in a page that ends one too, so that the merged page
  // does not finish in the middle of the next sentence. The following page has a first word here,
  // so its last word is not null.
  if (last->layoutSentenceBreak() && !lastWord(following)->layoutSentenceBreak()) return false;
  // Without a lookup, speakers do not stand in the way of a merge. With one, both words must lie
  // in the same range, and two words without a range count as the same.
  if (!speakerRangeAtTime) return true;
  return speakerRangeAtTime(last->start()) == speakerRangeAtTime(next->start());
}

// Merges the page with the neighbour across the shorter pause, provided the joined text can then
// be read in time. Returns -1 when the page went into the previous one, 1 when it took in the
// following one and 0 when nothing changed. The caller needs the sign to correct its index.
int QBCaptionTiming::mergeReadingSpeedRemedyForPageAtIndex(size_t index, Pages& pages, int64_t nextPageStartFrame,
                                                           int64_t minGap, int64_t boundary,
                                                           int64_t maxDuration) const {
  if (index >= pages.size()) return 0;
  const std::span<const int64_t> c = cuts();
  const int64_t X = maxDuration;
  // A copy of the pointer, not a reference into pages, since the erase below moves or removes the
  // element.
  const QBCaptionPagePtr q = pages[index];
  // The counts are added before the division, so rounding up happens once: 20 and 15 characters at
  // 10 per second need 3500 ms.
  auto needTogether = [&](const QBCaptionPage& one, const QBCaptionPage& other) {
    return requiredReadingSpeedDurationMs(one.readingSpeedCharacterCount() + other.readingSpeedCharacterCount(),
                                          one.wordCount() + other.wordCount());
  };

  // 1. Into the previous page.
  const QBCaptionPagePtr previous = index > 0 ? pages[index - 1] : nullptr;
  bool previousOption = false;
  int64_t previousGap = 0;
  // The merged page would run from the previous page's start to this page's end, and that span
  // must suffice as it is, because this way of merging does not extend the end.
  if (previous && (X <= 0 || sub(q->endFrame(), previous->startFrame()) <= X) &&
      pageIsMergeableForReadingSpeed(*previous, *q) && needTogether(*previous, *q) <= sub(q->end(), previous->start())) {
    previousOption = true;
    previousGap = sub(firstWord(*q)->start(), lastWord(*previous)->end());
  }

  // 2. The following page into this one, ending clear of cuts before the page after it.
  const QBCaptionPagePtr next = index + 1 < pages.size() ? pages[index + 1] : nullptr;
  bool nextOption = false;
  int64_t nextGap = 0;
  int64_t mergedEnd = 0;
  if (next && (X <= 0 || sub(next->endFrame(), q->startFrame()) <= X) && pageIsMergeableForReadingSpeed(*q, *next)) {
    const int64_t afterNext = index + 2 < pages.size() ? pages[index + 2]->startFrame() : nextPageStartFrame;
    int64_t latest = sub(afterNext, minGap);
    // If the page after next starts at frame 200 with a gap of 2, and this page starts at 100 with
    // a maximum of 90, the end may be at most min(198, 190) = 190.
    if (X > 0) latest = std::min(latest, add(q->startFrame(), X));
    mergedEnd = shotchanges::shotClearEndFrameNear(c, latest, next->endFrame(), latest, minGap, boundary);
    // Tested with the latest possible end, which shows only that enough time can be had. The end
    // actually used is chosen after the merge is decided.
    if (needTogether(*q, *next) <= sub(framesToMilliseconds(mergedEnd), q->start())) {
      nextOption = true;
      nextGap = sub(firstWord(*next)->start(), lastWord(*q)->end());
    }
  }

  // 3. The previous page wins a tie.
  if (!previousOption && !nextOption) return 0;
  if (nextOption && (!previousOption || previousGap > nextGap)) {
    // 4.
    const int64_t need = needTogether(*q, *next);
    q->captionLines().append(next->captionLines());
    // The end moves only if the joined text needs more time than the two pages already cover, and
    // then towards the needed time, with mergedEnd as the limit.
    if (sub(next->end(), q->start()) < need) {
      const int64_t wanted = endFrameForStartFrame(q->startFrame(), need);
      q->setEndFrame(shotchanges::shotClearEndFrameNear(c, wanted, next->endFrame(), mergedEnd, minGap, boundary));
    } else {
      q->setEndFrame(next->endFrame());
    }
    pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(index) + 1);
    rebindWords(q);
    return 1;
  }
  // 5.
  previous->captionLines().append(q->captionLines());
  previous->setEndFrame(q->endFrame());
  pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(index));
  rebindWords(previous);
  return -1;
}

// Works through the pages in order and tries the gentlest remedy first: a later end, then a merge,
// then an earlier start. Each is tried only if the page is still too short after the one before.
// Pages are changed in place and the list may shrink. The two frame arguments stand for the
// neighbours just outside the list.
void QBCaptionTiming::applyReadingSpeedRemedies(Pages& pages, int64_t previousPageEndFrame,
                                                int64_t nextPageStartFrame) const {
  if (pages.empty() || !captionTypeIsClosed || !hasUsableFrameDuration()) return;
  if (maxCharactersPerSecond <= 0 && maxWordsPerMinute <= 0) return;
  const std::span<const int64_t> c = cuts();
  const int64_t G = minGapFrames;
  const int64_t B = shotChangeBoundaryFrames;
  const int64_t X = maxDurationFrames;
  const int64_t pull = millisecondsToFrames(250);

  // The size is read again on each pass, because merges remove pages.
  for (int64_t i = 0; i < static_cast<int64_t>(pages.size()); ++i) {
    const auto at = static_cast<size_t>(i);
    const QBCaptionPagePtr page = pages[at];
    // 1.-2.
    if (pageIsCustom(*page) || page->words().isEmpty() || pageIsLyrics(*page)) continue;
    const int64_t need = requiredReadingSpeedDurationMsForPage(*page);
    if (lengthMs(*page) >= need) continue;

    // 3. Extend the end, up to the next page and the maximum duration.
    int64_t latest = sub(at + 1 < pages.size() ? pages[at + 1]->startFrame() : nextPageStartFrame, G);
    if (X > 0) latest = std::min(latest, add(page->startFrame(), X));
    if (!endIsHandSet(*page) && page->endFrame() < latest) {
      // A page starting at frame 100 that needs 60 frames asks for 160, but gets at most 148 if
      // that is the latest end allowed.
      const int64_t wanted = std::min(endFrameForStartFrame(page->startFrame(), need), latest);
      const int64_t end = shotchanges::shotClearEndFrameNear(c, wanted, page->endFrame(), latest, G, B);
      // Avoiding a cut may leave no later end, so the page is never shortened here. An extension
      // that falls short of the need is kept, and the merge is judged from it.
      if (end > page->endFrame()) page->setEndFrame(end);
    }
    if (lengthMs(*page) >= need) continue;

    // 4. Merge with a neighbour. After a merge into the previous page the loop goes on with the
    // page that followed this one, as after a merge of the following page into this one.
    const int merged = mergeReadingSpeedRemedyForPageAtIndex(at, pages, nextPageStartFrame, G, B, X);
    // This page's place now holds its follower, so stepping back cancels the loop's increment.
    if (merged == -1) --i;
    if (merged != 0 || startIsHandSet(*page)) continue;

    // 5. Pull the start earlier: at most 250 ms before the first word, never within G of the page
    // before, never longer than the maximum duration.
    const int64_t previousEnd = at > 0 ? pages[at - 1]->endFrame() : previousPageEndFrame;
    // With the first word at frame 100, a pull of 6, the previous end at 95 and a gap of 2, the
    // earliest start is max(94, 97) = 97.
    int64_t earliest = std::max(sub(firstWordStartFrameForPage(*page), pull), add(previousEnd, G));
    if (X > 0) earliest = std::max(earliest, sub(page->endFrame(), X));
    if (earliest < page->startFrame()) {
      const int64_t wanted = std::max(startFrameForEndFrame(page->endFrame(), need), earliest);
      const int64_t start = shotchanges::shotClearStartFrameNear(c, wanted, earliest, page->startFrame(), B);
      // The start only ever moves earlier. If the limits do not allow the full need, the page
      // keeps what was gained and stays too fast.
      if (start < page->startFrame()) page->setStartFrame(start);
    }
  }
}

// Collects the issues as bits in one mask, so a page can carry several at once. It changes nothing
// on the page. A limit of 0 turns its check off, and values exactly at a limit raise no issue.
uint64_t QBCaptionTiming::issueCategoriesForPage(const QBCaptionPage& page, const QBCaptionPage* previous) const {
  if (!hasCaptionSettings) return 0;
  uint64_t issues = 0;
  // 1.
  if (!pageIsLyrics(page)) {
    if (maxCharactersPerSecond > 0) {
      if (page.cps() > maxCharactersPerSecond) issues |= QBCaptionIssueCategoryReadingSpeed;
    } else if (maxWordsPerMinute > 0 && page.wpm() > maxWordsPerMinute) {
      issues |= QBCaptionIssueCategoryReadingSpeed;
    }
  }
  // 2.-4. Judged on the page's own times, also for open captions.
  const int64_t length = lengthMs(page);
  if (minDurationMs > 0 && length < minDurationMs) issues |= QBCaptionIssueCategoryDurationTooShort;
  if (maxDurationMs > 0 && length > maxDurationMs) issues |= QBCaptionIssueCategoryDurationTooLong;
  // One edge too near a cut is enough for the mark.
  if (shotChangeBoundaryFrames > 0 && !cuts().empty() &&
      (!startFrameIsShotClear(page.startFrame()) || !endFrameIsShotClear(page.endFrame()))) {
    issues |= QBCaptionIssueCategoryShotChange;
  }
  // 5.
  bool lineTooLong = false;
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    if (captionTypeIsOpen) lineTooLong = openLineOverflows && openLineOverflows(*line);
    else lineTooLong = maxCharactersPerLine > 0 && line->assembledWordsLongerThan(maxCharactersPerLine);
    // The flag is overwritten for each line, so the loop must stop at the first long one or a
    // shorter line after it would clear the result.
    if (lineTooLong) break;
  }
  if (lineTooLong) issues |= QBCaptionIssueCategoryLineLength;
  // 6.-7.
  if (maxLinesPerPage > 0 && page.captionLines().size() > maxLinesPerPage) issues |= QBCaptionIssueCategoryTooManyLines;
  // The first page has no previous page and so no gap to judge. A page starting at 101 after one
  // ending at 100 has a gap of 1, too short for a minimum of 2.
  if (minGapFrames > 0 && previous && sub(page.startFrame(), previous->endFrame()) < minGapFrames) {
    issues |= QBCaptionIssueCategoryGapTooShort;
  }
  return issues;
}
