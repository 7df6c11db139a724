// Baking pages: the font size of a frame, rescaling, outline strokes and margins, which text
// becomes an ink, pills, randomised blocks kept in the area, the block rectangle and the masks.
#include "OpenTypesettingFixture.h"

#include "model/QBStyledText.h"

namespace {

using opentypesetting::kFrame;

// The first and last columns of the image holding a pixel at or above `threshold`.
std::pair<int, int> inkColumns(const QImage& mask, int threshold = 128) {
  int first = mask.width();
  int last = -1;
  for (int y = 0; y < mask.height(); ++y) {
    const uchar* row = mask.constScanLine(y);
    for (int x = 0; x < mask.width(); ++x) {
      if (row[x] >= threshold) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  }
  return {first, last};
}

class OpenBakeTest : public OpenTypesettingTest {
 protected:
  QBOpenCaptionPageBakePtr bake(const QBCaptionPagePtr& page, QSizeF frame = kFrame) {
    return QBOpenCaptionRenderer(engine()).bakeCaptionPage(*page, *style, frame);
  }
  // A landscape frame whose drawn font size is exactly `size`.
  QSizeF frameForFontSize(double size) {
    const double shortSide = std::ceil((size + 0.5) * 1000 / engine().baseTextSize());
    return {std::ceil(shortSide * 16 / 9), shortSide};
  }
};

TEST_F(OpenBakeTest, TheShortSideOfTheFrameGivesTheFontSize) {
  const QBCaptionPagePtr page = pageOf({{0, 1}});
  const auto landscape = bake(page, {1920, 1080});
  const auto portrait = bake(page, {1080, 1920});
  ASSERT_TRUE(landscape && portrait);
  EXPECT_EQ(landscape->fontSize, std::floor(engine().drawnFontSizeForBoundsSize(1920, 1080)));
  EXPECT_EQ(portrait->fontSize, landscape->fontSize);
  EXPECT_EQ(landscape->frameSize, QSizeF(1920, 1080));
  // Below one pixel, or without lines or a frame, there is nothing to bake.
  EXPECT_FALSE(bake(page, {10, 10}));
  EXPECT_FALSE(bake(page, {0, 1080}));
  EXPECT_FALSE(bake(pageOf({})));
}

TEST_F(OpenBakeTest, ShrinkToFitRebakesAtTheScaledSize) {
  const QBCaptionPagePtr page = pageOf({{0, 1, 2, 3}});
  const auto plain = bake(page);
  ASSERT_TRUE(plain);
  const double s = plain->fontSize;
  // An area 25 % too narrow for the block.
  const double areaWidth = plain->textBlockRect.width() / 1.25 * (1 + 1e-9);
  area->setLeftInset((1 - areaWidth / kFrame.width()) / 2);
  area->setRightInset(area->leftInset());
  EXPECT_EQ(bake(page)->fontSize, s);  // without shrink to fit the text overflows
  style->setShrinkToFit(true);
  EXPECT_EQ(bake(page)->fontSize, std::floor(0.8 * s));
}

TEST_F(OpenBakeTest, OutlinesStrokeTwiceTheirWidthInsideAMargin) {
  style->setOutlineWidth(0.1);
  const QSizeF frame = frameForFontSize(50);
  const QBCaptionPagePtr page = pageOf({{3}});  // "glow"
  const auto b = bake(page, frame);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->fontSize, 50);
  ASSERT_EQ(b->inks.size(), 1U);
  const QBOpenCaptionBakedInk& ink = b->inks[0];
  ASSERT_FALSE(ink.outlineMask.isNull());
  // The mask spans the line's height and 7 pixels (ceil(10 / 2) + 2) more on each side.
  const QBOpenRenderedLine line = QBOpenCaptionRenderer(engine()).renderedLinesForCaptionPage(*page, *style, 50, frame)[0];
  EXPECT_EQ(ink.maskRect.top(), std::floor(line.baselineY - line.descent - 7));
  EXPECT_EQ(ink.maskRect.bottom(), std::ceil(line.baselineY + line.ascent + 7));
  EXPECT_EQ(ink.faceMask.size(), ink.maskRect.size().toSize());
  EXPECT_EQ(ink.outlineMask.size(), ink.faceMask.size());
  // Half the 10-pixel stroke lies outside the glyphs.
  const auto face = inkColumns(ink.faceMask);
  const auto ring = inkColumns(ink.outlineMask);
  EXPECT_NEAR(face.first - ring.first, 5, 1);
  EXPECT_NEAR(ring.second - face.second, 5, 1);
  EXPECT_GE(ring.first, 1);
  EXPECT_LE(ring.second, ink.outlineMask.width() - 2);
  // No outline, no outline mask and a margin of 2.
  style->setOutlineWidth(0);
  const auto thin = bake(page, frame);
  EXPECT_TRUE(thin->inks[0].outlineMask.isNull());
  EXPECT_EQ(thin->inks[0].maskRect.top(), std::floor(line.baselineY - line.descent - 2));
}

TEST_F(OpenBakeTest, MasksAreWhiteGlyphsOnBlackAndOutlinesEmptyInside) {
  style->setOutlineWidth(0.08);
  const auto b = bake(pageOf({{0, 1}}));
  ASSERT_TRUE(b);
  for (const QBOpenCaptionBakedInk& ink : b->inks) {
    const QImage& face = ink.faceMask;
    ASSERT_EQ(face.format(), QImage::Format_Grayscale8);
    for (const QPoint corner : {QPoint(0, 0), QPoint(face.width() - 1, 0), QPoint(0, face.height() - 1),
                                QPoint(face.width() - 1, face.height() - 1)}) {
      EXPECT_EQ(qGray(face.pixel(corner)), 0);
      EXPECT_EQ(qGray(ink.outlineMask.pixel(corner)), 0);
    }
    int interior = 0;
    int ringInside = 0;
    for (int y = 0; y < face.height(); ++y) {
      for (int x = 0; x < face.width(); ++x) {
        if (face.constScanLine(y)[x] != 255) continue;
        ++interior;
        if (ink.outlineMask.constScanLine(y)[x] != 0) ++ringInside;
      }
    }
    EXPECT_GT(interior, 50);
    EXPECT_EQ(ringInside, 0);
  }
}

TEST_F(OpenBakeTest, WordsPrefixesAndStrayRunsBecomeInks) {
  style->setFontName(QStringLiteral("PTSerif-Regular"));  // a face with a bold member
  const QBCaptionPagePtr page = pageOf({{0, 1, 2}, {}}, QStringLiteral("ANNA: "));
  auto custom = std::make_shared<QBCaptionLine>(manager->captionContext());
  custom->setSpeakerName(QStringLiteral("NOTE: "));
  custom->setCustomText(QBStyledText(QStringLiteral("plain bold"), {{6, 4, true, false}}));
  page->captionLines()[1] = custom;
  const auto b = bake(page);
  ASSERT_TRUE(b);
  const QList<QBWordPtr>& words = page->captionLines()[0]->words();
  struct Expected {
    QString uuid;
    int64_t line;
    bool pill;
  };
  // The prefix animates with the first word; separators make no ink; the custom line's runs of
  // one format make one ink each, without a word.
  const std::vector<Expected> expected = {{words[0]->uuid(), 0, true},
                                          {words[0]->uuid(), 0, true},
                                          {words[1]->uuid(), 0, true},
                                          {words[2]->uuid(), 0, true},
                                          {QString(), 1, false},
                                          {QString(), 1, false}};
  ASSERT_EQ(b->inks.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b->inks[i].wordUUID, expected[i].uuid);
    EXPECT_EQ(b->inks[i].lineIndex, expected[i].line);
    EXPECT_EQ(b->inks[i].hasWordPill, expected[i].pill);
    EXPECT_EQ(b->inks[i].pillRect.isNull(), !expected[i].pill);
    EXPECT_TRUE(b->inks[i].restingTransform.isIdentity());
  }
  EXPECT_EQ(b->lineInkIndexes, (std::vector<std::vector<uint64_t>>{{0, 1, 2, 3}, {4, 5}}));
  ASSERT_EQ(b->linePillRects.size(), 2U);
  EXPECT_EQ(b->captionPillRect, b->linePillRects[0].united(b->linePillRects[1]));
}

