/*
 * These tests pin how a caption template is read from and written to a dictionary, how an
 * on-screen caption area derives its size from insets, and how a list of templates is sorted by
 * name. A template takes its id as a constructor argument and its other values from the map, and
 * unusable entries fall back to zero, false or an empty string instead of failing. The area tests
 * change one object step by step, so each expectation depends on the setters called before it.
 */
#include "model/QBCaptionTemplate.h"
#include "model/QBOpenCaptionArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Holds one entry for each key that toDictionary() writes, so the size check and the round trip
// below both depend on this list staying complete.
QVariantMap fullDictionary() {
  return {{QStringLiteral("name"), QStringLiteral("Web Landscape (2 Lines)")},
          {QStringLiteral("maxCharactersPerLine"), 42},
          {QStringLiteral("maxLinesPerPage"), 2},
          {QStringLiteral("maxCaptionDurationSeconds"), 7.0},
          {QStringLiteral("minCaptionDurationSeconds"), 0.833},
          {QStringLiteral("targetHoldSecondsAfterSpeechEnd"), 0.5},
          {QStringLiteral("minGapFrames"), 2},
          {QStringLiteral("shotChangeBoundaryFrames"), 12},
          {QStringLiteral("maxCharactersPerSecond"), 20},
          {QStringLiteral("maxWordsPerMinute"), 0},
          {QStringLiteral("cpsIncludesSpacesAndPunctuation"), true}};
}

// Each value differs from the fallback for its type except maxWordsPerMinute, whose 0 is what
// makes usesWordsPerMinute() false.
TEST(CaptionTemplate, ReadsAndWritesItsDictionaryForm) {
  const QBCaptionTemplate t(QStringLiteral("U1"), fullDictionary());
  EXPECT_EQ(t.uuid(), QStringLiteral("U1"));
  EXPECT_EQ(t.name(), QStringLiteral("Web Landscape (2 Lines)"));
  EXPECT_FALSE(t.isBuiltIn());
  EXPECT_EQ(t.maxCharactersPerLine(), 42);
  EXPECT_EQ(t.maxLinesPerPage(), 2);
  EXPECT_DOUBLE_EQ(t.maxCaptionDurationSeconds(), 7.0);
  EXPECT_DOUBLE_EQ(t.minCaptionDurationSeconds(), 0.833);
  EXPECT_DOUBLE_EQ(t.targetHoldSecondsAfterSpeechEnd(), 0.5);
  EXPECT_EQ(t.minGapFrames(), 2);
  EXPECT_EQ(t.shotChangeBoundaryFrames(), 12);
  EXPECT_EQ(t.maxCharactersPerSecond(), 20);
  EXPECT_EQ(t.maxWordsPerMinute(), 0);
  EXPECT_FALSE(t.usesWordsPerMinute());
  EXPECT_TRUE(t.cpsIncludesSpacesAndPunctuation());

  const QVariantMap d = t.toDictionary();
  EXPECT_EQ(d.size(), 11);
  // The id and the built-in mark stay out of the map, so whoever stores a template must keep the
  // id beside it and pass it in again, as the next construction does.
  EXPECT_FALSE(d.contains(QStringLiteral("uuid")));
  EXPECT_FALSE(d.contains(QStringLiteral("isBuiltIn")));
  const QBCaptionTemplate back(QStringLiteral("U1"), d);
  EXPECT_EQ(back.toDictionary(), d);
}

// A bad entry affects only its own field: the text "42" reads as 0 while 2.9 in the same map still
// gives 2.
TEST(CaptionTemplate, MissingOrMistypedKeysReadAsZero) {
  QVariantMap d;
  d.insert(QStringLiteral("maxCharactersPerLine"), QStringLiteral("42"));  // text is not a number
  d.insert(QStringLiteral("maxLinesPerPage"), 2.9);                         // truncated
  d.insert(QStringLiteral("maxWordsPerMinute"), 160);
  d.insert(QStringLiteral("isBuiltIn"), true);  // never read from a dictionary
  const QBCaptionTemplate t(QStringLiteral("U2"), d);
  EXPECT_EQ(t.name(), QStringLiteral(""));
  // QString compares null and empty as equal, so the line above would pass for a null name too;
  // this one fixes that the name is empty but not null.
  EXPECT_FALSE(t.name().isNull());
  EXPECT_FALSE(t.isBuiltIn());
  EXPECT_EQ(t.maxCharactersPerLine(), 0);
  EXPECT_EQ(t.maxLinesPerPage(), 2);
  EXPECT_EQ(t.maxCaptionDurationSeconds(), 0.0);
  EXPECT_TRUE(t.usesWordsPerMinute());
  EXPECT_FALSE(t.cpsIncludesSpacesAndPunctuation());
}

