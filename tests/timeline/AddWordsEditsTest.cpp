/*
 * Checks the plan made for words typed into a selection: which speaker range takes them, which
 * database values are written, and what undo and redo do. Each test fills AddInputs from the
 * fixture's two ranges and three words, calls planAddWords and compares the plan it returns;
 * changesOf() turns range changes into plain values for that. New uuids come from a counter, so
 * the order in which planning asks for them is visible in the expected paths.
 */
#include "timeline/AddWordsEdits.h"

#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"

#include <gtest/gtest.h>

using namespace addwords;
using speakerrangeedits::RangeChange;
using Kind = speakerrangeedits::RangeChange::Kind;
using clouddb::Value;

namespace {

// Ann from 0 and Bob from 5000; Ann's words at 1000 and 3000, Bob's at 6000.
class AddWordsPlanning : public ::testing::Test {
 protected:
  // Speaker uuids are the lower-cased names, which is why the expected changes say "cy" and
  // "speaker 4".
  AddWordsPlanning() {
    for (const auto& s : {ann, bob, cy, made}) s->setUuid(s->name().toLower());
    annRange->setUuid("r-ann");
    annRange->setSpeaker(ann);
    bobRange->setUuid("r-bob");
    bobRange->setSpeaker(bob);
    bobRange->setStart(5000);
    int64_t at = 1000;
    for (const QBWordPtr& w : {w0, w1, w2}) {
      w->setStart(at);
      w->setEnd(at + 500);
      // Gives the starts 1000, 3000 and 6000. The words last 500 ms, so 1500 to 3000 is free
      // inside Ann's range, and 3500 to 6000 is free across the border at 5000.
      at = at == 1000 ? 3000 : 6000;
    }
  }
  static QBSpeakerPtr speaker(const char* name) {
    auto s = std::make_shared<QBSpeaker>();
    s->setName(QString::fromLatin1(name));
    return s;
  }
  // The neighbouring words are passed in and not looked up, so a test must name the ones that fit
  // its selection. The closures capture the fixture, so the inputs must not outlive it.
  AddInputs inputs(int64_t start, int64_t end, QBWordPtr previous, QBWordPtr next, int tag, QBSpeakerPtr chosen = {}) {
    AddInputs in;
    in.text = QStringLiteral("two words");
    in.startMs = start;
    in.endMs = end;
    in.tag = tag;
    in.chosen = std::move(chosen);
    in.ranges = {annRange, bobRange};
    in.previousWord = std::move(previous);
    in.nextWord = std::move(next);
    // Counts up before use: the first uuid is "u1". The counter belongs to the fixture and runs on
    // when one test makes several plans.
    in.newUUID = [this] { return QStringLiteral("u%1").arg(++uuids); };
    // Hands out the same object each time, so a test can compare plan.newSpeaker with it by
    // pointer.
    in.makeNewSpeaker = [this] { return made; };
    return in;
  }

