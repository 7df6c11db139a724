// The transcript records as the load chain reads them: pure conversions, no database.

#include "captions/CustomTextRuns.h"
#include "cloud/TranscriptRecords.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBWord.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using clouddb::Value;
namespace tr = transcriptrecords;

Value json(const char* text) { return Value::fromVariant(QJsonDocument::fromJson(text).toVariant()); }

TEST(TranscriptRecords, ShotChangeKeysReadInFullAsDecimalIntegersOfMinusOneOrMore) {
  const QStringList keys{"120", "45", "-1", " 7 ", "12a", "-5", "18446744073709551616", "9223372036854775807", ""};
  EXPECT_EQ(tr::shotChangeFramesFromKeys(keys), (std::vector<qint64>{-1, 7, 45, 120, 9223372036854775807LL}));
  EXPECT_TRUE(tr::shotChangeFramesFromKeys({}).empty());
}

TEST(TranscriptRecords, ShotChangesRecordRoundTripsAndMarksNoShotChanges) {
  const Value none = tr::shotChangesRecord({});
  ASSERT_TRUE(none.isObject());
  EXPECT_EQ(none.toObject().size(), 1u);
  EXPECT_TRUE(none.child("-1").toBool());

  const std::vector<qint64> frames{3, 40, 1200};
  QStringList keys;
  const Value record = tr::shotChangesRecord(frames);
  for (const auto& [key, value] : record.toObject()) {
    EXPECT_TRUE(value.toBool());
    keys.append(key);
  }
  EXPECT_EQ(tr::shotChangeFramesFromKeys(keys), frames);
}

TEST(TranscriptRecords, KeysByValueKeepKeyOrderOnTies) {
  EXPECT_EQ(tr::keysInAscendingOrderOfValue(json(R"({"d": 2, "a": 5, "c": 2, "b": 0.5})")),
            (QStringList{"b", "c", "d", "a"}));
  EXPECT_TRUE(tr::keysInAscendingOrderOfValue(json(R"([1, 2])")).isEmpty());
  EXPECT_TRUE(tr::keysInAscendingOrderOfValue(Value("text")).isEmpty());
}

TEST(TranscriptRecords, WordsWithoutUsableNameAreSkipped) {
  for (const char* record : {R"({})", R"({"name": ""})", R"({"name": 12})", R"({"name": null, "start": 4})"}) {
    EXPECT_FALSE(tr::wordFromRecord("w", json(record))) << record;
  }
  const QBWordPtr word = tr::wordFromRecord(
      "w7", json(R"({"name": "Yes,", "start": 10, "end": 20.9, "status": 2, "bold": 1, "italic": 0,
                     "new_paragraph": true, "verbatim_only": true, "deleted": false, "group_id": "g"})"));
  ASSERT_TRUE(word);
  EXPECT_EQ(word->uuid(), "w7");
  EXPECT_EQ(word->name(), "Yes,");
  EXPECT_EQ(word->nameWithoutPunctuation(), "Yes");
  EXPECT_EQ(word->start(), 10);
  EXPECT_EQ(word->end(), 20);
  EXPECT_EQ(word->status(), 2);
  EXPECT_TRUE(word->bold());
  EXPECT_FALSE(word->italic());
  EXPECT_TRUE(word->newParagraph());
  EXPECT_TRUE(word->verbatimOnly());
  EXPECT_EQ(word->groupId(), "g");
  EXPECT_TRUE(tr::wordFromRecord("w", json(R"({"name": "x"})"))->groupId().isNull());
}

TEST(TranscriptRecords, LyricsSpeakerIgnoresStoredColourAndNameOthersReportWhatIsMissing) {
  const tr::SpeakerRecord lyrics = tr::speakerFromRecord("lyrics", json(R"({"color": "red", "name": "X"})"));
  EXPECT_EQ(lyrics.speaker->color(), "lyrics");
  EXPECT_TRUE(lyrics.speaker->name().isEmpty());
  EXPECT_FALSE(lyrics.colorMissing || lyrics.nameMissing);

  const tr::SpeakerRecord bare = tr::speakerFromRecord("s", json(R"({"deleted": 1, "hide_in_captions": true})"));
  EXPECT_TRUE(bare.colorMissing);
  EXPECT_TRUE(bare.nameMissing);
  EXPECT_TRUE(bare.speaker->deleted());
  EXPECT_TRUE(bare.speaker->hideInCaptions());

  const tr::SpeakerRecord full = tr::speakerFromRecord("s", json(R"({"color": "blue", "name": ""})"));
  EXPECT_FALSE(full.colorMissing);
  EXPECT_FALSE(full.nameMissing);  // an empty name is a name the user gave
}

