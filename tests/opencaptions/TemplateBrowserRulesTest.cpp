// The template browser's list, filter, bands, rings and samples, without a view.
#include <gtest/gtest.h>

#include "opencaptions/OpenCaptionTemplateBrowser.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

namespace {

using namespace openCaptionTemplateBrowser;

TEST(TemplateBrowserRules, TheUsersTemplatesComeFirstAsCopiesWithTheirMarks) {
  auto mine = std::make_shared<QBOpenCaptionTemplate>();
  mine->setUuid("M1");
  mine->setName("Mine");
  const std::vector<Entry> list = entries({mine});
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(list.front().style->uuid(), "M1");
  EXPECT_NE(list.front().style, mine);  // a copy: the browser never changes the listed template
  EXPECT_TRUE(list.front().saved);
  EXPECT_EQ(list[1].style->uuid(), "open-social-bro");
  for (size_t i = 1; i < list.size(); ++i) EXPECT_FALSE(list[i].saved);
}

TEST(TemplateBrowserRules, TheStoredFilterSelectsItsItemOrAll) {
  struct Case {
    QVariant stored;
    qint64 filter;
  };
  const Case cases[] = {{QVariant(), -1}, {QVariant(qint64(1)), 1}, {QVariant(0), 0}, {QVariant(-1), -1},
                        {QVariant(7), -1}, {QVariant(QStringLiteral("1")), 1}, {QVariant(QStringLiteral("Words")), -1},
                        {QVariant(true), -1}};
  for (const Case& c : cases) EXPECT_EQ(filterFromStoredValue(c.stored), c.filter) << c.stored.toString().toStdString();
  EXPECT_TRUE(isShown(1, -1));
  EXPECT_TRUE(isShown(1, 1));
  EXPECT_FALSE(isShown(0, 1));
}

TEST(TemplateBrowserRules, BandsShareTheGapsByHalvesAndIncludeTheirLowerEdge) {
  // Three visible thumbnails 100 high with 8-point gaps, the middle one's tag 5 (others hidden).
  const std::vector<Cell> cells{{0, 100, 0}, {108, 208, 5}, {216, 316, 6}};
  struct Case {
    double y;
    qint64 tag;
  };
  const Case cases[] = {
      {-1, -1}, {0, -1},  // the first band excludes its own top edge
      {0.5, 0},   {100, 0},  {104, 0},  // the upper half of the gap, lower boundary included
      {104.01, 5}, {150, 5}, {212, 5},  {212.5, 6},
      {316, 6},  // the lowest band includes its own bottom
      {316.5, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(cellIndexAtY(c.y, cells), c.tag) << c.y;
  EXPECT_EQ(cellIndexAtY(10, {}), -1);
}

TEST(TemplateBrowserRules, RingsForTheHoveredAndTheCurrentTemplate) {
  struct Case {
    const char* name;
    qint64 index;
    const char* uuid;
    bool modified;
    qint64 hovered;
    double width;
    Ring ring;
  };
  const Case cases[] = {
      {"current", 2, "open-basic-words", false, -1, 3, Ring::Brand},
      {"current but modified", 2, "open-basic-words", true, -1, 0, Ring::None},
      {"hovered while modified", 4, "open-other", true, 4, 3, Ring::Hover},
      {"hovered current", 2, "open-basic-words", false, 2, 3, Ring::Hover},
      {"another", 3, "open-other", false, 2, 0, Ring::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RingState r = ringFor(c.index, c.uuid, "open-basic-words", c.modified, c.hovered);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.ring, c.ring);
  }
}

TEST(TemplateBrowserRules, TheSamplesOfTheTwoDisplayTypes) {
  EXPECT_EQ(sampleWordTexts(1), QStringList{"Captions!"});
  EXPECT_EQ(sampleWordTexts(0), (QStringList{"Great", "captions", "start", "here."}));
}

}  // namespace