  QBSpeakerPtr ann = speaker("Ann"), bob = speaker("Bob"), cy = speaker("Cy"), made = speaker("Speaker 4");
  QBSpeakerRangePtr annRange = std::make_shared<QBSpeakerRange>(), bobRange = std::make_shared<QBSpeakerRange>();
  QBWordPtr w0 = std::make_shared<QBWord>(), w1 = std::make_shared<QBWord>(), w2 = std::make_shared<QBWord>();
  int uuids = 0;
};

// A range change as (kind, speaker uuid, start after).
struct Change {
  Kind kind;
  QString speaker;
  int64_t start;
  friend bool operator==(const Change&, const Change&) = default;
};
// A move is read from startAfter because planning leaves the live range alone: Bob's range still
// says 5000 while its change says 3600. The order of the changes is kept, so comparing the results
// checks the order too.
std::vector<Change> changesOf(const speakerrangeedits::ChangeSet& set) {
  std::vector<Change> out;
  for (const RangeChange& c : set.ranges)
    out.push_back({c.kind, c.range->speaker() ? c.range->speaker()->uuid() : QString(),
                   c.kind == Kind::Move ? c.startAfter : c.range->start()});
  return out;
}

// The selection from 1600 to 2600 lies between two words of Ann's, so an island there cuts her
// range in two; her tail starts at the next word, 3000, and not at the selection's end. The one
// from 3600 to 4600 has Ann before it and Bob after it, so an island needs no tail.
TEST_F(AddWordsPlanning, TheChoiceDecidesWhichRangeTakesTheWords) {
  struct Case {
    const char* name;
    AddInputs in;
    RangeCase expected;
    std::vector<Change> changes;
    QBSpeakerPtr newSpeaker;
  };
  // The tag is that of a plain new speaker; the speaker made beforehand is what leads to the
  // precreated case.
  AddInputs precreated = inputs(1600, 2600, w0, w1, TagNewSpeaker);
  precreated.precreatedSpeaker = made;
  const Case cases[] = {
      {"a listed speaker inside Ann's range: an island and Ann's tail", inputs(1600, 2600, w0, w1, TagListedSpeaker, cy),
       RangeCase::ChosenSpeakerIsland, {{Kind::Create, "cy", 1600}, {Kind::Create, "ann", 3000}}, nullptr},
      {"the speaker made for the popover: the same island", precreated, RangeCase::PrecreatedSpeakerIsland,
       {{Kind::Create, "speaker 4", 1600}, {Kind::Create, "ann", 3000}}, made},
      {"new speaker between two ranges: no tail", inputs(3600, 4600, w1, w2, TagNewSpeaker),
       RangeCase::NewSpeakerIsland, {{Kind::Create, "speaker 4", 3600}}, made},
      {"no previous word: no previous speaker takes a tail", inputs(0, 900, nullptr, w0, TagListedSpeaker, cy),
       RangeCase::ChosenSpeakerIsland, {{Kind::Create, "cy", 0}}, nullptr},
      {"previous speaker", inputs(1600, 2600, w0, w1, TagPreviousSpeaker), RangeCase::JoinPrevious, {}, nullptr},
      {"Ann listed is the previous speaker", inputs(1600, 2600, w0, w1, TagListedSpeaker, ann), RangeCase::JoinPrevious,
       {}, nullptr},
      {"next speaker: Bob's range starts at the selection", inputs(3600, 4600, w1, w2, TagNextSpeaker),
       RangeCase::MoveNextRangeStart, {{Kind::Move, "bob", 3600}}, nullptr},
      {"Bob listed is the next speaker", inputs(3600, 4600, w1, w2, TagListedSpeaker, bob), RangeCase::MoveNextRangeStart,
       {{Kind::Move, "bob", 3600}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AddPlan plan = planAddWords(c.in);
    EXPECT_EQ(plan.rangeCase, c.expected);
    EXPECT_EQ(changesOf(plan.rangeChanges), c.changes);
    EXPECT_EQ(plan.newSpeaker, c.newSpeaker);
    // An assertion, because the lines below reach into both words and would read past an empty
    // list.
    ASSERT_EQ(plan.words.size(), 2u);
    EXPECT_EQ(plan.words.front()->start(), c.in.startMs);
    EXPECT_EQ(plan.words.back()->end(), c.in.endMs);
    // The words meet without a gap; together with the two checks above they fill the selection
    // exactly.
    EXPECT_EQ(plan.words[0]->end(), plan.words[1]->start());
    ASSERT_TRUE(plan.receivingRange);
    // Nothing is written into the live records by planning.
    EXPECT_EQ(bobRange->start(), 5000);
  }
}

// Each case takes away one thing planning needs. The plan, its range changes and its database
// values must all be empty, so that no half of an edit, such as a range without words, can be
// written.
TEST_F(AddWordsPlanning, NothingIsPlannedWithoutWordsOrARangeToTakeThem) {
  struct Case {
    const char* name;
    AddInputs in;
  };
  AddInputs blank = inputs(1600, 2600, w0, w1, TagPreviousSpeaker);
  blank.text = QStringLiteral(" \n ");
  AddInputs noSpeakerMade = inputs(1600, 2600, w0, w1, TagNewSpeaker);
  noSpeakerMade.makeNewSpeaker = [] { return QBSpeakerPtr(); };
  const Case cases[] = {
      {"a text without words", blank},
      {"an empty selection", inputs(2000, 2000, w0, w1, TagPreviousSpeaker)},
      {"next speaker without a next word", inputs(7000, 8000, w2, nullptr, TagNextSpeaker)},
      {"a listed choice without a speaker", inputs(1600, 2600, w0, w1, TagListedSpeaker)},
      {"no speaker could be made", noSpeakerMade},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AddPlan plan = planAddWords(c.in);
    EXPECT_TRUE(plan.isEmpty());
    EXPECT_TRUE(plan.rangeChanges.isEmpty());
    EXPECT_TRUE(plan.databaseValues().empty());
  }
}

// The uuids show the order of creation: u1 is Cy's island, u2 Ann's tail, u3 and u4 the words. The
// first word ends at 1600 + 375 = 1975, where the second starts.
TEST_F(AddWordsPlanning, TheUpdateWritesExactlyTheNewWordAndRangeNodes) {
  const AddPlan plan = planAddWords(inputs(1600, 2600, w0, w1, TagListedSpeaker, cy));
  // Weights 3 and 5 over 1000 ms: 375 and 625.
  const std::map<QString, Value> expected = {
      {"speaker_ranges/u1", Value(Value::Object{{"speaker", Value(QStringLiteral("cy"))}, {"start", Value(qint64(1600))}})},
      {"speaker_ranges/u2", Value(Value::Object{{"speaker", Value(QStringLiteral("ann"))}, {"start", Value(qint64(3000))}})},
      {"words/u3/end", Value(qint64(1975))},      {"words/u3/name", Value(QStringLiteral("two"))},
      {"words/u3/new_paragraph", Value(false)},   {"words/u3/start", Value(qint64(1600))},
      {"words/u3/status", Value(qint64(3))},      {"words/u3/group_id", Value(nullptr)},
      {"words/u3/favorite", Value(nullptr)},      {"words/u3/verbatim_only", Value(nullptr)},
      {"words/u4/end", Value(qint64(2600))},      {"words/u4/name", Value(QStringLiteral("words"))},
      {"words/u4/new_paragraph", Value(false)},   {"words/u4/start", Value(qint64(1975))},
      {"words/u4/status", Value(qint64(3))},      {"words/u4/group_id", Value(nullptr)},
      {"words/u4/favorite", Value(nullptr)},      {"words/u4/verbatim_only", Value(nullptr)},
  };
  const std::map<QString, Value> values = plan.databaseValues();
  // The equal size rules out extra paths and the loop rules out missing or different ones; neither
  // check would be enough alone.
  EXPECT_EQ(values.size(), expected.size());
  for (const auto& [path, value] : expected) {
    // An assertion, because at() throws for a path that is not there.
    ASSERT_TRUE(values.count(path)) << path.toStdString();
    EXPECT_TRUE(values.at(path) == value) << path.toStdString();
  }
}

// Undo runs through the changes backwards: Ann's tail, created last, is removed first, then Cy's
// island. Inverting the undo restores the first order and revives the same ranges and words
// instead of creating new ones. Both directions locate to 1600, the selection's start.
TEST_F(AddWordsPlanning, UndoRemovesTheWordsAndRangesAndPutsAMovedStartBack) {
  const AddPlan island = planAddWords(inputs(1600, 2600, w0, w1, TagListedSpeaker, cy));
  const speakerrangeedits::ChangeSet undo = island.undoChanges();
  EXPECT_EQ(undo.removedWords, island.words);
  EXPECT_EQ(changesOf(undo), (std::vector<Change>{{Kind::Tombstone, "ann", 3000}, {Kind::Tombstone, "cy", 1600}}));
  EXPECT_EQ(undo.locateTo, 1600);
  const speakerrangeedits::ChangeSet redo = undo.inverse();
  EXPECT_EQ(redo.restoredWords, island.words);
  EXPECT_EQ(changesOf(redo), (std::vector<Change>{{Kind::Revive, "cy", 1600}, {Kind::Revive, "ann", 3000}}));
  EXPECT_EQ(redo.locateTo, 1600);

  // Here no range was created, so undo is a move as well: from 3600 back to 5000, and its inverse
  // goes to 3600 again.
  const AddPlan moved = planAddWords(inputs(3600, 4600, w1, w2, TagNextSpeaker));
  EXPECT_EQ(changesOf(moved.undoChanges()), (std::vector<Change>{{Kind::Move, "bob", 5000}}));
  EXPECT_EQ(changesOf(moved.undoChanges().inverse()), (std::vector<Change>{{Kind::Move, "bob", 3600}}));
}

}  // namespace