TEST_F(OpenBakeTest, LinePillsLeaveRoomForDescendersInLowerCase) {
  // "more words" has no descender, "jumpy quays" has several.
  const auto without = bake(pageOf({{6, 7}}));
  const auto with = bake(pageOf({{1, 2}}));
  ASSERT_TRUE(without && with);
  EXPECT_DOUBLE_EQ(without->linePillRects[0].height(), with->linePillRects[0].height());
  // In upper case only the page's own ink below the baseline counts.
  style->setTextCase(1);
  EXPECT_LT(bake(pageOf({{6, 7}}))->linePillRects[0].height(), bake(pageOf({{1, 2}}))->linePillRects[0].height());
}

TEST_F(OpenBakeTest, RandomisedBlocksStayInTheAreaAndRepeat) {
  style->setRandomizeOffset(0.3);
  style->setRandomizeAngle(12);
  const QBCaptionPagePtr first = pageOf({{0, 1, 2}});
  const QBCaptionPagePtr second = pageOf({{3, 4}, {5, 6}});
  // The same transforms whatever order the pages are baked in.
  const auto a1 = bake(first);
  const auto b1 = bake(second);
  const auto b2 = bake(second);
  const auto a2 = bake(first);
  ASSERT_TRUE(a1 && b1);
  for (size_t i = 0; i < a1->inks.size(); ++i) EXPECT_EQ(a1->inks[i].restingTransform, a2->inks[i].restingTransform);
  for (size_t i = 0; i < b1->inks.size(); ++i) EXPECT_EQ(b1->inks[i].restingTransform, b2->inks[i].restingTransform);
  EXPECT_FALSE(a1->inks[1].restingTransform.isIdentity());
  // Words shifted below the area's bottom edge are all moved up until the lowest touches it.
  QRectF rested;
  for (const QBOpenCaptionBakedInk& ink : a1->inks) rested |= ink.restingTransform.mapRect(ink.maskRect);
  EXPECT_NEAR(rested.top(), 0.1 * kFrame.height(), 1e-6);

  // In a narrow area the block is scaled to fit, and its masks, moved back where they stick
  // out, stay inside.
  area->setLeftInset(0.45);
  area->setRightInset(0.45);
  const auto wide = bake(first);
  ASSERT_TRUE(wide);
  EXPECT_LT(wide->fontSize, a1->fontSize);
  QRectF moved;
  for (const QBOpenCaptionBakedInk& ink : wide->inks) moved |= ink.restingTransform.mapRect(ink.maskRect);
  const double left = 0.45 * kFrame.width();
  const double right = 0.55 * kFrame.width();
  EXPECT_GE(moved.left(), left - 1e-6);
  EXPECT_LE(moved.right(), right + 1e-6);
  EXPECT_EQ(QBOpenCaptionRenderer::blockRectForBake(*wide, *style), moved);
}

