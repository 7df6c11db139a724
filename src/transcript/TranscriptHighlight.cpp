// The current word: the highlight that follows the playhead, the group indicator and the
// transcript's scrolling.
#include "TranscriptController.h"

#include "state/AppState.h"
#include "state/TextMetrics.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "transcript/QBRowText.h"
#include "platform/system/MainQueue.h"
#include "transcript/QBScrollAnimation.h"
#include "transcript/TranscriptNeighbours.h"
#include "transcript/TranscriptTableHost.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

// Stands for "nothing starts later". Real times compare below it, so the last word or speaker
// range counts as open-ended, and it also serves as the starting value when a minimum is searched
// for.
constexpr qint64 kNoTime = std::numeric_limits<qint64>::max();

QString pointerText(const void* p) { return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(p), 0, 16); }

}  // namespace

// The factor scales the brand colour's own alpha: an alpha of 0.8 with a factor of 0.5 gives 0.4.
QColor TranscriptController::brandColour(double alphaFactor) const {
  const QBColor& c = ad_.brandColor();
  return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                          static_cast<float>(c.alpha * alphaFactor));
}

// Tells whether t is still inside the span that the last highlightWordAtTime pass recorded, so an
// unforced call can end without searching. With a word at 1000 to 1400 and the next at 1600, 1399
// holds but 1400 does not. The pass at 1400 sets isAfterCurrentWord, and from then on the span
// holds up to 1600.
bool TranscriptController::fastSpanHolds(qint64 t) const {
  const qint64 start = ad_.currentWordStartTime();
  const qint64 end = ad_.currentWordEndTime();
  if (start == -1 || end == -1 || t < start) return false;
  const bool holds = ad_.isAfterCurrentWord() ? t < ad_.nextWordStartTime() : t < end;
  if (!holds) return false;
  // Before the first word the span reaches up to it; reaching it must search.
  if (ad_.isBeforeFirstWord() && ad_.words() && !ad_.words()->empty() && ad_.words()->front()->start() <= t)
    return false;
  return true;
}

// Captions mode prefers the file's own timecode, then a timecode counted from the frame duration.
// Other modes, and captions without a usable frame duration, fall through to hours, minutes and
// seconds.
QString TranscriptController::timeDisplayText(const MediaTime& time) const {
  const QBFilePtr& file = ad_.currentFile();
  if (ad_.currentMode() == QBViewingModeCaptions && file) {
    const QBTimecodeFields timecode = QBTimecodeFields::of(*file);
    if (timecode.start.isValid()) return ad_.timecodeFromCMTime(time);
    const MediaTime frame = file->videoFrameDuration();
    if (frame.isValid() && qbtime::isUsableFrameDuration(frame)) {
      // Rounds frames per second to a whole number: a timescale of 30000 with a value of 1001 is
      // 29.97, which gives 30.
      const auto quanta = static_cast<uint32_t>(std::llround(static_cast<double>(frame.timescale) / frame.value));
      return qbtime::timecodeFromCMTime(time, frame, quanta, false, MediaTime::invalid(), false);
    }
  }
  const bool useTimecode = file && QBTimecodeFields::of(*file).start.isValid();
  return ad_.timeAsHMSTextFromCMTime(time, useTimecode);
}

// Acts just on a word not heard yet, so calling it again for the same word does nothing. The
// status is read again after wordHasPlayed, since that call may leave it unchanged.
void TranscriptController::markWordPlayed(const QBWordPtr& word) {
  if (!word || word->status() != QBWordStatusNotHeard) return;
  n_->wordHasPlayed(word);
  if (word->status() == QBWordStatusNotHeard) return;  // the player's rate did not let it count
  // Drawn as heard at once, without building its row again: its characters leave the row's
  // not-heard style and the lines they are on are painted again.
  const QBSpeakerRangePtr range = word->renderedInSpeakerRange();
  const QBRowTextPtr text = range ? range->text() : nullptr;
  const QBTextRun run{word->characterStart(), static_cast<qint64>(word->name().size())};
  if (!text || !text->removeStyle(QBRowStyle::NotHeard, run, "markWordPlayed")) return;
  // A speaker range takes two table rows, and its words are in the second: range 3 has its words
  // in row 7. The same 2 * index + 1 is used throughout.
  const qint64 index = indexOfSpeakerRange(range);
  if (!table_ || index < 0) return;
  if (QBTextView* view = table_->textViewAtRow(2 * index + 1, false)) table_->repaintTextView(view, run);
}

