// Words typed into a gap of the timeline, planned by the timeline's pure edit and applied by the
// speakers controller: the records and nodes, the speaker counts, undo and redo in one step, and a
// file that turned view-only.
#include "SpeakersFixture.h"

#include "timeline/AddWordsSession.h"

using speakerstest::obj;

namespace {

class AddWordsInGapTest : public speakerstest::SpeakersFixture {
 protected:
  // Takes word `index` out of the transcript, leaving a gap of 1100 ms around its place.
  void openGapAt(int index) {
    WordList words = *ad_.words();
    words.erase(words.begin() + index);
    ad_.setWords(words);
  }
  bool add(addwords::AddInputs in) {
    in.ranges = *ad_.speakerRanges();
    int next = 0;
    in.newUUID = [next]() mutable { return QStringLiteral("n%1").arg(++next); };
    in.makeNewSpeaker = [this] { return speakers_->createNewSpeaker(); };
    const bool done = speakers_->addWordsInGap(AddWordsSession::addedWordsForPlan(addwords::planAddWords(in)));
    clock_.advance(0);
    return done;
  }
  addwords::AddInputs between(int previous, int next, int tag, QBSpeakerPtr chosen = {}) {
    addwords::AddInputs in;
    in.text = QStringLiteral("two words");
    in.previousWord = word(previous);
    in.nextWord = word(next);
    in.startMs = in.previousWord->end();
    in.endMs = in.nextWord->start();
    in.tag = tag;
    in.chosen = std::move(chosen);
    return in;
  }
  // Live range starts with their speakers' names.
  QStringList rangeSummary() const {
    QStringList out;
    for (const QBSpeakerRangePtr& r : ranges()) out << QStringLiteral("%1@%2").arg(r->speaker()->name()).arg(r->start());
    return out;
  }
  qint64 liveRangesOf(const QBSpeakerPtr& speaker) const {
    return std::count_if(ranges().begin(), ranges().end(), [&](const QBSpeakerRangePtr& r) { return r->speaker() == speaker; });
  }
};

TEST_F(AddWordsInGapTest, ANewSpeakersIslandIsCountedOnceAndUndoAndRedoReplayEveryRecord) {
  openGapAt(3);  // w2 ends at 2900, w4 starts at 4000, both in Ada's range
  addwords::AddInputs in = between(2, 3, addwords::TagNewSpeaker);
  const QBSpeakerPtr made = speakers_->createNewSpeaker();  // as "New Speaker" does in the popover
  in.precreatedSpeaker = made;
  ASSERT_TRUE(add(in));

  EXPECT_EQ(rangeSummary(), (QStringList{"Ada@0", made->name() + "@2900", "Ada@4000", "Bob@5000"}));
  EXPECT_EQ(made->rangeCount(), 1);
  EXPECT_EQ(made->rangeCount(), liveRangesOf(made));
  EXPECT_EQ(ada_->rangeCount(), liveRangesOf(ada_));
  EXPECT_EQ(wordNames().mid(2, 4), (QStringList{"w2", "two", "words", "w4"}));
  EXPECT_EQ(undo_.undoActionName(), "Add Words");
  EXPECT_EQ(undo_.undoCount(), 1u);
  EXPECT_EQ(stored("words/n3"), obj({{"end", 3312}, {"name", "two"}, {"new_paragraph", false}, {"start", 2900}, {"status", 3}}));
  EXPECT_EQ(stored("words/n4"), obj({{"end", 4000}, {"name", "words"}, {"new_paragraph", false}, {"start", 3312}, {"status", 3}}));
  EXPECT_EQ(stored("speaker_ranges/n1"), obj({{"speaker", made->uuid()}, {"start", 2900}}));
  EXPECT_EQ(stored("speaker_ranges/n2"), obj({{"speaker", "ADA"}, {"start", 4000}}));

  undo_.undo();
  // The player goes to where the words were; the speakers are consolidated once it is there.
  EXPECT_EQ(host_->lastLocate, 2900);
  ASSERT_TRUE(host_->locateCompletion);
  host_->locateCompletion();
  clock_.advance(0);
  EXPECT_EQ(rangeSummary(), (QStringList{"Ada@0", "Bob@5000"}));
  EXPECT_EQ(wordNames().mid(2, 2), (QStringList{"w2", "w4"}));
  EXPECT_EQ(ada_->rangeCount(), liveRangesOf(ada_));
  EXPECT_EQ(made->rangeCount(), 0);
  EXPECT_TRUE(made->deleted());
  EXPECT_EQ(stored("words/n3/deleted"), clouddb::Value(true));
  EXPECT_EQ(stored("speaker_ranges/n1/deleted"), clouddb::Value(true));
  EXPECT_EQ(stored("speaker_ranges/n2/deleted"), clouddb::Value(true));
  EXPECT_EQ(stored("speakers/" + made->uuid() + "/deleted"), clouddb::Value(true));

  undo_.redo();
  clock_.advance(0);
  EXPECT_EQ(rangeSummary(), (QStringList{"Ada@0", made->name() + "@2900", "Ada@4000", "Bob@5000"}));
  EXPECT_EQ(wordNames().mid(2, 4), (QStringList{"w2", "two", "words", "w4"}));
  EXPECT_FALSE(made->deleted());
  EXPECT_EQ(made->rangeCount(), liveRangesOf(made));
  EXPECT_EQ(ada_->rangeCount(), liveRangesOf(ada_));
  EXPECT_EQ(stored("words/n3/deleted"), clouddb::Value(false));
  EXPECT_EQ(stored("speaker_ranges/n1/deleted"), clouddb::Value(false));
  EXPECT_EQ(undo_.undoActionName(), "Add Words");
}

TEST_F(AddWordsInGapTest, TheNextSpeakerTakesTheWordsByStartingEarlierUntilUndone) {
  openGapAt(5);  // w4 (Ada) ends at 4900, w6 (Bob) starts at 6000
  ASSERT_TRUE(add(between(4, 5, addwords::TagNextSpeaker)));
  EXPECT_EQ(rangeSummary(), (QStringList{"Ada@0", "Bob@4900"}));
  EXPECT_EQ(stored("speaker_ranges/B/start"), clouddb::Value(qint64(4900)));
  EXPECT_EQ(bob_->rangeCount(), 1);
  undo_.undo();
  clock_.advance(0);
  EXPECT_EQ(rangeSummary(), (QStringList{"Ada@0", "Bob@5000"}));
  EXPECT_EQ(stored("speaker_ranges/B/start"), clouddb::Value(qint64(5000)));
  undo_.redo();
  clock_.advance(0);
  EXPECT_EQ(rangeSummary(), (QStringList{"Ada@0", "Bob@4900"}));
}

// In captions mode the add and every redo lay the new words out as newly authored, each with a
// restore of the pages before it, so undo and redo alternate the same pages and records.
TEST_F(AddWordsInGapTest, InCaptionsModeUndoAndRedoPutThePagesBackAndLayTheWordsOutAgain) {
  ad_.setCurrentMode(QBViewingModeCaptions);
  host_->captions = captions_.get();
  host_->editedWordsChangePages = true;
  host_->pages = QStringList{"before"};
  const QStringList after{"before", "laid out without 2 words"};
  openGapAt(3);
  ASSERT_TRUE(add(between(2, 3, addwords::TagPreviousSpeaker)));
  const WordList added{word(3), word(4)};
  ASSERT_EQ(wordNames().mid(3, 2), (QStringList{"two", "words"}));
  EXPECT_EQ(host_->pages, after);
  EXPECT_EQ(host_->editedWords, added);
  EXPECT_EQ(host_->gapBornFlags, std::vector<bool>{true});
  EXPECT_FALSE(captions_->gapBornWordsAreNewlyAuthored());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    undo_.undo();
    clock_.advance(0);
    EXPECT_EQ(host_->pages, QStringList{"before"});
    EXPECT_EQ(wordNames().mid(2, 2), (QStringList{"w2", "w4"}));
    EXPECT_EQ(stored("words/" + added.front()->uuid() + "/deleted"), clouddb::Value(true));
    EXPECT_EQ(undo_.redoActionName(), "Add Words");

    host_->editedWords.clear();
    undo_.redo();
    clock_.advance(0);
    EXPECT_EQ(host_->pages, after);
    EXPECT_EQ(host_->editedWords, added);
    EXPECT_EQ(host_->gapBornFlags.back(), true);
    EXPECT_FALSE(captions_->gapBornWordsAreNewlyAuthored());
    EXPECT_EQ(wordNames().mid(3, 2), (QStringList{"two", "words"}));
    EXPECT_EQ(stored("words/" + added.front()->uuid() + "/deleted"), clouddb::Value(false));
    EXPECT_EQ(undo_.undoActionName(), "Add Words");
    EXPECT_EQ(undo_.undoCount(), 1u);
  }
  EXPECT_EQ(host_->gapBornFlags.size(), 3u);
}

TEST_F(AddWordsInGapTest, AFileTurnedViewOnlyGetsNothingWritten) {
  openGapAt(3);
  ad_.setIsViewingOnly(true);
  EXPECT_FALSE(add(between(2, 3, addwords::TagPreviousSpeaker)));
  EXPECT_EQ(wordNames().mid(2, 2), (QStringList{"w2", "w4"}));
  EXPECT_TRUE(stored("words/n1").isNull());
  EXPECT_EQ(undo_.undoCount(), 0u);
}

}  // namespace
