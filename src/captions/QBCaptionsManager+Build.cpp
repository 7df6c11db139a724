// The captions manager's full build: every page of the open file laid out anew around the
// custom pages, the batch layout of a run of words into speaker batches, lyrics pages, the
// hand-set timing carry, and the timing of the new pages in frames.

#include "state/AppState.h"
#include "captions/CaptionFrameMath.h"
#include "captions/CaptionLayoutEngine.h"
#include "captions/CaptionPageOrder.h"
#include "captions/CaptionTimelineViews.h"
#include "captions/CaptionsLog.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionsManager.h"
#include "captions/QBClosedCaptionLayout.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBText.h"
#include "model/QBWord.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace {

// Gives the transcript reference in createCaptionPagesForWords something to bind to when the state
// holds no words.
const std::vector<QBWordPtr> kNoWords;

// The first word of the page's first line with words.
QBWordPtr firstWordOfPage(const QBCaptionPage& page) {
  // Lines without words are skipped; a page with no words at all gives null.
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    if (!line->words().isEmpty()) return line->words().first();
  }
  return nullptr;
}

// The index of `word` in `words` (ordered by start), found by its start; -1 when absent.
int64_t indexOfWordByStart(const std::vector<QBWordPtr>& words, const QBWordPtr& word) {
  // Several words may share a start, so the binary search finds the first of them and the loop
  // then compares pointers. With starts 0, 400, 400, 900 and the second 400 wanted, the search
  // lands on index 1 and the loop returns 2. A different word object with the same start does not
  // count as a match.
  auto it = std::lower_bound(words.begin(), words.end(), word->start(),
                             [](const QBWordPtr& w, int64_t start) { return w->start() < start; });
  for (; it != words.end() && (*it)->start() == word->start(); ++it) {
    if (*it == word) return it - words.begin();
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Full build

void QBCaptionsManager::createAllCaptionPages() {
  // 1.
  prepareCaptionSourceWordsForLayout();

  // 2.-3. Custom pages are kept; hand-set edges, positions and offsets are noted by anchor word.
  manualStartFrameForAnchorWordUUID_.clear();
  // The four carries are filled from the old pages below and read by
  // seedManualAdjustmentsForNewCaptionPages during the layout, so entries of an earlier run must
  // be gone first.
  manualEndFrameForAnchorWordUUID_.clear();
  manualPositionForAnchorWordUUID_.clear();
  verticalOffsetForWordUUID_.clear();
  std::vector<QBCaptionPagePtr> customPages;
  const std::vector<QBCaptionPagePtr> existing = ad_.captionPages().value_or(std::vector<QBCaptionPagePtr>{});
  for (const QBCaptionPagePtr& page : existing) {
    // A custom page is set aside as the same object, to be put back among the new pages in step 7.
    if (isCustomCaptionPage(page)) customPages.push_back(page);
    const QList<QBWordPtr> words = page->words();
    if (words.isEmpty()) continue;
    // Start and position hang on the first word, the end on the last. If a page A B C had a
    // hand-set start of 120, the new page that begins with A takes 120, however many words it
    // holds. If no new page begins with A, the start is dropped.
    const QString firstUUID = words.first()->uuid();
    const QString lastUUID = words.last()->uuid();
    if ((page->manualTimingAdjustments() & QBManualTimingAdjustmentStart) && !firstUUID.isEmpty())
      manualStartFrameForAnchorWordUUID_.insert(firstUUID, page->startFrame());
    if ((page->manualTimingAdjustments() & QBManualTimingAdjustmentEnd) && !lastUUID.isEmpty())
      manualEndFrameForAnchorWordUUID_.insert(lastUUID, page->endFrame());
    if (page->position() != QBCaptionPositionBottomCenter && !firstUUID.isEmpty())
      manualPositionForAnchorWordUUID_.insert(firstUUID, page->position());
    if (page->verticalOffset() != 0) {
      // The offset is noted for every word rather than for an anchor, because the new page picks
      // its offset by counting its words.
      for (const QBWordPtr& word : words) {
        if (!word->uuid().isEmpty()) verticalOffsetForWordUUID_.insert(word->uuid(), page->verticalOffset());
      }
    }
  }

  // 4.-6.
  std::vector<QBCaptionPagePtr> pages;
  const std::vector<QBWordPtr>& source = sourceWords();
  if (!source.empty()) {
    // Without custom pages the whole source is one run: -1 stands for no page before it,
    // kUnknownNextFrame for no page after it.
    if (customPages.empty()) {
      pages = createCaptionPagesForSourceWordsInRange(0, static_cast<int64_t>(source.size()), -1, kUnknownNextFrame);
    } else {
      std::vector<QBCaptionPagePtr> sorted = customPages;
      // The walk below passes each custom page once, in time order, so they have to be sorted by
      // start.
      std::stable_sort(sorted.begin(), sorted.end(), [](const QBCaptionPagePtr& a, const QBCaptionPagePtr& b) {
        return a->startFrame() < b->startFrame();
      });
      const QBCaptionTiming timing = captionTiming();
      std::vector<QBWordPtr> batch;
      int64_t previousEnd = -1;
      size_t c = 0;
      // Lays out the words gathered since the last custom page, between that page's end and the
      // start of the next one. Both limits are in milliseconds, while the comparisons in the loop
      // use frames. An empty batch adds no pages.
      auto layOut = [&](int64_t nextStart) {
        const auto made = createCaptionPagesForWords(batch, previousEnd, nextStart);
        pages.insert(pages.end(), made.begin(), made.end());
        batch.clear();
      };
      for (const QBWordPtr& word : source) {
        const int64_t f = timing.millisecondsToFrames(word->start());
        // The end frame is exclusive. With a custom page at 100 to 150 and words at frames 40, 90,
        // 120 and 150, the first two are gathered, 120 is skipped, and 150 closes the page: the
        // batch of 40 and 90 is laid out before it, and the word at 150 begins the next batch.
        while (c < sorted.size() && sorted[c]->endFrame() <= f) {
          layOut(sorted[c]->start());
          // Moved on only after layOut, which still needs the end of the custom page before this
          // one.
          previousEnd = sorted[c]->end();
          ++c;
        }
        // A word that starts under a custom page shows on it, not on a page of its own.
        if (c < sorted.size() && f >= sorted[c]->startFrame()) continue;
        batch.push_back(word);
      }
      // The words may run out before the custom pages do; the first page not yet passed then
      // bounds the last batch. Otherwise the end of the file does.
      layOut(c < sorted.size() ? sorted[c]->start() : kUnknownNextFrame);
    }
  }

  // 7. Custom pages keep their own frames, lines and override.
  for (const QBCaptionPagePtr& page : customPages) captionpages::insertCaptionPageAtCorrectPosition(pages, page);
  // The pages go into the state before step 9, because enforceLineStripOverlapFloor reads them
  // from there.
  ad_.setCaptionPages(std::move(pages));

  // 8.
  manualStartFrameForAnchorWordUUID_.clear();
  // The carries serve this build alone. Left in place, they would be applied again by the next
  // call of createCaptionPagesForWords.
  manualEndFrameForAnchorWordUUID_.clear();
  manualPositionForAnchorWordUUID_.clear();
  verticalOffsetForWordUUID_.clear();

  // 9.
  enforceLineStripOverlapFloor();

  // 10.
  if (captionLayoutSweep_) {
    // The optional can be dereferenced here because the pages were set above.
    const std::vector<QBCaptionPagePtr>& all = *ad_.captionPages();
    const QBFilePtr& file = ad_.currentFile();
    qCInfo(lcCaptions).noquote() << QStringLiteral("SWEEP begin file=%1 pages=%2")
                                        .arg(file ? file->name() : QString())
                                        .arg(static_cast<qlonglong>(all.size()));
    for (size_t i = 0; i < all.size(); ++i) {
      qCInfo(lcCaptions).noquote() << QStringLiteral("SWEEP page=%1 start=%2 end=%3 | %4")
                                          .arg(static_cast<qlonglong>(i))
                                          .arg(static_cast<qlonglong>(all[i]->startFrame()))
                                          .arg(static_cast<qlonglong>(all[i]->endFrame()))
                                          .arg(all[i]->assembledLines().join(QStringLiteral(" | ")));
    }
    qCInfo(lcCaptions).noquote() << QStringLiteral("SWEEP end");
  }

  // 11.
  updateWordMoveIndicators();
}

// ---------------------------------------------------------------------------------------------
// Batch layout

std::vector<QBCaptionPagePtr> QBCaptionsManager::createCaptionPagesForSourceWordsInRange(int64_t location,
                                                                                         int64_t length,
                                                                                         int64_t previousPageEnd,
                                                                                         int64_t nextPageStart) {
  const std::vector<QBWordPtr>& source = sourceWords();
  // The length is compared with what remains after `location`, not by adding the two, so a huge
  // length cannot overflow. `location` is checked first, which keeps that remainder from going
  // negative. A location equal to the size with length 0 is valid and gives no pages.
  if (location < 0 || length < 0 || location > static_cast<int64_t>(source.size()) ||
      length > static_cast<int64_t>(source.size()) - location) {
    return {};
  }
  const std::vector<QBWordPtr> words(source.begin() + location, source.begin() + location + length);
  return createCaptionPagesForWords(words, previousPageEnd, nextPageStart);
}

// Lays out one run of words, which must be ordered by start, between two neighbouring pages. The
// neighbours' edges come in milliseconds: a negative previousPageEnd means no page before,
// kUnknownNextFrame means that the file's duration is the limit. Pages gather in captionPagesNew_,
// which the append methods extend batch by batch; then hand-set values are seeded, and timing
// comes last.
std::vector<QBCaptionPagePtr> QBCaptionsManager::createCaptionPagesForWords(const std::vector<QBWordPtr>& words,
                                                                           int64_t previousPageEnd,
                                                                           int64_t nextPageStart) {
  // 1.
  captionLinesNew_ = std::vector<QBCaptionLinePtr>{};
  // Emptied even for a run without words, so that pages of the run before cannot be mixed in.
  captionPagesNew_ = std::vector<QBCaptionPagePtr>{};
  if (words.empty()) return {};

  // 2.
  const QBFilePtr& file = ad_.currentFile();
  QString mode = file ? file->captionsSpeakerMode() : QString();
  if (mode.isEmpty()) mode = QStringLiteral("none");

  // 3. A run that continues the range of the nearest word before it laid out (or overridden)
  // shows no prefix on its first batch.
  bool firstBatchShowsPrefix = true;
  const std::vector<QBWordPtr>& transcript = ad_.words() ? *ad_.words() : kNoWords;
  // Walks back from the first word over words that are neither overridden nor source words. The
  // loop does not run when the first word opens the transcript or is not found in it, and the
  // prefix then shows. Example: words 0 to 5 share one speaker range and 0 to 2 sit on a custom
  // page; a run from word 3 meets word 2, finds the same range, and drops the prefix.
  for (int64_t i = indexOfWordByStart(transcript, words.front()) - 1; i >= 0; --i) {
    const QBWordPtr& before = transcript[static_cast<size_t>(i)];
    if (!before->isOverridden() && !isSourceWord(*before)) continue;
    const QBSpeakerRangePtr range = speakerRangeAtTime(before->start());
    // Without a range for the earlier word there is nothing to continue, so the prefix shows.
    firstBatchShowsPrefix = !range || range != speakerRangeAtTime(words.front()->start());
    break;
  }

  // 4.-5. Speaker batches, each range found by an index that only moves forward.
  const std::vector<QBSpeakerRangePtr>& ranges = speakerRanges();
  std::vector<QBWordPtr> batch;
  QString prefix;
  QBSpeakerRangePtr previousRange;
  bool handedOn = false;
  int64_t rangeIndex = -1;
  for (const QBWordPtr& word : words) {
    // A word belongs to the last range that starts at or before it; the range's end is not looked
    // at. With ranges starting at 0 and 5000, a word at 4990 takes the first and a word at 5000
    // the second.
    while (rangeIndex + 1 < static_cast<int64_t>(ranges.size()) &&
           ranges[static_cast<size_t>(rangeIndex + 1)]->start() <= word->start()) {
      ++rangeIndex;
    }
    const QBSpeakerRangePtr range = rangeIndex >= 0 ? ranges[static_cast<size_t>(rangeIndex)] : nullptr;
    // Words before the first range have no range and do not close a batch when that range begins.
    // With the first range at 1000 and words at 200, 600 and 1000, all three go into one batch,
    // which takes that range and its prefix.
    if (range != previousRange && previousRange) {
      appendCaptionPagesForSpeakerBatch(batch, prefix, previousRange);
      batch.clear();
      handedOn = true;
    }
    if (range != previousRange || !previousRange) {
      // Only the first batch can lose its prefix: once a batch has been handed on, the run has
      // moved to another speaker range.
      prefix = !handedOn && !firstBatchShowsPrefix ? QStringLiteral("") : formattedSpeakerPrefixForRange(range, mode);
    }
    batch.push_back(word);
    previousRange = range;
  }
  // The loop hands a batch on only when the range changes, so the last one is still waiting here.
  if (!batch.empty()) appendCaptionPagesForSpeakerBatch(batch, prefix, previousRange);

  // 6. Hand-set edges, positions, offsets and uuids come over before the timing, which keeps them.
  seedManualAdjustmentsForNewCaptionPages(*captionPagesNew_);

  // 7.-8.
  const QBCaptionTiming timing = captionTiming();
  // No page before means frame 0, which clampOuterEdgesForOpenCaptionPages takes as nothing to
  // clamp against.
  const int64_t previousEndFrame = previousPageEnd < 0 ? 0 : timing.millisecondsToFrames(previousPageEnd);
  const int64_t nextStartFrame = timing.millisecondsToFrames(nextPageStart == kUnknownNextFrame
                                                                 ? (file ? file->duration() : 0)
                                                                 : nextPageStart);
  // Open caption pages only have the outer edges of the run clamped, while closed caption pages go
  // through the whole timing adjustment.
  if (isCaptionTypeOpen()) {
    clampOuterEdgesForOpenCaptionPages(*captionPagesNew_, previousEndFrame, nextStartFrame);
  } else {
    adjustTimingForCaptionPages(*captionPagesNew_, previousEndFrame, nextStartFrame);
  }

  // 9.
  return *captionPagesNew_;
}

void QBCaptionsManager::appendCaptionPagesForSpeakerBatch(const std::vector<QBWordPtr>& batch,
                                                          const QString& speakerPrefix,
                                                          const QBSpeakerRangePtr& range) {
  if (batch.empty()) return;
  // The append methods create the list themselves if it has not been set up yet.
  if (!captionPagesNew_) captionPagesNew_ = std::vector<QBCaptionPagePtr>{};
  if (isCaptionTypeOpen()) {
    // The scratch engine, when set, takes the place of the regular one. With neither, the batch
    // produces no pages.
    if (OpenCaptionEngine* engine = scratchOpenLayoutEngine_ ? scratchOpenLayoutEngine_ : openLayoutEngine_) {
      engine->appendCaptionPagesForWords(batch, speakerPrefix, *captionPagesNew_);
    }
    return;
  }
  // Reached only for closed captions, since open captions have returned above. Lyrics pages do not
  // take the speaker prefix.
  if (range && range->speaker() && range->speaker()->isLyrics()) {
    appendLyricsCaptionPagesForWords(batch);
    return;
  }
  appendCaptionPagesForFragments(createCaptionFragmentsForSingleSpeakerWords(batch), speakerPrefix);
}

void QBCaptionsManager::clampOuterEdgesForOpenCaptionPages(const std::vector<QBCaptionPagePtr>& pages,
                                                           int64_t previousPageEndFrame,
                                                           int64_t nextPageStartFrame) const {
  // Without a usable frame duration the pages stay as they are, and their reading speed is not
  // computed again either.
  if (pages.empty() || !captionTiming().hasUsableFrameDuration()) return;
  QBCaptionPage& first = *pages.front();
  QBCaptionPage& last = *pages.back();
  // Only the start of the first page and the end of the last are held to the neighbours; `first`
  // and `last` are the same page when there is just one.
  if (previousPageEndFrame > 0 && first.startFrame() < previousPageEndFrame) first.setStartFrame(previousPageEndFrame);
  if (last.endFrame() > nextPageStartFrame) last.setEndFrame(nextPageStartFrame);
  // Clamping can push a start past its own end. A single page at 100 to 140 after a page that ends
  // at 150 gets start 150, and its end then follows to 150, so the page has length zero instead of
  // a negative one.
  if (first.endFrame() < first.startFrame()) first.setEndFrame(first.startFrame());
  if (last.endFrame() < last.startFrame()) last.setStartFrame(last.endFrame());
  // Reading speed depends on the duration, so it is computed after the last edge has moved.
  for (const QBCaptionPagePtr& page : pages) page->calculateReadingSpeed();
}

// ---------------------------------------------------------------------------------------------
// Lyrics pages

void QBCaptionsManager::appendLyricsCaptionPagesForWords(const std::vector<QBWordPtr>& words) {
  if (words.empty()) return;
  if (!captionPagesNew_) captionPagesNew_ = std::vector<QBCaptionPagePtr>{};

  // Sung lines end at a full stop, question or exclamation mark of the transcript text, except
  // inside a word group.
  std::vector<std::vector<QBWordPtr>> sungLines(1);
  // The break is decided by the word before: "Stay. Go now!" gives two sung lines, cut after
  // "Stay.". Starting with one empty line makes back() valid for the first word.
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0 && qbtext::hasStoppingPunctuation(words[i - 1]->name()) &&
        !isInsideGroupAtIndex(static_cast<int64_t>(i) - 1, words)) {
      sungLines.emplace_back();
    }
    sungLines.back().push_back(words[i]);
  }

  QBClosedCaptionLayout layout = closedCaptionLayout();
  const int64_t M = maxCharsPerLine();
  for (const std::vector<QBWordPtr>& line : sungLines) {
    const int64_t T = QBClosedCaptionLayout::setCaptionCharacterOffsets(line);
    const int64_t last = static_cast<int64_t>(line.size()) - 1;
    QBCaptionLayoutPageCandidate candidate;
    // A note and a space go before the first line and after the last.
    if (T + 4 <= M) {
      // The 4 is a note and a space at each end. With 32 characters allowed, a text of 28 stays on
      // one line and a text of 29 goes to the layout engine.
      candidate.lines.append(makeLineCandidate(0, last, T, 0));
    } else {
      const CaptionLayoutWords layoutWords = QBClosedCaptionLayout::layoutWordsForWords(line);
      QBCaptionLayoutLineMemo memo;
      // When the text is spread over lines, the first and the last carry one note and one space
      // each, so every line gives up 2 characters. The reduction must be set before
      // captionLayoutParameters() is called and taken back right after, or later layouts would use
      // the shorter budget.
      setLyricsLineBudgetReduction(2);
      candidate.lines = QBCaptionLayoutEngine(captionLayoutParameters())
                            .bestLineLayoutForWords(layoutWords, QBCaptionForcedBreaks(layoutWords.count(), {}),
                                                    QBCaptionNaturalLineScores(), 0, 0, memo)
                            .lines;
      setLyricsLineBudgetReduction(0);
      // The text fits the reduced budget but not with both notes: the last word goes below.
      if (candidate.lines.size() == 1 && line.size() >= 2) {
        // Copied, because candidate.lines is replaced in the next statement. With 32 allowed, this
        // case is a text of 29 or 30: it fits in 30, but both notes would bring it to 33 or 34. A
        // single word cannot be divided and stays on its line.
        const QBCaptionLayoutLineCandidate only = candidate.lines.front();
        const int64_t lastLength = line.back()->nameCaption().size();
        // The extra 1 is the space at the break. A line of 30 whose last word has 5 characters
        // becomes 24 and 5.
        candidate.lines = {makeLineCandidate(0, last - 1, only.length - lastLength - 1, 0),
                           makeLineCandidate(last, last, lastLength, 0)};
      }
    }
    if (!candidate.lines.isEmpty()) {
      captionPagesNew_->push_back(layout.captionPageForPageCandidate(candidate, line, QStringLiteral("")));
    }
  }
}

