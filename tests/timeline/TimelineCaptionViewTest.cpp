// The caption views and word boxes of the timeline: the strips, dividers, hand-set marks, text
// fields, move triangles, highlights and the text, over a small file (TimelineCaptionViewFixture.h)
// and a custom page of a words override with its own line starts. The pictures are checked where a
// fault would show only there (the border's colour, the cache).

#include "TimelineCaptionViewFixture.h"

#include "captions/CaptionDisplayStyle.h"
#include "captions/OpenCaptionEngine.h"

#include <QFontInfo>
#include <QPainter>

namespace {

class TimelineCaptionView : public ::testing::Test, public CaptionViewFile {
 protected:
  // A view of a page that is on no tile, with the page strip and line strips over [0, width].
  std::unique_ptr<QBTimelineCaptionView> standalone(const QBCaptionPagePtr& page, double width) {
    auto view = std::make_unique<QBTimelineCaptionView>();
    view->setAd(&state_);
    view->setFrame(QRectF(0, 49, width, QBTimelineCaptionView::captionViewHeight));
    view->setCaptionPage(page);
    view->setStrips(0, width, 0, width);
    view->updateLayoutForCurrentGeometry();
    return view;
  }
  void clearMoveFlags() {
    for (const QBWordPtr& word : words()) {
      word->setCanMoveToPreviousLine(false);
      word->setCanMoveToNextLine(false);
      word->setMoveToPreviousLineOverflowsDestination(false);
      word->setMoveToNextLineOverflowsDestination(false);
    }
  }
};

TEST_F(TimelineCaptionView, LinesOfAnOverridePageRunFromTheirStartsUnderOneTextField) {
  editing_.starts = {100, 130, 160};
  const QBCaptionPagePtr page = addOverridePage(100, 190, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  const auto view = standalone(page, 90 * 12);
  const QList<QRectF> strips = view->lineStripRects();
  ASSERT_EQ(strips.size(), 3);
  // Back to frames: the line starts and the page's end.
  const auto frameAt = [](double x) { return x / 12 + 100; };
  EXPECT_DOUBLE_EQ(frameAt(strips[0].x()), 100);
  EXPECT_DOUBLE_EQ(frameAt(strips[1].x()), 130);
  EXPECT_DOUBLE_EQ(frameAt(strips[2].x()), 160);
  EXPECT_DOUBLE_EQ(frameAt(strips[2].x() + strips[2].width()), 190);
  for (const QRectF& strip : strips) {
    EXPECT_DOUBLE_EQ(strip.y(), 20);
    EXPECT_DOUBLE_EQ(strip.height(), 12);
  }
  EXPECT_EQ(view->lineStripRectForLineAtIndex(3), QRectF());
  EXPECT_EQ(view->lineStripRectForLineAtIndex(-1), QRectF());
  // Custom pages draw no dividers.
  EXPECT_TRUE(view->dividerRects().isEmpty());

  // A custom page: one field for all the lines, 4 points in from each end of the strip.
  ASSERT_EQ(view->lineTextFields().size(), 1);
  EXPECT_EQ(view->lineTextFields()[0].frame, QRectF(4, 55, 1072, 18));
  EXPECT_EQ(view->lineTextFields()[0].text.text, QStringLiteral("a \u21B5 b \u21B5 c"));

  // A plain custom page has no line strips and no dividers.
  const auto plain = standalone(customPage(), 35 * 12);
  EXPECT_TRUE(plain->lineStripRects().isEmpty());
  EXPECT_TRUE(plain->dividerRects().isEmpty());
  ASSERT_EQ(plain->lineTextFields().size(), 1);
  EXPECT_EQ(plain->lineTextFields()[0].frame, QRectF(4, 55, 35 * 12 - 8, 18));
  EXPECT_EQ(plain->lineTextFields()[0].text.text, QStringLiteral("[Music]"));
}

TEST_F(TimelineCaptionView, AThreeLinePageDrawsTwoDividersKeptOnePointInsideTheStrip) {
  const QBCaptionPagePtr three = captionfixture::buildPage(
      captions_.captionContext(), {{words()[0], words()[1]}, {words()[2], words()[3]}, {words()[4], words()[5]}});
  three->setStartFrame(0);
  three->setEndFrame(60);
  const auto view = standalone(three, 60 * 12);
  EXPECT_EQ(view->dividerRects(), (QList<QRectF>{QRectF(240, 52, 1, 24), QRectF(480, 52, 1, 24)}));
  // A page strip that ends before the third line begins: that divider stays 1 point inside.
  view->setStrips(0, 400, 0, 60 * 12);
  EXPECT_EQ(view->dividerRects(), (QList<QRectF>{QRectF(240, 52, 1, 24), QRectF(399, 52, 1, 24)}));
  // One line: none.
  EXPECT_TRUE(standalone(page(QStringLiteral("p1")), 240)->dividerRects().isEmpty());
}

TEST_F(TimelineCaptionView, EmptyTilesOutOfTheSpanGoOnceTheLeftEdgeIsInTheFile) {
  // Sixty seconds with words only in the first nine: tiles 1 to 5 hold nothing.
  placeAt(55000);
  std::vector<int64_t> indexes;
  for (const auto& [index, tile] : timeline_.timelineTilesVisible()) indexes.push_back(index);
  EXPECT_EQ(indexes, (std::vector<int64_t>{3, 4, 5}));
  // Back at the start the left edge lies before the file: the empty tiles on the right stay.
  timeline_.updateTimelinePosition(MediaTime::make(0, 1000));
  indexes.clear();
  for (const auto& [index, tile] : timeline_.timelineTilesVisible()) indexes.push_back(index);
  EXPECT_EQ(indexes, (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
  // At 10 s (left edge 6.8 s) the wanted tiles are 0 to 3: the empty tiles 4 and 5 go.
  timeline_.updateTimelinePosition(MediaTime::make(10000, 1000));
  indexes.clear();
  for (const auto& [index, tile] : timeline_.timelineTilesVisible()) indexes.push_back(index);
  EXPECT_EQ(indexes, (std::vector<int64_t>{0, 1, 2, 3}));
}

TEST_F(TimelineCaptionView, TextFieldsSitOverThePageStripFromLineStripToLineStrip) {
  placeAt(0);
  QBTimelineCaptionView* view = viewOf(page(QStringLiteral("p0")));
  ASSERT_NE(view, nullptr);
  // Line strips at frames 0-18 and 20-38; the page strip over frames 0-40.
  EXPECT_EQ(view->lineStripRects(), (QList<QRectF>{QRectF(0, 20, 216, 12), QRectF(240, 20, 216, 12)}));
  EXPECT_EQ(view->pageStripRect(), QRectF(0, 52, 480, 24));
  ASSERT_EQ(view->lineTextFields().size(), 2);
  // The first field ends exactly at the second strip's start; the second begins 5 points after it.
  EXPECT_EQ(view->lineTextFields()[0].frame, QRectF(4, 55, 236, 18));
  EXPECT_EQ(view->lineTextFields()[1].frame, QRectF(245, 55, 231, 18));
  EXPECT_EQ(view->lineTextFields()[0].text.text, QStringLiteral("One two"));
  EXPECT_EQ(view->lineTextFields()[1].text.text, QStringLiteral("three four"));
  EXPECT_EQ(view->dividerRects(), (QList<QRectF>{QRectF(240, 52, 1, 24)}));

  // One line: one field over the whole strip and no divider.
  QBTimelineCaptionView* single = viewOf(page(QStringLiteral("p1")));
  ASSERT_EQ(single->lineTextFields().size(), 1);
  EXPECT_EQ(single->lineTextFields()[0].frame, QRectF(4, 55, 240 - 8, 18));
  EXPECT_TRUE(single->dividerRects().isEmpty());

  // The text follows the page's lines.
  const QBCaptionPagePtr p1 = page(QStringLiteral("p1"));
  p1->captionLines()[0]->setWords({words()[4]});
  timeline_.refreshCaptionViewForPage(p1);
  EXPECT_EQ(single->lineTextFields()[0].text.text, QStringLiteral("five"));
  // Without lines: no fields.
  p1->setCaptionLines({});
  single->refreshView();
  EXPECT_TRUE(single->lineTextFields().isEmpty());
}

TEST_F(TimelineCaptionView, HandSetEdgesAreMarkedOverAtMostTwentyFourPoints) {
  struct Case {
    const char* what;
    bool custom;
    uint64_t bits;
    double width;
    QRectF start;
    QRectF end;
  };
  const Case cases[] = {
      {"both edges", false, 3, 240, QRectF(0, 52, 24, 24), QRectF(216, 52, 24, 24)},
      {"start only", false, 1, 240, QRectF(0, 52, 24, 24), QRectF()},
      {"end only", false, 2, 240, QRectF(), QRectF(216, 52, 24, 24)},
      {"narrow strip", false, 3, 10, QRectF(0, 52, 10, 24), QRectF(0, 52, 10, 24)},
      {"no width", false, 3, 0, QRectF(), QRectF()},
      {"none set", false, 0, 240, QRectF(), QRectF()},
      {"custom page", true, 3, 240, QRectF(), QRectF()},
  };
  for (const Case& c : cases) {
    const QBCaptionPagePtr p = c.custom ? customPage() : page(QStringLiteral("p1"));
    p->setManualTimingAdjustments(c.bits);
    const auto view = standalone(p, c.width);
    EXPECT_EQ(view->provenanceMarkRectForPageEdgeIsStart(true), c.start) << c.what;
    EXPECT_EQ(view->provenanceMarkRectForPageEdgeIsStart(false), c.end) << c.what;
    EXPECT_EQ(view->drawsProvenanceMarks(), !c.custom) << c.what;
  }
}

TEST_F(TimelineCaptionView, AMoveIsATriangleWithSixteenPointsOfRoomElseABar) {
  struct Case {
    double room;
    bool towardsPrevious;
    bool triangle;
    double barCentre;  // from the connector
  };
  const Case cases[] = {
      {16, true, true, 0},     {1e300, true, true, 0}, {15.9, true, false, -6}, {5, true, false, -4},
      {3, true, false, -3},    {0, true, false, -3},   {15.9, false, false, 6}, {3, false, false, 3},
      {16, false, true, 0},
  };
  for (const Case& c : cases) {
    const QBTimelineCaptionView::MoveShape shape =
        QBTimelineCaptionView::moveShape({100, 10, c.room, c.towardsPrevious, QBTimelineCaptionView::moveFitsColor});
    EXPECT_EQ(shape.isTriangle, c.triangle) << c.room;
    if (c.triangle) {
      const double sign = c.towardsPrevious ? -1 : 1;
      EXPECT_EQ(shape.triangle, (QPolygonF{{100 + sign * 16, 10}, {100 + sign * 6, 4}, {100 + sign * 6, 16}})) << c.room;
    } else {
      EXPECT_DOUBLE_EQ(shape.bar.center().x(), 100 + c.barCentre) << c.room;
      EXPECT_DOUBLE_EQ(shape.bar.center().y(), 10) << c.room;
      EXPECT_EQ(shape.bar.size(), QSizeF(2, 12)) << c.room;
    }
  }
}

TEST_F(TimelineCaptionView, WordMovesFollowTheEngineFlagsWithTheRoomToTheNeighbourWord) {
  placeAt(0);
  clearMoveFlags();
  const QBCaptionPagePtr p0 = page(QStringLiteral("p0"));
  const QBCaptionPagePtr p1 = page(QStringLiteral("p1"));
  QBTimelineCaptionView* view = viewOf(p0);
  // Word boxes 8 frames wide every 10 frames: connectors 120 points apart, the first at 48.
  EXPECT_EQ(view->connectorXForWord(words()[0]), std::optional<double>(48));
  EXPECT_EQ(view->connectorXForWord(words()[3]), std::optional<double>(48 + 3 * 120));
  EXPECT_EQ(view->connectorXForWord(nullptr), std::nullopt);

  // The file's first word has nothing before it: the backward triangle is full-sized.
  words()[0]->setCanMoveToPreviousLine(true);
  words()[1]->setCanMoveToNextLine(true);
  words()[1]->setMoveToNextLineOverflowsDestination(true);
  QList<QBTimelineCaptionView::MoveMark> marks = view->wordMoveMarks();
  ASSERT_EQ(marks.size(), 2);
  EXPECT_DOUBLE_EQ(marks[0].connectorX, 48);
  EXPECT_DOUBLE_EQ(marks[0].midY, 10);
  EXPECT_TRUE(marks[0].towardsPrevious);
  EXPECT_EQ(marks[0].halfGap, QBTimelineCaptionView::noNeighbourRoom);
  EXPECT_EQ(marks[0].color, QBTimelineCaptionView::moveFitsColor);
  EXPECT_TRUE(QBTimelineCaptionView::moveShape(marks[0]).isTriangle);
  // A move that would overflow its line is drawn in the warning tint.
  EXPECT_FALSE(marks[1].towardsPrevious);
  EXPECT_DOUBLE_EQ(marks[1].halfGap, 60);
  EXPECT_EQ(marks[1].color, QBTimelineCaptionView::warningTintColor());

  // At a page's first word the neighbour is the previous page's last word.
  words()[4]->setCanMoveToPreviousLine(true);
  marks = viewOf(p1)->wordMoveMarks();
  ASSERT_EQ(marks.size(), 1);
  EXPECT_DOUBLE_EQ(marks[0].halfGap, 60);
  // A word without a box on the timeline has no connector, so no triangle.
  words()[4]->setTimelineWordView(nullptr);
  EXPECT_TRUE(viewOf(p1)->wordMoveMarks().isEmpty());
}

TEST_F(TimelineCaptionView, LineMovesOnlyWithinOneSpeakerAndTowardsPagesOfWords) {
  placeAt(0);
  struct Expected {
    bool towardsPrevious;
    bool warning;  // the neighbour has the most lines a page takes
  };
  struct Case {
    const char* page;
    QList<Expected> marks;
  };
  const Case cases[] = {
      {"p0", {{false, false}}},               // the file's first page; p1 has one line
      {"p1", {{true, true}, {false, true}}},  // both neighbours hold two lines
      {"p2", {{true, false}}},                // none towards Ben's page
      {"p3", {}},                             // Anna before, a custom page after
      {"p5", {}},                             // a custom page before, nothing after
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(page(QString::fromLatin1(c.page))->words().isEmpty()) << c.page;
    const QList<QBTimelineCaptionView::MoveMark> marks = viewOf(page(QString::fromLatin1(c.page)))->lineMoveMarks();
    ASSERT_EQ(marks.size(), c.marks.size()) << c.page;
    for (qsizetype i = 0; i < marks.size(); ++i) {
      EXPECT_EQ(marks[i].towardsPrevious, c.marks[i].towardsPrevious) << c.page;
      EXPECT_EQ(marks[i].color, c.marks[i].warning ? QBTimelineCaptionView::warningTintColor()
                                                   : QBTimelineCaptionView::moveFitsColor)
          << c.page;
      EXPECT_DOUBLE_EQ(marks[i].midY, 42) << c.page;
    }
  }
  // The room is half the way to the facing line's connector: p0's second line (frames 20-38)
  // to p1's line (frames 40-58), 20 frames.
  const QBTimelineCaptionView::MoveMark forward = viewOf(page(QStringLiteral("p0")))->lineMoveMarks().front();
  EXPECT_DOUBLE_EQ(forward.connectorX, 29 * 12);
  EXPECT_DOUBLE_EQ(forward.halfGap, 20 * 12 / 2);
}

TEST_F(TimelineCaptionView, HighlightsLinesOfWholeSelectedWordsOrOfTheToolbarPage) {
  placeAt(0);
  QBTimelineCaptionView* p0 = viewOf(page(QStringLiteral("p0")));
  QBTimelineCaptionView* p1 = viewOf(page(QStringLiteral("p1")));
  QBTimelineCaptionView* p2 = viewOf(page(QStringLiteral("p2")));
  EXPECT_FALSE(p0->highlight().page);

  // Words 3 to 4: p0's second line and p1's line; p2 not at all.
  state_.setSelectionWordStart(words()[3]);
  state_.setSelectionWordEnd(words()[4]);
  EXPECT_TRUE(p0->highlight().page);
  EXPECT_EQ(p0->highlight().lines, (QSet<qsizetype>{1}));
  EXPECT_EQ(p1->highlight().lines, (QSet<qsizetype>{0}));
  EXPECT_FALSE(p2->highlight().page);
  EXPECT_TRUE(p2->highlight().lines.isEmpty());

  // One word selected: the caption toolbar's page, with the line of the current word.
  state_.setSelectionWordEnd(words()[3]);
  editing_.contextPage = page(QStringLiteral("p2"));
  state_.setCurrentWord(words()[8]);
  EXPECT_FALSE(p0->highlight().page);
  EXPECT_TRUE(p2->highlight().page);
  EXPECT_EQ(p2->highlight().lines, (QSet<qsizetype>{1}));
}

TEST_F(TimelineCaptionView, DrawsTheIssueTintOnlyWhenMarkedAgain) {
  placeAt(0);
  const QBCaptionPagePtr p1 = page(QStringLiteral("p1"));
  QBTimelineCaptionView* view = viewOf(p1);
  // The border's left stroke, halfway up the page strip (76 - 64 from the top), at scale 2.
  const QPoint border(2 * 1, 2 * (76 - 64));
  const QColor neutral = toQColor(QBTimelineCaptionView::neutralBorderColor);
  EXPECT_EQ(view->image(2).size(), QSize(240 * 2, 76 * 2));
  EXPECT_EQ(view->image(2).pixelColor(border).rgb(), neutral.rgb());
  const int64_t draws = view->drawCount();

  // Issues tint the border, once the view is marked.
  p1->setIssueCategories(1);
  EXPECT_EQ(view->image(2).pixelColor(border).rgb(), neutral.rgb());
  EXPECT_EQ(view->drawCount(), draws);
  timeline_.setViewNeedsDisplay(view);
  EXPECT_EQ(view->image(2).pixelColor(border).rgb(), captionstyle::issueTintColor().rgb());
  EXPECT_EQ(view->drawCount(), draws + 1);
  // Another scale draws again.
  view->image(1);
  EXPECT_EQ(view->drawCount(), draws + 2);
}

TEST_F(TimelineCaptionView, HoverCapsFillTheEightPointsOfTheHoveredEdge) {
  const QPainterPath left = QBTimelineCaptionView::hoverCapPath(QRectF(0, 52, 100, 24), true);
  EXPECT_EQ(left.boundingRect(), QRectF(1, 53, 8, 22));
  const QPainterPath right = QBTimelineCaptionView::hoverCapPath(QRectF(0, 52, 100, 24), false);
  EXPECT_EQ(right.boundingRect(), QRectF(91, 53, 8, 22));
  // Corners rounded by at most 4 points.
  EXPECT_FALSE(left.contains(QPointF(1.2, 53.2)));
  EXPECT_TRUE(left.contains(QPointF(5, 64)));

  placeAt(0);
  QBTimelineCaptionView* view = viewOf(page(QStringLiteral("p1")));
  view->setHoveredInteractionRegion(QBTimelineCaptionView::RegionEndEdge);
  // 4 points in from the right end, halfway up the strip: white.
  EXPECT_EQ(view->image(1).pixelColor(240 - 4, 76 - 64), QColor(Qt::white));
  view->setHoveredInteractionRegion(QBTimelineCaptionView::RegionNone);
  EXPECT_NE(view->image(1).pixelColor(240 - 4, 76 - 64), QColor(Qt::white));
}

TEST(TimelineText, TruncatesInTheMiddleKeepingBoldAndItalicRuns) {
  const QFont base = timelinetext::font();
  QBAttributedText text;
  text.append(QStringLiteral("Alpha "), {{QBFontAttributeName, QVariant::fromValue(base)}});
  text.append(QStringLiteral("Bravo"), {{QBFontAttributeName, QVariant::fromValue(timelinetext::font(true, false))}});
  text.append(QStringLiteral(" Charlie "), {{QBFontAttributeName, QVariant::fromValue(base)}});
  text.append(QStringLiteral("Delta"), {{QBFontAttributeName, QVariant::fromValue(timelinetext::font(false, true))}});

  // The UI font at 14 points.
  EXPECT_EQ(QFontInfo(base).family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(base.pixelSize(), 14);
  const QFont boldItalic = timelinetext::font(true, true);
  EXPECT_TRUE(boldItalic.bold());
  EXPECT_TRUE(boldItalic.italic());

  // Room for all: the runs as they are.
  const QList<timelinetext::Run> whole = timelinetext::runsTruncatedInMiddle(text, base, 1000);
  ASSERT_EQ(whole.size(), 4);
  EXPECT_EQ(whole[1].text, QStringLiteral("Bravo"));
  EXPECT_TRUE(whole[1].font.bold());

  // Cut in the middle: the start and the end stay, in their faces.
  const double fullWidth = timelinetext::widthOfRuns(whole);
  const double width = fullWidth * 0.6;
  const QList<timelinetext::Run> cut = timelinetext::runsTruncatedInMiddle(text, base, width);
  QString shown;
  for (const auto& run : cut) shown += run.text;
  EXPECT_LE(timelinetext::widthOfRuns(cut), width);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Alpha B"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("Delta"))) << shown.toStdString();
  EXPECT_TRUE(cut.back().font.italic());
  EXPECT_FALSE(cut.front().font.bold());
  bool boldKept = false;
  for (const auto& run : cut) boldKept = boldKept || (run.font.bold() && run.text.startsWith(QStringLiteral("B")));
  EXPECT_TRUE(boldKept);
  // Each character more would not fit: the cut keeps as much as it can.
  EXPECT_GT(timelinetext::widthOfRuns(cut), width - 2 * QFontMetricsF(base).horizontalAdvance(QStringLiteral("W")));

  // Narrower than the ellipsis: nothing.
  EXPECT_TRUE(timelinetext::runsTruncatedInMiddle(text, base, 3).isEmpty());
}

class UpperCaseOpenLayout : public OpenCaptionEngine {
 public:
  void appendCaptionPagesForWords(const std::vector<QBWordPtr>&, const QString&, std::vector<QBCaptionPagePtr>&) override {}
  QString displayTextForWord(const QBWord& word) override { return word.nameCaption().toUpper(); }
};

TEST_F(TimelineCaptionView, WordBoxesShowTheCaptionTextInTheUiFontWithTheWordsTraits) {
  placeAt(0);
  auto* box = qobject_cast<QBTimelineWordView*>(words()[2]->timelineWordView().data());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->displayText(), QStringLiteral("three"));
  EXPECT_EQ(box->textFont().pixelSize(), 14);
  EXPECT_FALSE(box->textFont().bold());
  words()[2]->setBold(true);
  words()[2]->setItalic(true);
  EXPECT_TRUE(box->textFont().bold());
  EXPECT_TRUE(box->textFont().italic());
  // Without caption text the view's name; open captions show the open layout's text.
  words()[2]->setNameCaption(QString());
  box->setName(QStringLiteral("named"));
  EXPECT_EQ(box->displayText(), QStringLiteral("named"));
  words()[2]->setNameCaption(QStringLiteral("three"));
  UpperCaseOpenLayout open;
  captions_.setOpenLayoutEngine(&open);
  state_.currentFile()->setCaptionType(QStringLiteral("open"));
  EXPECT_EQ(qobject_cast<QBTimelineWordView*>(words()[3]->timelineWordView().data())->displayText(), QStringLiteral("FOUR"));
  // The line fields of open captions show the same.
  viewOf(page(QStringLiteral("p0")))->refreshView();
  EXPECT_EQ(viewOf(page(QStringLiteral("p0")))->lineTextFields()[1].text.text, QStringLiteral("THREE FOUR"));
  captions_.setOpenLayoutEngine(nullptr);
  state_.currentFile()->setCaptionType(QStringLiteral("closed"));
}

TEST_F(TimelineCaptionView, AHandSetLineStartBreaksTheSpeakersBorderWithWhiteDashes) {
  placeAt(0);
  auto* box = qobject_cast<QBTimelineWordView*>(words()[2]->timelineWordView().data());
  ASSERT_NE(box, nullptr);
  // 8 frames wide, 24 high. Along the top border (y 1 at scale 1) the speaker's red all the way.
  const auto topBorder = [&] {
    QList<QRgb> row;
    const QImage image = box->image(1);
    for (int x = 8; x < 80; ++x) row.append(image.pixelColor(x, 1).rgb());
    return row;
  };
  for (const QRgb pixel : topBorder()) EXPECT_EQ(pixel, QColor(Qt::red).rgb());
  box->setBorderColor(QBColor{1, 0, 0, 1}, 2, true);
  const QList<QRgb> dashed = topBorder();
  EXPECT_TRUE(dashed.contains(QColor(Qt::white).rgb()));
  EXPECT_TRUE(dashed.contains(QColor(Qt::red).rgb()));
}

}  // namespace
