/*
 * Edits the open file's caption pages in place: it finds or makes pages for words, moves words and
 * lines across page boundaries, cuts pages where the speaker range changes, and works out start
 * and end frames. Neighbours are found by position in `pages_`, so the list has to be in time
 * order. An edit keeps three things in step: the lines that hold a word, the word's pointer to its
 * page, and the page's frames with their hand-set bits. Gap pages and speaker cuts are inserted
 * into `pages_` here, while a hand split returns its new page uninserted and a merge or move
 * leaves the emptied page in the list, both for the caller to settle.
 */
#include "captions/CaptionPageSurgery.h"

#include "captions/CaptionFrameMath.h"
#include "captions/CaptionsLog.h"
#include "captions/ShotChangeRules.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBText.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

#include <algorithm>
#include <limits>

using captionframes::add;
using captionframes::kMaxFrame;
using captionframes::sub;

namespace {

QBWordPtr firstWordOf(const QBCaptionPage& page) { return page.firstWord(); }
QBWordPtr lastWordOf(const QBCaptionPage& page) { return page.lastWord(); }
bool hasWords(const QBCaptionPage& page) { return page.firstWord() != nullptr; }

// Where a word sits on its page: the first line (in order) that holds it and its index there.
struct WordPlace {
  // Can be set while `line` is still -1: the word then points to a page whose lines do not hold
  // it, and the bool conversion answers false.
  QBCaptionPagePtr page;
  qsizetype line = -1;
  qsizetype index = -1;
  explicit operator bool() const { return page && line >= 0; }
};

// Starts from the word's own page pointer and searches that page's lines, so the pointer has to be
// up to date. A null word, a word without a page and a word its page does not hold all give a
// false place.
WordPlace placeOf(const QBWordPtr& word) {
  WordPlace place;
  if (!word) return place;
  place.page = word->captionPage();
  if (!place.page) return place;
  const QList<QBCaptionLinePtr>& lines = place.page->captionLines();
  for (qsizetype k = 0; k < lines.size(); ++k) {
    const qsizetype i = lines[k]->words().indexOf(word);
    if (i >= 0) {
      place.line = k;
      place.index = i;
      return place;
    }
  }
  return place;
}

// Hand-set line starts are stored as word uuids, so a word without a uuid has nothing to remove,
// and addStart refuses to record one.
void removeStart(QBCaptionPage& page, const QBWordPtr& word) {
  if (word && !word->uuid().isEmpty()) page.manualLineStartUUIDs().removeAll(word->uuid());
}

void addStart(QBCaptionPage& page, const QBWordPtr& word) {
  if (!word || word->uuid().isEmpty() || page.manualLineStartUUIDs().contains(word->uuid())) return;
  page.manualLineStartUUIDs().append(word->uuid());
}

void clearBits(QBCaptionPage& page, uint64_t bits) {
  page.setManualTimingAdjustments(page.manualTimingAdjustments() & ~bits);
}

// `to` takes `from`'s bit: cleared first, then set when `from` had it.
void takeBit(QBCaptionPage& to, const QBCaptionPage& from, uint64_t bit) {
  to.setManualTimingAdjustments((to.manualTimingAdjustments() & ~bit) | (from.manualTimingAdjustments() & bit));
}

// Moving a line to another page does not change its words' page pointers. Whoever moves lines has
// to call this too, or placeOf would go on searching the old page.
void bindWords(const QBCaptionLine& line, const QBCaptionPagePtr& page) {
  for (const QBWordPtr& word : line.words()) word->setCaptionPage(page);
}

// The words of every line dropped from the line; lines left empty are removed.
void removeWordsFromLines(QBCaptionPage& page, const std::vector<QBWordPtr>& words) {
  QList<QBCaptionLinePtr>& lines = page.captionLines();
  for (const QBWordPtr& word : words) {
    for (const QBCaptionLinePtr& line : lines) line->words().removeAll(word);
  }
  // Custom lines stay even without words. Other lines are dropped once empty, including any that
  // were empty before this removal.
  lines.removeIf([](const QBCaptionLinePtr& line) { return !line->isCustom() && line->words().isEmpty(); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared pieces

int64_t CaptionPageSurgery::indexOfWordByStart(std::span<const QBWordPtr> words, const QBWord& word) {
  // Needs the words sorted by start. The binary search finds the first word with the same start,
  // then the walk compares addresses, because several words can share a start. With starts 100,
  // 200, 200, 300 and the second of the 200s sought, the search lands on index 1 and the walk
  // answers 2. A word that is not in the span gives -1.
  auto it = std::lower_bound(words.begin(), words.end(), word.start(),
                             [](const QBWordPtr& w, int64_t start) { return w->start() < start; });
  for (; it != words.end() && (*it)->start() == word.start(); ++it) {
    if (it->get() == &word) return it - words.begin();
  }
  return -1;
}

// Looks the page up by identity, from the front of the list. Positions shift whenever a page is
// inserted, so they are asked for again after an insertion rather than kept.
int64_t CaptionPageSurgery::indexOfPage(const QBCaptionPagePtr& page) const {
  if (!page) return -1;
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  return it == pages_.end() ? -1 : it - pages_.begin();
}

// The word's position among the source words, or -1 when the predicate rejects it or the list
// lacks it. Two words are adjacent in the source when their positions differ by one, which is how
// runs and seams are judged below.
int64_t CaptionPageSurgery::sourceIndexOf(const QBWord& word) const {
  if (env_.isSourceWord && !env_.isSourceWord(word)) return -1;
  return indexOfWordByStart(env_.sourceWords, word);
}

QString CaptionPageSurgery::newUUID() const { return env_.createUUID ? env_.createUUID() : createUUID(); }

void CaptionPageSurgery::log(const QString& line) const {
  if (env_.timing.log) env_.timing.log(line);
  else qCInfo(lcCaptions).noquote() << line;
}

// Keeps the present start when there is no word or its time cannot be converted (kMaxFrame).
// Callers therefore set a sensible fallback first, and clear the hand-set bit themselves, since
// this leaves the bits alone.
void CaptionPageSurgery::setStartFromWord(QBCaptionPage& page, const QBWordPtr& word) const {
  if (!word) return;
  const int64_t frame = env_.timing.millisecondsToFrames(word->start());
  if (frame != kMaxFrame) page.setStartFrame(frame);
}

void CaptionPageSurgery::setEndFromWord(QBCaptionPage& page, const QBWordPtr& word) const {
  if (!word) return;
  const int64_t frame = env_.timing.millisecondsToFrames(word->end());
  if (frame != kMaxFrame) page.setEndFrame(frame);
}

QBCaptionLinePtr CaptionPageSurgery::newLine() const {
  auto line = std::make_shared<QBCaptionLine>(env_.context);
  line->setUuid(newUUID());
  return line;
}

// Without a lookup the answer is null for any time, so all words count as being in one range and
// the speaker checks pass.
QBSpeakerRangePtr CaptionPageSurgery::rangeAt(int64_t milliseconds) const {
  return env_.timing.speakerRangeAtTime ? env_.timing.speakerRangeAtTime(milliseconds) : nullptr;
}

// Without a predicate from the environment the first line decides for the whole page, and a page
// without lines is not custom.
bool CaptionPageSurgery::isCustom(const QBCaptionPage& page) const {
  if (env_.timing.isCustomPage) return env_.timing.isCustomPage(page);
  return !page.captionLines().isEmpty() && page.captionLines().first()->isCustom();
}

// ---------------------------------------------------------------------------------------------
// Homes for words

QBCaptionPagePtr CaptionPageSurgery::adoptingCaptionPageForUnhousedWord(const QBWordPtr& word) const {
  // The batch version answers one entry per word, so front() exists even when no page takes the
  // word; it is null then.
  return adoptingCaptionPagesForUnhousedWords({word}).front();
}

// Gives each word the first page in list order that covers its start frame, accepts words and has
// the same speaker range; a word without such a page gets null. Nothing is moved: adoptWord does
// that. With an empty word list `pagesOfAnotherRange` is cleared but `spansOfAllPages` is left as
// it was.
std::vector<QBCaptionPagePtr> CaptionPageSurgery::adoptingCaptionPagesForUnhousedWords(
    const std::vector<QBWordPtr>& words, std::vector<WordSpan>* spansOfAllPages,
    std::vector<QBCaptionPagePtr>* pagesOfAnotherRange) const {
  std::vector<QBCaptionPagePtr> homes(words.size());
  if (pagesOfAnotherRange) pagesOfAnotherRange->assign(words.size(), nullptr);
  if (words.empty()) return homes;
  const QBCaptionTiming& timing = env_.timing;
  // The span of each page's words, found once for all the words: a relayout frees tens of words,
  // and the file holds thousands of pages.
  std::vector<WordSpan> spans(pages_.size());
  std::vector<bool> mayAdopt(pages_.size());
  for (size_t i = 0; i < pages_.size(); ++i) {
    const QBCaptionPage& page = *pages_[i];
    spans[i] = {timing.firstWordStartFrameForPage(page), timing.lastWordEndFrameForPage(page)};
    // Custom pages and pages without lines do not take words, whatever time they cover.
    mayAdopt[i] = !page.captionLines().isEmpty() && !isCustom(page);
  }
  for (size_t w = 0; w < words.size(); ++w) {
    const QBWordPtr& word = words[w];
    if (!word) continue;
    const int64_t f = timing.millisecondsToFrames(word->start());
    for (size_t i = 0; i < pages_.size(); ++i) {
      // The span includes its first frame and excludes its last: a page whose words run from frame
      // 100 to 150 takes a word starting at 100 or 149, but not one at 150.
      if (!mayAdopt[i] || spans[i].first > f || f >= spans[i].last) continue;
      const QBCaptionPagePtr& page = pages_[i];
      const QBWordPtr first = firstWordOf(*page);
      // The page's first word stands for the speaker range of the whole page. A page with lines
      // but no words has no range to compare and takes the word.
      if (!first || rangeAt(first->start()) == rangeAt(word->start())) {
        homes[w] = page;
        break;
      }
      // Notes the first page that covers the word's time under another range and goes on looking,
      // since a later page may cover the same time with the right range. Without the list the
      // mismatch is logged instead.
      if (pagesOfAnotherRange) {
        if (!(*pagesOfAnotherRange)[w]) (*pagesOfAnotherRange)[w] = page;
        continue;
      }
      log(QStringLiteral("caption integrator: '%1' not adopted — page's speaker range differs (expected unreachable)")
              .arg(word->nameCaption()));
    }
  }
  if (spansOfAllPages) *spansOfAllPages = std::move(spans);
  return homes;
}

// Inserts the word directly after the nearest earlier transcript word on the page. With transcript
// indexes 4, 5 on the first line and 7, 8 on the second, a word with index 6 goes to the end of
// the first line, after 5. When the page holds no earlier word, or the word is not in the
// transcript list, it goes to the front of the first line.
void CaptionPageSurgery::adoptWord(const QBWordPtr& word, const QBCaptionPagePtr& page) const {
  if (!word || !page) return;
  // The nearest transcript word before this one that the page's lines hold: of the words the page
  // holds, the one with the greatest transcript index below the word's.
  const int64_t at = indexOfWordByStart(env_.transcriptWords, *word);
  QBCaptionLinePtr bestLine;
  qsizetype bestIndex = -1;
  int64_t bestTranscriptIndex = -1;
  if (at > 0) {
    for (const QBCaptionLinePtr& line : page->captionLines()) {
      const QList<QBWordPtr>& words = line->words();
      for (qsizetype i = 0; i < words.size(); ++i) {
        const QBWordPtr& held = words[i];
        // A word still listed here that points to another page does not count as a neighbour, nor
        // does the word itself if the page already lists it.
        if (held == word || held->captionPage() != page) continue;
        const int64_t t = indexOfWordByStart(env_.transcriptWords, *held);
        // The first line (in order) that holds a word wins: a later copy is never better.
        if (t >= 0 && t < at && t > bestTranscriptIndex) {
          bestTranscriptIndex = t;
          bestLine = line;
          bestIndex = i;
        }
      }
    }
  }
  if (bestLine) {
    bestLine->words().insert(bestIndex + 1, word);
  } else {
    // A page without lines (one the edit chose for the word) first gets a line.
    if (page->captionLines().isEmpty()) page->captionLines().append(newLine());
    page->captionLines().first()->words().prepend(word);
  }
  word->setCaptionPage(page);
}

// ---------------------------------------------------------------------------------------------
// Pages for words between pages

CaptionPageSurgery::Pages CaptionPageSurgery::createCaptionPagesForGapBornWords(const std::vector<QBWordPtr>& words,
                                                                               Pages& trimmed) {
  // Makes pages for words that lie between pages, inserts them into `pages_` and returns them. A
  // previous page shortened to make room is added to `trimmed` once, however many runs shorten it.
  // Without a page maker nothing happens.
  Pages result;
  if (words.empty() || !env_.createCaptionPagesForWords) return result;
  const QBCaptionTiming& timing = env_.timing;
  const bool usable = timing.hasUsableFrameDuration();

  // 1. Runs of consecutive source words; a word that is no source word is skipped.
  std::vector<std::vector<QBWordPtr>> runs;
  int64_t lastIndex = -2;
  for (const QBWordPtr& word : words) {
    const int64_t index = sourceIndexOf(*word);
    if (index < 0) continue;
    // Source positions 3, 4, 7 give two runs, {3, 4} and {7}, because a source word that is not in
    // the list lies between them. Skipped words do not change `lastIndex`, so they do not break a
    // run.
    if (runs.empty() || index != lastIndex + 1) runs.emplace_back();
    runs.back().push_back(word);
    lastIndex = index;
  }

  const int64_t minGap = timing.minGapFrames;
  // The pages are scanned afresh for each run, so pages made for an earlier run are already in the
  // list and can be the previous page of a later one.
  for (const std::vector<QBWordPtr>& run : runs) {
    // 2. The run's room and its neighbours. Without a usable frame duration every frame is the
    // same failure value, so the neighbours are found by the words' milliseconds instead.
    const int64_t s = usable ? timing.millisecondsToFrames(run.front()->start()) : run.front()->start();
    const int64_t e = usable ? timing.millisecondsToFrames(run.back()->end()) : run.back()->end();
    auto firstOf = [&](const QBCaptionPage& page) {
      if (usable) return timing.firstWordStartFrameForPage(page);
      const QBWordPtr first = firstWordOf(page);
      return first ? first->start() : page.start();
    };
    auto lastOf = [&](const QBCaptionPage& page) {
      if (usable) return timing.lastWordEndFrameForPage(page);
      const QBWordPtr last = lastWordOf(page);
      return last ? last->end() : page.end();
    };
    QBCaptionPagePtr previous;
    int64_t nextIndex = -1;
    for (size_t i = 0; i < pages_.size(); ++i) {
      const QBCaptionPage& page = *pages_[i];
      // `previous` ends up as the last page passed whose words end by the run's start, and the
      // scan stops at the first page whose words begin at or after the run's end. A page that
      // overlaps the run is neither and is passed over.
      if (lastOf(page) <= s) {
        previous = pages_[i];
      } else if (firstOf(page) >= e) {
        nextIndex = static_cast<int64_t>(i);
        break;
      }
    }
    const QBCaptionPagePtr next = nextIndex >= 0 ? pages_[static_cast<size_t>(nextIndex)] : nullptr;

    // 3.-6. The limits of the page maker. A hand-set end gives way only to words the user adds.
    const bool mayTrim = previous && usable && !isCustom(*previous) &&
                         (!QBCaptionTiming::endIsHandSet(*previous) || env_.gapBornWordsAreNewlyAuthored);
    // Stays -1 when no page comes before the run. The page maker takes milliseconds, so a frame
    // value is converted back first.
    int64_t previousEnd = -1;
    if (previous) {
      // A page that may be trimmed is offered as if it had already given way: with the run at
      // frame 100, a minimum gap of 2 and a previous end of 105, the maker is told 98. A page that
      // may not be trimmed keeps its real end of 105 as the limit.
      const int64_t frames = mayTrim ? std::min(previous->endFrame(), sub(s, minGap)) : previous->endFrame();
      previousEnd = usable ? timing.framesToMilliseconds(frames) : previous->end();
    }
    const bool overlaps = previous && previous->endFrame() > sub(s, minGap);
    // Without a next page the largest integer stands for no limit on the right.
    const int64_t nextStart = next ? next->start() : std::numeric_limits<int64_t>::max();

    // 7.
    Pages made = env_.createCaptionPagesForWords(run, previousEnd, nextStart);
    // The previous page has not been touched yet, so a run for which no page was made leaves no
    // shortened page behind.
    if (made.empty()) continue;

    // 8. The previous page ends the minimum gap before the first new page, never before its start.
    if (mayTrim && overlaps) {
      // The trim counts from where the first new page really starts, which may differ from the
      // run's start. With that start at 100 and a gap of 2 the previous page ends at 98, or at its
      // own start if that is later, so its length cannot become negative.
      const int64_t v = sub(made.front()->startFrame(), minGap);
      if (previous->endFrame() > v) {
        previous->setEndFrame(std::max(v, previous->startFrame()));
        // The end is now a computed one, so it no longer counts as set by hand.
        clearBits(*previous, QBManualTimingAdjustmentEnd);
        previous->calculateReadingSpeed();
        if (timing.updateIssueCategories) timing.updateIssueCategories(previous);
        if (std::find(trimmed.begin(), trimmed.end(), previous) == trimmed.end()) trimmed.push_back(previous);
      }
    }

    // 9.-11.
    const auto at = next ? pages_.begin() + nextIndex : pages_.end();
    // The insertion may move the list's storage, so `at` is not used again; `previous` and `next`
    // are copies of the shared pointers and stay valid.
    pages_.insert(at, made.begin(), made.end());
    for (const QBCaptionPagePtr& page : made) {
      for (const QBWordPtr& word : page->words()) word->setCaptionPage(page);
      page->calculateReadingSpeed();
      if (timing.updateIssueCategories) timing.updateIssueCategories(page);
    }
    result.insert(result.end(), made.begin(), made.end());
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Seam transfers

QBCaptionPagePtr CaptionPageSurgery::extractLeadingWordsBeforeWord(const QBWordPtr& word,
                                                                  const QBCaptionPagePtr& page) const {
  // Cuts off everything before `word` into a new front page, which the caller has to insert. With
  // lines [a b] [c d e] and the word d, the front gets [a b] [c] and the page keeps [d e]. A word
  // that is not on the page, or is first on its first line, gives null and changes nothing.
  if (!word || !page) return nullptr;
  // 1.
  QList<QBCaptionLinePtr>& lines = page->captionLines();
  qsizetype k = -1;
  qsizetype c = -1;
  for (qsizetype i = 0; i < lines.size() && k < 0; ++i) {
    c = lines[i]->words().indexOf(word);
    if (c >= 0) k = i;
  }
  if (k < 0 || (k == 0 && c == 0)) return nullptr;

  // 2.-5.
  const int64_t start = page->startFrame();
  auto front = std::make_shared<QBCaptionPage>(env_.context);
  front->setUuid(newUUID());
  front->setPosition(page->position());
  front->setVerticalOffset(page->verticalOffset());
  for (qsizetype i = 0; i < k; ++i) front->captionLines().append(lines[i]);
  lines.remove(0, k);
  // Whole lines moved as they were; a line cut in the middle needs a new line object for its front
  // part. After the removal above, lines.first() is the line that holds the word.
  if (c >= 1) {
    QBCaptionLinePtr part = newLine();
    QList<QBWordPtr>& rest = lines.first()->words();
    part->words() = rest.mid(0, c);
    rest.remove(0, c);
    front->captionLines().append(part);
  }
  for (const QBCaptionLinePtr& line : front->captionLines()) bindWords(*line, front);

  // 6.-7. The hand-set start goes with the front.
  front->setStartFrame(start);
  // A provisional end at the page's old start, so the front is well formed even if its last word's
  // time cannot be converted. It has to be read before the page's start is moved to its new first
  // word.
  front->setEndFrame(page->startFrame());
  setEndFromWord(*front, lastWordOf(*front));
  setStartFromWord(*page, firstWordOf(*page));
  front->setManualTimingAdjustments(front->manualTimingAdjustments() |
                                    (page->manualTimingAdjustments() & QBManualTimingAdjustmentStart));
  clearBits(*page, QBManualTimingAdjustmentStart);
  return front;
}

// Moves words between neighbouring pages. With `leading` they come from the front of `from` and go
// to the end of `to`, the earlier page; otherwise they come from the end and go to the front of
// the later page. The words have to be in reading order. The two edges that meet lose their
// hand-set bits and follow the words again, while the outer edges keep their frames.
void CaptionPageSurgery::transferSeamWords(const std::vector<QBWordPtr>& words, const QBCaptionPagePtr& from,
                                           const QBCaptionPagePtr& to, bool leading) const {
  if (!to || !from || words.empty()) return;
  removeWordsFromLines(*from, words);
  QList<QBCaptionLinePtr>& lines = to->captionLines();
  if (lines.isEmpty()) lines.append(newLine());
  if (leading) {
    for (const QBWordPtr& word : words) lines.last()->words().append(word);
  } else {
    QList<QBWordPtr>& front = lines.first()->words();
    front = QList<QBWordPtr>(words.begin(), words.end()) + front;
  }
  for (const QBWordPtr& word : words) word->setCaptionPage(to);
  if (leading) {
    clearBits(*to, QBManualTimingAdjustmentEnd);
    clearBits(*from, QBManualTimingAdjustmentStart);
    // If `from` has lost its last word there is nothing to derive from, and it keeps its frame.
    if (hasWords(*from)) setStartFromWord(*from, firstWordOf(*from));
    setEndFromWord(*to, lastWordOf(*to));
  } else {
    clearBits(*to, QBManualTimingAdjustmentStart);
    clearBits(*from, QBManualTimingAdjustmentEnd);
    if (hasWords(*from)) setEndFromWord(*from, lastWordOf(*from));
    setStartFromWord(*to, firstWordOf(*to));
  }
}

// ---------------------------------------------------------------------------------------------
// Speaker seams

CaptionPageSurgery::Pages CaptionPageSurgery::resolveSpeakerSeamsForPages(Pages& touched, Anchors& startAnchors,
                                                                         Anchors& endAnchors) {
  // Leaves each visited page with words of one speaker range where it can: the longest run stays,
  // and the others join a neighbour or become pages of their own. `touched` is both input and
  // output. The anchors, keyed by page uuid, record edge words of the pages that received or were
  // made from a run.
  Pages created;
  auto touch = [&touched](const QBCaptionPagePtr& page) {
    if (std::find(touched.begin(), touched.end(), page) == touched.end()) touched.push_back(page);
  };
  // The touched pages in list order; pages appended during the pass are not visited.
  std::vector<std::pair<int64_t, QBCaptionPagePtr>> order;
  // The pages are copied out because touch() appends to `touched` while the loop below runs. Pages
  // that are no longer in the list are left out.
  for (const QBCaptionPagePtr& page : touched) {
    const int64_t index = indexOfPage(page);
    if (index >= 0) order.emplace_back(index, page);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  for (const auto& [unused, page] : order) {
    const QList<QBWordPtr> words = page->words();
    if (words.size() <= 1) continue;

    // 1. Runs of words in one range (no range is a value of its own).
    struct Run {
      qsizetype length = 0;
      QBSpeakerRangePtr range;
    };
    std::vector<Run> runs;
    for (const QBWordPtr& word : words) {
      const QBSpeakerRangePtr range = rangeAt(word->start());
      // Runs are consecutive: words in ranges A, A, B, A give three runs of lengths 2, 1, 1, not
      // two.
      if (runs.empty() || runs.back().range != range) runs.push_back({0, range});
      ++runs.back().length;
    }
    if (runs.size() == 1) continue;

    // 2. The longest run stays; of equal lengths the first.
    size_t dominant = 0;
    for (size_t r = 1; r < runs.size(); ++r) {
      if (runs[r].length > runs[dominant].length) dominant = r;
    }

    // 3. Each side from the outside in.
    std::vector<size_t> handling;
    // With five runs and the third as the longest (index 2), the order is 4, 3, 0, 1. That way a
    // run is at the edge of the page when its turn comes, which the cutting below relies on.
    for (size_t r = runs.size() - 1; r > dominant; --r) handling.push_back(r);
    for (size_t r = 0; r < dominant; ++r) handling.push_back(r);

    for (const size_t r : handling) {
      const bool leading = r < dominant;
      const QList<QBWordPtr> now = page->words();
      // The words are read again because earlier runs have already left the page, and the count is
      // capped at what is still there.
      const qsizetype n = std::min(runs[r].length, now.size());
      if (n <= 0) continue;
      const std::vector<QBWordPtr> seam =
          leading ? std::vector<QBWordPtr>(now.begin(), now.begin() + n) : std::vector<QBWordPtr>(now.end() - n, now.end());

      // 4.2 The neighbour on the run's side.
      const int64_t at = indexOfPage(page);
      // The page's position is looked up for each run, since a page cut off in front of it moves
      // it one place on.
      const int64_t neighbourIndex = leading ? at - 1 : at + 1;
      const QBCaptionPagePtr neighbour =
          at >= 0 && neighbourIndex >= 0 && neighbourIndex < static_cast<int64_t>(pages_.size())
              ? pages_[static_cast<size_t>(neighbourIndex)]
              : nullptr;

      // 4.3 The run joins its neighbour when the two meet at adjacent source words of its range,
      // not across a sentence end followed by a pause of a second or more.
      bool joins = false;
      if (neighbour && !isCustom(*neighbour) && hasWords(*neighbour)) {
        const QBWordPtr edge = leading ? lastWordOf(*neighbour) : firstWordOf(*neighbour);
        const QBWordPtr seamEdge = leading ? seam.front() : seam.back();
        const QBWordPtr& earlier = leading ? edge : seamEdge;
        const QBWordPtr& later = leading ? seamEdge : edge;
        const int64_t e = sourceIndexOf(*earlier);
        const int64_t l = sourceIndexOf(*later);
        // The words must be direct neighbours in the source: if the earlier one is at position 41,
        // the later one has to be at 42. A source word in between keeps the pages apart.
        joins = e >= 0 && l == e + 1 &&
                !(qbtext::hasStoppingPunctuation(earlier->nameCaption()) && later->layoutGapBeforeMs() >= 1000) &&
                rangeAt(edge->start()) == runs[r].range;
      }
      if (joins) {
        if (leading && !startAnchors.contains(neighbour->uuid())) {
          // Noted before the transfer, and kept if an entry exists, so several runs joining one
          // neighbour do not replace the first word noted. This is the neighbour's outer edge,
          // which the transfer does not move.
          startAnchors.insert(neighbour->uuid(), firstWordOf(*neighbour));
        } else if (!leading && !endAnchors.contains(neighbour->uuid())) {
          endAnchors.insert(neighbour->uuid(), lastWordOf(*neighbour));
        }
        transferSeamWords(seam, page, neighbour, leading);
        touch(neighbour);
        continue;
      }

      // 4.4 Otherwise a page of its own, next to the page.
      const QBCaptionPagePtr cut = leading ? extractLeadingWordsBeforeWord(now[n], page)
                                           : splitPageAtWord(seam.front(), true);
      // Null means that nothing was cut and the page is unchanged. The trailing cut is made with
      // `forced`, so its first word is not marked as a line start set by hand.
      if (!cut) continue;
      if (leading) startAnchors.insert(cut->uuid(), firstWordOf(*cut));
      else endAnchors.insert(cut->uuid(), lastWordOf(*cut));
      const int64_t pageIndex = indexOfPage(page);
      // For a page at position 7, a leading cut takes 7 and moves the page to 8, while a trailing
      // cut goes in at 8.
      pages_.insert(pages_.begin() + (leading ? pageIndex : pageIndex + 1), cut);
      created.push_back(cut);
      touch(cut);
    }
  }
  return created;
}

// ---------------------------------------------------------------------------------------------
// Times

void CaptionPageSurgery::rederiveTimingForCaptionPage(const QBCaptionPagePtr& page, bool rederiveStart,
                                                      bool rederiveEnd, const Pages& rederived) const {
  // 1. Without a usable frame duration the page keeps the times it has.
  const QBCaptionTiming& timing = env_.timing;
  // Works out the end and then the start from the page's words, within the room its neighbours
  // leave. `rederived` decides whether the previous page may be shortened for this one. A page
  // that is not in the list is left alone.
  if ((!rederiveStart && !rederiveEnd) || !page || !timing.hasUsableFrameDuration()) return;
  const int64_t index = indexOfPage(page);
  if (index < 0) return;
  QBCaptionPage& p = *page;

  // 2.
  const int64_t minGap = timing.minGapFrames;
  const int64_t boundary = timing.shotChangeBoundaryFrames;
  const int64_t hold = timing.holdFrames;
  const int64_t minDur = timing.minDurationFrames;
  const int64_t shortDur = timing.lengthFloorFrames;

  // 3. A previous page that is re-derived too and whose end is not hand-set can give way.
  const QBCaptionPagePtr previous = index > 0 ? pages_[static_cast<size_t>(index - 1)] : nullptr;
  const bool previousFixed = !previous || QBCaptionTiming::endIsHandSet(*previous) ||
                             std::find(rederived.begin(), rederived.end(), previous) == rederived.end();
  int64_t prevEnd = 0;
  if (previous) {
    prevEnd = previous->endFrame();
    // Lets the start below count on the room the previous page could give up. With an end of 120
    // and an earliest allowed end of 110, the gap is measured from 110; the page itself is
    // shortened further down, and only if needed.
    if (!previousFixed) prevEnd = std::min(prevEnd, timing.cageEarliestEndForPage(*previous, minDur));
  }

  // 4.-5.
  const int64_t nextLimit = index + 1 < static_cast<int64_t>(pages_.size())
                                ? pages_[static_cast<size_t>(index + 1)]->startFrame()
                                : env_.mediaEndFrame;
  const std::span<const int64_t> cuts = shotchanges::cutsOf(timing.shotChangeFrames);
  const bool shots = boundary >= 1 && !cuts.empty();

  // 6. The end first: its minimum duration counts from the start the page has now.
  if (rederiveEnd) {
    const int64_t lastEnd = timing.lastWordEndFrameForPage(p);
    const bool lyrics = timing.isLyricsPage && timing.isLyricsPage(p);
    // With the last word ending at 100 and a hold of 6 the end is 106; with the page starting at
    // 95 and a minimum duration of 20 it becomes 115. Lyrics pages get no hold, though the minimum
    // duration still applies to them.
    int64_t end = hold >= 1 && !lyrics ? add(lastEnd, hold) : lastEnd;
    if (minDur > 0 && sub(end, p.startFrame()) < minDur) end = add(p.startFrame(), minDur);
    // The next page's start, or the media's end for the last page, less the minimum gap.
    const int64_t latest = sub(nextLimit, minGap);
    if (shots) {
      end = shotchanges::snapEndFrame(cuts, end, lastEnd, timing.cageEarliestEndForPage(p, minDur), latest, minGap,
                                      boundary);
      // If the end is still not clear of the shot changes, it is tried again with the lower length
      // floor in place of the minimum duration. The shorter result is taken only if it is clear;
      // otherwise the first one stands.
      if (!shotchanges::endFrameIsShotClear(cuts, end, minGap, boundary)) {
        const int64_t shorter = shotchanges::snapEndFrame(cuts, end, lastEnd, timing.cageEarliestEndForPage(p, shortDur),
                                                          latest, minGap, boundary);
        if (shotchanges::endFrameIsShotClear(cuts, shorter, minGap, boundary)) end = shorter;
      }
    }
    // The room before the next page has the last word, even over the minimum duration: a wanted
    // end of 115 with a latest of 110 gives 110.
    p.setEndFrame(std::min(end, latest));
  }

  // 7.
  if (rederiveStart) {
    const int64_t firstStart = timing.firstWordStartFrameForPage(p);
    int64_t start = firstStart;
    if (shots) {
      start = shotchanges::snapStartFrame(cuts, firstStart, add(prevEnd, minGap), timing.cageLatestStartForPage(p, minDur),
                                          boundary);
      // The second try relaxes both sides: the previous page may end earlier, if it can give way,
      // and this page may be as short as the length floor. As with the end, the result counts only
      // if it is clear.
      if (!shotchanges::startFrameIsShotClear(cuts, start, boundary)) {
        const int64_t shorterPrevEnd =
            previousFixed || !previous ? prevEnd : std::min(prevEnd, timing.cageEarliestEndForPage(*previous, shortDur));
        const int64_t retry = shotchanges::snapStartFrame(cuts, firstStart, add(shorterPrevEnd, minGap),
                                                          timing.cageLatestStartForPage(p, shortDur), boundary);
        if (shotchanges::startFrameIsShotClear(cuts, retry, boundary)) {
          start = retry;
          // Has to follow the retry. With a gap of 2, a retry at 107 that relied on a previous end
          // of 105 would be pushed to 112 below if `prevEnd` were still 110.
          prevEnd = shorterPrevEnd;
        }
      }
    }
    // Without a previous page `prevEnd` is 0 and no gap is kept, so the first page can start right
    // at frame 0.
    p.setStartFrame(prevEnd <= 0 ? start : std::max(start, add(prevEnd, minGap)));
    // Here the previous page really gives way, ending the minimum gap before the new start.
    // `previousFixed` is true when there is no previous page, so the pointer is set here.
    if (!previousFixed && previous->endFrame() > sub(p.startFrame(), minGap)) {
      previous->setEndFrame(sub(p.startFrame(), minGap));
    }
  }

  // 8.
  if (p.endFrame() < p.startFrame()) p.setEndFrame(p.startFrame());
}

// ---------------------------------------------------------------------------------------------
// Hand edits

bool CaptionPageSurgery::applyMoveWordToPreviousLine(const QBWordPtr& word) const {
  // Moves the word and everything before it on its line to the end of the preceding line: on [a b
  // c d], moving c leaves [d]. The refusals, for custom lines, a missing or empty destination or
  // another speaker range, come before the first change, so false means nothing was altered.
  const WordPlace place = placeOf(word);
  if (!place) return false;
  QBCaptionPage& p = *place.page;
  const QBCaptionLinePtr line = p.captionLines()[place.line];
  if (line->isCustom()) return false;

  // 1. The destination: the line before, or the previous page's last line.
  QBCaptionPagePtr previous;
  QBCaptionLinePtr destination;
  if (place.line > 0) {
    destination = p.captionLines()[place.line - 1];
  } else {
    const int64_t index = indexOfPage(place.page);
    if (index <= 0) return false;
    previous = pages_[static_cast<size_t>(index - 1)];
    if (previous->captionLines().isEmpty() || isCustom(*previous)) return false;
    destination = previous->captionLines().last();
  }
  if (destination->isCustom() || destination->words().isEmpty() ||
      rangeAt(destination->words().last()->start()) != rangeAt(word->start())) {
    return false;
  }

  // 2.-4.
  const QList<QBWordPtr> moved = line->words().mid(0, place.index + 1);
  line->words().remove(0, place.index + 1);
  destination->words().append(moved);
  if (line->words().isEmpty()) p.captionLines().removeAll(line);
  // The moved words now sit inside or at the end of another line, so a line start set by hand on
  // one of them no longer holds.
  for (const QBWordPtr& w : moved) removeStart(p, w);

  // 5. Within the page: the rest of the line still begins a line, now by hand.
  if (!previous) {
    if (!line->words().isEmpty()) addStart(p, line->words().first());
    return true;
  }

  // 6. Across the seam.
  for (const QBWordPtr& w : moved) w->setCaptionPage(previous);
  if (hasWords(p)) addStart(p, firstWordOf(p));
  if (!p.captionLines().isEmpty()) {
    setStartFromWord(p, firstWordOf(p));
    clearBits(p, QBManualTimingAdjustmentStart);
    setEndFromWord(*previous, lastWordOf(*previous));
    clearBits(*previous, QBManualTimingAdjustmentEnd);
  } else {
    // The page was emptied, so the previous one covers its time as well and takes over its end
    // together with the hand-set bit. If words remain, both sides of the seam follow their words
    // instead.
    previous->setEndFrame(p.endFrame());
    takeBit(*previous, p, QBManualTimingAdjustmentEnd);
  }
  return true;
}

// The mirror of the move to the previous line: the word and everything after it go to the front of
// the next line. Moving b from [a b c] to [d e] gives [a] and [b c d e]; d loses its line start
// mark and b gets one.
bool CaptionPageSurgery::applyMoveWordToNextLine(const QBWordPtr& word) const {
  const WordPlace place = placeOf(word);
  if (!place) return false;
  QBCaptionPage& p = *place.page;
  const QBCaptionLinePtr line = p.captionLines()[place.line];
  if (line->isCustom()) return false;

  // 1. The destination: the line after, or the next page's first line.
  QBCaptionPagePtr next;
  QBCaptionLinePtr destination;
  if (place.line + 1 < p.captionLines().size()) {
    destination = p.captionLines()[place.line + 1];
  } else {
    const int64_t index = indexOfPage(place.page);
    if (index < 0 || index + 1 >= static_cast<int64_t>(pages_.size())) return false;
    next = pages_[static_cast<size_t>(index + 1)];
    if (next->captionLines().isEmpty() || isCustom(*next)) return false;
    destination = next->captionLines().first();
  }
  if (destination->isCustom() || destination->words().isEmpty() ||
      rangeAt(destination->words().first()->start()) != rangeAt(word->start())) {
    return false;
  }
  QBCaptionPage& target = next ? *next : p;

  // 2.-5.
  const QBWordPtr formerFirst = destination->words().first();
  const QList<QBWordPtr> moved = line->words().mid(place.index);
  line->words().remove(place.index, moved.size());
  destination->words() = moved + destination->words();
  if (line->words().isEmpty()) p.captionLines().removeAll(line);
  for (const QBWordPtr& w : moved) removeStart(p, w);
  removeStart(target, formerFirst);
  addStart(target, word);
  if (!next) return true;

  // 6. Across the seam.
  for (const QBWordPtr& w : moved) w->setCaptionPage(next);
  if (!p.captionLines().isEmpty()) {
    setEndFromWord(p, lastWordOf(p));
    clearBits(p, QBManualTimingAdjustmentEnd);
    setStartFromWord(*next, firstWordOf(*next));
    clearBits(*next, QBManualTimingAdjustmentStart);
  } else {
    // The emptied page's time goes to the next page, which now starts where that page did and
    // takes over whether the start was set by hand.
    next->setStartFrame(p.startFrame());
    takeBit(*next, p, QBManualTimingAdjustmentStart);
  }
  return true;
}

namespace {

// Two word pages of one range where they meet: `earlier` ends with a word of the range that
// `later` begins with.
bool joinable(const QBCaptionPage& earlier, const QBCaptionPage& later,
              const std::function<QBSpeakerRangePtr(int64_t)>& rangeAt) {
  // Both pages need words. Without a speaker lookup any two such pages can be joined.
  const QBWordPtr last = lastWordOf(earlier);
  const QBWordPtr first = firstWordOf(later);
  if (!last || !first) return false;
  return !rangeAt || rangeAt(last->start()) == rangeAt(first->start());
}

// After a merge: the emptied page's hand-set line starts join those of the page that took its
// lines (its own first), and it keeps neither lines nor starts.
void emptyInto(QBCaptionPage& emptied, QBCaptionPage& taker) {
  // Clearing the lines keeps the two pages from sharing line objects. Both merges call this last,
  // because their `lines` is a reference to the list that is cleared here.
  for (const QString& uuid : emptied.manualLineStartUUIDs()) {
    if (!taker.manualLineStartUUIDs().contains(uuid)) taker.manualLineStartUUIDs().append(uuid);
  }
  emptied.captionLines().clear();
  emptied.manualLineStartUUIDs().clear();
}

}  // namespace

// The next page survives and takes this page's lines in front of its own, along with its start and
// the start's hand-set bit; its own end is untouched. The line objects move as they are, so the
// line breaks stay.
bool CaptionPageSurgery::mergePageWithNext(const QBCaptionPagePtr& page) const {
  const int64_t index = indexOfPage(page);
  if (index < 0 || index + 1 >= static_cast<int64_t>(pages_.size())) return false;
  const QBCaptionPagePtr& next = pages_[static_cast<size_t>(index + 1)];
  if (isCustom(*page) || isCustom(*next) || !joinable(*page, *next, env_.timing.speakerRangeAtTime)) return false;
  QList<QBCaptionLinePtr>& lines = page->captionLines();
  next->captionLines() = lines + next->captionLines();
  for (const QBCaptionLinePtr& line : lines) bindWords(*line, next);
  next->setStartFrame(page->startFrame());
  takeBit(*next, *page, QBManualTimingAdjustmentStart);
  emptyInto(*page, *next);
  return true;
}

// Here the previous page survives: with pages at frames 10 to 50 and 52 to 90 it ends up covering
// 10 to 90, and the end's hand-set bit comes from the merged page.
bool CaptionPageSurgery::mergePageWithPrevious(const QBCaptionPagePtr& page) const {
  const int64_t index = indexOfPage(page);
  if (index <= 0) return false;
  const QBCaptionPagePtr& previous = pages_[static_cast<size_t>(index - 1)];
  if (isCustom(*page) || isCustom(*previous) || !joinable(*previous, *page, env_.timing.speakerRangeAtTime)) {
    return false;
  }
  QList<QBCaptionLinePtr>& lines = page->captionLines();
  previous->captionLines().append(lines);
  for (const QBCaptionLinePtr& line : lines) bindWords(*line, previous);
  previous->setEndFrame(page->endFrame());
  takeBit(*previous, *page, QBManualTimingAdjustmentEnd);
  emptyInto(*page, *previous);
  return true;
}

bool CaptionPageSurgery::moveFirstLineOfPageToPreviousPage(const QBCaptionPagePtr& page) const {
  const int64_t index = indexOfPage(page);
  if (index <= 0 || page->captionLines().isEmpty()) return false;
  const QBCaptionPagePtr& previous = pages_[static_cast<size_t>(index - 1)];
  if (isCustom(*page) || isCustom(*previous)) return false;
  const int64_t end = page->endFrame();
  const QBCaptionLinePtr line = page->captionLines().takeFirst();
  previous->captionLines().append(line);
  bindWords(*line, previous);
  if (!line->words().isEmpty()) {
    removeStart(*page, line->words().first());
    // The line's first word is marked on the receiving page even if it had no mark before, which
    // records the line break as one set by hand.
    addStart(*previous, line->words().first());
  }
  setEndFromWord(*previous, lastWordOf(*previous));
  clearBits(*previous, QBManualTimingAdjustmentEnd);
  if (!page->captionLines().isEmpty()) {
    setStartFromWord(*page, firstWordOf(*page));
    clearBits(*page, QBManualTimingAdjustmentStart);
  } else {
    // Replaces the end just derived from the words: with no lines left on the page, the previous
    // one takes its full end, and the bit cleared above is set again if the page had it.
    previous->setEndFrame(end);
    takeBit(*previous, *page, QBManualTimingAdjustmentEnd);
  }
  return true;
}

bool CaptionPageSurgery::moveLastLineOfPageToNextPage(const QBCaptionPagePtr& page) const {
  const int64_t index = indexOfPage(page);
  if (index < 0 || index + 1 >= static_cast<int64_t>(pages_.size()) || page->captionLines().isEmpty()) return false;
  const QBCaptionPagePtr& next = pages_[static_cast<size_t>(index + 1)];
  if (isCustom(*page) || isCustom(*next)) return false;
  const int64_t start = page->startFrame();
  // Has to be read before the line goes in front, while this is still the next page's first word.
  const QBWordPtr formerFirst = firstWordOf(*next);
  const QBCaptionLinePtr line = page->captionLines().takeLast();
  next->captionLines().prepend(line);
  bindWords(*line, next);
  if (!line->words().isEmpty()) {
    removeStart(*page, line->words().first());
    addStart(*next, line->words().first());
  }
  // The next page's former first line stays a line of its own.
  addStart(*next, formerFirst);
  setStartFromWord(*next, firstWordOf(*next));
  clearBits(*next, QBManualTimingAdjustmentStart);
  if (!page->captionLines().isEmpty()) {
    setEndFromWord(*page, lastWordOf(*page));
    clearBits(*page, QBManualTimingAdjustmentEnd);
  } else {
    // The last line has left the page, so the next page takes the old start, and its hand-set bit,
    // instead of the start derived from its new first word.
    next->setStartFrame(start);
    takeBit(*next, *page, QBManualTimingAdjustmentStart);
  }
  return true;
}

// Cuts the page before the word and returns the back part, which is not in the list yet. With
// lines [a b] [c d e] [f] and the word d, the page keeps [a b] [c] and the back gets [d e] [f].
QBCaptionPagePtr CaptionPageSurgery::splitPageAtWord(const QBWordPtr& word, bool forced) const {
  // 1. A split at the page's first word would leave a page without words.
  const WordPlace place = placeOf(word);
  if (!place || firstWordOf(*place.page) == word) return nullptr;
  QBCaptionPage& p = *place.page;
  QList<QBCaptionLinePtr>& lines = p.captionLines();
  const QBCaptionLinePtr line = lines[place.line];

  // 2.-7.
  const int64_t end = p.endFrame();
  auto back = std::make_shared<QBCaptionPage>(env_.context);
  back->setUuid(newUUID());
  back->setPosition(p.position());
  back->setVerticalOffset(p.verticalOffset());
  QBCaptionLinePtr first = newLine();
  first->words() = line->words().mid(place.index);
  line->words().remove(place.index, first->words().size());
  back->captionLines().append(first);
  back->captionLines().append(lines.mid(place.line + 1));
  lines.remove(place.line + 1, lines.size() - place.line - 1);
  // Happens when the word begins its line: the whole line went to the back, and an empty one would
  // be left at the end of the front.
  if (line->words().isEmpty()) lines.removeAll(line);
  for (const QBCaptionLinePtr& l : back->captionLines()) bindWords(*l, back);

  // 8.-10. The old end goes with the back; the front ends at its last word.
  setEndFromWord(p, lastWordOf(p));
  // A provisional start at the old end, which stays if the word's time cannot be converted; the
  // back page then has no length but is not reversed.
  back->setStartFrame(end);
  setStartFromWord(*back, word);
  back->setEndFrame(end);
  // The bit has to be copied to the back before it is cleared on the front.
  takeBit(*back, p, QBManualTimingAdjustmentEnd);
  clearBits(p, QBManualTimingAdjustmentEnd);

  // 11.-12.
  for (const QBCaptionLinePtr& l : back->captionLines()) {
    if (l->words().isEmpty()) continue;
    const QString uuid = l->words().first()->uuid();
    // The marks of words that begin a line on the back page move with them, so hand-set line
    // breaks survive the split.
    if (!uuid.isEmpty() && p.manualLineStartUUIDs().removeAll(uuid) > 0) back->manualLineStartUUIDs().append(uuid);
  }
  // An unforced split also marks the split word itself; addStart does not add it twice if its mark
  // has just moved over.
  if (!forced) addStart(*back, word);
  return back;
}

// Breaks a line in two on the same page: [a b c] split at b gives [a] and [b c], with b marked as
// a line start set by hand. The words stay on their page, so neither page pointers nor frames
// change. The first word of a line is refused, as it would leave an empty line.
bool CaptionPageSurgery::splitLineAtWord(const QBWordPtr& word) const {
  const WordPlace place = placeOf(word);
  if (!place || place.index == 0) return false;
  QBCaptionPage& p = *place.page;
  const QBCaptionLinePtr line = p.captionLines()[place.line];
  QBCaptionLinePtr rest = newLine();
  rest->words() = line->words().mid(place.index);
  line->words().remove(place.index, rest->words().size());
  p.captionLines().insert(place.line + 1, rest);
  addStart(p, word);
  return true;
}