// Judged by the speaker range at the page's first word, not by anything stored on the page, so the
// answer follows changes to the ranges. Open captions and pages without words are not lyrics.
bool QBCaptionsManager::captionPageIsLyrics(const QBCaptionPage& page) const {
  const QBWordPtr first = firstWordOfPage(page);
  if (!first || isCaptionTypeOpen()) return false;
  const QBSpeakerRangePtr range = speakerRangeAtTime(first->start());
  return range && range->speaker() && range->speaker()->isLyrics();
}

// ---------------------------------------------------------------------------------------------
// Timing

QBCaptionTiming QBCaptionsManager::captionTiming() const {
  // Assembles a new timing object from the file and the state on each call, so it reflects the
  // values of that moment. Its callbacks hold `this` and must not be used after the manager is
  // gone.
  const QBFilePtr& file = ad_.currentFile();
  QBCaptionTiming timing = file ? QBCaptionTiming::forFile(*file) : QBCaptionTiming{};
  if (ad_.shotChangeFrames()) {
    timing.shotChangeFrames.assign(ad_.shotChangeFrames()->begin(), ad_.shotChangeFrames()->end());
  }
  timing.isLyricsPage = [this](const QBCaptionPage& page) { return captionPageIsLyrics(page); };
  timing.speakerRangeAtTime = [this](int64_t milliseconds) { return speakerRangeAtTime(milliseconds); };
  timing.openLineOverflows = [this](const QBCaptionLine& line) {
    // Without an open layout engine no line counts as overflowing.
    return openLayoutEngine_ && openLayoutEngine_->captionLineOverflowsRect(line);
  };
  timing.updateIssueCategories = [this](const QBCaptionPagePtr& page) { updateIssueCategoriesForPage(page); };
  // Copied into locals because the lambda below outlives this function's `timing`; a reference to
  // its fields would dangle.
  const int64_t G = timing.minGapFrames;
  const int64_t B = timing.shotChangeBoundaryFrames;
  const int64_t D = timing.minDurationFrames;
  timing.shotChangePass = [this, G, B, D](std::vector<QBCaptionPagePtr>& pages, int64_t P, int64_t N) {
    applyShotChangeBoundaryAdjustments(pages, P, N, G, B, D);
  };
  timing.readingSpeedPass = [this](std::vector<QBCaptionPagePtr>& pages, int64_t P, int64_t N) {
    applyReadingSpeedRemediesToCaptionPages(pages, P, N);
  };
  return timing;
}

