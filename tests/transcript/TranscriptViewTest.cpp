/*
 * Tests the transcript table, its cells and its text views as real widgets over an `AppState`. For
 * table tests, `makeTranscript` or `setTranscript` fills the state first, then `show` sizes the
 * table and joins it to the controller, after which rows alternate between a speaker row and a
 * words row. Tests of a single view or cell skip the table: they build a row text, lay it out and
 * hand it to the view, or configure the cell directly. Painting is checked by rendering into an
 * image and reading pixels.
 */
#include "widgets/SharedViews.h"
#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "state/TextMetrics.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "TranscriptTestWords.h"
#include "TranscriptWidgetFixture.h"
#include "transcript/QBRowText.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTextView.h"
#include "transcript/QBTranscriptCells.h"
#include "transcript/TranscriptController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {


using transcripttest::styledWord;

// A transcript on the shared state, shown in a table of a given size.
class TranscriptViewTest : public TranscriptWidgetFixture {
 protected:
  // `ranges` speaker ranges of `wordsEach` words, one second a word.
  void makeTranscript(int ranges, int wordsEach) {
    std::vector<QBSpeakerRangePtr> rs;
    std::vector<QBWordPtr> ws;
    auto speaker = std::make_shared<QBSpeaker>();
    speaker->setName(QStringLiteral("Ada"));
    speaker->setColor(QStringLiteral("blue"));
    // One clock runs through all ranges: two ranges of three words start at 0 and 3000, with words
    // at 0 to 5000. Words are not attached to a range here; their start times place them. Word
    // names repeat in every range, so only the range ids are distinct.
    qint64 t = 0;
    for (int i = 0; i < ranges; ++i) {
      auto r = std::make_shared<QBSpeakerRange>();
      r->setStart(t);
      r->setUuid(QStringLiteral("r%1").arg(i));
      r->setSpeaker(speaker);
      rs.push_back(r);
      for (int k = 0; k < wordsEach; ++k, t += 1000) ws.push_back(styledWord(QStringLiteral("word%1").arg(k), t));
    }
    setTranscript(std::move(rs), std::move(ws));
  }
  void setTranscript(std::vector<QBSpeakerRangePtr> ranges, std::vector<QBWordPtr> words) {
    state.setSpeakerRanges(std::move(ranges));
    state.setWords(std::move(words));
    // Heights are remembered by range id, so old ones must go when the ranges and words are
    // replaced.
    state.setRowHeights({});
  }
  // Call this after the state is filled. The size is set before the controller, so the table
  // already has its final width and height when it first gets rows. The table is only resized, not
  // opened as a window.
  void show(int width, int height) {
    table.resize(width, height);
    table.setController(&transcript, &state);
    transcript.setTableHost(&table);
  }
  // Every words row's cell widget, made so far (shown or kept for reuse).
  int wordsCellWidgets() const { return int(table.viewport()->findChildren<QBTableCellViewWords*>().size()); }

};

}  // namespace

TEST_F(TranscriptViewTest, CellsExistOnlyAroundTheVisibleRowsAndAreReused) {
  makeTranscript(300, 20);
  show(1000, 600);
  // Two rows for each of the 300 ranges.
  ASSERT_EQ(table.numberOfRows(), 600);
  // The band is the 600 high viewport plus 300, half its height, above and below. A row that
  // merely touches the band's edge counts as outside it.
  const auto inBand = [&] {
    const double top = table.scrollY() - 300, bottom = table.scrollY() + 600 + 300;
    for (const qint64 row : table.rowsWithViews()) {
      const QRectF r = table.rectOfRow(row);
      if (r.bottom() <= top || r.top() >= bottom) return false;
    }
    return true;
  };
  EXPECT_TRUE(inBand());
  // About screen and band only: fewer than 60 of the 600 rows may have views, otherwise cells are
  // being made for rows far away.
  const size_t made = table.rowsWithViews().size();
  EXPECT_LT(made, 60u);
  size_t mostWordsCells = 0;

  // Three lines a step to the bottom: every row on screen has its cells, and no new widget is made
  // once the band is full.
  QScrollBar* bar = table.verticalScrollBar();
  // The steps are small enough for rows to leave at the top while others enter at the bottom,
  // which is when cells can change hands.
  for (int y = 0; y <= bar->maximum(); y += int(3 * grid)) {
    bar->setValue(y);
    const auto [first, count] = table.rowsInRect(table.visibleRect());
    for (qint64 row = first; row < first + count; ++row) {
      if (TranscriptController::isGroupRow(row))
        ASSERT_NE(table.speakerCellAtRow(row), nullptr) << row;
      else
        ASSERT_NE(table.wordsCellAtRow(row), nullptr) << row;
    }
    ASSERT_TRUE(inBand()) << y;
    size_t wordsCells = 0;
    for (const qint64 row : table.rowsWithViews()) wordsCells += table.wordsCellAtRow(row) ? 1 : 0;
    // The highest number in use at any step, compared below with the number of widgets ever made.
    // Equality means a new one was made only when no spare was left.
    mostWordsCells = std::max(mostWordsCells, wordsCells);
  }
  // No more widgets than were ever in use at once.
  EXPECT_EQ(size_t(wordsCellWidgets()), mostWordsCells);
  // Near the end there are no rows left to fill the band below the screen, so some cells lie
  // unused.
  EXPECT_GT(table.spareCellCount(), 0u);
}

