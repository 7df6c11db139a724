#pragma once

#include "state/StateTypes.h"

#include "model/MediaTime.h"
#include "transcript/QBRowText.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class AppState;
class QBScrollAnimation;
class QBTextView;
class TranscriptNeighbours;
class TranscriptTableHost;

// The transcript view's logic: text metrics of the rows and the reaction to scrolling.
class TranscriptController : public QObject {
  Q_OBJECT

 public:
  explicit TranscriptController(AppState& ad, QObject* parent = nullptr);
  ~TranscriptController() override;

  // The width of a words row's text view, and of the text the rows are measured at.
  static constexpr double kRowTextWidth = 470;

  // Row model: each speaker range i is a speaker row 2i (a group row, one grid line high) and a
  // words row 2i + 1.
  qint64 numberOfRows() const;
  static bool isGroupRow(qint64 row) { return row % 2 == 0; }
  static qint64 speakerRangeIndexFromRow(qint64 row) { return row < 0 ? -1 : row / 2; }
  QBSpeakerRangePtr speakerRangeFromRow(qint64 row) const;
  // Null for a row outside the ranges.
  QString speakerRangeUUIDFromRow(qint64 row) const;
  // To the nearest grid line, not up.
  double rowHeightToGrid(double height) const;
  double heightOfRow(qint64 row);
  // Builds the range's row text into its `text` and measures it; a range without words keeps its
  // text and measures one grid line.
  double createAttributedStringForSpeakerRange(qint64 index);
  // While a row is edited its text view grows: keeps the cached height on the grid.
  void updateRowHeightForTextView(qint64 row, double frameHeight);

  // Recomputes the line grid from textSizeDisplay; with a file open, the rows are measured and
  // laid out again on the next turn.
  void updateTextSizeDisplay();
  // The transcript scroll view's visible area moved.
  Q_SLOT void verticalScrollChanged();

  // The table the rows are shown in; without one the reloads only drop cached heights.
  void setTableHost(TranscriptTableHost* host) { table_ = host; }
  // The player, caption engine, search panel and controls; without them each call does the least.
  void setNeighbours(TranscriptNeighbours* neighbours);

  // Row reloads. Each drops the cached heights of the rows it reloads; the table shows the
  // change. Steps marked deferred run on the next turn of the main loop.
  void reloadRowsAllSpeakerNames();
  void reloadAllTranscriptWordRows();
  // Even rows are refreshed in place, odd rows get new heights and are reloaded; the caller drops
  // their cached heights.
  void reloadRowsForTableViewIndexes(const std::vector<qint64>& rows);
  // The rows of the ranges holding the words (rendered there, or by start time); a range gone
  // since reloads the whole table.
  void reloadRowsForWords(const WordList& words);
  // The rows of the ranges that rendered the words; no time fallback.
  void reloadTranscriptRowsForWords(const WordList& words);
  void reloadRowsSpeakerNamesForSpeaker(const QBSpeakerPtr& speaker);
  void reloadTranscriptAfterSpeakerRangeChange();
  // Deferred: a row gone by then is left alone.
  void reloadWordsRowForTableViewIndex(qint64 row);
  void refreshBackgroundForSpeakerRange(const QBSpeakerRangePtr& range);
  // Measures the rows down to the open file's last play time before the transcript shows, and
  // makes that row's cell when it lies below the first screen.
  void preloadRowsToLastMediaTime();

  // The range whose time holds `ms` (binary search on the starts), or null.
  QBSpeakerRangePtr speakerRangeAtTime(qint64 ms) const;
  qint64 indexOfSpeakerRange(const QBSpeakerRangePtr& range) const;
  // The middle of the capitals of the word's line in table coordinates, from its speaker range's
  // row; none when the word is not laid out in a range's text.
  std::optional<double> wordLineY(const QBWordPtr& word) const;

  // --- The current word and following playback ---

  // Makes the word at `time` current, draws it in its row and keeps it on screen. isForced: search
  // even when the cached span holds, never animate; scrollToCenter: centre the word's line instead
  // of following it; shouldAutoScroll: scroll at all. Called once per new video frame while
  // playing: most calls end at the cached span, and stepping moves one word and one range a call.
  void highlightWordAtTime(MediaTime time, bool isForced, bool scrollToCenter, bool shouldAutoScroll);
  // The highlight at the player's time, forced and centred (the switch to a loaded transcript).
  void highlightWordAtPlayerTime();
  // A words row's cell was made (not while words are edited, which the cell checks first): replays
  // a mouse-down that arrived before the cell existed, or, when the row holds the last media time,
  // asks on the next turn for a forced highlight there. Returns whether a mouse-down was replayed
  // (the cell then shows the arrow cursor).
  bool wordsRowCellMade(qint64 row);
  // Whether the words row's cell shows the pre-first-word indicator when it is made.
  bool showsBeforeFirstWordIndicator(qint64 row) const;
  // Underlines the word groups touched by the run from w1 to w2 in `view`.
  void applyGroupIndicatorForSelectionFromWord(const QBWordPtr& w1, const QBWordPtr& w2, QBTextView* view);
  // Animates the transcript to the nearest grid line.
  void scrollToGrid();
  // The line the current word's capitals sit in the middle of, in table coordinates; null when
  // the word is not laid out in the row.
  std::optional<double> currentWordLineY(qint64 row) const;
  std::optional<double> wordLineY(const QBWordPtr& word, qint64 row) const;

