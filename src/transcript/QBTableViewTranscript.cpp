/*
 * Shows the transcript as a scrolling column of rows and keeps cell widgets for a band around the
 * viewport. Row heights from the controller are summed into offsets, and these drive the scroll
 * range, the hit tests and the cell positions. Reloads, scrolling, resizing and height changes
 * lead to layoutCells(), which works out the band, recycles the cells outside it and fills the
 * gaps from the spare lists or with new widgets. A cell can change rows during its life, so mouse
 * and height signals from its text view look the row up when they arrive.
 */
#include "QBTableViewTranscript.h"

#include "widgets/Appearance.h"
#include "state/AppState.h"
#include "model/QBSpeakerRange.h"
#include "transcript/QBRowText.h"
#include "transcript/QBTextView.h"
#include "transcript/QBTranscriptCells.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"

#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

QBTableViewTranscript::QBTableViewTranscript(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("tableView"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setPalette(Appearance::lightPanelPalette());
  QPalette white = viewport()->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::Base, Qt::white);
  viewport()->setPalette(white);
  viewport()->setAutoFillBackground(true);
  // Moves over the cells reach the table too: they do not track the mouse themselves.
  viewport()->setMouseTracking(true);
  // offsets_ has one entry more than there are rows, so back() is the content height and stays
  // readable, as 0, when the table is empty.
  offsets_.assign(1, 0.0);
}

QBTableViewTranscript::~QBTableViewTranscript() {
  // The state must not keep a text view of a cell that goes with the table.
  recycleAll();
}

void QBTableViewTranscript::setController(TranscriptController* controller, AppState* ad, SpeakersController* speakers) {
  recycleAll();
  if (speakers_) disconnect(speakers_, nullptr, this, nullptr);
  controller_ = controller;
  ad_ = ad;
  speakers_ = speakers;
  if (speakers_) {
    // The delete buttons' states are the controller's; the loaded cells run the fades it asks for.
    connect(speakers_, &SpeakersController::deleteSpeakerRangeButtonFadeRequested, this, [this](qint64 row, bool in) {
      QBTableCellViewSpeakerRange* cell = speakerCellAtRow(row);
      if (!cell) return;
      if (in) {
        cell->showDeleteSpeakerRangeButton(row);
      } else {
        cell->hideDeleteSpeakerRangeButton(row);
      }
    });
    connect(speakers_, &SpeakersController::deleteSpeakerRangeButtonHideRequested, this, [this](qint64 row) {
      if (QBTableCellViewSpeakerRange* cell = speakerCellAtRow(row)) cell->hideDeleteSpeakerRangeButtonNow();
    });
  }
  reloadData();
}

void QBTableViewTranscript::setOverlayLayout(std::function<void(QBTableViewTranscript*)> layout) {
  overlayLayout_ = std::move(layout);
  if (overlayLayout_) overlayLayout_(this);
}

// ---- Rows and their offsets --------------------------------------------------------------------

void QBTableViewTranscript::measureUpTo(qint64 row) {
  // Starts at the first row not yet measured, so known rows cost nothing. Heights 30, 100 and 30
  // give offsets 0, 30, 130 and 160. With no rows the clamp gives -1 and nothing is touched.
  row = std::min(row, rowCount_ - 1);
  for (qint64 r = measured_; r <= row; ++r) {
    heights_[static_cast<size_t>(r)] = controller_->heightOfRow(r);
    offsets_[static_cast<size_t>(r + 1)] = offsets_[static_cast<size_t>(r)] + heights_[static_cast<size_t>(r)];
  }
  measured_ = std::max(measured_, row + 1);
}

void QBTableViewTranscript::updateScrollRange() {
  measureUpTo(rowCount_ - 1);
  const double total = offsets_.back();
  QScrollBar* bar = verticalScrollBar();
  const int page = viewport()->height();
  bar->setPageStep(page);
  bar->setSingleStep(ad_ ? std::max(1, static_cast<int>(std::lround(ad_->lineHeightDisplay()))) : 20);
  // The height is rounded up so the last fraction of a pixel can be reached: 1200.4 of content in
  // a page of 500 gives 0 to 701. A smaller range can move the value, which runs
  // scrollContentsBy() and layoutCells() before this returns, so the offsets must be complete by
  // now.
  bar->setRange(0, std::max(0, static_cast<int>(std::ceil(total)) - page));
}