TEST_F(TranscriptViewTest, RowAtYAgreesWithTheRowRectangles) {
  makeTranscript(40, 25);
  show(1000, 600);
  std::vector<QRectF> rects;
  for (qint64 row = 0; row < table.numberOfRows(); ++row) rects.push_back(table.rectOfRow(row));
  const double total = rects.back().bottom();
  struct Case {
    double y;
    qint64 row;
  };
  // A row owns its top edge but not its bottom edge, which belongs to the next row. So 0 is row 0,
  // while the total height, like -1, is no row at all. The offset 0.25 is exact in binary and adds
  // no rounding of its own.
  std::vector<Case> cases = {{-1, -1}, {0, 0}, {total, -1}, {total - 0.25, table.numberOfRows() - 1}};
  // The odd step of 7 makes the sample alternate between speaker rows and words rows.
  for (qint64 row = 0; row < table.numberOfRows(); row += 7) {
    cases.push_back({rects[row].top(), row});
    cases.push_back({rects[row].bottom() - 0.25, row});
    if (row > 0) cases.push_back({rects[row].top() - 0.25, row - 1});
  }
  for (const Case& c : cases) EXPECT_EQ(table.rowAtY(c.y), c.row) << c.y;

  // The rectangle starts 1 below row 9's top and is as high as rows 9 to 11 together, so it ends 1
  // inside row 12. That makes four rows, the partly covered ones included.
  const auto [first, count] = table.rowsInRect(QRectF(0, rects[9].top() + 1, 100, rects[12].top() - rects[9].top()));
  EXPECT_EQ(first, 9);
  EXPECT_EQ(count, 4);
  // Below the last row the answer is the empty pair, not the last row.
  EXPECT_EQ(table.rowsInRect(QRectF(0, total + 10, 100, 50)), std::make_pair(qint64(0), qint64(0)));
}

TEST_F(TranscriptViewTest, AHeightChangeMovesOnlyTheRowsBelowIt) {
  makeTranscript(30, 10);
  show(1000, 600);
  std::vector<double> before;
  for (qint64 row = 0; row < table.numberOfRows(); ++row) before.push_back(table.rectOfRow(row).top());
  // Row 7 (range 3) gets three paragraphs more.
  for (int k = 1; k <= 3; ++k) state.words()->at(size_t(3 * 10 + 2 * k))->setNewParagraph(true);
  // The remembered height has to be dropped before the table is told of the change, or the old
  // height could be used again. Row 7 is 2 * 3 + 1, the words row of range 3.
  state.removeRowHeight(QStringLiteral("r3"));
  table.noteHeightsOfRowsChanged({7});
  // Each new paragraph costs two grid lines, so three of them cost six. Row 7 grows downwards: its
  // own top stays, and row 8 is the first to move.
  const double grown = 6 * grid;
  for (qint64 row = 0; row < table.numberOfRows(); ++row)
    EXPECT_DOUBLE_EQ(table.rectOfRow(row).top(), before[row] + (row > 7 ? grown : 0)) << row;
}