// Word and index are set together because stepping finds the next word from the index alone. No
// current word is written as null with -1.
void TranscriptController::setCurrentWord(const QBWordPtr& word, qint64 index) {
  ad_.setCurrentWord(word);
  ad_.setCurrentWordIndex(index);
}

// Compares pointers, not contents, so two words with the same start are told apart. The binary
// search narrows to equal starts, and the scan of the whole list runs when that finds nothing.
// Returns -1 for a null or unlisted word.
qint64 TranscriptController::indexOfWord(const QBWordPtr& word) const {
  if (!word || !ad_.words()) return -1;
  const auto& words = *ad_.words();
  // Words are sorted by start: look among those starting with it.
  const auto byStart = [](const QBWordPtr& w, qint64 t) { return w->start() < t; };
  for (auto it = std::lower_bound(words.begin(), words.end(), word->start(), byStart);
       it != words.end() && (*it)->start() == word->start(); ++it)
    if (*it == word) return it - words.begin();
  const auto at = std::find(words.begin(), words.end(), word);
  return at == words.end() ? -1 : at - words.begin();
}

// Checks a run against the text of the row the view shows at this moment, before anything is drawn
// with it. Uses table_ without testing it, so callers must have done so.
bool TranscriptController::runFitsView(QBTextView* view, QBTextRun run, const char* caller) const {
  const QBSpeakerRangePtr range = speakerRangeFromRow(table_->rowOfTextView(view));
  if (!range || !range->text()) {
    qWarning("%s: the text view shows no row text; nothing drawn", caller);
    return false;
  }
  return range->text()->checkRun(run, caller);
}

// The stored view may no longer belong to a row, so its row is looked up before the highlight is
// taken off.
void TranscriptController::removeCurrentHighlight() {
  QBTextView* view = ad_.currentTextView();
  if (view && table_ && table_->rowOfTextView(view) >= 0) table_->removeHighlight(view);
}

// Records the view that holds the highlight and logs the change. An unchanged view returns at
// once, which keeps the log from growing with each highlighted word in the same row.
void TranscriptController::adoptCurrentTextView(QBTextView* view, const char* method, const char* editingLine,
                                                bool stepping) {
  if (view == ad_.currentTextView()) return;
  ad_.setCurrentTextView(view);
  QString log = QStringLiteral("*****\nin %1 self.currentTextView assigned to %2\n")
                    .arg(QLatin1String(method), pointerText(view));
  if (stepping) log += QStringLiteral("assigning self.currentTextView to %1 in highlightWordAtTime\n").arg(pointerText(view));
  if (ad_.isEditing()) {
    // No edit keeps locks yet: both stand at -1.
    log += QLatin1String(editingLine) + pointerText(view) + QStringLiteral("\nlower/upperCharacterLocks:-1/-1\n*****\n\n");
    log += QStringLiteral("<TranscriptController %1> %2\n\n").arg(pointerText(this), QLatin1String(method));
  }
  ad_.appendDebugCharacterEditing(log);
}