qint64 QBTableViewTranscript::rowAtY(double y) {
  if (y < 0 || rowCount_ == 0) return -1;
  measureUpTo(rowCount_ - 1);
  if (y >= offsets_.back()) return -1;
  // offsets_ is sorted: the last row whose top is at or above y.
  const auto above = std::upper_bound(offsets_.begin(), offsets_.end(), y);
  // With offsets 0, 30, 130, 160, a y of 30 finds 130 at index 2 and returns row 1: a shared edge
  // belongs to the lower row, and a row of no height is passed over.
  return static_cast<qint64>(above - offsets_.begin()) - 1;
}

std::pair<qint64, qint64> QBTableViewTranscript::rowsInRect(const QRectF& rect) {
  if (rowCount_ == 0 || rect.isEmpty()) return {0, 0};
  measureUpTo(rowCount_ - 1);
  const double top = std::max(0.0, rect.top());
  const double bottom = std::min(offsets_.back(), rect.bottom());
  if (top >= bottom) return {0, 0};
  const qint64 first = rowAtY(top);
  // The row holding the last point above the bottom edge.
  const auto below = std::lower_bound(offsets_.begin(), offsets_.end(), bottom);
  // lower_bound keeps out a row that merely touches the bottom edge. With offsets 0, 30, 130, 160
  // and a bottom of 130 it stops at index 2, so the last row is 1; the result is the first row and
  // a count.
  const qint64 last = static_cast<qint64>(below - offsets_.begin()) - 1;
  return {first, last - first + 1};
}

QRectF QBTableViewTranscript::rectOfRow(qint64 row) {
  if (row < 0 || row >= rowCount_) return {};
  measureUpTo(row);
  return QRectF(0, offsets_[static_cast<size_t>(row)], viewport()->width(), heights_[static_cast<size_t>(row)]);
}

void QBTableViewTranscript::noteHeightsOfRowsChanged(const std::vector<qint64>& rows) {
  qint64 first = measured_;
  for (const qint64 row : rows) {
    if (row < 0 || row >= measured_) continue;
    heights_[static_cast<size_t>(row)] = controller_->heightOfRow(row);
    first = std::min(first, row);
  }
  // Just the offsets after the lowest changed row move. If no row qualified, first is still
  // measured_ and the loop does not run.
  for (qint64 r = first; r < measured_; ++r)
    offsets_[static_cast<size_t>(r + 1)] = offsets_[static_cast<size_t>(r)] + heights_[static_cast<size_t>(r)];
  updateScrollRange();
  layoutCells();
}

QRectF QBTableViewTranscript::visibleRect() const {
  return QRectF(0, scrollY(), viewport()->width(), viewport()->height());
}

double QBTableViewTranscript::visibleHeight() const { return viewport()->height(); }

double QBTableViewTranscript::scrollY() const { return verticalScrollBar()->value(); }

void QBTableViewTranscript::scrollToPoint(const QPointF& point) {
  verticalScrollBar()->setValue(static_cast<int>(std::lround(point.y())));
}

double QBTableViewTranscript::contentColumnX() const {
  // At 801 wide the middle 400.5 becomes 400, and half the column width is taken off. In a view
  // narrower than the column the result is negative, cutting both sides.
  return std::floor(viewport()->width() / 2.0) - QBTableCellViewWords::kWidth / 2;
}

// ---- Reloads -------------------------------------------------------------------------------------

void QBTableViewTranscript::reloadData() {
  recycleAll();
  // The reused cells hide their delete buttons, and row indexes may now mean other ranges: the
  // buttons' states start again, so the next mouse move shows the button under it.
  if (speakers_) speakers_->resetAllDeleteSpeakerRangeButtonStates();
  rowCount_ = controller_ ? controller_->numberOfRows() : 0;
  heights_.assign(static_cast<size_t>(rowCount_), 0.0);
  offsets_.assign(static_cast<size_t>(rowCount_) + 1, 0.0);
  // Marks all heights as unknown, so updateScrollRange() fetches every one again before
  // layoutCells() relies on them.
  measured_ = 0;
  updateScrollRange();
  layoutCells();
}

void QBTableViewTranscript::reloadWordsRows(const std::vector<qint64>& rows) {
  for (const qint64 row : rows) {
    if (!wordsCells_.count(row)) continue;
    // The cell goes to the end of the spare list and wordsCell() takes it from there, so the same
    // widget is set up again and wordsCellMade is emitted. If the row has lost its words, the cell
    // stays spare.
    recycle(row);
    wordsCell(row, true);
  }
  layoutCells();
}

