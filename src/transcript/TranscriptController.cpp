/*
 * Maps table rows onto speaker ranges, measures the rows and reloads them when words, speakers or
 * the text size change. Heights are cached in AppState under the range's uuid, and heightOfRow
 * trusts an entry until it is dropped, so a reload that should measure again must drop it first.
 * Reloads of the whole table or of a single words row are posted to the main queue and may meet a
 * changed transcript; reloads of a list of rows act at once.
 */
#include "TranscriptController.h"

#include "state/AppState.h"
#include "state/TextMetrics.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "transcript/QBRowText.h"
#include "transcript/QBScrollAnimation.h"
#include "transcript/TranscriptNeighbours.h"
#include "transcript/TranscriptTableHost.h"

#include <algorithm>
#include <set>

#include <cmath>
#include <limits>

namespace {

TranscriptNeighbours& noNeighbours() {
  static TranscriptNeighbours none;
  return none;
}

}  // namespace

TranscriptController::TranscriptController(AppState& ad, QObject* parent)
    : QObject(parent), n_(&noNeighbours()), ad_(ad) {}

// The state's pointer is cleared before animations_ is destroyed, so it cannot be left pointing at
// one of them.
TranscriptController::~TranscriptController() {
  if (ad_.currentScrollAnimation()) ad_.setCurrentScrollAnimation(nullptr);
}

void TranscriptController::setNeighbours(TranscriptNeighbours* neighbours) {
  n_ = neighbours ? neighbours : &noNeighbours();
}

void TranscriptController::updateTextSizeDisplay() {
  TextMetrics::applyDisplay(ad_);
  emit textSizeDisplayApplied();
  if (!ad_.currentFile()) return;
  // Every row is measured again at the new size.
  MainQueue::post(this, [this] {
    // Must come before reloadData, or heightOfRow would answer with heights measured at the old
    // size.
    ad_.setRowHeights({});
    emit deleteSpeakerRangeButtonStatesResetRequested();
    dropCurrentTextView("updateTextSizeDisplay");
    if (table_) table_->reloadData();
    // Forced, because the time may still lie in the cached span although the rows were laid out
    // anew.
    MainQueue::after(100, this, [this] { highlightWordAtTime(n_->playerTime(), true, false, true); });
  });
}


qint64 TranscriptController::numberOfRows() const {
  return ad_.speakerRanges() ? 2 * static_cast<qint64>(ad_.speakerRanges()->size()) : 0;
}

// Both rows of a pair give the same range: rows 6 and 7 are range 3. A negative row or one past
// the end gives null.
QBSpeakerRangePtr TranscriptController::speakerRangeFromRow(qint64 row) const {
  const qint64 index = speakerRangeIndexFromRow(row);
  if (index < 0 || !ad_.speakerRanges() || index >= static_cast<qint64>(ad_.speakerRanges()->size())) return {};
  return ad_.speakerRanges()->at(index);
}

QString TranscriptController::speakerRangeUUIDFromRow(qint64 row) const {
  const QBSpeakerRangePtr range = speakerRangeFromRow(row);
  return range ? range->uuid() : QString();
}

// With a grid of 20, a height of 47 becomes 40 and 50 becomes 60, as halves round up; anything
// below 10 becomes 0. Without a positive grid the height is returned as it is, which also avoids
// dividing by zero.
double TranscriptController::rowHeightToGrid(double height) const {
  const float grid = static_cast<float>(ad_.lineHeightDisplay());
  if (grid <= 0) return height;
  return ad_.lineHeightDisplay() * std::round(static_cast<float>(height) / grid);
}

QFont TranscriptController::rowFont() const { return TextMetrics::systemFontOfSize(ad_.textSizeDisplay()); }

// The ranges must exist and `index` must lie within them; heightOfRow makes sure of this through
// speakerRangeFromRow.
double TranscriptController::createAttributedStringForSpeakerRange(qint64 index) {
  const auto& ranges = *ad_.speakerRanges();
  const QBSpeakerRangePtr& range = ranges.at(index);
  // A range reaches to the start of the next one, and the last range takes all the words that
  // follow.
  const qint64 end = index + 1 < static_cast<qint64>(ranges.size()) ? ranges.at(index + 1)->start()
                                                                     : std::numeric_limits<qint64>::max();
  static const std::vector<QBWordPtr> none;
  const auto words = wordsStartingIn(ad_.words() ? *ad_.words() : none, range->start(), end);
  if (words.empty()) return ad_.lineHeightDisplay();
  const bool underlineGroups = ad_.currentFile() && !ad_.currentFile()->captionType().isNull();
  auto text = QBRowText::build(words, range, underlineGroups);
  // The layout is given the range's former text, so setText has to wait until it is done.
  const double height = text->layout(rowFont(), kRowTextWidth, ad_.lineHeightDisplay(), range->text().get());
  range->setText(std::move(text));
  return height;
}