TEST_F(TranscriptViewTest, RowsWithoutTextHaveNoCellAndReloadsReplaceTheText) {
  auto a = std::make_shared<QBSpeakerRange>();
  a->setUuid("a");
  auto empty = std::make_shared<QBSpeakerRange>();
  empty->setUuid("empty");
  empty->setStart(5000);
  auto b = std::make_shared<QBSpeakerRange>();
  b->setUuid("b");
  b->setStart(6000);
  // The range at 5000 gets no word, since the words before it start at 0 and 1000 and the next one
  // at 6000 falls into the last range. Its words row is row 3.
  setTranscript({a, empty, b}, {styledWord("one", 0), styledWord("two", 1000), styledWord("three", 6000)});
  show(1000, 600);
  // Even when asked to make the cell, the table gives none for a row without text, though the row
  // keeps the height of one grid line.
  EXPECT_EQ(table.textViewAtRow(3, true), nullptr);
  EXPECT_EQ(table.rectOfRow(3).height(), grid);
  QBTextView* view = table.textViewAtRow(1, true);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->rowText()->string(), "one two");
  // The link works both ways: the range knows its view, and the table finds the row from the view.
  EXPECT_EQ(a->textView(), view);
  EXPECT_EQ(table.rowOfTextView(view), 1);

  state.words()->at(1)->setName("twice");
  transcript.reloadWordsRowForTableViewIndex(1);
  // The new text may come on a later turn of the event loop, so this polls. The view is asked for
  // anew each time and may be null, because a reload can replace the cell.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    QBTextView* now = table.textViewAtRow(1, false);
    return now && now->rowText()->string() == "one twice";
  }));
}

TEST_F(TranscriptViewTest, AReusedCellLetsGoOfItsRangeAndOfTheCurrentTextView) {
  makeTranscript(200, 20);
  show(1000, 400);
  QBTextView* first = table.textViewAtRow(1, false);
  ASSERT_NE(first, nullptr);
  const QBSpeakerRangePtr range = state.speakerRanges()->front();
  // Gives the view everything that reuse has to undo: the role of current text view, character
  // locks and a highlight. The log is emptied last, so what is found in it later comes from the
  // reuse.
  state.setCurrentTextView(first);
  first->setCharacterLocks(0, 3);
  first->setHighlightedRange({0, 3}, Qt::red);
  state.setDebugCharacterEditing({});

  // Row 1 is now far outside the band, so its cell is given up or passed to another row.
  table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum());
  EXPECT_NE(table.rowOfTextView(first), 1);
  EXPECT_EQ(state.currentTextView(), nullptr);
  // A range still pointing to the view would reach text that now belongs to another row.
  EXPECT_EQ(range->textView(), nullptr);
  EXPECT_EQ(first->lowerCharacterLock(), -1);
  EXPECT_EQ(first->upperCharacterLock(), -1);
  const QString log = state.debugCharacterEditing();
  // Only the text up to the address is compared, as the address differs from run to run.
  EXPECT_TRUE(log.contains("prepareForReuse called for speakerRange 0x")) << log.left(200).toStdString();
  EXPECT_TRUE(log.contains("in prepareForReuse self.currentTextView assigned to nil"));
  EXPECT_TRUE(log.contains("in prepareForReuse lower/upperCharacterLock was set to -1"));
  EXPECT_EQ(first->highlightedRange().length, 0);
}

TEST_F(TranscriptViewTest, TheEditingLogKeepsOnlyItsLatestPart) {
  const QString line = QStringLiteral("a line of the log, 32 characters\n");
  // With its line break the line has 33 characters, so 396000 are appended in all.
  for (int i = 0; i < 12000; ++i) state.appendDebugCharacterEditing(line);
  state.appendDebugCharacterEditing(QStringLiteral("the last line\n"));
  EXPECT_LE(state.debugCharacterEditing().size(), AppState::kDebugCharacterEditingLimit);
  // Trimming may go below the limit, so the size is checked between half the limit and the limit.
  // What remains must be the end of the log, not its beginning.
  EXPECT_GT(state.debugCharacterEditing().size(), AppState::kDebugCharacterEditingLimit / 2);
  EXPECT_TRUE(state.debugCharacterEditing().endsWith(QStringLiteral("the last line\n")));
}