void QBTableViewTranscript::refreshSpeakerRow(qint64 row) {
  QBTableCellViewSpeakerRange* cell = speakerCellAtRow(row);
  if (!cell || !controller_) return;
  const QBSpeakerRangePtr range = controller_->speakerRangeFromRow(row);
  if (!range) return;
  const qint64 index = TranscriptController::speakerRangeIndexFromRow(row);
  cell->configure(range, speakers_ ? speakers_->buildSpeakerRangePopupForDataRow(index, false)
                                   : SpeakersController::SpeakerRangePopup{},
                  ad_->textSizeDisplay(), ad_->lineHeightDisplay());
}

void QBTableViewTranscript::redrawSpeakerRow(qint64 row) {
  if (QBTableCellViewSpeakerRange* cell = speakerCellAtRow(row)) cell->update();
}

// Returns a sorted copy of the row numbers, so callers can recycle cells while they walk through
// it; the maps themselves lose entries during that.
std::vector<qint64> QBTableViewTranscript::rowsWithViews() const {
  std::vector<qint64> rows;
  for (const auto& [row, cell] : speakerCells_) rows.push_back(row);
  for (const auto& [row, cell] : wordsCells_) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  return rows;
}

void QBTableViewTranscript::makeViewAtRow(qint64 row) {
  if (TranscriptController::isGroupRow(row)) {
    // makeSpeakerCell() indexes by row without checks of its own, so range and duplicates are
    // tested here. A cell made outside the band lives until the next layoutCells().
    if (row >= 0 && row < rowCount_ && !speakerCells_.count(row)) makeSpeakerCell(row);
    return;
  }
  wordsCell(row, true);
}

// ---- Cells ---------------------------------------------------------------------------------------

QBTableCellViewWords* QBTableViewTranscript::wordsCellAtRow(qint64 row) const {
  const auto it = wordsCells_.find(row);
  return it == wordsCells_.end() ? nullptr : it->second;
}

QBTableCellViewSpeakerRange* QBTableViewTranscript::speakerCellAtRow(qint64 row) const {
  const auto it = speakerCells_.find(row);
  return it == speakerCells_.end() ? nullptr : it->second;
}

qint64 QBTableViewTranscript::rowOfTextView(const QBTextView* view) const {
  if (!view) return -1;
  // Spare cells are not in this map, so their views give -1. The setters below use that as the
  // test for a view still showing a row; the given pointer is compared, not dereferenced.
  for (const auto& [row, cell] : wordsCells_)
    if (cell->textView() == view) return row;
  return -1;
}

QBTextView* QBTableViewTranscript::textViewAtRow(qint64 row, bool make) {
  QBTableCellViewWords* cell = wordsCell(row, make);
  return cell ? cell->textView() : nullptr;
}

// The logic holds a text view only as long as its cell shows a row: a view handed back after its
// cell went to another row is left alone.
EditableTextView* QBTableViewTranscript::editableTextView(QBTextView* view) const {
  return rowOfTextView(view) >= 0 ? view : nullptr;
}

void QBTableViewTranscript::removeHighlight(QBTextView* view) {
  if (rowOfTextView(view) >= 0) view->removeHighlight();
}

void QBTableViewTranscript::repaintTextView(QBTextView* view, QBTextRun) {
  if (rowOfTextView(view) >= 0) view->update();
}

void QBTableViewTranscript::setHighlightedRange(QBTextView* view, QBTextRun run, const QColor& colour) {
  if (rowOfTextView(view) >= 0) view->setHighlightedRange(run, colour);
}

void QBTableViewTranscript::setGroupIndicatorRanges(QBTextView* view, const std::vector<QBTextRun>& runs,
                                                    const QColor& colour) {
  if (rowOfTextView(view) >= 0) view->setGroupIndicatorRanges(runs, colour);
}

void QBTableViewTranscript::setBeforeFirstWordIndicatorShown(qint64 row, bool shown) {
  if (QBTableCellViewWords* cell = wordsCellAtRow(row)) cell->preFirstWordIndicator()->setVisible(shown);
}

double QBTableViewTranscript::textTopInRow(qint64) const { return QBTableCellViewWords::kTextTop; }

void QBTableViewTranscript::setSpeakerRangeControlsY(double y) {
  speakerRangeControlsY_ = y;
  if (overlayLayout_) overlayLayout_(this);
}