struct RunsCase {
  const char* name;
  Value runs;
  QBStyledText expected;
};

TEST(TranscriptRecords, CustomTextRunsBecomeStyledText) {
  const std::vector<RunsCase> cases = {
      {"runs in order, empty run skipped", json(R"([{"text": "Music "}, {"text": ""}, {"text": "plays", "bold": true, "italic": 1}])"),
       QBStyledText("Music plays", {{6, 5, true, true}})},
      {"run without text and a non-map", json(R"([{"bold": true}, 7, {"text": "a", "italic": true}])"),
       QBStyledText("a", {{0, 1, false, true}})},
      {"integer-keyed object in key order", json(R"({"10": {"text": "K"}, "2": {"text": "C", "italic": true}, "0": {"text": "A"}})"),
       QBStyledText("ACK", {{1, 1, false, true}})},
      {"object with other keys", json(R"({"0": {"text": "A"}, "x": {"text": "B"}})"), QBStyledText()},
      {"a string", Value("not runs"), QBStyledText()},
      {"a number", Value(5), QBStyledText()},
      {"only empty runs", json(R"([{"text": ""}])"), QBStyledText()},
  };
  for (const RunsCase& c : cases) {
    EXPECT_EQ(customtext::attributedCustomTextFromRuns(c.runs), c.expected) << c.name;
  }
}

TEST(TranscriptRecords, CaptionPageTakesLiveWordsInIndexOrderAndMarksThem) {
  auto live = [](const char* uuid) {
    auto word = std::make_shared<QBWord>();
    word->setUuid(uuid);
    word->setName(uuid);
    return word;
  };
  const QHash<QString, QBWordPtr> words{{"a", live("a")}, {"b", live("b")}};
  const tr::CaptionPageRecord record = tr::captionPageFromRecord(
      "p", json(R"({"start_frame": 5, "end_frame": 9, "position": 2, "manual_timing_adjustments": 3, "vertical_offset": -4,
                    "manual_line_starts": {"L2": 3, "L1": 1},
                    "lines": {"L2": {"order": 2, "word_uuids": {"b": 0}},
                              "L1": {"order": 1, "word_uuids": {"b": 1, "gone": 0, "a": 0}}}})"),
      words, nullptr);
  const QBCaptionPage& page = *record.page;
  EXPECT_TRUE(record.hasContent);
  EXPECT_EQ(page.startFrame(), 5);
  EXPECT_EQ(page.endFrame(), 9);
  EXPECT_EQ(page.position(), 2);
  EXPECT_EQ(page.manualTimingAdjustments(), 3u);
  EXPECT_EQ(page.verticalOffset(), -4);
  EXPECT_EQ(page.manualLineStartUUIDs(), (QStringList{"L1", "L2"}));
  ASSERT_EQ(page.captionLines().size(), 2);
  EXPECT_EQ(page.captionLines()[0]->uuid(), "L1");
  ASSERT_EQ(page.captionLines()[0]->words().size(), 2);
  EXPECT_EQ(page.captionLines()[0]->words()[0]->uuid(), "a");
  EXPECT_EQ(page.captionLines()[0]->words()[1]->uuid(), "b");
  EXPECT_EQ(words["a"]->captionPage(), record.page);

  const tr::CaptionPageRecord empty = tr::captionPageFromRecord(
      "q", json(R"({"lines": {"L": {"order": 0, "word_uuids": {"gone": 0}}}})"), words, nullptr);
  EXPECT_FALSE(empty.hasContent);
  EXPECT_EQ(empty.page->captionLines().size(), 1);
}

TEST(TranscriptRecords, WordsOverrideNamesOnlyWhatIsThere) {
  auto word = std::make_shared<QBWord>();
  word->setUuid("a");
  auto page = std::make_shared<QBCaptionPage>();
  page->setUuid("p");
  const QBCaptionWordsOverridePtr o = tr::wordsOverrideFromRecord(
      "o", json(R"({"overridden_word_uuids": {"zz": 0, "a": 1}, "page_uuids": {"p": 1, "q": 0}})"), {{"a", word}},
      {{"p", page}}, nullptr);
  EXPECT_EQ(o->uuid(), "o");
  ASSERT_EQ(o->overriddenWords().size(), 1);
  EXPECT_TRUE(word->isOverridden());
  ASSERT_EQ(o->captionPages().size(), 1);
  EXPECT_EQ(page->wordsOverride(), o);
}

}  // namespace