// Handles a caption page that is on screen before its first word is spoken. On success it makes
// that word current and points row at the word's own range, which may differ from the range at t.
// On false nothing has been changed, and the caller falls back to the last word that has ended.
bool TranscriptController::searchCaptionWord(const MediaTime& time, qint64 t, qint64& row) {
  if (ad_.currentMode() != QBViewingModeCaptions || ad_.isBeforeFirstWord() || !ad_.captionPages()) return false;
  const qint64 frame = ad_.convertCMTimeToFloorFrame(time);
  if (frame == std::numeric_limits<qint64>::max()) return false;
  for (const QBCaptionPagePtr& page : *ad_.captionPages()) {
    if (!page) continue;
    // Relies on pages being in order of start frame: once a page starts after this frame, no later
    // one can hold it. A page covers its start frame but not its end frame.
    if (page->startFrame() > frame) return false;
    if (frame >= page->endFrame()) continue;
    if (n_->isCustomCaptionPage(page) || page->captionLines().isEmpty()) return false;
    const QBCaptionLinePtr& line = page->captionLines().first();
    const QBWordPtr word = line && !line->words().isEmpty() ? line->words().first() : nullptr;
    // A first word that has already started is no early caption, so the ordinary search decides.
    if (!word || word->start() <= t) return false;
    // A caption already on screen makes its first word current before it is spoken.
    markWordPlayed(ad_.currentWord());
    // The previous word had to be marked as played before this, because it is read from the state
    // that is overwritten here. The index is stored too, so that stepping can carry on from this
    // word.
    setCurrentWord(word, indexOfWord(word));
    const QBSpeakerRangePtr range = speakerRangeAtTime(word->start());
    if (const qint64 index = indexOfSpeakerRange(range); index >= 0) {
      ad_.setCurrentSpeakerRangeIndex(index);
      row = 2 * index + 1;
    }
    return true;
  }
  return false;
}

void TranscriptController::highlightWordAtPlayerTime() { highlightWordAtTime(n_->playerTime(), true, true, true); }