QBTableCellViewWords* QBTableViewTranscript::wordsCell(qint64 row, bool make) {
  if (QBTableCellViewWords* cell = wordsCellAtRow(row)) return cell;
  if (!make || !controller_ || TranscriptController::isGroupRow(row) || row < 0 || row >= rowCount_) return nullptr;
  measureUpTo(row);
  const QBSpeakerRangePtr range = controller_->speakerRangeFromRow(row);
  // A range that never had words has no text, and no cell.
  if (!range || !range->text() || range->text()->string().isEmpty()) return nullptr;

  QBTableCellViewWords* cell = nullptr;
  if (!spareWords_.empty()) {
    cell = spareWords_.back();
    spareWords_.pop_back();
  } else {
    cell = new QBTableCellViewWords(*ad_, viewport());
    // Connected once per widget, since a spare cell keeps its connections. The lambda holds the
    // cell and not the row, because the same cell may show another row by the time of the press.
    connect(cell->textView(), &QBTextView::mousePressed, this, [this, cell](QPointF p) {
      const qint64 r = rowOfTextView(cell->textView());
      if (r >= 0) emit textViewPressed(p, TranscriptController::speakerRangeIndexFromRow(r));
    });
    connect(cell->textView(), &QBTextView::mouseDragged, this, [this, cell](QPointF p) {
      const qint64 r = rowOfTextView(cell->textView());
      if (r >= 0) emit textViewDragged(p, TranscriptController::speakerRangeIndexFromRow(r));
    });
    connect(cell->textView(), &QBTextView::mouseReleased, this, [this, cell](QPointF p, int clicks) {
      const qint64 r = rowOfTextView(cell->textView());
      if (r >= 0) emit textViewReleased(p, TranscriptController::speakerRangeIndexFromRow(r), clicks);
    });
    cell->textView()->setRowLookup([this](const QBTextView* view) { return rowOfTextView(view); });
    // The edited row grows and shrinks with its text view.
    connect(cell->textView(), &QBTextView::frameHeightChanged, this, [this, cell](double height) {
      const qint64 r = rowOfTextView(cell->textView());
      if (r < 0 || !controller_) return;
      // The controller takes the new height first, because noteHeightsOfRowsChanged() asks it for
      // the row's height again. During a layout pass the offsets are still updated, but the nested
      // layoutCells() returns at once.
      controller_->updateRowHeightForTextView(r, height);
      noteHeightsOfRowsChanged({r});
    });
  }
  cell->configure(range);
  cell->textView()->setEditing(textViewEditing_);
  // Set on each use, so a cell that showed the mark in row 1 does not carry it to another row.
  cell->preFirstWordIndicator()->setVisible(row == 1 && ad_->isBeforeFirstWord());
  // placeCell() finds the cell through this map, and so can handlers of wordsCellMade, which is
  // why the signal comes last.
  wordsCells_[row] = cell;
  placeCell(row);
  cell->show();
  emit wordsCellMade(row);
  return cell;
}

QBTableCellViewSpeakerRange* QBTableViewTranscript::makeSpeakerCell(qint64 row) {
  QBTableCellViewSpeakerRange* cell = nullptr;
  if (!spareSpeakers_.empty()) {
    cell = spareSpeakers_.back();
    spareSpeakers_.pop_back();
  } else {
    cell = new QBTableCellViewSpeakerRange(viewport());
    if (speakers_) {
      connect(cell, &QBTableCellViewSpeakerRange::speakerMenuItemChosen, speakers_, &SpeakersController::changedSpeakerPopup);
      connect(cell, &QBTableCellViewSpeakerRange::speakerMenuClosed, speakers_, &SpeakersController::menuDidClose);
      connect(cell, &QBTableCellViewSpeakerRange::deleteSpeakerRangePressed, speakers_,
              &SpeakersController::deleteSpeakerRange);
      connect(cell, &QBTableCellViewSpeakerRange::deleteButtonFadeFinished, speakers_,
              &SpeakersController::deleteSpeakerRangeButtonFadeFinished);
    }
  }
  speakerCells_[row] = cell;
  measureUpTo(row);
  placeCell(row);
  const QBSpeakerRangePtr range = controller_->speakerRangeFromRow(row);
  const qint64 index = TranscriptController::speakerRangeIndexFromRow(row);
  // The test for a range comes first because two null pointers compare equal, which would ask for
  // a menu on a row without a range.
  const bool showMenu = range && ad_->pendingSpeakerMenuRange() == range;
  cell->configure(range,
                  speakers_ ? speakers_->buildSpeakerRangePopupForDataRow(index, showMenu)
                            : SpeakersController::SpeakerRangePopup{},
                  ad_->textSizeDisplay(), ad_->lineHeightDisplay());
  cell->show();
  return cell;
}