// Measuring a words row also builds its text, so a cache hit leaves the range's text untouched.
// Whoever changes the words has to drop the entry.
double TranscriptController::heightOfRow(qint64 row) {
  const QBSpeakerRangePtr range = speakerRangeFromRow(row);
  if (!range) return 0;
  if (isGroupRow(row)) return ad_.lineHeightDisplay();
  if (!range->uuid().isEmpty()) {
    if (const auto cached = ad_.rowHeights().constFind(range->uuid()); cached != ad_.rowHeights().cend())
      return *cached;
  }
  const qint64 index = speakerRangeIndexFromRow(row);
  double height = rowHeightToGrid(createAttributedStringForSpeakerRange(index));
  // A free line below the last words.
  if (index == static_cast<qint64>(ad_.speakerRanges()->size()) - 1) height += ad_.lineHeightDisplay();
  // Narrowed before it is stored, so the first answer and the later cached ones are the same
  // number.
  height = static_cast<float>(height);
  ad_.setRowHeight(range->uuid(), height);
  return height;
}

// Only an existing entry is changed; a row without one is measured when the table asks for its
// height. With a grid of 20 and 40 cached, a frame of 58 stores 60.
void TranscriptController::updateRowHeightForTextView(qint64 row, double frameHeight) {
  const QString uuid = speakerRangeUUIDFromRow(row);
  if (uuid.isNull()) return;
  const auto cached = ad_.rowHeights().constFind(uuid);
  if (cached != ad_.rowHeights().cend() && *cached != frameHeight) ad_.setRowHeight(uuid, rowHeightToGrid(frameHeight));
}

// Relies on the ranges being sorted by start. With starts 0, 5000 and 9000, a time of 5000 finds
// 9000 as the first later start and steps back to 5000. A time before the first start gives null;
// the last range has no end.
QBSpeakerRangePtr TranscriptController::speakerRangeAtTime(qint64 ms) const {
  if (!ad_.speakerRanges()) return {};
  const auto& ranges = *ad_.speakerRanges();
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), ms,
                                      [](qint64 t, const QBSpeakerRangePtr& range) { return t < range->start(); });
  return after == ranges.begin() ? QBSpeakerRangePtr() : *std::prev(after);
}

// Looks for the same range object, not one with equal contents, so a range replaced in the list
// gives -1.
qint64 TranscriptController::indexOfSpeakerRange(const QBSpeakerRangePtr& range) const {
  if (!range || !ad_.speakerRanges()) return -1;
  const auto& ranges = *ad_.speakerRanges();
  const auto at = std::find(ranges.begin(), ranges.end(), range);
  return at == ranges.end() ? -1 : at - ranges.begin();
}

void TranscriptController::dropCurrentTextView(const char* caller) {
  ad_.setCurrentTextView(nullptr);
  ad_.appendDebugCharacterEditing(
      QStringLiteral("*****\nin %1 self.currentTextView assigned to nil\n").arg(QLatin1String(caller)));
}

void TranscriptController::reloadWholeTableLater() {
  // The table is tested when the block runs, as the host may have been taken away by then.
  MainQueue::post(this, [this] {
    if (table_) table_->reloadData();
  });
}

void TranscriptController::reloadRowsAllSpeakerNames() {
  if (!table_) return;
  for (const qint64 row : table_->rowsWithViews())
    if (isGroupRow(row)) table_->refreshSpeakerRow(row);
}

void TranscriptController::reloadAllTranscriptWordRows() {
  if (!ad_.speakerRanges() || ad_.speakerRanges()->empty()) return;
  // Dropped here because reloadRowsForTableViewIndexes leaves cached heights alone.
  ad_.setRowHeights({});
  std::vector<qint64> rows;
  for (qint64 i = 0; i < static_cast<qint64>(ad_.speakerRanges()->size()); ++i) rows.push_back(2 * i + 1);
  reloadRowsForTableViewIndexes(rows);
}

void TranscriptController::reloadRowsForTableViewIndexes(const std::vector<qint64>& rows) {
  if (!table_) return;
  std::vector<qint64> sorted = rows;
  // Sorting brings duplicates together, which unique needs: 5, 2, 5, 3 becomes 2, 3, 5, so row 2
  // is refreshed and rows 3 and 5 are reloaded once.
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<qint64> wordsRows;
  for (const qint64 row : sorted) {
    if (isGroupRow(row))
      table_->refreshSpeakerRow(row);
    else
      wordsRows.push_back(row);
  }
  if (wordsRows.empty()) return;
  table_->noteHeightsOfRowsChanged(wordsRows);
  table_->reloadWordsRows(wordsRows);
}