// Brings the display to a time in a fixed order: the time label, the speaker range and its row,
// the current word, the highlight, the scrolling, and last the span that fastSpanHolds tests on
// the next call. A forced call skips the selection check and the fast span, and searches afresh.
// An unforced call during playback steps on from the last position instead.
void TranscriptController::highlightWordAtTime(MediaTime time, bool isForced, bool scrollToCenter,
                                               bool shouldAutoScroll) {
  const qint64 t = qbtime::convertCMTimeToMilliseconds(time);
  // Set ahead of the early returns, so the label follows the time even when there is no transcript
  // or the word has not changed.
  n_->setTimeDisplayText(timeDisplayText(time));

  const QBFilePtr& file = ad_.currentFile();
  if (!file || !file->hasLoadedTranscript() || !file->hasTranscript() || !file->hasLoadedTimecode()) return;
  // An unforced call leaves a user's selection alone, and does not pick a first current word until
  // the file has been located to its last media time.
  if (!isForced) {
    if (ad_.selectionWordStart() && ad_.selectionWordEnd()) return;
    if (!ad_.currentWord() && !file->hasLocatedToLastMediaTime()) return;
  }
  const auto& rangesOpt = ad_.speakerRanges();
  if (!rangesOpt || rangesOpt->empty() || n_->isLocatingToSearchResult()) return;
  if (!isForced && fastSpanHolds(t)) return;

  // Gives the reference below something to bind to when there are no words, so the later code
  // needs no null checks.
  static const std::vector<QBWordPtr> noWords;
  const auto& ranges = *rangesOpt;
  const auto& words = ad_.words() ? *ad_.words() : noWords;
  const auto count = static_cast<qint64>(ranges.size());
  // Stepping needs a playing player, a valid word index and all three recorded times. If one is
  // missing, the searches below find the position from scratch.
  const bool stepping = !isForced && n_->playerRate() > 0 && ad_.currentWordIndex() >= 0 &&
                        ad_.currentWordStartTime() >= 0 && ad_.currentWordEndTime() >= 0 &&
                        ad_.nextWordStartTime() >= 0 && ad_.currentWordIndex() < static_cast<qint64>(words.size());

  // The visible rows widened by up to two rows above and two below.
  const qint64 total = 2 * count;
  qint64 first = 0, shown = 0, extra = 0;
  if (table_) {
    // With 20 rows in total and rows 5 to 8 visible, first is 3 and shown is 6, and extra adds 2,
    // so rows 3 to 10 count as near. Close to the end, extra shrinks to the rows that are left.
    const auto [loc, len] = table_->rowsInRect(table_->visibleRect());
    first = loc >= 2 ? loc - 2 : 0;
    shown = len + std::min<qint64>(loc, 2);
    extra = first + shown - 1 < total - 3 ? 2 : total - shown - first;
  }

  // The speaker range and its words row.
  qint64 row = total - 1;
  // Finds the last range starting at or before t. With starts of 0, 5000 and 9000 and t at 6000, k
  // is 2, which selects range 1 and row 3. When k equals count, row keeps its initial value, the
  // last words row. When k is 0, t is before the first range.
  if (!stepping || ad_.currentSpeakerRangeIndex() < 0) {
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), t,
                                        [](qint64 ms, const QBSpeakerRangePtr& r) { return ms < r->start(); });
    const qint64 k = after - ranges.begin();
    if (k == count) {
      ad_.setCurrentSpeakerRangeIndex(count - 1);
    } else if (k >= 1) {
      ad_.setCurrentSpeakerRangeIndex(k - 1);
      row = 2 * (k - 1) + 1;
    } else {
      row = -1;
    }
  } else {
    qint64 i = ad_.currentSpeakerRangeIndex();
    if (i < count - 1) {
      if (ranges[i + 1]->start() <= t) ++i;  // one range a call
      ad_.setCurrentSpeakerRangeIndex(i);
      row = 2 * i + 1;
    } else {
      ad_.setCurrentSpeakerRangeIndex(count - 1);
    }
  }

  // Ahead of the first range there is no current word. Row 1, the first words row, stands in so
  // that the indicator has a place, and the old word and its timing are cleared so that stepping
  // cannot continue from them.
  if (row == -1) {
    row = 1;
    if (ad_.words()) {
      if (table_) table_->setBeforeFirstWordIndicatorShown(1, true);
      ad_.setIsBeforeFirstWord(true);
      setCurrentWord(nullptr, -1);
      ad_.resetWordFastHighlightTiming();
    }
  } else if (ad_.isBeforeFirstWord()) {
    if (table_) table_->setBeforeFirstWordIndicatorShown(1, false);
    ad_.setIsBeforeFirstWord(false);
  }
  // What follows draws or measures in the table. The range index set above is kept even if the
  // pass ends here.
  if (!table_ || row >= table_->numberOfRows()) return;

  // Scrolling is animated just for rows near the visible area, so a move to a distant row jumps.
  bool animate = !isForced && first <= row && row < first + shown + extra;
  if (ad_.currentMode() == QBViewingModeFiles || ad_.loadFileDoTransitionInProgress()) {
    scrollToCenter = shouldAutoScroll = true;
    animate = false;
  }

  // The current word.
  bool gap = false;
  // Held by value, because setCurrentWord replaces the current word while the old one is still
  // needed.
  const QBWordPtr old = ad_.currentWord();
  if (stepping) {
    // Between two words the finished word stays current but is drawn fainter. After the last word
    // nextWordStartTime is kNoTime, so this case goes on applying for later times.
    if (ad_.currentWordEndTime() <= t && t < ad_.nextWordStartTime()) {
      markWordPlayed(old);
      ad_.setIsAfterCurrentWord(true);
      gap = true;
    } else if (ad_.nextWordStartTime() <= t) {
      markWordPlayed(old);
      const qint64 index = ad_.currentWordIndex();
      if (index < static_cast<qint64>(words.size()) - 1) {
        ad_.setIsAfterCurrentWord(false);
        setCurrentWord(words[index + 1], index + 1);  // one word a call
      }
    }
  } else {
    ad_.setIsAfterCurrentWord(false);
    // Words are sorted by start and do not overlap, so their ends rise with their starts.
    const auto startsAfter = std::upper_bound(words.begin(), words.end(), t,
                                              [](qint64 ms, const QBWordPtr& w) { return ms < w->start(); });
    // Looks among the words started by t for the first that has not ended. With words at 0 to 400,
    // 500 to 900 and 1000 to 1300, t at 600 gives the second. At 950 both started words have
    // ended, so the search reaches startsAfter and no word holds t.
    const auto holding = std::partition_point(words.begin(), startsAfter, [t](const QBWordPtr& w) { return w->end() <= t; });
    if (holding != startsAfter) {
      markWordPlayed(old);
      setCurrentWord(*holding, holding - words.begin());
    } else if (!searchCaptionWord(time, t, row)) {
      // For t at 950 in that example this steps back from the third word to the second and marks t
      // as after it. If no word has ended yet, the current word is left as it was.
      const auto endedBy = std::partition_point(words.begin(), words.end(), [t](const QBWordPtr& w) { return w->end() <= t; });
      if (endedBy != words.begin()) {
        markWordPlayed(old);
        setCurrentWord(*std::prev(endedBy), std::prev(endedBy) - words.begin());
        ad_.setIsAfterCurrentWord(true);
      }
    }
  }
  const QBWordPtr& current = ad_.currentWord();
  if (current && current->name().isEmpty()) return;
  // Half strength shows that the word is over and the next has not begun.
  const QColor colour = brandColour(ad_.isAfterCurrentWord() || gap ? 0.5 : 1);

  // Must come before adoptCurrentTextView, which replaces the view that still carries the old
  // highlight.
  removeCurrentHighlight();
  QBTextView* view = table_->textViewAtRow(row, !stepping);
  // Stepping continues without a view, so scrolling and the recorded times keep up while the row
  // has none. A searched position stops here.
  if (!stepping && !view) return;
  if (view) {
    adoptCurrentTextView(view, "highlightWordAtTime:isForced:scrollToCenter:shouldAutoScroll:",
                         stepping ? "*****\nin highlightWordAtTime:isForced:scrollToCenter(first) self.currentTextView reassigned to: "
                                  : "*****\nin highlightWordAtTime:isForced:scrollToCenter(second)  self.currentTextView reassigned to: ",
                         stepping);
  }

  // A current word of another row (t inside a range before its first word ends) is not drawn.
  if (view && current && !ad_.isBeforeFirstWord() && current->renderedInSpeakerRange() == speakerRangeFromRow(row)) {
    const QBTextRun run{current->characterStart(), current->name().size()};
    if (runFitsView(view, run, "highlightWordAtTime")) {
      table_->setHighlightedRange(view, run, colour);
      applyGroupIndicatorForSelectionFromWord(current, current, view);
    }
  }

  ad_.setSelectionExtensionDirection(0);
  n_->refreshEditingOptions();
  n_->refreshCaptionButtons();
  n_->refreshNavigationControls();
  n_->refreshWordAttributeButtons();
  // With the player stopped, the caption layer is redrawn from here to match the new word.
  if (ad_.currentMode() == QBViewingModeCaptions && n_->playerRate() == 0) n_->redrawCaptionLayerIfShown();

  if (shouldAutoScroll) scrollForHighlight(row, animate, scrollToCenter);

  // Records the span for fastSpanHolds. Before the first word it runs from 0 to that word's start.
  if (ad_.isBeforeFirstWord()) {
    ad_.setCurrentWordStartTime(0);
    ad_.setCurrentWordEndTime(words.empty() ? 0 : words.front()->start());
  } else if (current) {
    ad_.setCurrentWordStartTime(current->start());
    ad_.setCurrentWordEndTime(current->end());
    const qint64 index = ad_.currentWordIndex();
    // The index is trusted just while it still points at the current word. Otherwise, and for the
    // last word, the next start is kNoTime.
    const bool indexed = index >= 0 && index < static_cast<qint64>(words.size()) && words[index] == current;
    ad_.setNextWordStartTime(indexed && index + 1 < static_cast<qint64>(words.size()) ? words[index + 1]->start() : kNoTime);
  } else {
    ad_.resetWordFastHighlightTiming();
  }

  n_->searchHighlightCurrentWordAtTime(t);
  n_->refreshSpeakerRangeChangesAllowed();
  n_->refreshOverrideControls();
}

