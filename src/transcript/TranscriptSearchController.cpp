/*
 * Turns the text of the search field into a list of excerpts, locates the player at the one the
 * user picks, and marks the current word in them. Each new search replaces results_ and resets
 * currentRow_, which is an index into it. Row choices, keys and find commands end in
 * tableViewSelectionDidChange, which seeks and then has the transcript highlight the word. Time
 * updates come in through highlightCurrentWordAtTime, which records the row, word and colour that
 * excerptForRow reads when a row is drawn. Table reloads and key-driven selections are posted to
 * the main queue, so they run after their caller.
 */
#include "transcript/TranscriptSearchController.h"

#include "state/AppState.h"
#include "model/QBSpeaker.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "transcript/QBScrollAnimation.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// The 2 repeats transcriptsearch::kMinimumSearchLength; change both together.
const QString kMinimumCharsMessage = QStringLiteral("Minimum 2 characters required");
const QString kNoResultsMessage = QStringLiteral("No search results");

}  // namespace

TranscriptSearchController::TranscriptSearchController(AppState& ad, QObject* parent) : QObject(parent), ad_(ad) {}

// Defined here because the header only forward-declares QBScrollAnimation, and destroying the
// unique_ptr needs the complete type.
TranscriptSearchController::~TranscriptSearchController() = default;

// Sets the wording only; whether the message is seen is up to setNoResultsShown.
void TranscriptSearchController::showMessage(const QString& message) {
  if (view_) view_->setNoResultsMessage(message);
}

void TranscriptSearchController::searchForString() {
  results_.clear();
  // An old row number would point into the new list, so it goes together with the results.
  currentRow_ = -1;
  const QString text = view_ ? view_->searchText() : QString();
  if (text.size() < transcriptsearch::kMinimumSearchLength) {
    // One typed character asks for more, while an empty field just reports no results. With the
    // focus elsewhere nobody is typing, so the hint is dropped and the focus goes back to the
    // window's content.
    if (view_ && view_->isTypingInSearchField()) {
      showMessage(text.isEmpty() ? kNoResultsMessage : kMinimumCharsMessage);
    } else {
      showMessage(kNoResultsMessage);
      n_->resetFocus();
    }
    if (view_) view_->setNoResultsShown(true);
  } else {
    // Stands in when no transcript is open; the search then runs over nothing and reports no
    // candidate.
    static const std::vector<QBWordPtr> kNoWords;
    const auto& words = ad_.words() ? *ad_.words() : kNoWords;
    auto outcome = transcriptsearch::search(
        text, words, [this](const QBWordPtr& w) { return n_->speakerRangeForWord(w); }, filteredSpeaker_);
    results_ = std::move(outcome.results);
    if (view_) view_->setNoResultsShown(!outcome.anyCandidate);
    if (!outcome.anyCandidate) showMessage(kNoResultsMessage);
  }
  // The table takes the new list on the next turn, not in the middle of whatever asked.
  MainQueue::post(this, [this, shown = results_] {
    if (view_) view_->reloadResults(shown);
  });
}

void TranscriptSearchController::buildSpeakerMenu() {
  menu_.clear();
  // Tag 0 means no filter. The separator carries it too, so changedSpeakerPopUpButton treats both
  // alike.
  menu_.push_back({QStringLiteral("Any Speaker"), nullptr, 0, false});
  menu_.push_back({QString(), nullptr, 0, true});
  for (const QBSpeakerPtr& speaker : n_->speakersList()) menu_.push_back({speaker->name(), speaker, -1, false});
  // The pop-up keeps showing the filter still in force.
  int selected = 0;
  for (size_t i = 0; i < menu_.size(); ++i) {
    if (filteredSpeaker_ && menu_[i].speaker == filteredSpeaker_) selected = int(i);
  }
  if (view_) view_->setSpeakerMenu(menu_, selected);
}

std::optional<QBColor> TranscriptSearchController::speakerColor(const QBSpeakerPtr& speaker) const {
  return speaker ? n_->colorForColorName(speaker->color()) : std::nullopt;
}