void QBCaptionsManager::adjustTimingForCaptionPages(std::vector<QBCaptionPagePtr>& pages, int64_t previousPageEndFrame,
                                                    int64_t nextPageStartFrame) const {
  // The four methods from here on forward to a timing object made for the single call.
  captionTiming().adjustTimingForCaptionPages(pages, previousPageEndFrame, nextPageStartFrame);
}

// Works on the pages held in the state and gives an empty list when there are none. The full build
// ignores the returned list.
std::vector<QBCaptionPagePtr> QBCaptionsManager::enforceLineStripOverlapFloor() const {
  if (!ad_.captionPages()) return {};
  return captionTiming().enforceLineStripOverlapFloor(*ad_.captionPages());
}

void QBCaptionsManager::applyShotChangeBoundaryAdjustments(std::vector<QBCaptionPagePtr>& pages,
                                                           int64_t previousPageEndFrame, int64_t nextPageStartFrame,
                                                           int64_t minGapFrames, int64_t shotChangeBoundary,
                                                           int64_t minDuration) const {
  // The gap, boundary and minimum duration are the caller's, passed through unchanged. The
  // callback in captionTiming() supplies the ones it captured.
  captionTiming().applyShotChangeBoundaryAdjustments(pages, previousPageEndFrame, nextPageStartFrame, minGapFrames,
                                                     shotChangeBoundary, minDuration);
}

