#pragma once

#include <QRectF>
#include <QtGlobal>

#include <vector>

// The table operations the transcript logic asks of the transcript table, so that the row,
// reload and highlight logic runs in core and is tested against a fake table. Rows are table
// rows: speaker range i is the speaker row 2i and the words row 2i + 1.
class TranscriptTableHost {
 public:
  virtual ~TranscriptTableHost() = default;

  virtual qint64 numberOfRows() const = 0;
  // Rows whose views exist now (on screen or kept for the next screen).
  virtual std::vector<qint64> rowsWithViews() const = 0;
  // Refreshes the speaker row's existing view in place (its name and pop-up); a row without a
  // view is skipped. Its height and the scroll position stay.
  virtual void refreshSpeakerRow(qint64 row) = 0;
  // Redraws the speaker row's existing view, if it has one.
  virtual void redrawSpeakerRow(qint64 row) = 0;
  // The heights of these rows changed: the table asks for them again.
  virtual void noteHeightsOfRowsChanged(const std::vector<qint64>& rows) = 0;
  // Reloads the words cells of these rows (their content column).
  virtual void reloadWordsRows(const std::vector<qint64>& rows) = 0;
  // Reloads every row.
  virtual void reloadData() = 0;
  // The row's rectangle in the table; asking for it measures the rows up to it.
  virtual QRectF rectOfRow(qint64 row) = 0;
  // Makes the words row's cell if it has none.
  virtual void makeViewAtRow(qint64 row) = 0;
  // Height of the transcript scroll view's frame.
  virtual double visibleHeight() const = 0;
};
