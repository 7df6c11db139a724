// Typesetting caption pages into placed lines at s = 40 in the pinned fonts: word metrics, size
// variation offsets, stacking, the area's alignments and offsets, glyph extents and pills.
#include "OpenTypesettingFixture.h"

namespace {

using opentypesetting::kFrame;
using opentypesetting::s;

TEST_F(OpenTypesettingTest, ALineOfWordsCarriesItsWordsMetrics) {
  const auto lines = typeset(pageOf({{0, 1, 2}}, QStringLiteral("ANNA: ")));
  ASSERT_EQ(lines.size(), 1U);
  const QBOpenRenderedLine& l = lines[0];
  EXPECT_EQ(l.text, QStringLiteral("ANNA: Gazing jumpy quays"));
  EXPECT_EQ(l.wordIndexes, (std::vector<int64_t>{-1, 0, 1, 2}));
  EXPECT_EQ(l.wordRanges, (std::vector<QBOpenTextRange>{{0, 6}, {6, 6}, {13, 5}, {19, 5}}));
  EXPECT_EQ(l.rangeTrimmingTrailingWhitespace(l.wordRanges[0]), (QBOpenTextRange{0, 5}));
  EXPECT_EQ(l.rangeTrimmingTrailingWhitespace({5, 1}).length, 0);
  for (size_t j = 0; j < l.wordRanges.size(); ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(l.wordBaselineOffsets[j], 0);  // no variation
    EXPECT_NEAR(l.wordFontSizes[j], s, 0.05);
    EXPECT_GT(l.wordInkAscents[j], 0.4 * s);
  }
  // Descenders reach below the baseline; the capitals of the prefix do not.
  EXPECT_LT(l.wordInkDescents[0], 0.5);
  EXPECT_GT(l.wordInkDescents[2], 0.1 * s);
  EXPECT_GE(l.descent, l.wordInkDescents[2]);
  EXPECT_GT(l.placementDescent, 0);
  EXPECT_EQ(l.textRect(), QRectF(l.baselineX, l.baselineY - l.descent, l.width, l.ascent + l.descent));

  // Glyph extents grow along the line and stay inside it; an empty range has none.
  double previousEnd = -1;
  for (const QBOpenTextRange& r : l.wordRanges) {
    const auto extent = QBOpenCaptionRenderer::glyphExtentForStringRange(l.rangeTrimmingTrailingWhitespace(r), l);
    ASSERT_TRUE(extent);
    EXPECT_LT(extent->first, extent->second);
    EXPECT_GE(extent->first, previousEnd);
    previousEnd = extent->second;
  }
  EXPECT_LE(previousEnd, l.width + 0.01);
  EXPECT_FALSE(QBOpenCaptionRenderer::glyphExtentForStringRange({0, 0}, l));
}

TEST_F(OpenTypesettingTest, TypesetWidthsAgreeWithMeasuredWidths) {
  // Word spacing and tracking give separators a kern of their own.
  for (const auto& [tracking, spacing] : {std::pair{0.0, 0.0}, std::pair{0.05, 0.0}, std::pair{0.0, 0.3},
                                          std::pair{-0.02, 0.2}}) {
    SCOPED_TRACE(testing::Message() << tracking << " " << spacing);
    style->setTracking(tracking);
    style->setWordSpacing(spacing);
    const QBCaptionPagePtr page = pageOf({{0, 1, 2, 3}});
    const auto lines = typeset(page);
    ASSERT_EQ(lines.size(), 1U);
    const double measured = engine().measuredWidthForWords(page->captionLines()[0]->words(), QString());
    // The last character's tracking is part of the typeset width only.
    EXPECT_NEAR(lines[0].width, measured * s / engine().baseTextSize(), 0.05 + std::fabs(tracking) * s);
  }
}

TEST_F(OpenTypesettingTest, SizeVariationRaisesSmallerWords) {
  for (const bool uppercase : {false, true}) {
    SCOPED_TRACE(uppercase);
    style->setTextCase(uppercase ? 1 : 0);
    style->setVariationFraction(0.4);
    const QBCaptionPagePtr page = pageOf({{0, 1, 2, 3, 4}});
    const auto lines = typeset(page);
    ASSERT_EQ(lines.size(), 1U);
    const double h = referenceHalfHeight(uppercase);
    int varied = 0;
    for (size_t j = 0; j < lines[0].wordRanges.size(); ++j) {
      const double v = engine().variationFactorForWord(*page->captionLines()[0]->words()[j]);
      if (std::fabs(v - 1) > 0.0001) ++varied;
      EXPECT_NEAR(lines[0].wordBaselineOffsets[j], (1 - v) * h, 1e-9);
      EXPECT_NEAR(lines[0].wordFontSizes[j], v * s, 0.05);
    }
    EXPECT_GT(varied, 0);
    // Upper case places on cap heights only: nothing hangs below unless a word is lowered.
    double lowered = 0;
    for (double o : lines[0].wordBaselineOffsets) lowered = std::max(lowered, -o);
    if (uppercase) {
      EXPECT_NEAR(lines[0].placementDescent, lowered, 1e-9);
    } else {
      EXPECT_GT(lines[0].placementDescent, lowered);
    }
  }
}

TEST_F(OpenTypesettingTest, LinesStackByPlacementExtentsPillsAndLineHeight) {
  struct Case {
    const char* name;
    int64_t background;
    double padV;
    double lineHeight;
    double extra;  // expected advance beyond the placement extents, -1 for the line height
  } cases[] = {
      {"none", 0, 0.2, 0, 0},
      {"caption pills add nothing", 3, 0.2, 0, 0},
      {"word pills add 8 from each line", 1, 0.2, 0, 16},
      {"line pills", 2, 0.1, 0, 8},
      {"never closer than the line height", 0, 0, 3.0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    style->setBackgroundType(c.background);
    style->setBackgroundPaddingVertical(c.padV);
    style->setLineHeight(c.lineHeight);
    const auto lines = typeset(pageOf({{0, 1}, {2, 3}}));
    ASSERT_EQ(lines.size(), 2U);
    const double advance = lines[0].baselineY - lines[1].baselineY;
    const double natural = lines[0].placementDescent + lines[1].placementAscent;
    EXPECT_NEAR(advance, c.extra < 0 ? c.lineHeight * s : natural + c.extra, 1e-9);
    // The block sits on the area's bottom inset.
    EXPECT_NEAR(lines[1].baselineY - lines[1].placementDescent, 0.1 * kFrame.height(), 1e-9);
  }
}

TEST_F(OpenTypesettingTest, AnEmptyLineIsLeftOutAndTheRestPlacedAsOneLine) {
  style->setLineHeight(5.0);  // would lift a second line far up
  const QBCaptionPagePtr page = pageOf({{0, 1}, {}});
  const auto lines = typeset(page);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].captionLine.lock(), page->captionLines()[0]);
  EXPECT_NEAR(lines[0].baselineY, 0.1 * kFrame.height() + lines[0].placementDescent, 1e-9);
  EXPECT_TRUE(typeset(pageOf({{}})).empty());
}

