// The transcript records as the load chain reads them and the caption records as they are written:
// pure conversions, no database.

#include "captions/CustomTextRuns.h"
#include "cloud/TranscriptRecords.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBWord.h"
#include "support/StoreValuePrinting.h"

#include <QFile>
#include <QJsonDocument>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

using clouddb::Value;
namespace tr = transcriptrecords;

using testsupport::json;

TEST(TranscriptRecords, ShotChangeKeysReadInFullAsDecimalIntegersOfMinusOneOrMore) {
  // Each key must parse whole: " 7 " gives 7 because outer spaces are tolerated, while "12a", the
  // empty key and 18446744073709551616 (2^64, too big for qint64) are dropped. "-1" is the lowest
  // value kept, so "-5" goes too, and 9223372036854775807 is the largest that fits. The result
  // comes out in numeric order, not in the order of the keys.
  const QStringList keys{"120", "45", "-1", " 7 ", "12a", "-5", "18446744073709551616", "9223372036854775807", ""};
  EXPECT_EQ(tr::shotChangeFramesFromKeys(keys), (std::vector<qint64>{-1, 7, 45, 120, 9223372036854775807LL}));
  EXPECT_TRUE(tr::shotChangeFramesFromKeys({}).empty());
}

TEST(TranscriptRecords, ShotChangesRecordRoundTripsAndMarksNoShotChanges) {
  // With no frames the record is not an empty object: it holds the single key "-1" set to true.
  // Read back through shotChangeFramesFromKeys, that key would come out as frame -1, which is why
  // the reader's range starts at -1.
  const Value none = tr::shotChangesRecord({});
  ASSERT_TRUE(none.isObject());
  EXPECT_EQ(none.toObject().size(), 1u);
  EXPECT_TRUE(none.child("-1").toBool());

  const std::vector<qint64> frames{3, 40, 1200};
  QStringList keys;
  const Value record = tr::shotChangesRecord(frames);
  // The keys are collected in whatever order the object yields them. That order need not be
  // numeric, but the reader sorts the frames itself, so the comparison with the ascending input
  // still holds.
  for (const auto& [key, value] : record.toObject()) {
    EXPECT_TRUE(value.toBool());
    keys.append(key);
  }
  EXPECT_EQ(tr::shotChangeFramesFromKeys(keys), frames);
}

TEST(TranscriptRecords, KeysByValueKeepKeyOrderOnTies) {
  // Values decide first: b (0.5), then the two 2s, then a (5). On the tie c comes before d by key,
  // although d is written first in the JSON. Fractions count, so 0.5 must not be cut to 0 or
  // compared as text.
  EXPECT_EQ(tr::keysInAscendingOrderOfValue(json(R"({"d": 2, "a": 5, "c": 2, "b": 0.5})")),
            (QStringList{"b", "c", "d", "a"}));
  // An array or a plain string has no keys to order, and the answer is an empty list, not a
  // failure.
  EXPECT_TRUE(tr::keysInAscendingOrderOfValue(json(R"([1, 2])")).isEmpty());
  EXPECT_TRUE(tr::keysInAscendingOrderOfValue(Value("text")).isEmpty());
}

TEST(TranscriptRecords, WordsWithoutUsableNameAreSkipped) {
  // A usable name is a string that is not empty. The number 12 is not turned into "12", and a null
  // name rejects the record even when other fields such as start are present.
  for (const char* record : {R"({})", R"({"name": ""})", R"({"name": 12})", R"({"name": null, "start": 4})"}) {
    EXPECT_FALSE(tr::wordFromRecord("w", json(record))) << record;
  }
  // The values are deliberately mixed in type: end 20.9 is cut to 20, not rounded to 21, and bold
  // 1 and italic 0 are read as true and false. The uuid comes from the key passed in, since the
  // record does not carry it.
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
  // A missing group_id leaves a null QString, which is stricter than empty: isNull() would be
  // false for a QString built from "".
  EXPECT_TRUE(tr::wordFromRecord("w", json(R"({"name": "x"})"))->groupId().isNull());
}