void TranscriptSearchController::changedSpeakerPopUpButton(int index) {
  if (index < 0 || size_t(index) >= menu_.size()) return;
  const SpeakerMenuItem& item = menu_[size_t(index)];
  if (item.tag != 0) {
    filteredSpeaker_ = item.speaker;
    // A speaker whose palette name gives no colour still filters; only the header stays grey.
    headerColor_ = speakerColor(filteredSpeaker_).value_or(kHeaderGrey);
  } else {
    filteredSpeaker_ = nullptr;
    headerColor_ = kHeaderGrey;
  }
  if (view_) view_->setHeaderColor(headerColor_);
  searchForString();
}

void TranscriptSearchController::resetSearchPanel() {
  // Cleared before the menu is built, so that the menu shows "Any Speaker"; the field is likewise
  // emptied before the search, which then only clears the results.
  filteredSpeaker_ = nullptr;
  headerColor_ = kHeaderGrey;
  buildSpeakerMenu();
  if (view_) {
    view_->setHeaderColor(headerColor_);
    view_->setSearchText(QString());
  }
  searchForString();
}

// Locates to the start of the excerpt, not to the match: when the match is the third of five
// words, playback begins two words before it.
void TranscriptSearchController::tableViewSelectionDidChange(qint64 row) {
  if (ad_.captionEditorPopoverOpen() || row < 0 || size_t(row) >= results_.size()) return;
  const QBTranscriptSearchResultPtr result = results_[size_t(row)];
  n_->pausePlayer();
  n_->resetCaptionFastHighlightTiming();
  // Set before the seek is asked for, since the completion may run inside seekExactly, as it does
  // in the default neighbours, and must find the flag to clear.
  isLocating_ = true;
  const qint64 t = result->startTime;
  n_->seekExactly(t, [self = QPointer<TranscriptSearchController>(this), t](bool finished) {
    if (!self) return;
    TranscriptSearchController* const me = self;
    // A seek given up for a newer one still ends the locating, or the transcript would stop
    // following the player for good.
    me->isLocating_ = false;
    if (!finished) return;
    me->n_->stopSelectionPlaybackAndHidePlayerLayer(true, false);
    me->n_->highlightWordAtTime(t);
    me->n_->playPauseToggleScrollToGrid(false);
  });
}

void TranscriptSearchController::selectAndLocateLater(std::function<qint64(qint64)> rowFrom) {
  // The row is worked out when the posted call runs, from the selection and results of that
  // moment. A row outside the list does nothing, so Find Next on the last row and Find Previous on
  // the first do not wrap round.
  MainQueue::post(this, [this, rowFrom = std::move(rowFrom)] {
    if (!view_) return;
    const qint64 row = rowFrom(view_->selectedRow());
    if (row < 0 || size_t(row) >= results_.size()) return;
    view_->selectRow(row);
    view_->focusResults();
    // selectRow does not report the choice, so the locating has to be started by hand.
    tableViewSelectionDidChange(row);
  });
}

void TranscriptSearchController::searchFieldReturnPressed() {
  selectAndLocateLater([](qint64) { return 0; });
}

void TranscriptSearchController::searchFieldBeganEditing() { n_->clearSelection(); }

void TranscriptSearchController::performFindPanelAction(int tag) {
  if (tag == 1) {
    if (view_) view_->focusSearchField();
  } else if (tag == 2) {
    selectAndLocateLater([](qint64 selected) { return selected + 1; });
  } else if (tag == 3) {
    selectAndLocateLater([](qint64 selected) { return selected - 1; });
  }
}

bool TranscriptSearchController::validateFindPanelAction(int tag) const {
  return transcriptsearch::findItemEnabled(tag, qsizetype(results_.size()), view_ ? view_->selectedRow() : -1);
}

void TranscriptSearchController::clearSelectedRow() {
  if (view_) view_->selectRow(-1);
}