TEST_F(OpenBakeTest, TheBlockRectCoversWhatTheBackgroundDraws) {
  style->setBackgroundPaddingVertical(0.3);
  style->setBackgroundPaddingHorizontal(0.3);
  const auto b = bake(pageOf({{0, 1}, {2}}));
  ASSERT_TRUE(b);
  style->setBackgroundType(0);
  EXPECT_EQ(QBOpenCaptionRenderer::blockRectForBake(*b, *style), b->textBlockRect);
  style->setBackgroundType(3);
  EXPECT_EQ(QBOpenCaptionRenderer::blockRectForBake(*b, *style), b->textBlockRect.united(b->captionPillRect));
  style->setBackgroundType(1);
  QRectF words = b->textBlockRect;
  for (const QBOpenCaptionBakedInk& ink : b->inks) words |= ink.pillRect;
  EXPECT_EQ(QBOpenCaptionRenderer::blockRectForBake(*b, *style), words);
}

TEST_F(OpenBakeTest, StoredValuesWithoutBoundsBakeWithinTheCap) {
  const QBCaptionPagePtr page = pageOf({{0, 1}});
  // A text size of 1000 asks for a font far larger than the frame.
  style->setTextSize(1000);
  const auto huge = bake(page);
  if (huge) {
    EXPECT_LE(huge->fontSize, kFrame.height());
  }
  // Insets of -5 under a Words fill would grow the block without end.
  style->setTextSize(0.05);
  style->setDisplayType(1);
  style->setSizeMode(1);
  style->setFillFraction(1);
  area->setLeftInset(-5);
  area->setRightInset(-5);
  area->setTopInset(-5);
  area->setBottomInset(-5);
  const auto filled = bake(page);
  ASSERT_TRUE(filled);
  EXPECT_LE(filled->fontSize, kFrame.height());
  EXPECT_LE(filled->textBlockRect.width(), kFrame.width() + 1);
}

}  // namespace