bool TranscriptController::isModeTranscriptOrCaptions() const {
  return ad_.currentFile() && (ad_.currentMode() == QBViewingModeTranscript || ad_.currentMode() == QBViewingModeCaptions);
}

// Until the file has been located to its last media time, the stored time is used in place of the
// player's.
qint64 TranscriptController::lastShownTimeMs() const {
  const QBFilePtr& file = ad_.currentFile();
  if (!file) return 0;
  return file->hasLocatedToLastMediaTime() ? qbtime::convertCMTimeToMilliseconds(n_->playerTime()) : file->lastMediaTime();
}

bool TranscriptController::showsBeforeFirstWordIndicator(qint64 row) const { return row == 1 && ad_.isBeforeFirstWord(); }

// Called for a newly made words row to do the work that was waiting for it: a pending mouse press,
// or the highlight if the shown time falls in this row. Both are posted to the main queue rather
// than run inside this call. Returns true just when it took over a mouse press.
bool TranscriptController::wordsRowCellMade(qint64 row) {
  const qint64 index = speakerRangeIndexFromRow(row);
  const QBSpeakerRangePtr range = speakerRangeFromRow(row);
  if (!range || isGroupRow(row)) return false;
  if (ad_.mouseDownPendingSpeakerRangeIndex() == index && ad_.mouseDownPendingPoint()) {
    const QPointF point = *ad_.mouseDownPendingPoint();
    // Point and index are captured by value because the pending state is cleared right after
    // posting.
    MainQueue::post(this, [this, point, index] { mouseDownOnTextViewAtPoint(point, index); });
    ad_.setMouseDownPendingPoint(std::nullopt);
    ad_.setMouseDownPendingSpeakerRangeIndex(-1);
    return true;
  }
  if (ad_.isEditing()) return false;
  const bool center = !(isModeTranscriptOrCaptions() && !ad_.loadFileDoTransitionInProgress() &&
                        ad_.hasPreloadedRowsToLastMediaTime());
  // A function rather than a value, so the scrolling flags are read when the posted task runs. The
  // choice of centring, by contrast, is fixed now.
  const auto autoScroll = [this] {
    return ad_.loadFileDoTransitionInProgress() || ad_.autoScrollOnNextHighlightWord() || !isModeTranscriptOrCaptions();
  };
  const qint64 t = lastShownTimeMs();
  // The row's range starts later than the shown time. Just the first words row still matters,
  // since it carries the indicator for a time ahead of the first word.
  if (t < range->start()) {
    const bool beforeFirstWord = ad_.words() && !ad_.words()->empty() && t < ad_.words()->front()->start();
    if (row == 1 && beforeFirstWord)
      MainQueue::post(this, [this, t, center, autoScroll] { highlightWordAtTime(MediaTime::make(t, 1000), true, center, autoScroll()); });
    return false;
  }
  const auto& ranges = *ad_.speakerRanges();
  const qint64 end = index + 1 < static_cast<qint64>(ranges.size()) ? ranges[index + 1]->start() : kNoTime;
  if (t < end) {
    MainQueue::post(this, [this, center, autoScroll] {
      // Reads the time again, as playback may have moved on since posting. The auto-scroll flag is
      // cleared after the highlight, so it serves one pass.
      highlightWordAtTime(MediaTime::make(lastShownTimeMs(), 1000), true, center, autoScroll());
      if (ad_.autoScrollOnNextHighlightWord()) ad_.setAutoScrollOnNextHighlightWord(false);
    });
  }
  return false;
}