  // The table's mouse: the speaker row whose delete button shows for a point in the table (the
  // 480-point band in the middle of `bounds`), or -1.
  qint64 deleteButtonRowForPoint(const QPointF& point, const QRectF& bounds);
  void mouseMovedInTable(const QPointF& point, const QRectF& bounds);
  void mouseExitedTable();
  // The transcript follows the playhead: the wheel scrolls it only while the player stands.
  bool acceptsWheelScroll() const;

  // --- Word selection ---

  bool hasMultipleWordsSelected() const;
  // The selected words sorted by start; the current word alone without a selection.
  WordList getSelectedWords() const;
  // Word selection: none.
  void clearSelection();
  // Draws the run from a to b (one speaker range) as the selection; with shouldLocate the player
  // moves to its first word.
  void highlightFromWord(const QBWordPtr& a, const QBWordPtr& b, bool isForced, bool shouldLocate = true);
  // Moves the first or the last word of the selection by `offset` words, never out of its range.
  void changeSelectionStartWordWithOffset(qint64 offset);
  void changeSelectionEndWordWithOffset(qint64 offset);
  // Shift+Left (left) or Shift+Right: the first key sets which end moves.
  void extendSelectionByKey(bool left);
  // A press and a drag in the words row of range `rangeIndex`, at a point of its text view.
  void mouseDownOnTextViewAtPoint(const QPointF& point, qint64 rangeIndex);
  void mouseDraggedOnTextViewAtPoint(const QPointF& point, qint64 rangeIndex);
  // The word under a point of the range's text view; the blank between two words gives the next.
  QBWordPtr wordFromPoint(const QPointF& point, qint64 rangeIndex) const;
  // Whether a point lies outside the text that an open edit may change.
  bool pointIsExternal(const QPointF& point, qint64 rangeIndex) const;

  // --- Cells ---

  // The table made the cell of words row `row`: a click kept for that range while its row was
  // away is replayed on the next turn; otherwise, unless an edit is open, a row holding the media
  // time (or the first row before the first word) asks for the forced highlight on the next turn.
  void wordsCellMade(qint64 row);
  // A press and a drag in a row's text view (nothing while a caption editor is open). While words
  // are edited, a press outside them finishes the edit and is kept for the row's new cell.
  void textViewMousePressed(const QPointF& point, qint64 rangeIndex);
  void textViewMouseDragged(const QPointF& point, qint64 rangeIndex);
  // A mouse-up in a row's text view: a double click (`clicks` 2 or more) with no edit open edits
  // the selected words with their text selected; then the override controls follow.
  void textViewMouseReleased(const QPointF& point, qint64 rangeIndex, int clicks);

 signals:
  void textSizeDisplayApplied();
  // The selection went: the words-override control and the caption buttons follow it.
  void selectionCleared();
  // A range was removed while its words were reloaded; the delete buttons start over.
  void deleteSpeakerRangeButtonStatesResetRequested();
  void captionsDisplayReloadRequested();
  // The open word edit is to be finished (with or without playback resuming).
  void editFinishRequested(bool resumePlayback);
  // Word editing starts an edit of the selected words in `mode` (WordEditingController's modes).
  void editStartRequested(qint64 mode);

 private:
  QFont rowFont() const;
  void dropCurrentTextView(const char* caller);
  void reloadWholeTableLater();

  bool fastSpanHolds(qint64 t) const;
  bool isModeTranscriptOrCaptions() const;
  // The time a newly made row highlights: the player's once it has located to the last media time.
  qint64 lastShownTimeMs() const;
  void markWordPlayed(const QBWordPtr& word);
  void setCurrentWord(const QBWordPtr& word, qint64 index);
  // Adopts `view` as the current text view, logging the change as the edit diagnostics expect.
  void adoptCurrentTextView(QBTextView* view, const char* method, const char* editingLine, bool stepping);
  void removeCurrentHighlight();
  // Whether `run` lies in the text `view` shows now (logged with `caller` when not).
  bool runFitsView(QBTextView* view, QBTextRun run, const char* caller) const;
  QString timeDisplayText(const MediaTime& time) const;
  bool searchCaptionWord(const MediaTime& time, qint64 t, qint64& row);
  void scrollForHighlight(qint64 row, bool animate, bool scrollToCenter);
  void stopScrollAnimation();
  void jumpLater(double y);
  void scrollToYAnimated(double y, bool animate);
  void startScrollAnimation(double y);
  QColor brandColour(double alphaFactor = 1) const;
  void moveSelectionEnd(bool first, qint64 offset);
  qint64 indexOfWord(const QBWordPtr& word) const;
  qint64 characterIndexAt(const QPointF& point, qint64 rangeIndex) const;
  // The media time a newly shown row is highlighted at: the player's once the file has located
  // to its last time, that last time before.
  qint64 highlightTimeForNewRow() const;

  TranscriptTableHost* table_ = nullptr;
  TranscriptNeighbours* n_ = nullptr;
  std::vector<std::unique_ptr<QBScrollAnimation>> animations_;

  AppState& ad_;
};