TEST(TranscriptRecords, LyricsSpeakerIgnoresStoredColourAndNameOthersReportWhatIsMissing) {
  // The uuid "lyrics" alone makes the difference here. The colour becomes "lyrics" whatever is
  // stored, the stored name is dropped, and neither value is reported missing.
  const tr::SpeakerRecord lyrics = tr::speakerFromRecord("lyrics", json(R"({"color": "red", "name": "X"})"));
  EXPECT_EQ(lyrics.speaker->color(), "lyrics");
  EXPECT_TRUE(lyrics.speaker->name().isEmpty());
  EXPECT_FALSE(lyrics.colorMissing || lyrics.nameMissing);

  // For any other uuid, absent fields raise the two missing flags but the speaker is still built
  // with the rest of its data. The number 1 counts as true for deleted, as it does for word
  // styles.
  const tr::SpeakerRecord bare = tr::speakerFromRecord("s", json(R"({"deleted": 1, "hide_in_captions": true})"));
  EXPECT_TRUE(bare.colorMissing);
  EXPECT_TRUE(bare.nameMissing);
  EXPECT_TRUE(bare.speaker->deleted());
  EXPECT_TRUE(bare.speaker->hideInCaptions());

  const tr::SpeakerRecord full = tr::speakerFromRecord("s", json(R"({"color": "blue", "name": ""})"));
  EXPECT_FALSE(full.colorMissing);
  EXPECT_FALSE(full.nameMissing);  // an empty name is a name the user gave
}

// One stored value and the text it must turn into. In the expected text a run is written as start,
// length, bold, italic, so {6, 5, true, true} covers "plays" in "Music plays".
struct RunsCase {
  const char* name;
  Value runs;
  QBStyledText expected;
};