void TranscriptSearchController::highlightCurrentWordAtTime(qint64 t) {
  if (results_.empty()) return;
  if (currentRow_ >= 0) {
    const qint64 old = currentRow_;
    // Reset before the redraw, because excerptForRow compares against currentRow_ and would mark
    // the old word again.
    currentRow_ = -1;
    if (view_) view_->refreshRow(old);
  }
  // The end is exclusive: an excerpt from 1000 to 3000 ms holds 1000 but not 3000. Where excerpts
  // overlap in time, the first in the list wins.
  const auto at = std::find_if(results_.begin(), results_.end(), [t](const QBTranscriptSearchResultPtr& r) {
    return r->startTime <= t && r->endTime > t;
  });
  if (at == results_.end()) return;
  const QBTranscriptSearchResult& r = **at;
  const qint64 row = at - results_.begin();
  currentRow_ = row;
  const auto word = std::find_if(r.words.begin(), r.words.end(),
                                 [t](const QBWordPtr& w) { return w->start() <= t && w->end() > t; });
  // Taken afresh on each call, so that the halving below never adds up over several calls in the
  // same gap.
  currentColor_ = ad_.brandColor();
  // Between two words the last one stays marked, fainter.
  if (word != r.words.end()) {
    currentWord_ = *word;
  } else {
    currentColor_.alpha *= 0.5;
  }
  if (view_) view_->refreshRow(row);
  scrollToRow(row);
}

TranscriptSearchController::ExcerptText TranscriptSearchController::excerptForRow(const QBTranscriptSearchResult& result,
                                                                                  qint64 row) const {
  ExcerptText out;
  out.text = result.abstract;
  out.bold = result.boldRanges;
  out.dimmedColor = ad_.dimmedTextColor();
  for (size_t i = 0; i < result.words.size() && i < result.wordRanges.size(); ++i) {
    if (result.words[i]->status() == QBWordStatusNotHeard) out.dimmed.push_back(result.wordRanges[i]);
  }
  // Without the check for a negative row, row -1 would equal a currentRow_ of -1. After a jump
  // into a gap of another excerpt, currentWord_ may not belong to this one; rangeOfWord then gives
  // none and nothing is marked.
  if (row >= 0 && row == currentRow_ && currentWord_) {
    out.current = result.rangeOfWord(currentWord_);
    out.currentColor = currentColor_;
  }
  return out;
}

void TranscriptSearchController::scrollToRow(qint64 row) {
  if (!view_) return;
  const double rowTop = double(row) * kRowStep;
  const double visibleTop = view_->resultsVisibleTop();
  const double height = view_->resultsViewHeight();
  // Scrubbing jumps at once, and a running animation is stopped first so that it cannot pull the
  // list away again. With a height of 200, row 10 (top at 250) scrolls to 140 and sits 110 points
  // down, near the middle.
  if (ad_.isScrubbingMedia()) {
    if (scroll_) scroll_->stop();
    view_->scrollResultsTo(rowTop - std::round(height / 2) - 10);
    return;
  }
  // Keeps one row visible above the current one: row 4 (top at 100) with the list at 90 scrolls to
  // 75.
  if (rowTop - visibleTop < kRowStep) animateScrollTo(rowTop - kRowStep);
  // The rows that fit, less three, make the lower margin the current row keeps.
  const double lowest = std::floor(height / kRowStep) * kRowStep - 3 * kRowStep;
  if (rowTop - visibleTop > lowest) animateScrollTo(rowTop - lowest);
}

void TranscriptSearchController::animateScrollTo(double y) {
  const QPointF target(0, y);
  // Repeated calls for the same row give the same target; restarting each time would keep the
  // scroll from getting along. The caller has already checked view_, which is used below.
  if (scroll_ && scroll_->isAnimating() && scroll_->targetPoint() == target) return;
  if (scroll_) scroll_->stop();
  scroll_ = QBScrollAnimation::animatedScrollToPoint(target, QPointF(0, view_->resultsVisibleTop()),
                                                     [this](const QPointF& p) {
                                                       if (view_) view_->scrollResultsTo(p.y());
                                                     });
}

#include "moc_TranscriptSearchController.cpp"