void QBTableViewTranscript::placeCell(qint64 row) {
  // Both edges are rounded, not the height, so neighbours share an edge. Offsets 30.4, 60.8 and
  // 91.2 become 30, 61 and 91, giving heights 31 and 30 with no gap; two rounded heights of 30
  // would leave a pixel open.
  const double top = std::round(offsets_[static_cast<size_t>(row)]);
  const double bottom = std::round(offsets_[static_cast<size_t>(row) + 1]);
  const int y = static_cast<int>(top - scrollY());
  const int height = static_cast<int>(bottom - top);
  if (QBTableCellViewSpeakerRange* cell = speakerCellAtRow(row)) {
    cell->setGeometry(0, y, viewport()->width(), height);
  } else if (QBTableCellViewWords* words = wordsCellAtRow(row)) {
    words->setGeometry(static_cast<int>(contentColumnX()), y, static_cast<int>(QBTableCellViewWords::kWidth), height);
  }
}

namespace {

// Takes the row's cell out of `cells`, clears it and keeps it in `spare`.
template <typename Cell>
void recycleCell(std::map<qint64, Cell*>& cells, std::vector<Cell*>& spare, qint64 row) {
  const auto it = cells.find(row);
  if (it == cells.end()) return;
  Cell* cell = it->second;
  // Out of the map before it is cleared: signals that the clearing sets off in a text view then
  // find no row and are ignored. The widget stays a child of the viewport, which deletes it.
  cells.erase(it);
  cell->prepareForReuse();
  cell->hide();
  spare.push_back(cell);
}

}  // namespace

void QBTableViewTranscript::recycle(qint64 row) {
  recycleCell(wordsCells_, spareWords_, row);
  recycleCell(speakerCells_, spareSpeakers_, row);
}

void QBTableViewTranscript::recycleAll() {
  for (const qint64 row : rowsWithViews()) recycle(row);
}

void QBTableViewTranscript::layoutCells() {
  // Placing cells can resize text views and run callbacks that ask for a layout again; such nested
  // calls stop here.
  if (layingOut_) return;
  layingOut_ = true;
  const double h = viewport()->height();
  const double total = offsets_.back();
  // An empty band: each existing row is greater than -2 and gets recycled, and the loop below does
  // not run.
  qint64 first = -1, last = -2;
  if (rowCount_ > 0 && controller_ && total > 0) {
    // At scroll 1000 and height 600 the band runs from 700 to 1900. The limit of total - 0.5 keeps
    // y inside the content, where rowAtY() still finds a row.
    first = std::max<qint64>(0, rowAtY(std::clamp(scrollY() - h / 2, 0.0, total - 0.5)));
    last = rowAtY(std::clamp(scrollY() + h + h / 2, 0.0, total - 0.5));
    if (last < 0) last = rowCount_ - 1;
  }
  // Cells leaving the band are freed first, so the rows entering it can use them instead of new
  // widgets.
  for (const qint64 row : rowsWithViews())
    if (row < first || row > last) recycle(row);
  for (qint64 row = first; row <= last; ++row) {
    if (TranscriptController::isGroupRow(row)) {
      if (!speakerCells_.count(row)) makeSpeakerCell(row);
    } else {
      wordsCell(row, true);
    }
    placeCell(row);
  }
  if (overlayLayout_) overlayLayout_(this);
  layingOut_ = false;
}

void QBTableViewTranscript::scrollContentsBy(int, int dy) {
  // The cells move with the pixels; only the rows entering the band are made.
  viewport()->scroll(0, dy);
  layoutCells();
  emit verticalScrollChanged();
}

void QBTableViewTranscript::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
  layoutCells();
}

void QBTableViewTranscript::wheelEvent(QWheelEvent* event) {
  if (wheelAccepts_ && !wheelAccepts_()) {
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

void QBTableViewTranscript::mouseMoveEvent(QMouseEvent* event) {
  // The event is in viewport coordinates: 40 down at scroll 1000 is reported as 1040 in the
  // content.
  emit mouseMovedInTable(event->position() + QPointF(0, scrollY()), QRectF(0, 0, viewport()->width(), offsets_.back()));
  QAbstractScrollArea::mouseMoveEvent(event);
}

void QBTableViewTranscript::leaveEvent(QEvent* event) {
  emit mouseExitedTable();
  QAbstractScrollArea::leaveEvent(event);
}

#include "moc_QBTableViewTranscript.cpp"