TEST_F(OpenTypesettingTest, AlignmentsAndOffsetsKeepTheBlockInTheFrame) {
  const QBCaptionPagePtr page = pageOf({{0, 1, 2}, {3, 4}});
  const double H = kFrame.height();
  const auto rest = typeset(page);
  enum Edge { Bottom, Top, LastBaseline };
  struct Case {
    int64_t offset;
    Edge edge;
    double expected;
  } cases[] = {{-100, Bottom, 0}, {100, Top, H}, {10, LastBaseline, rest[1].baselineY + 0.1 * H}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    page->setVerticalOffset(c.offset);
    const auto lines = typeset(page);
    const double edges[] = {lines[1].baselineY - lines[1].placementDescent,
                            lines[0].baselineY + lines[0].placementAscent, lines[1].baselineY};
    EXPECT_NEAR(edges[c.edge], c.expected, 1e-9);
  }
  page->setVerticalOffset(0);
  // Centred lines land on whole pixels; baselines keep their fractions.
  for (const QBOpenRenderedLine& l : rest) {
    EXPECT_EQ(l.baselineX, std::floor((0.8 * kFrame.width() - l.width) * 0.5 + 0.1 * kFrame.width()));
  }
  EXPECT_NE(rest[1].baselineY, std::floor(rest[1].baselineY));
  // Insets that no area should have are taken within the frame.
  area->setLeftInset(-5);
  area->setRightInset(7);
  const auto wild = typeset(page);
  EXPECT_EQ(wild[0].baselineX, std::floor(-wild[0].width * 0.5));
}

TEST_F(OpenTypesettingTest, PillGeometry) {
  style->setBackgroundPaddingVertical(0.25);
  style->setBackgroundPaddingHorizontal(0.5);
  EXPECT_DOUBLE_EQ(QBOpenCaptionRenderer::pillHeight(30, 10, *style, s), 60);
  EXPECT_DOUBLE_EQ(QBOpenCaptionRenderer::pillVerticalPadding(30, 10, *style, s), 10);
  QBOpenRenderedLine line;
  line.baselineY = 100.5;
  EXPECT_EQ(QBOpenCaptionRenderer::pillRectForLine(line, 30, 10, 200, 300, *style, s), QRectF(180, 80.5, 140, 60));
}

}  // namespace
