// A new speaker for a range: an existing range, a pending added or inserted range (whose undo
// removes exactly the ranges the addition made), the old speaker's last range, Lyrics, captions
// mode and view-only files; checked against the store's nodes.
#include "SpeakersFixture.h"

using speakerstest::obj;

namespace {

// The cases share one check: the ranges, the speakers and the store nodes must agree after the
// change, after undo and after redo. The speakers and ranges are compared as shared pointers, so
// bringing back an equal copy instead of the same object would fail.
class SpeakerRangeNewSpeakerTest : public speakerstest::SpeakersFixture {
 protected:
  // Passes false for auto-select. The helper runs the queued work before it returns, so the
  // pending ranges can be read on the next line.
  void insert(int first, int last) { insertSelection(first, last, false); }
  QStringList names() const { return wordNames(); }
};

TEST_F(SpeakerRangeNewSpeakerTest, ExistingRangeTakesANewSpeakerAndUndoGivesTheOldOneBack) {
  const QBSpeakerRangePtr b = ranges()[1];
  speakers_->addNewSpeakerForRange(b);
  const QBSpeakerPtr added = b->speaker();
  ASSERT_TRUE(added);
  EXPECT_NE(added, bob_);
  EXPECT_EQ(added->name(), speakers_->defaultNewSpeakerName());
  // The count must follow the move: B is the one range the new speaker has.
  EXPECT_EQ(added->rangeCount(), 1);
  EXPECT_EQ(speakers_->pendingNewSpeaker(), added) << "its name opens for editing in the panel";
  EXPECT_TRUE(bob_->deleted()) << "Bob had no other range";
  EXPECT_EQ(undo_.undoCount(), 1u);
  EXPECT_EQ(undo_.undoActionName(), "Add New Speaker");
  EXPECT_EQ(stored("speaker_ranges/B/speaker"), clouddb::Value(added->uuid()));
  // The whole node is compared, so a fresh speaker must carry no "deleted" child. That child first
  // appears when undo retires the speaker.
  EXPECT_EQ(stored("speakers/" + added->uuid()), obj({{"color", added->color()}, {"name", added->name()}}));
  EXPECT_EQ(stored("speakers/BOB/deleted"), clouddb::Value(true));

  host_->playerTime = 5000;  // already at the range's start: undo leaves the player there
  // The second round shows that undo and redo each register the other again, with the same speaker
  // objects.
  for (int round = 0; round < 2; ++round) {
    undo_.undo();
    host_->locateCompletion = nullptr;
    clock_.advance(0);
    EXPECT_EQ(b->speaker(), bob_);
    EXPECT_FALSE(bob_->deleted());
    EXPECT_TRUE(added->deleted()) << "the new speaker goes with its range";
    EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
    // The call log is not cleared between rounds, so a locate made by the addition or by an
    // earlier redo would fail here too.
    EXPECT_EQ(host_->count("locate"), 0);
    EXPECT_EQ(stored("speaker_ranges/B/speaker"), clouddb::Value("BOB"));
    // Restoring writes an explicit false and does not remove the child, so Bob's node differs from
    // that of a speaker who was never deleted.
    EXPECT_EQ(stored("speakers/BOB/deleted"), clouddb::Value(false));
    EXPECT_EQ(stored("speakers/" + added->uuid() + "/deleted"), clouddb::Value(true));

    undo_.redo();
    clock_.advance(0);
    EXPECT_EQ(b->speaker(), added);
    EXPECT_FALSE(added->deleted());
    EXPECT_TRUE(bob_->deleted());
    EXPECT_EQ(stored("speaker_ranges/B/speaker"), clouddb::Value(added->uuid()));
  }
  // The loop ends on a redo, so one more undo is available. The player now stands at 0 instead of
  // 5000, and that difference is what makes the undo locate.
  host_->playerTime = 0;
  undo_.undo();
  EXPECT_EQ(host_->lastLocate, 5000) << "elsewhere, the player goes to the range's start";
}

TEST_F(SpeakerRangeNewSpeakerTest, CompletingAPendingInsertionUndoesBothRangesAndAllFourWordsInOneStep) {
  ad_.setCurrentMode(QBViewingModeCaptions);
  host_->pages = {"page 1"};
  // Lowercase words without punctuation make the text edits visible: "so" gains a full stop, "yes"
  // gains a capital and a full stop, and "and" gains a capital.
  word(1)->setName("so");
  word(2)->setName("yes");
  word(3)->setName("and");
  // Word 2 alone is selected, inside Ada's range of words 0 to 4. The insertion therefore needs a
  // head for it (R1) and a tail for the words after it (R2).
  insert(2, 2);
  const QBSpeakerRangePtr head = ad_.pendingNewSpeakerRange();
  ASSERT_TRUE(head);
  speakers_->addNewSpeakerForRange(head);
  EXPECT_EQ(undo_.undoActionName(), "Insert Speaker Range");
  // The recording host only notes this name and does not hand it to the undo manager, so it can
  // differ from the name of the undo group.
  EXPECT_EQ(host_->restoreActionName, "Add Speaker Range");
  EXPECT_FALSE(ad_.pendingNewSpeakerRange());
  EXPECT_FALSE(ad_.pendingNewTailSpeakerRange());
  EXPECT_EQ(host_->pages, (QStringList{"page 1", "laid out for R1", "laid out for R2"}));

  undo_.undo();
  clock_.advance(0);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  EXPECT_EQ(names().mid(1, 3), (QStringList{"so", "yes", "and"}));
  EXPECT_EQ(host_->pages, QStringList{"page 1"});
  EXPECT_EQ(ada_->rangeCount(), 1);
  EXPECT_FALSE(undo_.canUndo());
  // Undone ranges keep their nodes and are flagged as deleted.
  EXPECT_EQ(stored("speaker_ranges/R1/deleted"), clouddb::Value(true));
  EXPECT_EQ(stored("speaker_ranges/R2/deleted"), clouddb::Value(true));
  // The setup stored this word as "w2", so "yes" shows that undo writes the old text to the store
  // as well as restoring it in memory.
  EXPECT_EQ(stored("words/w2/name"), clouddb::Value("yes"));

  undo_.redo();
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "R1", "R2", "B"}));
  EXPECT_NE(head->speaker(), ada_);
  EXPECT_EQ(names().mid(1, 3), (QStringList{"so.", "Yes.", "And"}));
}

