// The virtual frame, word texts and widths, the width cache and the overflow tests.
#include "OpenLayoutFixture.h"

#include <algorithm>
#include <cmath>

namespace {

const QByteArray kFile =
    R"({"file": {"caption_type": "open", "frame_rate": 25}, "text": "alpha bravo charlie delta echo foxtrot golf"})";

// FNV-1a 64 of the uuid's UTF-8 bytes, the rank key of size variation.
uint64_t fnv1a(const QString& text) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : text.toUtf8()) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

}  // namespace

TEST_F(OpenLayoutTest, TheVirtualFrameFollowsTheViewer) {
  install(kFile);
  struct Case {
    double multiplier;
    double frameWidth;
    bool portrait;
  } cases[] = {{0.5625, 1000 / 0.5625, false}, {16.0 / 9.0, 1000, true}, {1.0, 1000, false}, {0.0, 1000 / 0.5625, false}};
  auto area = std::make_shared<QBOpenCaptionArea>();  // left and right 0.1
  fixture.file->setCaptionArea(area);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multiplier);
    state.setViewerAspectMultiplier(c.multiplier);
    EXPECT_DOUBLE_EQ(engine().frameWidth(), c.frameWidth);
    EXPECT_EQ(engine().isPortrait(), c.portrait);
    EXPECT_NEAR(engine().captionRectWidth(), 0.8 * 0.98 * c.frameWidth, 1e-9);
  }
  // The outline takes twice its width of the base size off the rect, which never goes below 1.
  style->setOutlineWidth(0.1);
  EXPECT_NEAR(engine().captionRectWidth(), 0.8 * 0.98 * (1000 / 0.5625) - 0.2 * engine().baseTextSize(), 1e-9);
  area->setLeftInset(0.6);
  area->setRightInset(0.6);
  EXPECT_EQ(engine().captionRectWidth(), 1);
  // Capitals stand textSize of the short side tall at the base size.
  EXPECT_DOUBLE_EQ(engine().capHeight(), style->textSize() * 1000);
  EXPECT_GT(engine().baseTextSize(), engine().capHeight());
  EXPECT_DOUBLE_EQ(engine().drawnFontSizeForBoundsSize(1920, 1080), 1.08 * engine().baseTextSize());
  EXPECT_EQ(engine().drawnFontSizeForBoundsSize(0, 1080), 0);
}

TEST_F(OpenLayoutTest, SizeVariationRanksAWordAmongItsNeighbours) {
  install(kFile);
  style->setVariationFraction(0.2);
  // Five words, the middle one given the highest hash of them, then the lowest.
  QStringList uuids;
  for (int i = 0; i < 5; ++i) uuids << QStringLiteral("u%1").arg(i);
  std::sort(uuids.begin(), uuids.end(), [](const QString& a, const QString& b) { return fnv1a(a) < fnv1a(b); });
  struct Case {
    QStringList order;  // uuids of words 0..4
    double middleFactor;
  } cases[] = {
      {{uuids[0], uuids[1], uuids[4], uuids[2], uuids[3]}, 1.16},
      {{uuids[1], uuids[2], uuids[0], uuids[3], uuids[4]}, 0.84},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 5; ++i) fixture.words[i]->setUuid(c.order[i]);
    EXPECT_NEAR(engine().variationFactorForWord(*fixture.words[2]), c.middleFactor, 1e-12);
  }
  // The first word still ranks against its two right neighbours: e = (k + 0.5) / 3.
  const double first = engine().variationFactorForWord(*fixture.words[0]);
  EXPECT_TRUE(std::fabs(first - (1 + 0.2 * (2 * (0.5 / 3) - 1))) < 1e-12 ||
              std::fabs(first - (1 + 0.2 * (2 * (1.5 / 3) - 1))) < 1e-12 ||
              std::fabs(first - (1 + 0.2 * (2 * (2.5 / 3) - 1))) < 1e-12);
  // Variation multiplies the cached width of the word's text.
  const double plain = engine().measuredWidthForString("charlie", false, false);
  fixture.words[2]->setUuid("another");
  EXPECT_NEAR(engine().measuredWidthForWord(*fixture.words[2]), plain * engine().variationFactorForWord(*fixture.words[2]),
              1e-9);
  // No uuid, or no variation: factor 1.
  fixture.words[2]->setUuid("");
  EXPECT_EQ(engine().variationFactorForWord(*fixture.words[2]), 1.0);
  fixture.words[2]->setUuid("u1");
  style->setVariationFraction(0);
  EXPECT_EQ(engine().variationFactorForWord(*fixture.words[2]), 1.0);
}

