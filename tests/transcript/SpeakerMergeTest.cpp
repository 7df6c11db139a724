// Merging one speaker into another: the joins, undo and redo, the current word's place in the
// visible transcript, captions mode and refusals; checked against the store's nodes.
#include "SpeakersFixture.h"

using speakerstest::obj;

namespace {

// Runs merges on the fixture's Ada and Bob and compares three things after each: the ranges in
// memory, the undo stack and the stored nodes.
class SpeakerMergeTest : public speakerstest::SpeakersFixture {
 protected:
  QBSpeakerPtr addCy() { return addLiveSpeaker("CY", "Cy", "green"); }
  // T, S, T, S with Ada as T and Bob as S.
  void useAlternatingRanges() {
    // Starts are in milliseconds and word n starts at n * 1000, so each of these ranges but the
    // last holds two words.
    setRanges({{"A", ada_, 0}, {"B", bob_, 2000}, {"C", ada_, 4000}, {"D", bob_, 6000}});
  }
};

TEST_F(SpeakerMergeTest, AlternatingRangesBecomeOneAndUndoBringsThemBack) {
  useAlternatingRanges();
  // The first argument is the speaker given up, the second the one that stays.
  speakers_->mergeSpeakerIntoSpeaker(bob_, ada_);
  EXPECT_EQ(rangeUUIDs(), QStringList{"A"});
  EXPECT_EQ(ada_->rangeCount(), 1);
  EXPECT_EQ(bob_->rangeCount(), 0);
  EXPECT_EQ(undo_.undoCount(), 1u);
  EXPECT_EQ(undo_.undoActionName(), "Merge Speaker");
  EXPECT_TRUE(ad_.debugCharacterEditing().endsWith("in mergeSpeaker:intoSpeaker: self.currentTextView assigned to nil\n"));
  // Work queued for the next turn runs here; Bob's deletion and the stored nodes are read after
  // it.
  clock_.advance(0);
  EXPECT_TRUE(bob_->deleted()) << "left without ranges";
  EXPECT_EQ(word(1)->name(), "w1") << "no texts change";
  EXPECT_FALSE(word(2)->newParagraph()) << "no paragraph breaks are added";
  for (const char* joined : {"B", "C", "D"})
    EXPECT_EQ(stored(QString("speaker_ranges/") + joined + "/deleted"), clouddb::Value(true)) << joined;
  // B and D were Bob's, so they carry both the new speaker and the deletion mark, and undo has to
  // revert both.
  EXPECT_EQ(stored("speaker_ranges/B/speaker"), clouddb::Value("ADA"));
  EXPECT_EQ(stored("speaker_ranges/D/speaker"), clouddb::Value("ADA"));
  EXPECT_EQ(stored("speakers/BOB/deleted"), clouddb::Value(true));

  // The second round shows that a redo leaves a state which can be undone just as the first run
  // could.
  for (int round = 0; round < 2; ++round) {
    undo_.undo();
    EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_FALSE(bob_->deleted());
    EXPECT_EQ(ranges()[1]->speaker(), bob_);
    EXPECT_EQ(ranges()[3]->speaker(), bob_);
    EXPECT_EQ(ada_->rangeCount(), 2);
    EXPECT_EQ(bob_->rangeCount(), 2);
    EXPECT_FALSE(undo_.canUndo());
    clock_.advance(0);
    EXPECT_FALSE(bob_->deleted()) << "undo does not tidy speakers up";
    EXPECT_EQ(stored("speaker_ranges/C/deleted"), clouddb::Value(false));
    // Undo writes "deleted" as false instead of removing the key, so the node keeps one key more
    // than before the merge.
    EXPECT_EQ(stored("speaker_ranges/D"), obj({{"deleted", false}, {"speaker", "BOB"}, {"start", 6000}}));
    EXPECT_EQ(stored("speakers/BOB/deleted"), clouddb::Value(false));

    undo_.redo();
    clock_.advance(0);
    EXPECT_EQ(rangeUUIDs(), QStringList{"A"});
    EXPECT_TRUE(bob_->deleted());
    EXPECT_EQ(undo_.undoActionName(), "Merge Speaker");
    EXPECT_FALSE(undo_.canRedo());
  }
}

TEST_F(SpeakerMergeTest, ConsecutiveRangesOfTheMergedSpeakerJoinAndOthersStay) {
  const QBSpeakerPtr cy = addCy();
  setRanges({{"A", bob_, 0}, {"B", bob_, 3000}, {"C", ada_, 6000}});
  // From the row's merge submenu, which names the merged speaker by the range's own.
  speakers_->changedSpeakerPopup(ranges()[0], speakermenus::kTagMerge, cy);
  // Read without advancing the clock: the merge has already run when the call returns, while a
  // plain speaker pick waits for the next turn.
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "C"}));
  EXPECT_EQ(ranges()[0]->speaker(), cy);
  EXPECT_EQ(ranges()[1]->speaker(), ada_);
  EXPECT_EQ(cy->rangeCount(), 1);
  // B first took Cy and was then joined into A. C was not written at all, so its node has no
  // "deleted" key.
  EXPECT_EQ(stored("speaker_ranges/B"), obj({{"deleted", true}, {"speaker", "CY"}, {"start", 3000}}));
  EXPECT_EQ(stored("speaker_ranges/C"), obj({{"speaker", "ADA"}, {"start", 6000}}));
  undo_.undo();
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(ranges()[0]->speaker(), bob_);
  undo_.redo();
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "C"})) << "the redo merges the same speaker again";
  EXPECT_EQ(ranges()[0]->speaker(), cy);
}