void TranscriptController::reloadRowsForWords(const WordList& words) {
  if (words.empty()) return;
  // Captions mode updates its page and timeline in addition; the transcript rows below are still
  // reloaded.
  if (ad_.currentMode() == QBViewingModeCaptions) {
    n_->displayCaptionPageAtTime(n_->playerTime(), true);
    n_->reloadTimelineItemsForWords(words);
  }
  clearSelection();
  // A set, so a range holding several of the words is reloaded once.
  std::set<QBSpeakerRangePtr> ranges;
  for (const QBWordPtr& word : words) {
    if (!word) continue;
    QBSpeakerRangePtr range = word->renderedInSpeakerRange();
    if (!range) range = speakerRangeAtTime(word->start());
    if (range) ranges.insert(range);
  }
  for (const QBSpeakerRangePtr& range : ranges) {
    const qint64 index = indexOfSpeakerRange(range);
    if (index < 0) {
      // The range went since the word was shown: everything is laid out again.
      dropCurrentTextView("reloadRowsForWords");
      ad_.setRowHeights({});
      emit deleteSpeakerRangeButtonStatesResetRequested();
      reloadWholeTableLater();
      // Row reloads already posted for earlier ranges still run, but they check their row first.
      return;
    }
    reloadWordsRowForTableViewIndex(2 * index + 1);
  }
}

// Null words and words whose range is gone are skipped. Each row reload also clears the selection.
void TranscriptController::reloadTranscriptRowsForWords(const WordList& words) {
  std::set<qint64> indexes;
  for (const QBWordPtr& word : words) {
    const qint64 index = word ? indexOfSpeakerRange(word->renderedInSpeakerRange()) : -1;
    if (index >= 0) indexes.insert(index);
  }
  for (const qint64 index : indexes) reloadWordsRowForTableViewIndex(2 * index + 1);
}

void TranscriptController::reloadRowsSpeakerNamesForSpeaker(const QBSpeakerPtr& speaker) {
  if (!ad_.speakerRanges()) return;
  std::vector<qint64> rows;
  const auto& ranges = *ad_.speakerRanges();
  for (qint64 i = 0; i < static_cast<qint64>(ranges.size()); ++i)
    if (ranges[i]->speaker() == speaker) rows.push_back(2 * i);
  // These are all even rows, so they are refreshed in place and no cached height has to be
  // dropped.
  if (!rows.empty()) reloadRowsForTableViewIndexes(rows);
}

// The table reload is only posted, so the captions signal goes out before it has run.
void TranscriptController::reloadTranscriptAfterSpeakerRangeChange() {
  ad_.setRowHeights({});
  emit deleteSpeakerRangeButtonStatesResetRequested();
  dropCurrentTextView("reloadTranscriptAfterSpeakerRangeChange");
  reloadWholeTableLater();
  emit captionsDisplayReloadRequested();
}

void TranscriptController::reloadWordsRowForTableViewIndex(qint64 row) {
  clearSelection();
  // The height is dropped at once, not in the posted block, so a measurement in between already
  // uses the new words.
  if (const QString uuid = speakerRangeUUIDFromRow(row); !uuid.isNull()) ad_.removeRowHeight(uuid);
  // The row is checked against the ranges and the table separately, as their counts can differ
  // until the table reloads. With 3 ranges, row 7 belongs to index 3 and is left alone.
  MainQueue::post(this, [this, row] {
    // The transcript may have changed in between.
    if (!table_ || speakerRangeIndexFromRow(row) >= numberOfRows() / 2 || row >= table_->numberOfRows()) return;
    table_->noteHeightsOfRowsChanged({row});
    table_->reloadWordsRows({row});
  });
}

void TranscriptController::refreshBackgroundForSpeakerRange(const QBSpeakerRangePtr& range) {
  const qint64 index = indexOfSpeakerRange(range);
  if (index >= 0 && table_) table_->redrawSpeakerRow(2 * index);
}

void TranscriptController::preloadRowsToLastMediaTime() {
  const auto& ranges = ad_.speakerRanges();
  const qint64 last = ad_.currentFile() ? ad_.currentFile()->lastMediaTime() : 0;
  if (table_ && ranges && !ranges->empty() && last >= ranges->front()->start()) {
    qint64 k = 0;
    for (qint64 i = 0; i < static_cast<qint64>(ranges->size()) && ranges->at(i)->start() <= last; ++i) {
      // The rectangles are not used; asking for them makes the table measure the rows.
      table_->rectOfRow(2 * i);
      table_->rectOfRow(2 * i + 1);
      // Ends at the last range starting at or before `last`: with starts 0, 4000 and 9000 and a
      // time of 5000, k is 1 and rows 0 to 3 are measured.
      k = i;
    }
    const QRectF words = table_->rectOfRow(2 * k + 1);
    // Below the first screen: its cell must exist before the first scroll reaches it.
    if (words.top() + ad_.lineHeightDisplay() >= table_->visibleHeight()) table_->makeViewAtRow(2 * k + 1);
  }
  // Set even when there was nothing to measure, since wordsCellMade reads it to stop centring on
  // new rows.
  ad_.setHasPreloadedRowsToLastMediaTime(true);
}

#include "moc_TranscriptController.cpp"
