// Inserting speaker ranges for a selection: head and tail ranges, the pending and auto-selected
// paths, the texts at both new turns, cancel, undo and redo in one step, captions mode and
// refusals; checked against the store's nodes.
#include "SpeakersFixture.h"

using speakerstest::obj;

namespace {

// Inserts ranges around a selection of words and follows them until they are confirmed, cancelled
// or undone. The selection gets a head range where it begins inside a range, and the words after
// it get a tail range where it ends before that range does. Without auto-select the new ranges
// stay pending until a speaker is picked or the insertion is cancelled, and only the pick
// registers an undo step. With auto-select and a usable previous speaker the insertion completes
// at once. Texts, ranges, caption pages and stored nodes have to move together in each direction.
class SpeakerRangeInsertTest : public speakerstest::SpeakersFixture {
 protected:
  void insert(int first, int last, bool autoSelect) { insertSelection(first, last, autoSelect); }
  QStringList names() const { return wordNames(); }
};

TEST_F(SpeakerRangeInsertTest, MiddleWordBecomesARangeOfItsOwnAndCancelPutsAllBack) {
  // Lower-case names without full stops make both text changes visible, and the paragraph flag on
  // word 3 gives the insertion something to clear and the cancel something to restore.
  word(1)->setName("so");
  word(2)->setName("yes");
  word(3)->setName("and");
  word(3)->setNewParagraph(true);
  insert(2, 2, false);

  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "R1", "R2", "B"}));
  EXPECT_EQ(ranges()[1]->start(), 2000);
  EXPECT_EQ(ranges()[2]->start(), 3000);
  // Until a speaker is picked both new ranges belong to Ada, the speaker of the range they split,
  // so she counts three ranges.
  EXPECT_EQ(ranges()[1]->speaker(), ada_);
  EXPECT_EQ(ranges()[2]->speaker(), ada_);
  EXPECT_EQ(ada_->rangeCount(), 3);
  EXPECT_EQ(ad_.pendingNewSpeakerRange(), ranges()[1]);
  EXPECT_EQ(ad_.pendingNewTailSpeakerRange(), ranges()[2]);
  EXPECT_EQ(ad_.pendingSpeakerMenuRange(), ranges()[1]);
  EXPECT_TRUE(ad_.pendingNewSpeakerRangesWereInserted());
  // Each new turn ends the sentence before it and capitalises the word after it. The turn at 2000
  // gives "so." and "Yes"; the turn at 3000 then gives "Yes." and "And".
  EXPECT_EQ(word(1)->name(), "so.");
  EXPECT_EQ(word(2)->name(), "Yes.") << "the one word takes both the capital and the sentence ending";
  EXPECT_EQ(word(3)->name(), "And");
  EXPECT_FALSE(word(3)->newParagraph());
  EXPECT_EQ(undo_.undoCount(), 0u) << "the pick registers the undo";
  // The full list is compared, so order matters: editing is finished before the transcript is
  // reloaded, and the selection is cleared after that.
  EXPECT_EQ(host_->calls, (QStringList{"finishEditing", "reloadTranscript", "clearSelection", "reloadSpeakers", "stamp"}));
  EXPECT_TRUE(ad_.debugCharacterEditing().endsWith("in insertSpeakerRangesAutoSelect: self.currentTextView assigned to nil\n"));
  EXPECT_EQ(stored("speaker_ranges/R1"), obj({{"speaker", "ADA"}, {"start", 2000}}));
  EXPECT_EQ(stored("speaker_ranges/R2"), obj({{"speaker", "ADA"}, {"start", 3000}}));
  EXPECT_EQ(stored("words/w2/name"), clouddb::Value("Yes."));
  EXPECT_EQ(stored("words/w3"), obj({{"name", "And"}, {"new_paragraph", false}, {"start", 3000}}));

  // Cancelling has to restore the exact old texts and the paragraph flag from before the
  // insertion, since no undo step exists that could do it.
  speakers_->cancelAddNewSpeakerRange();
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  EXPECT_EQ(ada_->rangeCount(), 1);
  EXPECT_EQ(names().mid(1, 3), (QStringList{"so", "yes", "and"}));
  EXPECT_TRUE(word(3)->newParagraph());
  EXPECT_FALSE(ad_.pendingNewTailSpeakerRange());
  EXPECT_EQ(undo_.undoCount(), 0u);
  // The cancelled ranges were already stored, so they stay there marked as deleted.
  EXPECT_EQ(stored("speaker_ranges/R1/deleted"), clouddb::Value(true));
  EXPECT_EQ(stored("speaker_ranges/R2/deleted"), clouddb::Value(true));
  EXPECT_EQ(stored("words/w2/name"), clouddb::Value("yes"));
  EXPECT_EQ(stored("words/w3"), obj({{"name", "and"}, {"new_paragraph", true}, {"start", 3000}}));
}

