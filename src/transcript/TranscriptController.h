#pragma once

#include "app/state/StateTypes.h"

#include <QFont>
#include <QObject>
#include <QString>

class AppState;
class TranscriptTableHost;

// The transcript view's logic: text metrics of the rows and the reaction to scrolling.
class TranscriptController : public QObject {
  Q_OBJECT

 public:
  explicit TranscriptController(AppState& ad, QObject* parent = nullptr);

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

  // Word selection: none.
  void clearSelection();

 signals:
  void textSizeDisplayApplied();
  // The selection went: the words-override control and the caption buttons follow it.
  void selectionCleared();
  // A range was removed while its words were reloaded; the delete buttons start over.
  void deleteSpeakerRangeButtonStatesResetRequested();
  void captionsDisplayReloadRequested();

 private:
  QFont rowFont() const;
  void dropCurrentTextView(const char* caller);
  void reloadWholeTableLater();

  TranscriptTableHost* table_ = nullptr;

  AppState& ad_;
};