TEST_F(SpeakerRangeNewSpeakerTest, UndoRemovesOnlyTheRangesTheAdditionMade) {
  struct Case {
    const char* what;
    bool secondIsAda;  // the range at 5 s is Ada's ("C") instead of Bob's ("B")
    int first, last;
    QStringList afterPick, afterUndo;
  };
  // Ada's range starts at word 0, so selecting words 0 and 1 needs no head and R1 is the tail from
  // word 2. Selecting words 3 and 4 ends right where C starts at 5000, so R1 is the head and no
  // tail is needed.
  const Case cases[] = {
      // Only a tail was made: the range the menu opened on stays, with its old speaker.
      {"tail only", false, 0, 1, {"A", "R1", "B"}, {"A", "B"}},
      // A head without a tail, followed by a range of the old speaker: that range stays.
      {"head only before a range of the old speaker", true, 3, 4, {"A", "R1", "C"}, {"A", "C"}},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.secondIsAda) setRanges({{"A", ada_, 0}, {"C", ada_, 5000}});
    insert(c.first, c.last);
    // This is the range the menu opened on: the existing A in the first case and the new R1 in the
    // second. Undo must therefore not simply remove whichever range it was called with.
    const QBSpeakerRangePtr menuRange = ad_.pendingSpeakerMenuRange();
    ASSERT_TRUE(menuRange) << c.what;
    speakers_->addNewSpeakerForRange(menuRange);
    EXPECT_EQ(rangeUUIDs(), c.afterPick) << c.what;
    undo_.undo();
    clock_.advance(0);
    EXPECT_EQ(rangeUUIDs(), c.afterUndo) << c.what;
    for (const QBSpeakerRangePtr& r : ranges()) {
      EXPECT_EQ(r->speaker(), r->uuid() == "B" ? bob_ : ada_) << c.what;
      EXPECT_FALSE(r->deleted()) << c.what;
      // An empty value means the child was never written: undo must leave the nodes of surviving
      // ranges alone, without even an explicit false.
      EXPECT_EQ(stored("speaker_ranges/" + r->uuid() + "/deleted"), clouddb::Value()) << c.what;
    }
    // Both remaining ranges are Ada's unless one is B: A and B give 2 - 1 = 1, A and C give 2 - 0
    // = 2.
    EXPECT_EQ(ada_->rangeCount(), c.afterUndo.count() - (c.afterUndo.contains("B") ? 1 : 0)) << c.what;
  }
}

TEST_F(SpeakerRangeNewSpeakerTest, ARangeLeavingLyricsIsLaidOutForTheTransition) {
  ad_.setCurrentMode(QBViewingModeCaptions);
  const QBSpeakerPtr lyrics = speakers_->lyricsSpeakerFindOrCreate();
  setRanges({{"A", ada_, 0}, {"L", lyrics, 5000}});
  speakers_->addNewSpeakerForRange(ranges()[1]);
  EXPECT_EQ(host_->count("relayoutLyrics"), 1);
  // The range L starts at 5000 and is the last one, so it holds words 5 to 9, which makes five.
  EXPECT_EQ(host_->pages.last(), "lyrics laid out for 5 words");
  EXPECT_EQ(host_->count("relayout"), 0);
}

TEST_F(SpeakerRangeNewSpeakerTest, ViewOnlyFileRefusesTheNewSpeaker) {
  ad_.setIsViewingOnly(true);
  speakers_->addNewSpeakerForRange(ranges()[1]);
  // The popup's new-speaker entry is a second way to the same change and must be refused as well.
  speakers_->changedSpeakerPopup(ranges()[1], speakermenus::kTagNewSpeaker, nullptr);
  clock_.advance(1000);
  EXPECT_EQ(ranges()[1]->speaker(), bob_);
  EXPECT_EQ(ad_.speakers()->size(), 2u);
  EXPECT_TRUE(host_->calls.isEmpty());
  EXPECT_EQ(stored("speakers").childCount(), 2);
}

}  // namespace