TEST_F(SpeakerRangeInsertTest, HeadAndTailByWhereTheSelectionLies) {
  struct Case {
    const char* what;
    int first, last;
    QStringList ranges;  // uuids after the insertion
    QList<qint64> starts;
    int menuRangeIndex;  // -1: nothing inserted
  };
  // A holds w0 to w4 and B holds w5 to w9. Selecting 3 to 6 needs a head at 3000 but no tail,
  // because B already starts at 5000. Selecting 0 to 4 covers A exactly, so neither edge needs a
  // new range.
  const Case cases[] = {
      {"start of the range: no head, the menu opens on the range itself", 0, 1, {"A", "R1", "B"}, {0, 2000, 5000}, 0},
      {"end of the range: no tail", 3, 4, {"A", "R1", "B"}, {0, 3000, 5000}, 1},
      {"last word in a later range: no tail", 3, 6, {"A", "R1", "B"}, {0, 3000, 5000}, 1},
      {"the file's last words: no tail", 8, 9, {"A", "B", "R1"}, {0, 5000, 8000}, 2},
      {"the whole range: nothing", 0, 4, {"A", "B"}, {0, 5000}, -1},
  };
  for (const Case& c : cases) {
    // A fresh fixture also starts the new ids over, which is why the inserted range is R1 in each
    // case.
    SetUp();
    insert(c.first, c.last, false);
    EXPECT_EQ(rangeUUIDs(), c.ranges) << c.what;
    QList<qint64> starts;
    for (const QBSpeakerRangePtr& r : ranges()) starts << r->start();
    EXPECT_EQ(starts, c.starts) << c.what;
    if (c.menuRangeIndex < 0) {
      EXPECT_FALSE(ad_.pendingSpeakerMenuRange()) << c.what;
      EXPECT_TRUE(host_->calls.isEmpty()) << c.what;
      continue;
    }
    EXPECT_EQ(ad_.pendingSpeakerMenuRange(), ranges()[size_t(c.menuRangeIndex)]) << c.what;
    // Counting the stored nodes catches a range that was written and then dropped from the live
    // list.
    EXPECT_EQ(stored("speaker_ranges").childCount(), c.ranges.size()) << c.what;
  }
}

TEST_F(SpeakerRangeInsertTest, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    bool autoSelect;
  };
  const QBSpeakerPtr lyrics = speakers_->lyricsSpeakerFindOrCreate();
  const Case cases[] = {
      {"an overridden word in the selection", [this] { word(3)->setIsOverridden(true); }, false},
      {"a view-only file", [this] { ad_.setIsViewingOnly(true); }, false},
      {"auto-select after a Lyrics range", [this] {
         // The selection w2 to w3 lies in Bob's range, and the range before it is Lyrics.
         // Auto-select would give the head to that previous speaker, so it must refuse here.
         setRanges({{"A", speakers_->lyricsSpeakerFindOrCreate(), 0}, {"B", bob_, 1000}});
       }, true},
  };
  for (const Case& c : cases) {
    SetUp();
    c.prepare();
    const QStringList before = rangeUUIDs();
    // Clears whatever the preparation recorded, so the list shows only calls made by the refused
    // insertion.
    host_->calls.clear();
    insert(2, 3, c.autoSelect);
    clock_.advance(1000);
    EXPECT_EQ(rangeUUIDs(), before) << c.what;
    EXPECT_TRUE(host_->calls.isEmpty()) << c.what << ": " << host_->calls.join(",").toStdString();
    EXPECT_EQ(undo_.undoCount(), 0u) << c.what;
    // A head at w2 would have added a full stop to w1, so this is where a half-done insertion
    // would show.
    EXPECT_EQ(stored("words/w1/name"), clouddb::Value("w1")) << c.what;
  }
  (void)lyrics;
}