// Collects the groups met between the two words, in either order, then marks each group's extent
// in the row of w1's range. A set keeps a group shared by several words from being marked twice.
// Words without a group add nothing, and a file with no caption type is skipped.
void TranscriptController::applyGroupIndicatorForSelectionFromWord(const QBWordPtr& w1, const QBWordPtr& w2,
                                                                   QBTextView* view) {
  if (!w1 || !w2 || !view || !table_ || !ad_.currentFile() || ad_.currentFile()->captionType().isNull()) return;
  const qint64 i1 = indexOfWord(w1);
  const qint64 i2 = indexOfWord(w2);
  if (i1 < 0 || i2 < 0) return;
  const auto& words = *ad_.words();
  std::set<QString> groups;
  for (qint64 i = std::min(i1, i2); i <= std::max(i1, i2); ++i)
    if (!words[i]->groupId().isNull()) groups.insert(words[i]->groupId());
  if (groups.empty()) return;
  // The groups' extent among the words of w1's range: that range's words lie between its start
  // and the next range's.
  const QBSpeakerRangePtr range = speakerRangeAtTime(w1->start());
  const qint64 rangeIndex = indexOfSpeakerRange(range);
  if (rangeIndex < 0) return;
  const auto& ranges = *ad_.speakerRanges();
  const qint64 end = rangeIndex + 1 < static_cast<qint64>(ranges.size()) ? ranges[rangeIndex + 1]->start() : kNoTime;
  std::vector<QBTextRun> runs;
  for (const QString& id : groups) {
    // Ends are inclusive: group words at characters 10 to 14 and 20 to 25 give lo 10 and hi 25, a
    // run of 16 that also covers what lies between. A group with no word in this range keeps hi at
    // -1 and is dropped.
    qint64 lo = kNoTime, hi = -1;
    for (const QBWordPtr& w : wordsStartingIn(words, range->start(), end)) {
      if (w->groupId() != id) continue;
      lo = std::min<qint64>(lo, w->characterStart());
      hi = std::max<qint64>(hi, w->characterEnd());
    }
    if (hi >= lo && runFitsView(view, {lo, hi - lo + 1}, "applyGroupIndicatorForSelectionFromWord")) runs.push_back({lo, hi - lo + 1});
  }
  if (!runs.empty()) table_->setGroupIndicatorRanges(view, runs, brandColour());
}