void QBCaptionsManager::applyReadingSpeedRemediesToCaptionPages(std::vector<QBCaptionPagePtr>& pages,
                                                                int64_t previousPageEndFrame,
                                                                int64_t nextPageStartFrame) const {
  captionTiming().applyReadingSpeedRemedies(pages, previousPageEndFrame, nextPageStartFrame);
}

// ---------------------------------------------------------------------------------------------
// Hand-set timing carry

void QBCaptionsManager::seedManualTimingCarryForFreedWords(const std::vector<QBWordPtr>& words, int64_t startFrame,
                                                           int64_t endFrame) {
  // QBIntegerMax marks an edge that was not set by hand; with both unset there is nothing to
  // carry.
  if (words.empty() || (startFrame == QBIntegerMax && endFrame == QBIntegerMax)) return;
  // The freed words are no longer overridden, so they are source words again.
  prepareCaptionSourceWordsForLayout();
  QBWordPtr first;
  QBWordPtr last;
  for (const QBWordPtr& word : words) {
    // Only a source word can begin or end a new page, so the anchors are the first and last source
    // words. If A of the freed words A B C is not one, the start is tied to B and the end to C. A
    // full build empties these carries first, so they reach only pages laid out by a direct call.
    if (!isSourceWord(*word)) continue;
    if (!first) first = word;
    last = word;
  }
  if (startFrame != QBIntegerMax && first && !first->uuid().isEmpty())
    manualStartFrameForAnchorWordUUID_.insert(first->uuid(), startFrame);
  if (endFrame != QBIntegerMax && last && !last->uuid().isEmpty())
    manualEndFrameForAnchorWordUUID_.insert(last->uuid(), endFrame);
}