TEST_F(SpeakerMergeTest, CurrentWordKeepsItsPlaceOnlyWhileVisible) {
  struct Case {
    const char* what;
    double highlightY, textViewY, rowY, scrollY;
    qint64 expected;  // 42: left as it was
  };
  // The place is highlightY + textViewY + rowY - scrollY - 3, recorded when it is at least 0 and
  // below 400. The first case gives 10 + 5 + 100 - 112 - 3 = 0 and is kept; a scroll of 113 gives
  // -1 and is not. The second gives 62.9, stored as 62. A scroll of -288 gives exactly 400, which
  // is already outside.
  const Case cases[] = {
      {"3 points below the top", 10, 5, 100, 112, 0},
      {"inside, truncated toward zero", 10.9, 5, 100, 50, 62},
      {"above the top", 10, 5, 100, 113, 42},
      {"at the bottom edge", 10, 5, 100, -288, 42},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh fixture, as the merge before it has joined the ranges.
    SetUp();
    useAlternatingRanges();
    setCurrentWord(5);  // in range C, index 2
    ad_.setRelativePositionOfNextHighlightWord(42);
    host_->highlightPlace = SpeakersHost::HighlightPlace{c.highlightY, c.textViewY, c.rowY, c.scrollY, 400};
    speakers_->mergeSpeakerIntoSpeaker(bob_, ada_);
    // The row asked for is that of range C before the joins; afterwards A at index 0 is the one
    // range left.
    EXPECT_EQ(host_->highlightPlaceAsked, 2) << c.what;
    EXPECT_EQ(ad_.relativePositionOfNextHighlightWord(), c.expected) << c.what;
  }
  // Without a loaded row nothing is recorded.
  SetUp();
  setCurrentWord(5);
  ad_.setRelativePositionOfNextHighlightWord(42);
  speakers_->mergeSpeakerIntoSpeaker(bob_, ada_);
  EXPECT_EQ(ad_.relativePositionOfNextHighlightWord(), 42);
}

TEST_F(SpeakerMergeTest, InCaptionsModeOneUndoRevertsPagesAndRanges) {
  ad_.setCurrentMode(QBViewingModeCaptions);
  host_->pages = {"page 1"};
  useAlternatingRanges();
  speakers_->mergeSpeakerIntoSpeaker(bob_, ada_);
  // The pages' restore carries the same name as the merge, and a single undo below reverts both.
  EXPECT_EQ(host_->restoreActionName, "Merge Speaker");
  EXPECT_EQ(host_->pages, (QStringList{"page 1", "laid out for A"})) << "the changed ranges as the range that now holds them, once";
  undo_.undo();
  EXPECT_EQ(host_->pages, QStringList{"page 1"});
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "C", "D"}));
  EXPECT_FALSE(undo_.canUndo());
  undo_.redo();
  EXPECT_EQ(host_->pages, (QStringList{"page 1", "laid out for A"}));
  EXPECT_EQ(rangeUUIDs(), QStringList{"A"});
  EXPECT_EQ(host_->count("relayout"), 1) << "the redo's pages come from the restore";
}

TEST_F(SpeakerMergeTest, RefusalsChangeNothing) {
  const QBSpeakerPtr cy = addCy();
  // This refusal is tried while the file can still be edited, so it rests on Cy having no ranges
  // and not on the flag set next.
  speakers_->mergeSpeakerIntoSpeaker(cy, ada_);  // no ranges
  ad_.setIsViewingOnly(true);
  speakers_->mergeSpeakerIntoSpeaker(bob_, ada_);
  speakers_->changedSpeakerPopup(ranges()[1], speakermenus::kTagMerge, ada_);
  // A full second lets any delayed step run before the checks, so a late change would show.
  clock_.advance(1000);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  EXPECT_EQ(ranges()[1]->speaker(), bob_);
  EXPECT_EQ(undo_.undoCount(), 0u);
  EXPECT_TRUE(host_->calls.isEmpty()) << host_->calls.join(",").toStdString();
  EXPECT_EQ(stored("speaker_ranges/B/speaker"), clouddb::Value("BOB"));
}

}  // namespace