std::optional<double> TranscriptController::currentWordLineY(qint64 row) const {
  return wordLineY(ad_.currentWord(), row);
}

std::optional<double> TranscriptController::wordLineY(const QBWordPtr& word) const {
  const QBSpeakerRangePtr range = word ? word->renderedInSpeakerRange() : nullptr;
  const qint64 index = range ? indexOfSpeakerRange(range) : -1;
  if (index < 0 || !table_) return std::nullopt;
  return wordLineY(word, 2 * index + 1);
}

// Gives the middle of the capitals on the word's line, in table coordinates. A line top of 20, an
// ascent of 12 and a cap height of 8 give 28; a text top of 6 and a row at 300 make it 334. Empty
// if the word is not rendered in this row. The caller must have checked table_.
std::optional<double> TranscriptController::wordLineY(const QBWordPtr& word, qint64 row) const {
  const QBSpeakerRangePtr range = speakerRangeFromRow(row);
  if (!word || !range || !range->text() || word->renderedInSpeakerRange() != range) return std::nullopt;
  const auto line = range->text()->lineOfCharacter(word->characterStart());
  if (!line) return std::nullopt;
  const double capHeight = QFontMetricsF(rowFont()).capHeight();
  return line->top + line->ascent - capHeight * 0.5 + table_->textTopInRow(row) + table_->rectOfRow(row).y();
}

void TranscriptController::stopScrollAnimation() {
  if (QBScrollAnimation* running = ad_.currentScrollAnimation()) running->stop();
}

void TranscriptController::jumpLater(double y) {
  // The table is tested inside the task, since it may have gone by the time the task runs.
  MainQueue::post(this, [this, y] {
    if (table_) table_->scrollToPoint(QPointF(0, y));
  });
}

void TranscriptController::scrollToYAnimated(double y, bool animate) {
  stopScrollAnimation();
  if (!animate) {
    jumpLater(y);
    return;
  }
  startScrollAnimation(y);
}

void TranscriptController::startScrollAnimation(double y) {
  // Finished and stopped animations are let go; a running one may still be heading elsewhere.
  std::erase_if(animations_, [this](const auto& a) { return !a->isAnimating() && a.get() != ad_.currentScrollAnimation(); });
  animations_.push_back(QBScrollAnimation::animatedScrollToPoint(
      QPointF(0, y), table_->visibleRect().topLeft(), [this](const QPointF& p) {
        if (table_) table_->scrollToPoint(p);
      }));
  ad_.setCurrentScrollAnimation(animations_.back().get());
}