TEST(TranscriptRecords, CustomTextRunsBecomeStyledText) {
  // Keys that are all integers are ordered as numbers: 0, 2, 10 give "ACK", where text order 0,
  // 10, 2 would give "AKC". One key that is not an integer makes the whole object unusable,
  // whereas a bad entry inside an array is skipped on its own. Equal neighbouring styles are kept
  // apart so that the stored run boundaries survive.
  const std::vector<RunsCase> cases = {
      {"runs in order, empty run skipped", json(R"([{"text": "Music "}, {"text": ""}, {"text": "plays", "bold": true, "italic": 1}])"),
       QBStyledText("Music plays", {{0, 6, false, false}, {6, 5, true, true}})},
      {"run without text and a non-map", json(R"([{"bold": true}, 7, {"text": "a", "italic": true}])"),
       QBStyledText("a", {{0, 1, false, true}})},
      {"integer-keyed object in key order", json(R"({"10": {"text": "K"}, "2": {"text": "C", "italic": true}, "0": {"text": "A"}})"),
       QBStyledText("ACK", {{0, 1, false, false}, {1, 1, false, true}, {2, 1, false, false}})},
      {"neighbours with the same style stay two runs", json(R"([{"text": "Mu", "bold": true}, {"text": "sic", "bold": true}])"),
       QBStyledText("Music", {{0, 2, true, false}, {2, 3, true, false}})},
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
  // The uuid doubles as the name, so a word that turns up in the wrong place is easy to recognise
  // in a failure message.
  auto live = [](const char* uuid) {
    auto word = std::make_shared<QBWord>();
    word->setUuid(uuid);
    word->setName(uuid);
    return word;
  };
  const QHash<QString, QBWordPtr> words{{"a", live("a")}, {"b", live("b")}};
  // The JSON lists things out of order on purpose. Lines are sorted by "order", so L1 comes before
  // L2, and words by their index, so a (0) comes before b (1). "gone" also has index 0 but no
  // entry in the words map, so it is left out without leaving a hole.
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
  // The line starts are kept as a list ordered by the stored numbers: L1 (1), then L2 (3). The
  // numbers need not be consecutive and are not kept themselves.
  EXPECT_EQ(page.manualLineStartUUIDs(), (QStringList{"L1", "L2"}));
  ASSERT_EQ(page.captionLines().size(), 2);
  EXPECT_EQ(page.captionLines()[0]->uuid(), "L1");
  ASSERT_EQ(page.captionLines()[0]->words().size(), 2);
  EXPECT_EQ(page.captionLines()[0]->words()[0]->uuid(), "a");
  EXPECT_EQ(page.captionLines()[0]->words()[1]->uuid(), "b");
  // Reading has a side effect on the words passed in: each word placed on a line is linked back to
  // the page.
  EXPECT_EQ(words["a"]->captionPage(), record.page);

  // The line is kept although its one word does not exist, so a page can have lines and still have
  // no content. Callers need hasContent for that; counting lines would give the wrong answer.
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
  // "zz" and "q" have no match in the maps passed in and are skipped, leaving one word and one
  // page. What is found gets changed as well: the word becomes overridden and the page points back
  // to the override.
  const QBCaptionWordsOverridePtr o = tr::wordsOverrideFromRecord(
      "o", json(R"({"overridden_word_uuids": {"zz": 0, "a": 1}, "page_uuids": {"p": 1, "q": 0}})"), {{"a", word}},
      {{"p", page}}, nullptr);
  EXPECT_EQ(o->uuid(), "o");
  ASSERT_EQ(o->overriddenWords().size(), 1);
  EXPECT_TRUE(word->isOverridden());
  ASSERT_EQ(o->captionPages().size(), 1);
  EXPECT_EQ(page->wordsOverride(), o);
}

// --- The writers ---

namespace records {

// A word without a uuid still gets a name, so in the tests below the uuid is what it lacks, not
// its text.
QBWordPtr word(const QString& uuid) {
  auto w = std::make_shared<QBWord>();
  w->setUuid(uuid);
  w->setName(uuid.isEmpty() ? QStringLiteral("unnamed") : uuid);
  return w;
}

// A line of `words`, or a custom line when `custom` is given.
QBCaptionLinePtr line(const QString& uuid, const std::vector<QBWordPtr>& words,
                      std::optional<QBStyledText> custom = std::nullopt) {
  auto l = std::make_shared<QBCaptionLine>();
  l->setUuid(uuid);
  for (const QBWordPtr& w : words) l->words().append(w);
  // An absent `custom` and an empty QBStyledText are different things: the latter still makes the
  // line a custom one. The words added above stay on the line, which lets a test give a line both.
  if (custom) l->setCustomText(*custom);
  return l;
}

// Passing an empty uuid is allowed and leaves the page without one, as the test on handing out
// uuids needs. The bottom centre position set here is the 1 seen in the expected records.
QBCaptionPagePtr page(const QString& uuid, qint64 start, qint64 end, const QList<QBCaptionLinePtr>& lines) {
  auto p = std::make_shared<QBCaptionPage>();
  p->setUuid(uuid);
  p->setStartFrame(start);
  p->setEndFrame(end);
  p->setPosition(QBCaptionPositionBottomCenter);
  p->setCaptionLines(lines);
  return p;
}

}  // namespace records

// The reverse direction of RunsCase: styled text goes in and the stored runs are expected as JSON.
struct WrittenRunsCase {
  const char* name;
  QBStyledText text;
  const char* expected;
};

TEST(TranscriptRecords, CustomTextIsWrittenAsOneStoredRunPerRunAndPerUnstyledStretch) {
  // Text not covered by a run becomes a run of its own, and "bold" and "italic" are written just
  // when true. In "abcdef" the runs are taken by start, the empty one is dropped, and the one from
  // 4 with length 9 is clipped to "ef"; "a" and "d" fill the gaps. In "abcd" the first run takes 0
  // to 2, so the second, from 2 with length 2, keeps just "d".
  const std::vector<WrittenRunsCase> cases = {
      {"empty text", QBStyledText(), R"([])"},
      {"plain text without runs", QBStyledText("Music"), R"([{"text": "Music"}])"},
      {"a regular word, then a bold one", QBStyledText("Hi there", {{3, 5, true, false}}),
       R"([{"text": "Hi "}, {"text": "there", "bold": true}])"},
      {"an italic word between plain stretches", QBStyledText("a big dog", {{2, 3, false, true}}),
       R"([{"text": "a "}, {"text": "big", "italic": true}, {"text": " dog"}])"},
      {"neighbours with one style are not merged", QBStyledText("Music", {{0, 2, true, false}, {2, 3, true, false}}),
       R"([{"text": "Mu", "bold": true}, {"text": "sic", "bold": true}])"},
      {"runs out of order, empty and past the end", QBStyledText("abcdef", {{4, 9, true, true}, {0, 0, true, false}, {1, 2, false, true}}),
       R"([{"text": "a"}, {"text": "bc", "italic": true}, {"text": "d"}, {"text": "ef", "bold": true, "italic": true}])"},
      {"an overlapping run keeps what the earlier left", QBStyledText("abcd", {{0, 3, true, false}, {2, 2, false, true}}),
       R"([{"text": "abc", "bold": true}, {"text": "d", "italic": true}])"},
  };
  for (const WrittenRunsCase& c : cases) {
    const Value written = customtext::customTextRunsFromAttributedString(c.text);
    EXPECT_EQ(written, json(c.expected)) << c.name << ": " << written.debugText().toStdString();
    // What was written reads back as text that writes the same runs again.
    EXPECT_EQ(customtext::customTextRunsFromAttributedString(customtext::attributedCustomTextFromRuns(written)), written)
        << c.name;
  }
  // Plain text gets one explicit run over its full length, here 0 to 5 with no style. Empty text
  // gets no run at all, not one of length zero.
  EXPECT_EQ(customtext::unstyledAttributedCustomText("Hello"), QBStyledText("Hello", {{0, 5, false, false}}));
  EXPECT_EQ(customtext::unstyledAttributedCustomText(QString()), QBStyledText());
}

// A live page and the record it must produce. The page is held by shared pointer because some
// cases adjust it after it is built.
struct PageRecordCase {
  const char* name;
  QBCaptionPagePtr page;
  const char* expected;
};

TEST(TranscriptRecords, PageRecordsWriteOnlyWhatIsSet) {
  using namespace records;
  const QBWordPtr a = word("a"), b = word("b"), c = word("c"), unnamed = word("");
  std::vector<PageRecordCase> cases;
  // Frames, position and lines are written even for a plain page. An offset of 0, no timing
  // adjustments and no manual line starts leave their keys out, and the numbers under "lines" and
  // "word_uuids" are places in the lists, counted from 0.
  cases.push_back({"words in one line", page("P", 10, 50, {line("L1", {a, b})}),
                   R"({"start_frame": 10, "end_frame": 50, "position": 1,
                       "lines": {"L1": {"order": 0, "word_uuids": {"a": 0, "b": 1}}}})"});
  {
    QBCaptionPagePtr p = page("P", 0, 9, {line("L2", {b}), line("L1", {a})});
    p->setPosition(QBCaptionPositionTopRight);
    p->setVerticalOffset(-7);
    // The two adjustment flags combine as bits into the 3 expected in the record.
    p->setManualTimingAdjustments(QBManualTimingAdjustmentStart | QBManualTimingAdjustmentEnd);
    // The order of this list must survive as numbers, so b gets 0 and a gets 1 although a sorts
    // first by name.
    p->setManualLineStartUUIDs({"b", "a"});
    cases.push_back({"offset, hand-set edges and line starts", p,
                     R"({"start_frame": 0, "end_frame": 9, "position": 22, "vertical_offset": -7,
                         "manual_timing_adjustments": 3, "manual_line_starts": {"b": 0, "a": 1},
                         "lines": {"L2": {"order": 0, "word_uuids": {"b": 0}}, "L1": {"order": 1, "word_uuids": {"a": 0}}}})"});
  }
  // The line has both a word and custom text. The record then carries the runs and no "word_uuids"
  // key, so a is not stored with it.
  cases.push_back({"custom text wins over words", page("P", 1, 2, {line("L1", {a}, QBStyledText("Go", {{0, 2, true, false}}))}),
                   R"({"start_frame": 1, "end_frame": 2, "position": 1,
                       "lines": {"L1": {"order": 0, "custom_text_runs": [{"text": "Go", "bold": true}]}}})"});
  // An empty run list is the mark of a custom line here. Leaving it out, or falling back to the
  // word a, would turn the line into an ordinary one when read again.
  cases.push_back({"empty custom text is still custom", page("P", 1, 2, {line("L1", {a}, QBStyledText())}),
                   R"({"start_frame": 1, "end_frame": 2, "position": 1, "lines": {"L1": {"order": 0, "custom_text_runs": []}}})"});
  // The word at place 1 cannot be stored without a uuid, but c keeps index 2 and does not move up
  // to 1. Readers therefore have to sort by index and accept gaps.
  cases.push_back({"a word without uuid keeps its place counted", page("P", 1, 2, {line("L1", {a, unnamed, c})}),
                   R"({"start_frame": 1, "end_frame": 2, "position": 1, "lines": {"L1": {"order": 0, "word_uuids": {"a": 0, "c": 2}}}})"});
  cases.push_back({"no lines", page("P", 1, 2, {}), R"({"start_frame": 1, "end_frame": 2, "position": 1, "lines": {}})"});
  for (PageRecordCase& c : cases) {
    const Value record = tr::serializedDataForCaptionPage(*c.page);
    EXPECT_EQ(record, json(c.expected)) << c.name << ": " << record.debugText().toStdString();
    // The quick comparison has to accept the record just written from the same page, including
    // custom lines, skipped words and a page without lines.
    EXPECT_TRUE(tr::captionPageMatchesRecord(*c.page, record)) << c.name;
  }
}

TEST(TranscriptRecords, APageAndItsLinesGetUUIDsOnceAndWriteEqualRecords) {
  using namespace records;
  QBCaptionPagePtr p = page(QString(), 5, 6, {line(QString(), {word("a")}), line(QString(), {word("b")})});
  // Writing is not free of side effects: the page and both lines have no uuid, and serializing
  // hands them one, which stays on the objects.
  const Value first = tr::serializedDataForCaptionPage(*p);
  const QString pageUUID = p->uuid();
  EXPECT_EQ(pageUUID.size(), 32);
  const QStringList lineUUIDs{p->captionLines()[0]->uuid(), p->captionLines()[1]->uuid()};
  EXPECT_NE(lineUUIDs[0], lineUUIDs[1]);
  EXPECT_EQ(first.child("lines").child(lineUUIDs[1]).child("order"), Value(1));
  // The second write must reuse the uuids given by the first. Fresh ones would make two records of
  // an unchanged page differ, since the line uuids are keys in the record.
  EXPECT_EQ(tr::serializedDataForCaptionPage(*p), first);
  EXPECT_EQ(p->uuid(), pageUUID);
  EXPECT_EQ(p->captionLines()[0]->uuid(), lineUUIDs[0]);
}

// The quick comparisons that registering undo uses (record against page, and the signature kept
// with a record) answer exactly what comparing built records answers, whatever changed.
TEST(TranscriptRecords, MatchingARecordAgreesWithComparingTheBuiltRecord) {
  using namespace records;
  const QBWordPtr a = word("a"), b = word("b"), c = word("c");
  // Each change is applied to a freshly built page, so the entries do not build on each other. The
  // table does not say whether a change should count as a difference: that answer comes from
  // comparing full records. This matters for "word repeated", because uuids are keys in the record
  // and c cannot appear twice under one line.
  const std::vector<std::pair<const char*, std::function<void(QBCaptionPage&)>>> changes = {
      {"nothing", [](QBCaptionPage&) {}},
      {"start frame", [](QBCaptionPage& p) { p.setStartFrame(11); }},
      {"end frame", [](QBCaptionPage& p) { p.setEndFrame(99); }},
      {"position", [](QBCaptionPage& p) { p.setPosition(QBCaptionPositionMiddleLeft); }},
      {"offset", [](QBCaptionPage& p) { p.setVerticalOffset(5); }},
      {"hand-set end", [](QBCaptionPage& p) { p.setManualTimingAdjustments(QBManualTimingAdjustmentEnd); }},
      {"line start", [](QBCaptionPage& p) { p.setManualLineStartUUIDs({"c"}); }},
      {"word moved to the other line",
       [&](QBCaptionPage& p) {
         // Taking b from the end of L1 and putting it at the front of L2 turns the lines a, b and
         // c into a and b, c. The page as a whole still has the same words in the same order, so a
         // comparison that ignored line breaks would miss it.
         p.captionLines()[0]->words().removeLast();
         p.captionLines()[1]->words().prepend(b);
       }},
      {"word removed", [](QBCaptionPage& p) { p.captionLines()[1]->words().clear(); }},
      {"word repeated", [&](QBCaptionPage& p) { p.captionLines()[1]->words().append(c); }},
      {"line renamed", [](QBCaptionPage& p) { p.captionLines()[1]->setUuid("L9"); }},
      {"line without uuid", [](QBCaptionPage& p) { p.captionLines()[1]->setUuid(QString()); }},
      {"lines swapped", [](QBCaptionPage& p) { p.captionLines().swapItemsAt(0, 1); }},
      {"custom text", [](QBCaptionPage& p) { p.captionLines()[1]->setCustomText(QBStyledText("x")); }},
      {"line added", [](QBCaptionPage& p) { p.captionLines().append(line("L3", {})); }},
  };
  for (const auto& [name, change] : changes) {
    QBCaptionPagePtr p = page("P", 10, 50, {line("L1", {a, b}), line("L2", {c})});
    p->setManualLineStartUUIDs({"b"});
    // The record and the signature both have to be taken before the change, as they stand for the
    // state that undo would return to.
    const Value before = tr::serializedDataForCaptionPage(*p);
    const tr::CaptionPageSignature signature(*p);
    change(*p);
    const bool matches = tr::captionPageMatchesRecord(*p, before);
    const bool signatureMatches = signature.matches(*p);
    // Building the new record comes last because it gives a uuid to a line that has none. Run
    // earlier, it would alter the page in the "line without uuid" case before the quick
    // comparisons had seen it.
    const bool equal = tr::serializedDataForCaptionPage(*p) == before;
    EXPECT_EQ(matches, equal) << name;
    EXPECT_EQ(signatureMatches, equal) << name;
  }
  // Custom pages, offsets and line starts are compared too.
  QBCaptionPagePtr custom = page("P", 1, 2, {line("L1", {}, QBStyledText("Go", {{0, 2, true, false}}))});
  custom->setVerticalOffset(3);
  custom->setManualLineStartUUIDs({"a"});
  const Value record = tr::serializedDataForCaptionPage(*custom);
  EXPECT_TRUE(tr::captionPageMatchesRecord(*custom, record));
  // The text stays "Go" and the run still covers both letters; just the style moves from bold to
  // italic. A comparison of the text alone would wrongly report a match.
  custom->captionLines()[0]->setCustomText(QBStyledText("Go", {{0, 2, false, true}}));
  EXPECT_FALSE(tr::captionPageMatchesRecord(*custom, record));
}

TEST(TranscriptRecords, ApplyingARecordRebuildsALivePageInPlace) {
  using namespace records;
  const QBWordPtr x = word("x"), y = word("y"), z = word("z");
  // The page starts with values that the record below does not mention, an offset, a timing
  // adjustment and a position, so the test can tell resetting from leaving alone.
  QBCaptionPagePtr p = page("P", 10, 50, {line("old", {x})});
  p->setVerticalOffset(9);
  p->setManualTimingAdjustments(QBManualTimingAdjustmentEnd);
  x->setCaptionPage(p);
  const QHash<QString, QBWordPtr> words{{"x", x}, {"y", y}, {"z", z}};
  // The page object stays the same one, so pointers to it held elsewhere remain good, while its
  // lines are built anew from the record. "gone" is skipped, which leaves y, stored at index 1, as
  // the sole word of L1.
  const bool hasContent = tr::applyCaptionPageRecord(
      p,
      json(R"({"start_frame": 3, "end_frame": 8, "manual_line_starts": {"z": 2, "y": 0, "x": 1},
               "lines": {"L2": {"order": 1, "word_uuids": {"z": 0}}, "L1": {"order": 0, "word_uuids": {"gone": 0, "y": 1}}}})"),
      words);
  EXPECT_TRUE(hasContent);
  EXPECT_EQ(p->uuid(), "P");
  EXPECT_EQ(p->startFrame(), 3);
  EXPECT_EQ(p->endFrame(), 8);
  // Keys missing from the record mean zero, not "keep the old value". Otherwise applying an older
  // record would leave later settings on the page.
  EXPECT_EQ(p->position(), 0);
  EXPECT_EQ(p->verticalOffset(), 0);
  EXPECT_EQ(p->manualTimingAdjustments(), 0u);
  // Ordered by number: y (0), x (1), z (2). x stays in the list although the new lines do not
  // contain it, so line starts are not checked against the words on the page.
  EXPECT_EQ(p->manualLineStartUUIDs(), (QStringList{"y", "x", "z"}));
  ASSERT_EQ(p->captionLines().size(), 2);
  EXPECT_EQ(p->captionLines()[0]->uuid(), "L1");
  EXPECT_EQ(p->captionLines()[0]->words(), (QList<QBWordPtr>{y}));
  EXPECT_EQ(p->captionLines()[1]->words(), (QList<QBWordPtr>{z}));
  // x was on the old line and is on none of the new ones, so its link to the page has to be
  // cleared; y and z gain theirs.
  EXPECT_FALSE(x->captionPage());
  EXPECT_EQ(y->captionPage(), p);
  EXPECT_EQ(z->captionPage(), p);
}

