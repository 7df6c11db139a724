#pragma once

#include "transcript/QBRowText.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <utility>
#include <vector>

class EditableTextView;
class QBTextView;

// The table operations the transcript logic asks of the transcript table, so that the row,
// reload and highlight logic runs in core and is tested against a fake table. Rows are table
// rows: speaker range i is the speaker row 2i and the words row 2i + 1. Coordinates are the
// table's own (its content, not its viewport): y = 0 is the top of the first row.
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

  // --- The current word, the selection and scrolling ---

  // The text view of the words row's cell; with `make` the cell is made when the row has none
  // (and the row is then laid out), without it null is returned for a row without a cell. The
  // pointer is only an identity to the logic: it is handed back to the operations below.
  virtual QBTextView* textViewAtRow(qint64 row, bool make) = 0;
  // The view as the editing interface (the same object), or null where there is none.
  virtual EditableTextView* editableTextView(QBTextView* /*view*/) const { return nullptr; }
  // The words row a text view shows now, or -1 (a recycled or dropped view).
  virtual qint64 rowOfTextView(const QBTextView* view) const = 0;
  // Takes away the view's highlighted range and group indicator overlays and repaints them away.
  virtual void removeHighlight(QBTextView* view) = 0;
  // The view's `highlightedRange` overlay: `run` of its text drawn in `colour` (the current
  // word, or the selected run). Replaces an earlier one; repaints the lines it touches.
  virtual void setHighlightedRange(QBTextView* view, QBTextRun run, const QColor& colour) = 0;
  // The view's group indicator overlays: each of `runs` underlined (single, one point) in
  // `colour`; the view's `groupIndicatorRange` is their span. Replaces earlier ones.
  virtual void setGroupIndicatorRanges(QBTextView* view, const std::vector<QBTextRun>& runs, const QColor& colour) = 0;
  // Paints again the lines of the view that `run` touches, after a change of its row text's
  // styles (a word heard).
  virtual void repaintTextView(QBTextView* /*view*/, QBTextRun /*run*/) {}
  // Shows or hides the pre-first-word indicator (">") of the words row's existing cell; a row
  // without a cell is left alone.
  virtual void setBeforeFirstWordIndicatorShown(qint64 row, bool shown) = 0;
  // Where the row's text starts below the top of its cell: the text view's frame y plus the text
  // container's origin y. A point in text view coordinates is a point in the row text's layout.
  virtual double textTopInRow(qint64 row) const = 0;

  // The visible part of the table: y is the scroll offset, height the visible height.
  virtual QRectF visibleRect() const = 0;
  // The rows meeting `rect`: the first one and how many, (0, 0) for none.
  virtual std::pair<qint64, qint64> rowsInRect(const QRectF& rect) = 0;
  // The row at table y, or -1 outside the rows.
  virtual qint64 rowAtY(double y) = 0;
  // Scrolls at once so that `point` is the visible area's top-left (clamped by the table).
  virtual void scrollToPoint(const QPointF& point) = 0;

  // The height the current word is centred in while scrubbing or on a search result: the files
  // container's height less 20 and less the transcript toolbar's height.
  virtual double centringHeight() const = 0;
  // The speaker-range controls sit beside the current word's line: their vertical position in
  // table coordinates (the middle of the line's capitals).
  virtual double speakerRangeControlsY() const = 0;
  virtual void setSpeakerRangeControlsY(double y) = 0;
};