// The first case that applies wins: the top of the transcript before the first word, a requested
// distance from the top, centring, and last the smallest move that keeps the word's line inside
// the margins.
void TranscriptController::scrollForHighlight(qint64 row, bool animate, bool scrollToCenter) {
  const double grid = ad_.lineHeightDisplay();
  const double offset = table_->visibleRect().y();
  if (ad_.isBeforeFirstWord()) {
    stopScrollAnimation();
    jumpLater(0);
    return;
  }
  const std::optional<double> lineY = currentWordLineY(row);
  if (!lineY) return;
  const double y = *lineY;
  if (table_->speakerRangeControlsY() != y) table_->setSpeakerRangeControlsY(y);
  // A finished animation is forgotten, so it is not mistaken for one still heading to its target.
  if (QBScrollAnimation* running = ad_.currentScrollAnimation(); running && !running->isAnimating())
    ad_.setCurrentScrollAnimation(nullptr);

  // A request for one pass: with y at 900 and a relative position of 200 the table jumps to 700.
  // Setting -1 afterwards switches it off.
  if (const qint64 relative = ad_.relativePositionOfNextHighlightWord(); relative >= 0) {
    stopScrollAnimation();
    jumpLater(y - relative);
    ad_.setRelativePositionOfNextHighlightWord(-1);
    return;
  }
  if (ad_.isScrubbingMedia() || scrollToCenter) {
    const double h = table_->centringHeight();
    stopScrollAnimation();
    // With y at 1000 and a height of 600 the aim is 700 before it is fitted to the grid, and it is
    // kept from going above the top.
    jumpLater(std::max(0.0, rowHeightToGrid(y - std::round(h * 0.5))));
    return;
  }
  // The grid is a divisor below, so a height of zero must not get past this line.
  if (grid <= 0) return;
  // Keep the word's line three whole lines inside the top and the bottom of the visible area.
  const double top = std::floor(static_cast<float>(y) / static_cast<float>(grid)) * grid;
  const double margin = 3 * grid;
  const double d = top - offset;
  // Lets a running animation to the same place finish instead of being restarted for each new word
  // on the line.
  const auto headsTo = [this](double target) {
    const QBScrollAnimation* running = ad_.currentScrollAnimation();
    return running && running->isAnimating() && running->targetPoint().y() == target;
  };
  // With a grid of 20, a y of 505 gives a top of 500. At an offset of 480 d is 20, less than the
  // margin of 60, so the table goes to 440.
  if (d < margin) {
    if (!headsTo(top - margin)) {
      scrollToYAnimated(top - margin, animate);
      return;
    }
  }
  // A visible height of 410 holds 20 whole lines, 400, and less the margin that is 340. With top
  // at 500 and the offset at 100, d is 400, so the table goes to 160.
  const double below = std::floor(static_cast<float>(table_->visibleHeight()) / static_cast<float>(grid)) * grid - margin;
  if (below < d && !headsTo(top - below)) scrollToYAnimated(top - below, animate);
}

void TranscriptController::scrollToGrid() {
  if (!table_) return;
  // A running animation is not stopped first: the newer one takes over the scroll.
  startScrollAnimation(rowHeightToGrid(table_->visibleRect().y()));
}

// The buttons react within a band 480 wide around the middle: for bounds 1000 wide, x from 260 to
// 740. A words row is mapped to the row above it, so 7 gives 6. Returns -1 when the point hits no
// row.
qint64 TranscriptController::deleteButtonRowForPoint(const QPointF& point, const QRectF& bounds) {
  const double left = bounds.x() + bounds.width() * 0.5 - 240;
  if (!table_ || point.x() < left || point.x() > left + 480 || point.y() < 0 || point.y() > bounds.y() + bounds.height())
    return -1;
  const qint64 row = table_->rowAtY(point.y());
  return row < 0 ? -1 : row - row % 2;
}

void TranscriptController::mouseMovedInTable(const QPointF& point, const QRectF& bounds) {
  n_->makeDeleteSpeakerRangeButtonVisibleForIndex(deleteButtonRowForPoint(point, bounds));
}

void TranscriptController::mouseExitedTable() { n_->makeDeleteSpeakerRangeButtonVisibleForIndex(-1); }

// The wheel is refused while the player runs, when the highlight does the scrolling.
bool TranscriptController::acceptsWheelScroll() const { return n_->playerRate() == 0; }

void TranscriptController::verticalScrollChanged() {
  // Scrolling moves the rows under a resting pointer, so buttons shown or fading in no longer
  // match it. The check avoids a call on each scroll step when there are none.
  if (!ad_.deleteSpeakerRangeButtonsFadingIn().empty() || !ad_.deleteSpeakerRangeButtonsVisible().empty())
    n_->makeDeleteSpeakerRangeButtonVisibleForIndex(-1);
}