// Seeding reads the carries without removing entries, so they apply to every later layout until
// they are cleared.
void QBCaptionsManager::clearManualTimingCarry() {
  manualStartFrameForAnchorWordUUID_.clear();
  manualEndFrameForAnchorWordUUID_.clear();
  manualPositionForAnchorWordUUID_.clear();
  verticalOffsetForWordUUID_.clear();
  pageUUIDForAnchorWordUUID_.clear();
}

void QBCaptionsManager::seedManualAdjustmentsForNewCaptionPages(const std::vector<QBCaptionPagePtr>& pages) const {
  // The usual case of nothing carried ends here, before the words of each page are gathered.
  if (manualStartFrameForAnchorWordUUID_.isEmpty() && manualEndFrameForAnchorWordUUID_.isEmpty() &&
      manualPositionForAnchorWordUUID_.isEmpty() && verticalOffsetForWordUUID_.isEmpty() &&
      pageUUIDForAnchorWordUUID_.isEmpty()) {
    return;
  }
  for (const QBCaptionPagePtr& page : pages) {
    const QList<QBWordPtr> words = page->words();
    if (words.isEmpty()) continue;
    const QString first = words.first()->uuid();
    const QString last = words.last()->uuid();
    // The uuid first, so that the new page takes the old page's place in the database.
    if (!first.isEmpty()) {
      const auto uuid = pageUUIDForAnchorWordUUID_.constFind(first);
      if (uuid != pageUUIDForAnchorWordUUID_.cend()) page->setUuid(*uuid);
      const auto start = manualStartFrameForAnchorWordUUID_.constFind(first);
      // A carried start is taken only if it leaves the page a positive length. For a page at 100
      // to 150, a carried 90 is applied, while 150 is dropped and the laid-out start stays.
      if (start != manualStartFrameForAnchorWordUUID_.cend() && *start < page->endFrame()) {
        page->setStartFrame(*start);
        page->setManualTimingAdjustments(page->manualTimingAdjustments() | QBManualTimingAdjustmentStart);
      }
    }
    if (!last.isEmpty()) {
      const auto end = manualEndFrameForAnchorWordUUID_.constFind(last);
      // Checked against the start as it stands now, which may be the carried one: the end has to
      // fall after that.
      if (end != manualEndFrameForAnchorWordUUID_.cend() && *end > page->startFrame()) {
        page->setEndFrame(*end);
        page->setManualTimingAdjustments(page->manualTimingAdjustments() | QBManualTimingAdjustmentEnd);
      }
    }
    if (!first.isEmpty()) {
      const auto position = manualPositionForAnchorWordUUID_.constFind(first);
      if (position != manualPositionForAnchorWordUUID_.cend()) page->setPosition(static_cast<int32_t>(*position));
    }
    if (!verticalOffsetForWordUUID_.isEmpty()) {
      // The offset held by most of the page's words; of equally common ones, the larger.
      std::map<int64_t, int64_t> counts;
      // Words without a noted offset are not counted. Offsets 10, 10, 20, 20 and one word without
      // any give two votes each for 10 and 20.
      for (const QBWordPtr& word : words) {
        const auto offset = verticalOffsetForWordUUID_.constFind(word->uuid());
        if (!word->uuid().isEmpty() && offset != verticalOffsetForWordUUID_.cend()) ++counts[*offset];
      }
      if (!counts.empty()) {
        auto best = counts.begin();
        for (auto it = counts.begin(); it != counts.end(); ++it) {
          // The map runs from the smallest offset up, so >= lets the later, larger one win a tie:
          // 20 in that example.
          if (it->second >= best->second) best = it;
        }
        page->setVerticalOffset(best->first);
      }
    }
  }
}