TEST(CaptionTemplate, NumbersThatAreNotUsableReadAsZero) {
  QVariantMap d;
  d.insert(QStringLiteral("maxCaptionDurationSeconds"), std::nan(""));
  d.insert(QStringLiteral("minCaptionDurationSeconds"), std::numeric_limits<double>::infinity());
  // 2 to the power 63 is one more than the largest int64_t, so a plain cast would turn it into a
  // negative limit.
  d.insert(QStringLiteral("maxCharactersPerLine"), QVariant::fromValue(quint64{1} << 63));  // beyond int64
  d.insert(QStringLiteral("maxLinesPerPage"), 1e30);
  // A QVariant holding a char counts as a number here and gives 3.
  d.insert(QStringLiteral("minGapFrames"), QVariant::fromValue(char(3)));
  // NaN converts to true in plain C++, so the reader has to rule it out before it makes a bool.
  d.insert(QStringLiteral("cpsIncludesSpacesAndPunctuation"), std::nan(""));
  const QBCaptionTemplate t(QStringLiteral("U3"), d);
  EXPECT_EQ(t.maxCaptionDurationSeconds(), 0.0);
  EXPECT_EQ(t.minCaptionDurationSeconds(), 0.0);
  EXPECT_EQ(t.maxCharactersPerLine(), 0);
  EXPECT_EQ(t.maxLinesPerPage(), 0);
  EXPECT_EQ(t.minGapFrames(), 3);
  EXPECT_FALSE(t.cpsIncludesSpacesAndPunctuation());
}

TEST(OpenCaptionArea, DerivedValuesAndCopies) {
  QBOpenCaptionArea area;
  EXPECT_EQ(area.presetUUID(), QStringLiteral(""));
  EXPECT_DOUBLE_EQ(area.widthFraction(), 0.8);
  // The height is 1 - 0.7 - 0.1, which binary fractions can't hold exactly, hence the tolerance.
  EXPECT_NEAR(area.heightFraction(), 0.2, 1e-12);

  area.setPresetUUID(QStringLiteral("area-built-in-portrait"));
  EXPECT_TRUE(area.isBuiltIn());
  EXPECT_FALSE(area.isCustom());
  // The id is compared with case: one capital letter is enough to stop it counting as built in.
  area.setPresetUUID(QStringLiteral("Area-built-in-portrait"));
  EXPECT_FALSE(area.isBuiltIn());
  area.setPresetUUID(QBOpenCaptionArea::customUUID());
  EXPECT_TRUE(area.isCustom());

  // Insets are not limited; only the fractions are floored at 0.
  area.setTopInset(1.5);
  area.setLeftInset(-0.2);
  EXPECT_DOUBLE_EQ(area.topInset(), 1.5);
  // 1 - 1.5 - 0.1 is -0.6, which the floor lifts to 0; the width, 1 + 0.2 - 0.1, passes 1 and is
  // left at 1.1.
  EXPECT_EQ(area.heightFraction(), 0.0);
  EXPECT_DOUBLE_EQ(area.widthFraction(), 1.1);
  area.setLeftInset(0.5);
  area.setRightInset(0.5);
  EXPECT_EQ(area.widthFraction(), 0.0);

  area.setName(QStringLiteral("Custom"));
  const QBOpenCaptionAreaPtr copy = area.copy();
  EXPECT_EQ(copy->presetUUID(), area.presetUUID());
  EXPECT_EQ(copy->name(), QStringLiteral("Custom"));
  EXPECT_EQ(copy->topInset(), 1.5);
  EXPECT_EQ(copy->leftInset(), 0.5);
  // The bottom inset was not set in this test, so the copy has to carry defaults as well as
  // changed values.
  EXPECT_EQ(copy->bottomInset(), 0.1);
  EXPECT_EQ(copy->rightInset(), 0.5);
  // Changing the copy must leave the source at 1.5, which shows that the two share no state.
  copy->setTopInset(0.2);
  EXPECT_EQ(area.topInset(), 1.5);
}

// The user's templates in name order: case does not count, and equal names keep their order.
TEST(CaptionTemplate, SortByName) {
  std::vector<QBCaptionTemplatePtr> list;
  for (const auto& [uuid, name] : std::vector<std::pair<QString, QString>>{
           {"1", "zeta"}, {"2", "Beta"}, {"3", "alpha"}, {"4", "beta"}, {"5", "Alpha"}, {"6", ""}}) {
    list.push_back(std::make_shared<QBCaptionTemplate>(uuid, QVariantMap{{"name", name}}));
  }
  // The two ties come in opposite case order, "alpha" before "Alpha" but "Beta" before "beta", so
  // only a stable sort that ignores case yields 3, 5, 2, 4. The empty name goes first.
  sortCaptionTemplatesByName(list);
  QStringList uuids;
  for (const QBCaptionTemplatePtr& t : list) uuids << t->uuid();
  EXPECT_EQ(uuids, (QStringList{"6", "3", "5", "2", "4", "1"}));
}

}  // namespace