// Every page of the load chain's fixture, read, written, read and written again, gives the same
// page and the same record.
TEST(TranscriptRecords, EveryFixturePageWrittenAndReadBackIsTheSame) {
  QFile file(QStringLiteral(NIVORA_CLOUD_FIXTURE_DIR "/transcript-chain.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const Value transcript = Value::fromVariant(QJsonDocument::fromJson(file.readAll()).toVariant());
  // Words the reader rejects come back null and are not entered here, so a page that names them
  // simply reads without them.
  QHash<QString, QBWordPtr> words;
  for (const auto& [uuid, record] : transcript.child("words").toObject())
    if (QBWordPtr w = tr::wordFromRecord(uuid, record)) words.insert(uuid, w);
  // Pages are compared through a text summary, since the two reads create separate objects. The
  // summary holds the custom text but not its styles; those are covered by the comparison of the
  // written records below.
  const auto describe = [](const QBCaptionPage& p) {
    QStringList parts{QStringLiteral("%1-%2 pos %3 offset %4 manual %5 starts %6")
                          .arg(p.startFrame())
                          .arg(p.endFrame())
                          .arg(p.position())
                          .arg(p.verticalOffset())
                          .arg(p.manualTimingAdjustments())
                          .arg(p.manualLineStartUUIDs().join(','))};
    for (const QBCaptionLinePtr& l : p.captionLines()) {
      QStringList uuids;
      for (const QBWordPtr& w : l->words()) uuids << w->uuid();
      parts << l->uuid() + ": " + uuids.join(',') + (l->customText() ? " custom " + l->customText()->text : QString());
    }
    return parts.join(" | ");
  };
  const Value::Object& pages = transcript.child("captions").child("pages").toObject();
  // Guards against a fixture that failed to parse or lost its pages, where the loop would run zero
  // times and the test would pass without checking anything.
  ASSERT_GE(pages.size(), 5u);
  for (const auto& [uuid, stored] : pages) {
    const QBCaptionPagePtr read = tr::captionPageFromRecord(uuid, stored, words, nullptr).page;
    const Value written = tr::serializedDataForCaptionPage(*read);
    const QBCaptionPagePtr again = tr::captionPageFromRecord(uuid, written, words, nullptr).page;
    EXPECT_EQ(describe(*again), describe(*read)) << uuid.toStdString();
    // The second record is compared with the first written one, not with the stored original,
    // which may name words that are not live or hold keys in a form the writer does not use.
    EXPECT_EQ(tr::serializedDataForCaptionPage(*again), written) << uuid.toStdString();
  }
}

TEST(TranscriptRecords, OverrideRecordsCountThePlacesOfEntriesWithoutUUID) {
  using namespace records;
  // The entries without a uuid sit in different places: second among the words, first among the
  // pages. That leaves a gap after a (0, 2) and makes the pages start at 1.
  const QBWordPtr a = word("a"), unnamed = word(""), c = word("c");
  QBCaptionPagePtr p = page("p", 0, 1, {}), nameless = page("", 2, 3, {}), q = page("q", 4, 5, {});
  QBCaptionWordsOverride o;
  o.setOverriddenWords({a, unnamed, c});
  o.setCaptionPages({nameless, p, q});
  const Value record = tr::wordsOverrideRecord(o);
  EXPECT_EQ(record, json(R"({"overridden_word_uuids": {"a": 0, "c": 2}, "page_uuids": {"p": 1, "q": 2}})"));
  // Gaps in the numbers do no harm on the way back: they give the order and are not used as list
  // positions, so a and c end up next to each other.
  const QBCaptionWordsOverridePtr back = tr::wordsOverrideFromRecord("o", record, {{"a", a}, {"c", c}}, {{"p", p}, {"q", q}}, nullptr);
  EXPECT_EQ(back->overriddenWords(), (QList<QBWordPtr>{a, c}));
  EXPECT_EQ(back->captionPages(), (QList<QBCaptionPagePtr>{p, q}));
}

TEST(TranscriptRecords, WordsByUUIDTakeTheFirstOfEqualUUIDs) {
  const QBWordPtr first = records::word("a"), second = records::word("a"), other = records::word("b");
  // Two distinct words share the uuid "a". Inserting them one by one into a QHash would keep the
  // last, so the index has to leave an existing entry alone.
  const QHash<QString, QBWordPtr> index = tr::wordsByUUID({first, other, second});
  EXPECT_EQ(index.value("a"), first);
  EXPECT_EQ(index.value("b"), other);
  EXPECT_EQ(index.size(), 2);
}

}  // namespace