void QBCaptionsManager::clearCaptionPageReferencesForPages(const std::vector<QBCaptionPagePtr>& pages) const {
  // Raw pointers suffice as keys, since `pages` keeps the objects alive during the call.
  std::unordered_set<const QBCaptionPage*> dropped;
  for (const QBCaptionPagePtr& page : pages) dropped.insert(page.get());
  auto removeView = [this](QObject* view) {
    // Views are optional, and so is the timeline that holds them; either being null makes this a
    // no-op.
    if (view && timelineViews_) timelineViews_->removeViewFromTimeline(view);
  };
  for (const QBCaptionPagePtr& page : pages) {
    removeView(page->timelineCaptionView());
    page->setTimelineCaptionView(nullptr);
    for (const QBWordPtr& word : page->words()) {
      // A word that already points to another page keeps that link, so pages can be dropped after
      // their words were bound to new ones. Its timeline view is removed in both cases.
      if (dropped.count(word->captionPage().get())) word->setCaptionPage(nullptr);
      removeView(word->timelineWordView());
      word->setTimelineWordView(nullptr);
    }
  }
}

void QBCaptionsManager::rebindWordsForCaptionPage(const QBCaptionPagePtr& page) {
  // Sets the back link that clearCaptionPageReferencesForPages removes, replacing whatever page
  // the word pointed to.
  for (const QBWordPtr& word : page->words()) word->setCaptionPage(page);
}