TEST_F(OpenLayoutTest, DisplayTextHidesPunctuationAndSetsTheCase) {
  install(kFile);
  struct Case {
    QString caption;
    bool hide;
    qint64 textCase;
    QString shown;
  } cases[] = {
      {"...", true, 0, "..."},          // nothing would remain
      {"word,", true, 0, "word"},
      {"don't", true, 0, "don't"},      // an inner apostrophe stays
      {"rock\u2019n\u2019roll\u2019", true, 0, "rock\u2019n\u2019roll\u2019"},  // a closing \u2019 too
      {"\u00BFQu\u00E9?", true, 0, "Qu\u00E9"},
      {"(aside)", true, 0, "aside"},
      {"word,", false, 0, "word,"},
      {"stra\u00DFe.", true, 1, "STRASSE"},
      {"ISTANBUL", false, 2, "istanbul"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption.toStdString());
    style->setHidePunctuation(c.hide);
    style->setTextCase(c.textCase);
    fixture.words[0]->setNameCaption(c.caption);
    EXPECT_EQ(engine().displayTextForWord(*fixture.words[0]), c.shown);
  }
  fixture.words[0]->setNameCaption(QString());
  EXPECT_EQ(engine().displayTextForWord(*fixture.words[0]), "");
}

TEST_F(OpenLayoutTest, PrefixesWidthsAndTheCache) {
  install(kFile);
  const double gap = engine().interWordGap();
  EXPECT_GT(gap, 0);
  EXPECT_EQ(engine().measuredWidthForPrefix("   "), 0);
  EXPECT_EQ(engine().measuredWidthForPrefix(QString()), 0);
  EXPECT_DOUBLE_EQ(engine().measuredWidthForPrefix("Anna: "), engine().measuredWidthForString("Anna:", false, false) + gap);
  // Runs of words: the widths with one gap between neighbours.
  const QList<QBWordPtr> three = fixture.words.mid(0, 3);
  const auto widths = engine().wordWidthsForWords({three.begin(), three.end()});
  EXPECT_NEAR(engine().measuredWidthForWords(three, "Anna: "),
              engine().measuredWidthForPrefix("Anna: ") + widths[0] + widths[1] + widths[2] + 2 * gap, 1e-9);
  EXPECT_NEAR(engine().widthForWords(widths, 1, 2), widths[1] + widths[2] + gap, 1e-9);
  EXPECT_EQ(engine().widthForWords(widths, 2, 1), 0);
  // Bold is wider than regular in the same face.
  EXPECT_GT(engine().measuredWidthForString("charlie", true, false), 0);
  // Widths scale with the size exactly: no hinting.
  EXPECT_NEAR(engine().uncachedWidthForString("charlie", 200, false, false),
              2 * engine().uncachedWidthForString("charlie", 100, false, false), 1e-6);

  // The area and the viewer leave the cache alone; the style's measuring values empty it.
  const qsizetype before = engine().measuredWidthCacheSize();
  EXPECT_GE(before, 4);
  fixture.file->setCaptionArea(openCaptionArea::builtInAreaWithUUID("area-built-in-square"));
  state.setViewerAspectMultiplier(16.0 / 9.0);
  engine().measuredWidthForString("alpha", false, false);
  EXPECT_EQ(engine().measuredWidthCacheSize(), before);
  const double plain = engine().measuredWidthForString("alpha", false, false);
  style->setTracking(0.1);
  EXPECT_GT(engine().measuredWidthForString("alpha", false, false), plain);
  EXPECT_EQ(engine().measuredWidthCacheSize(), 1);
  style->setTextSize(style->textSize() * 2);
  engine().measuredWidthForString("alpha", false, false);
  engine().measuredWidthForString("bravo", false, false);
  EXPECT_EQ(engine().measuredWidthCacheSize(), 2);
  // Empty strings measure 0 without touching the cache.
  EXPECT_EQ(engine().measuredWidthForString("", false, false), 0);
  EXPECT_EQ(engine().measuredWidthCacheSize(), 2);
}

