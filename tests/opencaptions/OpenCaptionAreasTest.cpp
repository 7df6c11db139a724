// The caption-area catalogue and both stored forms of an area.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreas.h"

namespace {

// Keeps the order of the areas, so comparing the lists also checks the sequence in which presets
// are offered.
QStringList uuidsOf(const std::vector<QBOpenCaptionAreaPtr>& areas) {
  QStringList uuids;
  for (const auto& area : areas) uuids << area->presetUUID();
  return uuids;
}

}  // namespace

TEST(OpenCaptionAreas, PresetsAreFreshRecordsFoundByExactUUID) {
  const auto areas = openCaptionArea::builtInAreas();
  // Stops on a mismatch, because the checks below index into the list up to areas[3].
  ASSERT_EQ(uuidsOf(areas), (QStringList{"area-built-in-landscape", "area-built-in-square", "area-built-in-portrait",
                                         "area-built-in-portrait-reels-shorts"}));
  EXPECT_EQ(areas[3]->name(), "Portrait (Reels / Shorts)");
  EXPECT_DOUBLE_EQ(areas[3]->rightInset(), 0.15);
  for (const auto& area : areas) EXPECT_TRUE(area->isBuiltIn());

  // Changing what was handed out changes no later answer.
  areas[0]->setTopInset(0.2);
  openCaptionArea::builtInAreaWithUUID("area-built-in-square")->setLeftInset(0.4);
  EXPECT_DOUBLE_EQ(openCaptionArea::builtInAreas()[0]->topInset(), 0.7);
  EXPECT_DOUBLE_EQ(openCaptionArea::builtInAreaWithUUID("area-built-in-square")->leftInset(), 0.1);

  EXPECT_EQ(openCaptionArea::builtInAreaWithUUID(""), nullptr);
  EXPECT_EQ(openCaptionArea::builtInAreaWithUUID(QString()), nullptr);
  // The match is case-sensitive: one capital letter is enough to find nothing.
  EXPECT_EQ(openCaptionArea::builtInAreaWithUUID("area-built-in-Landscape"), nullptr);
  // The custom area is no preset, so its UUID finds nothing here either.
  EXPECT_EQ(openCaptionArea::builtInAreaWithUUID("area-custom"), nullptr);
}