TEST_F(TranscriptViewTest, OverlaysOutsideTheRowTextAreLoggedAndSkipped) {
  auto r = std::make_shared<QBSpeakerRange>();
  QBTextView view;
  // The text is "alpha beta", 10 characters long, with "beta" at 6.
  auto text = QBRowText::build(std::vector<QBWordPtr>{styledWord("alpha", 0), styledWord("beta", 1)}, r, true);
  text->layout(TextMetrics::systemFontOfSize(14), QBTextView::kWidth, grid);
  view.setRowText(text);

  testsupport::LogCapture log;
  // {6, 4} ends exactly at character 10 and fits; {6, 5} would need an eleventh character. The
  // refused run leaves the earlier highlight as it was.
  EXPECT_TRUE(view.setHighlightedRange({6, 4}, Qt::blue));
  EXPECT_FALSE(view.setHighlightedRange({6, 5}, Qt::blue));
  EXPECT_TRUE(log.contains(QStringLiteral("setHighlightedRange: run (6, 5) lies outside the row text")));
  EXPECT_EQ(view.highlightedRange(), (QBTextRun{6, 4}));

  // The run at 20 is skipped and the others still count. The range reported spans from the first
  // start to the last end, 0 to 10, including the blank at 5 that neither run covers.
  view.setGroupIndicatorRanges({{0, 5}, {20, 2}, {6, 4}}, Qt::blue);
  EXPECT_TRUE(log.contains(QStringLiteral("setGroupIndicatorRanges: run (20, 2)")));
  EXPECT_EQ(view.groupIndicatorRange(), (QBTextRun{0, 10}));

  // Clears the group indicator along with the highlight.
  view.removeHighlight();
  EXPECT_EQ(view.highlightedRange(), (QBTextRun{}));
  EXPECT_EQ(view.groupIndicatorRange(), (QBTextRun{}));
  EXPECT_EQ(view.lowerCharacterLock(), -1);
  EXPECT_EQ(view.upperCharacterLock(), -1);
}

TEST_F(TranscriptViewTest, PaintingShowsEachStyleWhereItsWordsAre) {
  auto r = std::make_shared<QBSpeakerRange>();
  // 0 plain, 1 favourite, 2 dimmed, 3 overridden, 4 current, 5 emphasised, 6 struck
  std::vector<QBWordPtr> words = {styledWord("plain", 0),       styledWord("starred", 1, "f"), styledWord("unheard", 2, "n"),
                                  styledWord("tinted", 3, "o"), styledWord("current", 4),      styledWord("stressed", 5, "e"),
                                  styledWord("ummm", 6, "v")};
  auto text = QBRowText::build(words, r, true);
  text->layout(TextMetrics::systemFontOfSize(18), QBTextView::kWidth, 28);
  QBTextView view;
  QBRowPaint colors;
  colors.text = Qt::black;
  colors.dimmed = QColor(0, 0, 0, 128);
  colors.strikethrough = QColor(128, 128, 128);
  colors.overriddenTint = QColor(220, 220, 220);
  view.setColors(colors);
  view.setRowText(text);
  view.resize(int(QBTextView::kWidth), int(text->height()) + 28);
  const QBTextRun current{words[4]->characterStart(), words[4]->name().size()};
  view.setHighlightedRange(current, QColor(0, 117, 242));

  // The white fill matters: pixels that the view does not paint stay white, and the colour tests
  // below are made against that ground.
  const auto render = [&](bool printing) {
    view.setPrinting(printing);
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    view.render(&image);
    return image;
  };
  const QImage shown = render(false);
  const auto runOf = [&](int i) { return QBTextRun{words[i]->characterStart(), words[i]->name().size()}; };
  // Rounded outwards to whole pixels, so the rectangle holds every pixel that the word's line box
  // touches.
  const auto rectOf = [&](int i) { return text->lineRectsOfRun(runOf(i)).front().toAlignedRect(); };
  // Whether some pixel of `area` satisfies `is`.
  const auto any = [](const QImage& image, QRect area, auto is) {
    // Clipped to the image, since reading a pixel outside it is not valid.
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (is(QColor(image.pixel(x, y)))) return true;
    return false;
  };
  // Letters have softened edges, so most tests allow a span of values; the tint is a flat fill and
  // must match exactly. Dimmed text, black at alpha 128 over white, comes to about 127, which
  // falls in the 100 to 160 of `midGrey`, as does the strikethrough's 128.
  const auto yellow = [](QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() < 30; };
  const auto tint = [](QColor c) { return c.red() == 220 && c.green() == 220 && c.blue() == 220; };
  const auto brand = [](QColor c) { return c.blue() > 180 && c.red() < 60; };
  const auto darkGrey = [](QColor c) { return c.red() < 40 && c.green() < 40; };
  const auto midGrey = [](QColor c) { return c.red() > 100 && c.red() < 160 && c.red() == c.green(); };

  EXPECT_TRUE(any(shown, rectOf(1), yellow));
  EXPECT_FALSE(any(shown, rectOf(0), yellow));
  // The band reaches 2 points beyond the word on each side.
  EXPECT_TRUE(any(shown, QRect(rectOf(1).left() - 1, rectOf(1).top() + 4, 1, 4), yellow));
  EXPECT_TRUE(any(shown, rectOf(3), tint));
  EXPECT_TRUE(any(shown, rectOf(4), brand));
  // The current word's letters are not painted in the normal black on top of the highlight. The
  // highlight itself has green 117, so it cannot pass for dark grey.
  EXPECT_FALSE(any(shown, rectOf(4), darkGrey));
  EXPECT_FALSE(any(shown, rectOf(0), brand));
  EXPECT_TRUE(any(shown, rectOf(2), midGrey));
  // Dimming replaces the normal text colour, so no full black may be left in the word.
  EXPECT_FALSE(any(shown, rectOf(2), darkGrey));
  EXPECT_TRUE(any(shown, rectOf(6), midGrey));
  // The emphasis outline lies just outside the word's letters.
  const QRect outlineColumn(rectOf(5).left() - 2, rectOf(5).top() + 4, 1, 8);
  const auto inked = [](QColor c) { return c.red() < 200; };
  EXPECT_TRUE(any(shown, outlineColumn, inked));
  // The same column is blank when printing: the outline is for the screen only.
  EXPECT_FALSE(any(render(true), outlineColumn, inked));
}