TEST_F(SpeakerRangeInsertTest, AutoSelectInsertsInOneUndoStepWithItsPages) {
  ad_.setCurrentMode(QBViewingModeCaptions);
  host_->pages = {"page 1"};
  // The selection w6 to w7 lies inside B, so it needs both a head at 6000 and a tail at 8000.
  insert(6, 7, true);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "R1", "R2"}));
  EXPECT_EQ(ranges()[2]->speaker(), ada_) << "the head takes the previous speaker";
  EXPECT_EQ(ranges()[3]->speaker(), bob_) << "the tail keeps the old one";
  EXPECT_FALSE(ad_.pendingNewSpeakerRange());
  // The turn at w6 changes w5 and w6, and the turn at w8 changes w7 and w8.
  EXPECT_EQ(names().mid(5, 4), (QStringList{"w5.", "W6", "w7.", "W8"}));
  EXPECT_EQ(host_->pages, (QStringList{"page 1", "laid out for R1", "laid out for R2"}));
  EXPECT_EQ(undo_.undoCount(), 1u);
  EXPECT_EQ(undo_.undoActionName(), "Insert Speaker Range");
  EXPECT_EQ(host_->restoreActionName, "Insert Speaker Range");

  for (int round = 0; round < 2; ++round) {
    undo_.undo();
    EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
    EXPECT_EQ(names().mid(5, 4), (QStringList{"w5", "w6", "w7", "w8"}));
    EXPECT_EQ(host_->pages, QStringList{"page 1"}) << "pages and ranges come back together";
    EXPECT_EQ(ada_->rangeCount(), 1);
    EXPECT_EQ(bob_->rangeCount(), 1);
    EXPECT_EQ(host_->lastLocate, 6000);
    // One undo has emptied the stack, so ranges, texts and pages were all part of a single step.
    EXPECT_FALSE(undo_.canUndo());
    EXPECT_EQ(stored("speaker_ranges/R1/deleted"), clouddb::Value(true));
    EXPECT_EQ(stored("speaker_ranges/R2/deleted"), clouddb::Value(true));
    EXPECT_EQ(stored("words/w7/name"), clouddb::Value("w7"));

    undo_.redo();
    EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "R1", "R2"}));
    EXPECT_EQ(names().mid(5, 4), (QStringList{"w5.", "W6", "w7.", "W8"}));
    EXPECT_EQ(host_->pages, (QStringList{"page 1", "laid out for R1", "laid out for R2"}));
    EXPECT_EQ(ada_->rangeCount(), 2);
    EXPECT_EQ(bob_->rangeCount(), 2);
    EXPECT_FALSE(undo_.canRedo());
    // After a redo the node holds deleted as false instead of lacking it, because the undo had set
    // the flag to true.
    EXPECT_EQ(stored("speaker_ranges/R2"), obj({{"deleted", false}, {"speaker", "BOB"}, {"start", 8000}}));
  }
  // The two layouts come from the first insertion, one for each new range. Undo and redo restore
  // saved pages, so the count stays at 2 after both rounds.
  EXPECT_EQ(host_->count("relayout"), 2) << "replays lay nothing out";
}

TEST_F(SpeakerRangeInsertTest, AutoSelectDependsOnTheRangesAround) {
  // In the first range there is no previous speaker: the insertion waits for a pick.
  insert(2, 3, true);
  EXPECT_EQ(ad_.pendingNewSpeakerRange(), ranges()[1]);
  EXPECT_EQ(undo_.undoCount(), 0u);

  // A selection at its range's start joins the previous range: the start moves past it.
  SetUp();
  // Word 5 is B's first word, so no new range is needed. Ada's range grows over w5 and w6 when B's
  // start moves from 5000 to 7000, and the texts change at the new turn, between w6 and w7.
  insert(5, 6, true);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  EXPECT_EQ(ranges()[1]->start(), 7000);
  EXPECT_EQ(names().mid(6, 2), (QStringList{"w6.", "W7"}));
  EXPECT_EQ(undo_.undoActionName(), "Speaker Range Start Time");
  EXPECT_EQ(stored("speaker_ranges/B"), obj({{"speaker", "BOB"}, {"start", 7000}}));
}

TEST_F(SpeakerRangeInsertTest, PickCompletesAPendingInsertionAndOneUndoTakesBothRangesBack) {
  ad_.setCurrentMode(QBViewingModeCaptions);
  host_->pages = {"page 1"};
  insert(2, 2, false);
  const QBSpeakerRangePtr head = ad_.pendingNewSpeakerRange();
  ASSERT_TRUE(head);
  EXPECT_EQ(host_->count("relayout"), 0) << "a pending insertion lays nothing out";
  // The pick gives R1 to Bob, lays out the pages for both new ranges and registers the one undo
  // step that the pending insertion had left out.
  speakers_->changeSpeakerRangeToSpeaker(head, bob_);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "R1", "R2", "B"}));
  EXPECT_EQ(head->speaker(), bob_);
  EXPECT_EQ(undo_.undoActionName(), "Insert Speaker Range");
  EXPECT_EQ(host_->pages, (QStringList{"page 1", "laid out for R1", "laid out for R2"}));

  undo_.undo();
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  EXPECT_EQ(names().mid(1, 3), (QStringList{"w1", "w2", "w3"}));
  EXPECT_EQ(host_->pages, QStringList{"page 1"});
  // The undo takes back R1, now Bob's, and the tail R2 as well, so each speaker is left with the
  // one range they started with.
  EXPECT_EQ(ada_->rangeCount(), 1);
  EXPECT_EQ(bob_->rangeCount(), 1);
  EXPECT_FALSE(undo_.canUndo());
  EXPECT_EQ(stored("speaker_ranges/R2/deleted"), clouddb::Value(true));
  EXPECT_EQ(stored("words/w2/name"), clouddb::Value("w2"));
}

}  // namespace