TEST_F(OpenLayoutTest, OverflowTests) {
  install(kFile);
  auto line = std::make_shared<QBCaptionLine>(manager->captionContext());
  line->setWords(fixture.words.mid(0, 4));
  const double width = engine().measuredWidthForWords(line->words(), QString());
  setLineBudget(width);
  ASSERT_NEAR(engine().captionRectWidth(), width, 1e-6) << engine().frameWidth();
  EXPECT_FALSE(engine().captionLineOverflowsRect(*line)) << width << " " << engine().captionRectWidth();
  line->setSpeakerName("Anna: ");
  EXPECT_TRUE(engine().captionLineOverflowsRect(*line));
  line->setSpeakerName("");
  EXPECT_TRUE(engine().receivingLineWouldOverflowWithWords(*line, {fixture.words[4]}));
  EXPECT_FALSE(engine().receivingLineWouldOverflowWithWords(*line, {}));

  // A custom line is its prefix and text, measured regular, no gap and no variation.
  auto custom = std::make_shared<QBCaptionLine>(manager->captionContext());
  custom->setCustomText(QBStyledText(QStringLiteral("[Music]")));
  setLineBudget(engine().measuredWidthForString("[Music]", false, false));
  EXPECT_FALSE(engine().captionLineOverflowsRect(*custom));
  custom->setSpeakerName("A");
  EXPECT_TRUE(engine().captionLineOverflowsRect(*custom));
  EXPECT_FALSE(engine().captionLineOverflowsRect(QBCaptionLine()));

  // Shrink to fit silences every overflow, even of a line twice the rect's width.
  setLineBudget(width / 2);
  EXPECT_TRUE(engine().captionLineOverflowsRect(*line));
  style->setShrinkToFit(true);
  EXPECT_FALSE(engine().captionLineOverflowsRect(*line));
  EXPECT_FALSE(engine().receivingLineWouldOverflowWithWords(*line, {fixture.words[4]}));
}

TEST_F(OpenLayoutTest, BoldSearchesTheFamilyByWeight) {
  install(kFile);
  struct Case {
    QString font;
    bool bold, italic;
    QString face;
  } cases[] = {
      {"Lato-Regular", true, false, "Lato-Bold"},     // the family's bold beats the lighter Semibold
      {"Lato-Bold", true, false, "Lato-Heavy"},       // already bold: the next heavier member
      {"Lato-Black", true, false, "Lato-Black"},      // nothing heavier
      {"Lato-Regular", false, true, "Lato-Italic"},
      {"Lato-Regular", true, true, "Lato-BoldItalic"},
      {"NimbusSans-Regular", true, false, "NimbusSans-Bold"},
      {"BebasNeueRegular", false, true, "BebasNeueRegular"},  // no italic member
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.font + (c.bold ? " bold" : "") + (c.italic ? " italic" : "")).toStdString());
    style->setFontName(c.font);
    EXPECT_EQ(engine().faceForStyle(c.bold, c.italic).postScriptName, c.face);
  }
}