TEST_F(TranscriptViewTest, SpeakerRowsShowTheNameOnATabInTheSpeakerColour) {
  struct Case {
    double textSize;
    double centreY;
  };
  // From 14 to 22 the centre moves 1.5 for every 4 points of text size. A straight line would give
  // 1.225 for 14.6, but the expected value is that of 14.
  for (const Case c : {Case{14, 1.0}, Case{18, 2.5}, Case{22, 4.0}, Case{14.6, 1.0}})
    EXPECT_EQ(QBTableCellViewSpeakerRange::popupCenterYForTextSize(c.textSize), c.centreY) << c.textSize;

  QBTableCellViewSpeakerRange cell;
  // The odd width shows the rounding: half of 1001 is taken as 500 for the band, which so runs
  // from 260 to 739.
  cell.resize(1001, 26);
  auto range = std::make_shared<QBSpeakerRange>();
  auto speaker = std::make_shared<QBSpeaker>();
  speaker->setName("Grace");
  range->setSpeaker(speaker);
  SpeakersController::SpeakerRangePopup popup;
  popup.titles = {"Ada", "Grace"};
  popup.selected = 1;
  popup.color = QBColor{1, 0, 0, 1};
  cell.configure(range, popup, 14);
  EXPECT_EQ(cell.popup()->currentText(), "Grace");
  // 500 - 237.5 is 262.5, and `lround` rounds halves away from zero, giving 263.
  EXPECT_EQ(cell.popup()->x(), std::lround(500 - 237.5));
  EXPECT_EQ(cell.nameBackground()->backgroundColor(), QColor(Qt::red));

  QImage image(cell.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  // Drawing only the children leaves out the cell's own window background, so the white fill
  // remains wherever nothing is painted.
  cell.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // The band: 480 wide from floor(width / 2) - 240.
  EXPECT_EQ(QColor(image.pixel(499 + 240 - 1, 13)), QColor(240, 240, 240));
  // Columns 738, 740 and 259 are read: the first is inside the band, the other two lie just beyond
  // its right and left ends.
  EXPECT_EQ(QColor(image.pixel(500 + 240, 13)), QColor(Qt::white));
  EXPECT_EQ(QColor(image.pixel(259, 2)), QColor(Qt::white));
}

TEST_F(TranscriptViewTest, TheWheelScrollsOnlyWhenTheFilterLetsIt) {
  makeTranscript(100, 20);
  show(1000, 400);
  bool playing = true;
  // The filter answers true to let the wheel scroll. It holds `playing` by reference, so the
  // change further down takes effect without setting a new filter.
  table.setWheelFilter([&] { return !playing; });
  const auto wheel = [&] {
    // An angle of -120 is one notch of an ordinary wheel, turned to scroll down. The event goes to
    // the viewport, where a scroll area receives its wheel events, and `sendEvent` returns only
    // after it is handled, so the position can be read at once.
    QWheelEvent event(QPointF(500, 200), table.mapToGlobal(QPointF(500, 200)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table.viewport(), &event);
  };
  wheel();
  EXPECT_EQ(table.scrollY(), 0);
  playing = false;
  wheel();
  // Only the direction is checked, because the distance for one notch depends on the scroll
  // settings.
  EXPECT_GT(table.scrollY(), 0);
}