TEST(OpenCaptionAreas, PresetsForTheViewerShape) {
  struct Case {
    // Height divided by width: 16/9 is a portrait picture and 9/16 a landscape one. NaN fails
    // every ordered comparison and is expected to end up with landscape.
    double multiplier;
    QStringList offered;
  } cases[] = {
      {1.0, {"area-built-in-square"}},
      {1.005, {"area-built-in-square"}},
      {0.995, {"area-built-in-square"}},
      // Their distance from 1 in doubles is slightly above 0.01.
      {1.01, {"area-built-in-portrait", "area-built-in-portrait-reels-shorts"}},
      {0.99, {"area-built-in-landscape"}},
      {16.0 / 9.0, {"area-built-in-portrait", "area-built-in-portrait-reels-shorts"}},
      {9.0 / 16.0, {"area-built-in-landscape"}},
      {std::numeric_limits<double>::quiet_NaN(), {"area-built-in-landscape"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multiplier);
    EXPECT_EQ(uuidsOf(openCaptionArea::builtInAreasForAspectMultiplier(c.multiplier)), c.offered);
    // The single answer is the last preset offered, so a portrait viewer gets the Reels / Shorts
    // area rather than the plain portrait one.
    EXPECT_EQ(openCaptionArea::builtInAreaForAspectMultiplier(c.multiplier)->presetUUID(), c.offered.last());
  }
}

TEST(OpenCaptionAreas, CustomAreaAndSafeAreas) {
  auto portrait = openCaptionArea::builtInAreaWithUUID("area-built-in-portrait");
  // The custom area takes over the insets but not the identity. The source must keep its own UUID,
  // which is checked below.
  const auto custom = openCaptionArea::customAreaFromArea(portrait);
  EXPECT_TRUE(custom->isCustom());
  EXPECT_FALSE(custom->isBuiltIn());
  EXPECT_EQ(custom->name(), "Custom");
  EXPECT_DOUBLE_EQ(custom->bottomInset(), 0.15);
  EXPECT_EQ(portrait->presetUUID(), "area-built-in-portrait");
  // Without a source the custom area starts from defaults, with the same top inset of 0.7 as the
  // landscape preset.
  const auto fresh = openCaptionArea::customAreaFromArea(nullptr);
  EXPECT_DOUBLE_EQ(fresh->topInset(), 0.7);
  EXPECT_EQ(fresh->presetUUID(), QBOpenCaptionArea::customUUID());

  EXPECT_EQ(openCaptionArea::safeAreaForBuiltInUUID("area-built-in-portrait-reels-shorts"), 1);
  EXPECT_EQ(openCaptionArea::safeAreaForBuiltInUUID("area-built-in-portrait"), 0);
  EXPECT_EQ(openCaptionArea::safeAreaForBuiltInUUID(QString()), 0);
  const auto reels = openCaptionArea::insetsForSafeArea(1);
  EXPECT_DOUBLE_EQ(reels.top, 0.13);
  EXPECT_DOUBLE_EQ(reels.right, 0.15);
  // Numbers other than 1, including ones that name no safe area, give the standard insets.
  for (int64_t other : {0, 2, -1}) {
    const auto standard = openCaptionArea::insetsForSafeArea(other);
    EXPECT_DOUBLE_EQ(standard.top, 0.05);
    EXPECT_DOUBLE_EQ(standard.left, 0.05);
    EXPECT_DOUBLE_EQ(standard.bottom, 0.05);
    EXPECT_DOUBLE_EQ(standard.right, 0.05);
  }
}

TEST(OpenCaptionAreas, BothStoredFormsRoundTrip) {
  struct Case {
    double inset;
    // Insets are stored as whole percents with halves rounded away from zero: 0.125 is 12.5
    // percent and becomes 13, and -0.125 becomes -13. Reading back therefore gives 0.13, not the
    // original. Values outside 0...1 are kept, as 1.5 shows.
    qint64 stored;
    double readBack;
  } cases[] = {
      {0.55, 55, 0.55}, {0.08, 8, 0.08}, {0.125, 13, 0.13}, {-0.125, -13, -0.13}, {1.5, 150, 1.5}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inset);
    QBOpenCaptionArea area;
    area.setPresetUUID(QStringLiteral("saved-1"));
    area.setName(QStringLiteral("Mine"));
    area.setTopInset(c.inset);
    area.setLeftInset(c.inset);
    area.setBottomInset(c.inset);
    area.setRightInset(c.inset);

    const QVariantMap file = openCaptionArea::serializedDictionary(area);
    // QVariantMap sorts its keys, so the expected list is alphabetical.
    EXPECT_EQ(file.keys(), (QStringList{"bottom", "left", "preset", "right", "top"}));
    EXPECT_EQ(file.value("preset").toString(), "saved-1");
    for (const char* key : {"top", "left", "bottom", "right"}) EXPECT_EQ(file.value(key).toLongLong(), c.stored);
    const auto fromFile = openCaptionArea::areaFromDictionary(file);
    EXPECT_DOUBLE_EQ(fromFile->topInset(), c.readBack);
    EXPECT_DOUBLE_EQ(fromFile->rightInset(), c.readBack);
    EXPECT_EQ(fromFile->name(), "");  // a saved area's name is not in the file's form

    const QVariantMap user = openCaptionArea::userDictionary(area);
    // The user's form carries the name but no preset, so the UUID has to be handed in separately
    // when reading it back.
    EXPECT_EQ(user.keys(), (QStringList{"bottom", "left", "name", "right", "top"}));
    const auto fromUser = openCaptionArea::areaFromUserDictionary(user, QStringLiteral("saved-1"));
    EXPECT_EQ(fromUser->presetUUID(), "saved-1");
    EXPECT_EQ(fromUser->name(), "Mine");
    EXPECT_DOUBLE_EQ(fromUser->bottomInset(), c.readBack);
  }
  // A new area writes an empty preset, not a missing one.
  EXPECT_EQ(openCaptionArea::serializedDictionary(QBOpenCaptionArea()).value("preset").toString(), "");
  // The check above cannot tell the two apart, since a missing key also yields an empty string.
  // Only isValid shows that the key was written.
  EXPECT_TRUE(openCaptionArea::serializedDictionary(QBOpenCaptionArea()).value("preset").isValid());
}
