/*
 * Lets the transcript logic run without a real table. Geometry is not stored but summed from the
 * controller's row heights on each call, and scrolling moves an offset that visibleRect() reports.
 * Text views are made on request, one record per odd row, and are passed about as opaque pointers
 * that this class turns back into records. Other requests are kept in public fields for the test
 * to inspect.
 */
#pragma once

#include "transcript/TranscriptController.h"
#include "transcript/TranscriptTableHost.h"

#include <QColor>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

// A table that records what it was asked; rows are measured through the controller, as the
// real table asks for heights. Its text views are plain records standing for the real ones: the
// logic only hands their pointers back.
class FakeTable : public TranscriptTableHost {
 public:
  struct View {
    qint64 row = -1;
    // A location of -1 marks no highlight; removeHighlight() returns to it.
    QBTextRun highlighted{-1, 0};
    QColor highlightColour;
    std::vector<QBTextRun> groups;
    QColor groupColour;
    int removals = 0;
    std::vector<QBTextRun> repainted;  // runs whose lines were painted again
  };

  explicit FakeTable(TranscriptController& transcript) : transcript_(transcript) {}
  qint64 numberOfRows() const override { return transcript_.numberOfRows(); }
  std::vector<qint64> rowsWithViews() const override { return views; }
  void refreshSpeakerRow(qint64 row) override { refreshed.push_back(row); }
  void redrawSpeakerRow(qint64 row) override { redrawn.push_back(row); }
  void noteHeightsOfRowsChanged(const std::vector<qint64>& rows) override {
    heightsChanged.insert(heightsChanged.end(), rows.begin(), rows.end());
    // The heights are thrown away; the call itself matters, because it makes the controller
    // measure the changed rows again.
    for (const qint64 row : rows) transcript_.heightOfRow(row);
  }
  void reloadWordsRows(const std::vector<qint64>& rows) override {
    reloaded.insert(reloaded.end(), rows.begin(), rows.end());
  }
  void reloadData() override { ++wholeReloads; }
  QRectF rectOfRow(qint64 row) override {
    double y = 0;
    for (qint64 r = 0; r < row; ++r) y += transcript_.heightOfRow(r);
    return QRectF(0, y, 510, transcript_.heightOfRow(row));
  }
  void makeViewAtRow(qint64 row) override { made.push_back(row); }
  double visibleHeight() const override { return screen; }

  QBTextView* textViewAtRow(qint64 row, bool make) override {
    // Even rows and rows out of range have no text view, whatever make says.
    if (row < 0 || row >= numberOfRows() || row % 2 == 0) return nullptr;
    auto found = textViews.find(row);
    if (found == textViews.end()) {
      // With make false only an existing record is returned. refuseCells lets a test play a table
      // that will not supply a new one, while records made earlier are still found.
      if (!make || refuseCells) return nullptr;
      transcript_.heightOfRow(row);
      found = textViews.emplace(row, std::make_unique<View>()).first;
      found->second->row = row;
    }
    return handle(found->second.get());
  }
  EditableTextView* editableTextView(QBTextView* view) const override {
    const auto found = editable.find(rowOfTextView(view));
    return found == editable.end() ? nullptr : found->second;
  }
  // Compares addresses without reading through the pointer, so null or an unknown view gives -1.
  qint64 rowOfTextView(const QBTextView* view) const override {
    for (const auto& [row, v] : textViews)
      if (handle(v.get()) == view) return v->row;
    return -1;
  }
  void removeHighlight(QBTextView* view) override {
    View& v = *record(view);
    v.highlighted = {-1, 0};
    v.groups.clear();
    ++v.removals;
  }
  void repaintTextView(QBTextView* view, QBTextRun run) override { record(view)->repainted.push_back(run); }
  void setHighlightedRange(QBTextView* view, QBTextRun run, const QColor& colour) override {
    record(view)->highlighted = run;
    record(view)->highlightColour = colour;
  }
  void setGroupIndicatorRanges(QBTextView* view, const std::vector<QBTextRun>& runs, const QColor& colour) override {
    record(view)->groups = runs;
    record(view)->groupColour = colour;
  }
  void setBeforeFirstWordIndicatorShown(qint64 row, bool shown) override {
    // Ignored for a row without a record, so the map shows just the requests that had a text view
    // to reach.
    if (textViews.count(row)) indicatorShown[row] = shown;
  }
  double textTopInRow(qint64) const override { return textTop; }
  QRectF visibleRect() const override { return QRectF(0, offset, 510, screen); }
  std::pair<qint64, qint64> rowsInRect(const QRectF& rect) override {
    const qint64 first = rowAtY(rect.top());
    if (first < 0) return {0, 0};
    // With heights 20, 100 and 20, a rect from 10 to 130 gives rows 0 to 2, returned as {0, 3}. A
    // bottom past the end falls back to the last row, and a top outside the rows gives the empty
    // {0, 0}.
    qint64 last = rowAtY(rect.bottom());
    if (last < 0) last = numberOfRows() - 1;
    return {first, last - first + 1};
  }
  qint64 rowAtY(double y) override {
    if (y < 0) return -1;
    double top = 0;
    for (qint64 r = 0; r < numberOfRows(); ++r) {
      top += transcript_.heightOfRow(r);
      // Strictly less, so a shared edge belongs to the row below it: with a first height of 20, y
      // = 20 is row 1.
      if (y < top) return r;
    }
    return -1;
  }
  void scrollToPoint(const QPointF& point) override {
    offset = point.y();
    scrolls.push_back(point.y());
  }
  double centringHeight() const override { return centring; }
  double speakerRangeControlsY() const override { return controlsY; }
  void setSpeakerRangeControlsY(double y) override { controlsY = y; }

  // The record behind a text view pointer handed out by textViewAtRow.
  View* record(const QBTextView* view) const { return reinterpret_cast<View*>(const_cast<QBTextView*>(view)); }
  // The pointer is only a token: no QBTextView lies behind it, so it must never be dereferenced as
  // one.
  static QBTextView* handle(View* view) { return reinterpret_cast<QBTextView*>(view); }
  View* viewOfRow(qint64 row) const {
    const auto found = textViews.find(row);
    return found == textViews.end() ? nullptr : found->second.get();
  }

  std::vector<qint64> views, refreshed, redrawn, heightsChanged, reloaded, made;
  int wholeReloads = 0;
  double screen = 900;
  double offset = 0;
  double textTop = 0;
  double centring = 700;
  double controlsY = 0;
  bool refuseCells = false;
  std::vector<double> scrolls;
  // Holding the records by unique_ptr keeps their addresses fixed while the map grows, which the
  // pointers handed out rely on.
  std::map<qint64, std::unique_ptr<View>> textViews;
  // The editing interface of a row's view, where a test gives one.
  std::map<qint64, EditableTextView*> editable;
  std::map<qint64, bool> indicatorShown;

 private:
  TranscriptController& transcript_;
};
