// Changing a range's speaker: the joins of neighbours of the same speaker with their paragraph
// rule, undo and redo of the whole change, the Lyrics speaker's verbatim-only flags and its alert
// about caption overrides, the completion of a pending range and the menu's tags; checked against
// the store's nodes.
#include "SpeakersFixture.h"

#include "model/QBCaptionWordsOverride.h"
#include "transcript/SpeakerMenus.h"

using speakerstest::obj;

namespace {

namespace tags = speakermenus;

// Sends picks through changedSpeakerPopup as the row's menu does, then compares the ranges, the
// undo stack, the host's calls and the stored nodes. A pick takes effect in a later turn of the
// clock, so most tests go through pick, which also runs that turn.
class SpeakerRangeChangeTest : public speakerstest::SpeakersFixture {
 protected:
  // Ada at 0 (w0–w2), Bob at 3 s (w3–w5), and `third` at 6 s (w6–w9).
  void useThreeRanges(const QBSpeakerPtr& third) { setRanges({{"A", ada_, 0}, {"B", bob_, 3000}, {"C", third, 6000}}); }
  // Finds a range by uuid and returns null when it has been joined or cancelled, so callers must
  // pass a uuid that is still in the list.
  QBSpeakerRangePtr range(const QString& uuid) const {
    for (const QBSpeakerRangePtr& r : ranges())
      if (r->uuid() == uuid) return r;
    return nullptr;
  }
  // The clock is advanced by 0 because the change runs on the next turn. Tags that find the
  // speaker themselves leave the last argument null.
  void pick(const QString& uuid, int tag, const QBSpeakerPtr& speaker = nullptr) {
    speakers_->changedSpeakerPopup(range(uuid), tag, speaker);
    clock_.advance(0);
  }
  // A pending range at word `index`, whose word before ends a sentence by then.
  QBSpeakerRangePtr addPendingAt(int index) {
    // The index must be at least 1, as the word before is renamed too. Both names are set in
    // memory alone, so the store shows just what the controller writes.
    word(index - 1)->setName("so");
    word(index)->setName("and");
    setCurrentWord(index);
    speakers_->addSpeakerRangeAutoSelect(false);
    clock_.advance(0);
    // Null if the addition was refused.
    return ad_.pendingNewSpeakerRange();
  }
  QBSpeakerPtr cy() { return addLiveSpeaker("CY", "Cy", "green"); }
  // A caption words override over word `index`.
  QBCaptionWordsOverridePtr overrideWord(int index) {
    auto words = std::make_shared<QBCaptionWordsOverride>();
    words->setOverriddenWords({word(index)});
    // Both the word's flag and the file's list are set, so the word counts as overridden whichever
    // of them is read. The list is replaced, so one override exists at a time.
    word(index)->setIsOverridden(true);
    ad_.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{words});
    return words;
  }
  bool pending() const { return ad_.pendingNewSpeakerRange() != nullptr; }
};

TEST_F(SpeakerRangeChangeTest, MiddleRangeTakingItsNeighboursSpeakerJoinsAllThree) {
  struct Case {
    qint64 gapMs;  // from the last word of each range to the first of the next
    bool paragraphs;
  };
  // These two gaps lie on either side of the limit: from 750 ms on a join leaves a paragraph
  // break, at 749 it does not.
  for (const Case c : {Case{750, true}, Case{749, false}}) {
    SetUp();
    useThreeRanges(ada_);
    // With a gap of 750 word 2 ends at 2250, and word 3 starts at 3000. Word 5 gets the same
    // distance to word 6.
    word(2)->setEnd(3000 - c.gapMs);
    word(5)->setEnd(6000 - c.gapMs);
    // Bob's range lies between two of Ada's, so giving it to her makes three neighbours of one
    // speaker and two joins.
    pick("B", tags::kTagSpeaker, ada_);

    EXPECT_EQ(rangeUUIDs(), QStringList{"A"}) << c.gapMs;
    EXPECT_EQ(ada_->rangeCount(), 1);
    EXPECT_EQ(bob_->rangeCount(), 0);
    EXPECT_TRUE(bob_->deleted()) << "a speaker left without ranges is deleted";
    EXPECT_EQ(undo_.undoActionName(), "Change Speaker");
    // B is given its new speaker before it is marked as deleted, so the node shows both changes.
    EXPECT_EQ(stored("speaker_ranges/B"), obj({{"deleted", true}, {"speaker", "ADA"}, {"start", 3000}}));
    EXPECT_EQ(stored("speaker_ranges/C"), obj({{"deleted", true}, {"speaker", "ADA"}, {"start", 6000}}));
    // The first range absorbs the others without a write of its own, so it gets no "deleted" key.
    EXPECT_EQ(stored("speaker_ranges/A"), obj({{"speaker", "ADA"}, {"start", 0}}));
    EXPECT_EQ(stored("speakers/BOB/deleted"), clouddb::Value(true));
    for (const char* first : {"w3", "w6"}) {
      // Dropping the "w" leaves the word's index, so "w3" reads word 3.
      EXPECT_EQ(word(QString(first).mid(1).toInt())->newParagraph(), c.paragraphs) << first << " " << c.gapMs;
      // Without a break the key is not written at all, which reads back as an empty value and not
      // as false.
      EXPECT_EQ(stored(QStringLiteral("words/%1/new_paragraph").arg(first)),
                c.paragraphs ? clouddb::Value(true) : clouddb::Value())
          << first << " " << c.gapMs;
    }
  }
}

TEST_F(SpeakerRangeChangeTest, UndoBringsTheJoinedRangesAndTheSpeakerBackAndRedoRepeatsIt) {
  useThreeRanges(ada_);
  // Gaps of 1000 ms, above the 750 limit, make both joins add a paragraph break that undo then has
  // to remove.
  word(2)->setEnd(2000);
  word(5)->setEnd(5000);
  pick("B", tags::kTagSpeaker, ada_);
  for (int round = 0; round < 2; ++round) {
    undo_.undo();
    EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "C"})) << "sorted by start";
    EXPECT_EQ(ranges()[1]->speaker(), bob_);
    EXPECT_EQ(ada_->rangeCount(), 2);
    EXPECT_EQ(bob_->rangeCount(), 1);
    EXPECT_FALSE(bob_->deleted());
    EXPECT_TRUE(ad_.speakers()->count(bob_));
    EXPECT_FALSE(word(3)->newParagraph());
    EXPECT_FALSE(word(6)->newParagraph());
    // The player is sent to the start of the range whose speaker was changed.
    EXPECT_EQ(host_->lastLocate, 3000);
    EXPECT_EQ(stored("speaker_ranges/B"), obj({{"deleted", false}, {"speaker", "BOB"}, {"start", 3000}}));
    EXPECT_EQ(stored("speaker_ranges/C"), obj({{"deleted", false}, {"speaker", "ADA"}, {"start", 6000}}));
    EXPECT_EQ(stored("speakers/BOB/deleted"), clouddb::Value(false));
    // The breaks were added by the join, so undo sets them to false; the keys stay in the store.
    EXPECT_EQ(stored("words/w3/new_paragraph"), clouddb::Value(false));
    EXPECT_EQ(stored("words/w6/new_paragraph"), clouddb::Value(false));
    EXPECT_FALSE(undo_.canUndo());

    undo_.redo();
    EXPECT_EQ(rangeUUIDs(), QStringList{"A"});
    EXPECT_EQ(ada_->rangeCount(), 1);
    EXPECT_TRUE(word(3)->newParagraph());
    EXPECT_TRUE(word(6)->newParagraph());
    EXPECT_EQ(stored("speaker_ranges/B/deleted"), clouddb::Value(true));
    EXPECT_EQ(stored("words/w6/new_paragraph"), clouddb::Value(true));
    EXPECT_EQ(undo_.undoActionName(), "Change Speaker") << "replays keep the first run's name";
    // The host keeps the completion and the test calls it by hand. Bob's renewed deletion is
    // checked after that and one more turn.
    host_->locateCompletion();
    clock_.advance(0);
    EXPECT_TRUE(bob_->deleted()) << "B is deleted again once the views follow";
  }
}

TEST_F(SpeakerRangeChangeTest, UndoOfAJoinKeepsAParagraphBreakTheWordAlreadyHad) {
  useThreeRanges(ada_);
  word(2)->setEnd(2000);
  // The flag is set in memory and in the store, since changing the word alone writes no node.
  word(3)->setNewParagraph(true);
  store_->setValueAt(path("transcripts/F/words/w3/new_paragraph"), clouddb::Value(true));
  pick("B", tags::kTagSpeaker, ada_);
  EXPECT_TRUE(word(3)->newParagraph());
  undo_.undo();
  // The join wanted a break at word 3, which had one already. Undo must return to the earlier
  // value, true, and not simply clear what the join asks for.
  EXPECT_TRUE(word(3)->newParagraph());
  EXPECT_EQ(stored("words/w3/new_paragraph"), clouddb::Value(true));
}

TEST_F(SpeakerRangeChangeTest, LyricsClearsVerbatimOnlyAndUndoGivesItBackToExactlyThoseWords) {
  useThreeRanges(ada_);
  // Word 1 lies in range A and words 4 and 5 in B. Word 3 is in B without the flag, so undo can be
  // checked for setting too much.
  for (const int i : {1, 4, 5}) {
    word(i)->setVerbatimOnly(true);
    store_->setValueAt(path(QStringLiteral("transcripts/F/words/w%1/verbatim_only").arg(i)), clouddb::Value(true));
  }
  // No speaker is passed, as this tag makes the controller supply the Lyrics speaker.
  pick("B", tags::kTagLyrics);
  const QBSpeakerPtr lyrics = ranges()[1]->speaker();
  ASSERT_TRUE(lyrics && lyrics->isLyrics());
  // Both neighbours are Ada's, so the Lyrics range joins neither.
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "C"}));
  EXPECT_FALSE(word(4)->verbatimOnly());
  EXPECT_FALSE(word(5)->verbatimOnly());
  EXPECT_TRUE(word(1)->verbatimOnly()) << "outside the range";
  EXPECT_EQ(stored("words/w4"), obj({{"name", "w4"}, {"start", 4000}})) << "the key is removed";
  EXPECT_EQ(stored("words/w5"), obj({{"name", "w5"}, {"start", 5000}}));
  EXPECT_EQ(stored("words/w1/verbatim_only"), clouddb::Value(true));
  EXPECT_EQ(stored("speaker_ranges/B/speaker"), clouddb::Value("lyrics"));

  undo_.undo();
  EXPECT_EQ(ranges()[1]->speaker(), bob_);
  for (const int i : {1, 4, 5}) EXPECT_TRUE(word(i)->verbatimOnly()) << i;
  EXPECT_FALSE(word(3)->verbatimOnly());
  EXPECT_EQ(stored("words/w4/verbatim_only"), clouddb::Value(true));
  EXPECT_EQ(stored("words/w5/verbatim_only"), clouddb::Value(true));
  // Undo remembers which words had the flag instead of setting it for the whole range, so word 3
  // gets no key.
  EXPECT_EQ(stored("words/w3"), obj({{"name", "w3"}, {"start", 3000}})) << "nothing written to other words";
}

TEST_F(SpeakerRangeChangeTest, LyricsOverOverridesAsksFirstAndCancelCancelsThePendingRange) {
  useThreeRanges(ada_);
  // Word 5 will lie inside the pending range, which is split from Bob's at 4 s and ends at 6 s.
  overrideWord(5);
  const QBSpeakerRangePtr added = addPendingAt(4);
  ASSERT_TRUE(added);
  pick(added->uuid(), tags::kTagLyrics);
  EXPECT_EQ(host_->alertName, "removeCaptionOverridesAlert");
  EXPECT_EQ(host_->alertMessage, "Remove caption overrides?");
  EXPECT_EQ(host_->alertInformative, "Assigning this range to Lyrics will remove the caption overrides it contains");
  EXPECT_EQ(host_->alertButtons, (QStringList{"Assign to Lyrics", "Cancel"}));
  // Until the alert is answered the range keeps Bob, whom it took from the range it was split
  // from.
  EXPECT_EQ(added->speaker(), bob_) << "nothing changes before the answer";

  host_->answerAlert("Cancel");
  EXPECT_FALSE(pending());
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "C"}));
  // Cancelling the alert takes the whole addition back, texts included, and not just the choice of
  // Lyrics.
  EXPECT_EQ(word(3)->name(), "so");
  EXPECT_EQ(word(4)->name(), "and");
  EXPECT_TRUE(host_->deletedOverrides.empty());
  EXPECT_EQ(undo_.undoCount(), 0u);
  EXPECT_EQ(stored("speaker_ranges/" + added->uuid() + "/speaker"), clouddb::Value("BOB"));
}

TEST_F(SpeakerRangeChangeTest, ClosedMenuWaitsForTheLyricsAlertsAnswer) {
  useThreeRanges(ada_);
  word(5)->setVerbatimOnly(true);
  // A flagged word in the next range, C from 6 s, to show that clearing stops at the range's end.
  word(8)->setVerbatimOnly(true);
  const QBCaptionWordsOverridePtr covering = overrideWord(5);
  const QBSpeakerRangePtr added = addPendingAt(4);
  // The menu closes as the pick is made; the alert is still up long after the cancel's delay.
  speakers_->menuDidClose();
  pick(added->uuid(), tags::kTagLyrics);
  // Five times the 200 ms after which a closed menu cancels its pending range, with the alert
  // still unanswered.
  clock_.advance(1000);
  ASSERT_TRUE(pending()) << "the answer decides, not the closed menu";
  EXPECT_TRUE(speakers_->isLyricsAlertOpen());

  host_->answerAlert("Assign to Lyrics");
  EXPECT_FALSE(speakers_->isLyricsAlertOpen());
  EXPECT_EQ(host_->deletedOverrides, std::vector<QBCaptionWordsOverridePtr>{covering});
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", added->uuid(), "C"}));
  EXPECT_TRUE(added->speaker()->isLyrics());
  // The pending range had counted as Bob's second; now it counts for Lyrics and he is back to one.
  EXPECT_EQ(bob_->rangeCount(), 1);
  EXPECT_EQ(added->speaker()->rangeCount(), 1);
  EXPECT_FALSE(word(5)->verbatimOnly());
  EXPECT_TRUE(word(8)->verbatimOnly()) << "the range ends where the next starts";
  EXPECT_FALSE(pending());
  EXPECT_EQ(undo_.undoActionName(), "Add Speaker Range");
  EXPECT_EQ(stored("speaker_ranges/" + added->uuid()), obj({{"speaker", "lyrics"}, {"start", 4000}}));

  // A range gone while the alert was up is left alone: no count, tombstone or word changes.
  SetUp();
  useThreeRanges(ada_);
  word(8)->setVerbatimOnly(true);
  overrideWord(5);
  const QBSpeakerRangePtr gone = addPendingAt(4);
  pick(gone->uuid(), tags::kTagLyrics);
  // The range is taken back while the alert is still open, so the answer below arrives for a range
  // that is no longer in the list.
  speakers_->cancelAddNewSpeakerRange();
  host_->answerAlert("Assign to Lyrics");
  EXPECT_EQ(gone->speaker(), bob_);
  EXPECT_EQ(bob_->rangeCount(), 1);
  EXPECT_TRUE(word(8)->verbatimOnly());
  EXPECT_TRUE(host_->deletedOverrides.empty());
  EXPECT_EQ(undo_.undoCount(), 0u);
  // The node shows the cancel and nothing later: it is marked as deleted and still Bob's.
  EXPECT_EQ(stored("speaker_ranges/" + gone->uuid()), obj({{"deleted", true}, {"speaker", "BOB"}, {"start", 4000}}));
}

TEST_F(SpeakerRangeChangeTest, CompletingAPendingInsertNamesTheStepAndItsUndoTakesTheRangeBack) {
  ad_.setCurrentMode(QBViewingModeCaptions);
  host_->pages = {"page 1"};
  const QBSpeakerPtr third = cy();
  const QBSpeakerRangePtr added = addPendingAt(3);
  // This flag selects the step's name; the range itself was added in the usual way.
  ad_.setPendingNewSpeakerRangesWereInserted(true);
  pick(added->uuid(), tags::kTagSpeaker, third);
  EXPECT_EQ(undo_.undoActionName(), "Insert Speaker Range");
  // The pages' restore was given its name at a time when that said "Add", while the undo step
  // shows "Insert", the name the user sees.
  EXPECT_EQ(host_->restoreActionName, "Add Speaker Range");
  EXPECT_EQ(host_->pages, (QStringList{"page 1", "laid out for " + added->uuid()}));
  EXPECT_FALSE(pending());
  EXPECT_FALSE(ad_.pendingNewSpeakerRangesWereInserted());
  EXPECT_EQ(stored("speaker_ranges/" + added->uuid() + "/speaker"), clouddb::Value("CY"));

  for (int round = 0; round < 2; ++round) {
    undo_.undo();
    EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
    EXPECT_EQ(word(2)->name(), "so");
    EXPECT_EQ(word(3)->name(), "and");
    EXPECT_EQ(ada_->rangeCount(), 1);
    EXPECT_EQ(third->rangeCount(), 0);
    EXPECT_EQ(host_->pages, QStringList{"page 1"});
    // Undo gives the range back its provisional speaker Ada as well as the deletion mark, so Cy's
    // count returns to 0.
    EXPECT_EQ(stored("speaker_ranges/" + added->uuid()), obj({{"deleted", true}, {"speaker", "ADA"}, {"start", 3000}}));
    EXPECT_EQ(stored("words/w2/name"), clouddb::Value("so"));

    undo_.redo();
    EXPECT_EQ(rangeUUIDs(), (QStringList{"A", added->uuid(), "B"}));
    EXPECT_EQ(added->speaker(), third);
    EXPECT_EQ(third->rangeCount(), 1);
    // Ada has one range both before and after: the pending one was counted as hers only until the
    // pick.
    EXPECT_EQ(ada_->rangeCount(), 1);
    EXPECT_EQ(word(2)->name(), "so.");
    EXPECT_EQ(word(3)->name(), "And");
    EXPECT_EQ(host_->pages, (QStringList{"page 1", "laid out for " + added->uuid()}));
    EXPECT_EQ(stored("speaker_ranges/" + added->uuid()), obj({{"deleted", false}, {"speaker", "CY"}, {"start", 3000}}));
  }
  EXPECT_EQ(host_->count("relayout"), 1) << "replays lay nothing out";
}

TEST_F(SpeakerRangeChangeTest, NeighboursOfAPendingRangeLieTwoRangesAway) {
  const QBSpeakerPtr third = cy();
  // Adding at word 3 splits A and gives A, the new range, B and C. The new one is at index 1, so
  // two further on is C with Cy, not B with Bob.
  setRanges({{"A", ada_, 0}, {"B", bob_, 5000}, {"C", third, 7000}});
  const QBSpeakerRangePtr added = addPendingAt(3);
  pick(added->uuid(), tags::kTagNextSpeaker);
  EXPECT_EQ(added->speaker(), third);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", added->uuid(), "B", "C"}));
  EXPECT_EQ(undo_.undoActionName(), "Add Speaker Range");

  // With too few ranges after it, or none before the first range, nothing happens.
  SetUp();
  const QBSpeakerRangePtr alone = addPendingAt(3);
  pick(alone->uuid(), tags::kTagNextSpeaker);
  pick("A", tags::kTagPreviousSpeaker);
  EXPECT_EQ(alone->speaker(), ada_);
  // Of three ranges the pending one is at index 1, and 1 + 2 = 3 lies past the end. The pick is
  // ignored and the range goes on waiting.
  EXPECT_TRUE(pending());
  EXPECT_EQ(undo_.undoCount(), 0u);
  EXPECT_EQ(stored("speaker_ranges/" + alone->uuid()), obj({{"speaker", "ADA"}, {"start", 3000}}));

  // Picking the range's own speaker takes the pending range back.
  pick(alone->uuid(), tags::kTagSpeaker, ada_);
  EXPECT_FALSE(pending());
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  EXPECT_EQ(word(2)->name(), "so");
  // An ordinary range looks for its direct neighbour, and before the first range there is none.
  pick("A", tags::kTagPreviousSpeaker);
  EXPECT_EQ(ranges()[0]->speaker(), ada_);
  EXPECT_EQ(undo_.undoCount(), 0u);
}

TEST_F(SpeakerRangeChangeTest, MenuTagsMapToTheirChanges) {
  struct Case {
    int tag;
    bool withSpeaker;
    // Uuids left after the change. When a range joins the one before it, the earlier uuid stays.
    QStringList ranges;
    QString middleSpeaker;  // of the range at index 1 afterwards
  };
  // The ranges are A for Ada, B for Bob and C for Cy. Taking the previous speaker joins B into A,
  // so index 1 is then C with Cy. Taking the next one joins C into B, so index 1 is B, now Cy's.
  // Lyrics and a new speaker match no neighbour, so all three stay, and the unknown tag 9 changes
  // nothing.
  const Case cases[] = {
      {tags::kTagPreviousSpeaker, false, {"A", "C"}, "CY"},
      {tags::kTagNextSpeaker, false, {"A", "B"}, "CY"},
      {tags::kTagLyrics, false, {"A", "B", "C"}, "lyrics"},
      {tags::kTagSpeaker, true, {"A", "B"}, "CY"},
      {tags::kTagNewSpeaker, false, {"A", "B", "C"}, "(new)"},
      {tags::kTagMerge, true, {"A", "B"}, "CY"},  // Bob merged into Cy: B joins C
      {9, false, {"A", "B", "C"}, "BOB"},
  };
  for (const Case& c : cases) {
    SetUp();
    const QBSpeakerPtr third = cy();
    useThreeRanges(third);
    pick("B", c.tag, c.withSpeaker ? third : nullptr);
    EXPECT_EQ(rangeUUIDs(), c.ranges) << c.tag;
    // The new speaker's uuid is not fixed beforehand, so this row compares with the controller's
    // pending new speaker instead.
    if (c.middleSpeaker == "(new)") {
      EXPECT_EQ(ranges()[1]->speaker(), speakers_->pendingNewSpeaker()) << c.tag;
      EXPECT_EQ(ranges()[1]->speaker()->name(), speakers_->defaultNewSpeakerName()) << c.tag;
    } else {
      EXPECT_EQ(ranges()[1]->speaker()->uuid(), c.middleSpeaker) << c.tag;
    }
    // Open edits are finished once for every tag, even the unknown one that changes no range.
    EXPECT_EQ(host_->count("finishEditing"), 1) << c.tag;
  }
}

TEST_F(SpeakerRangeChangeTest, PickRightAfterACommittedEditWaitsFiftyMilliseconds) {
  // An edit in progress has to be committed first, which is why this pick waits 50 ms: at 49
  // nothing has changed, one more runs it.
  ad_.setIsEditing(true);
  speakers_->changedSpeakerPopup(ranges()[1], tags::kTagSpeaker, ada_);
  clock_.advance(49);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  clock_.advance(1);
  EXPECT_EQ(rangeUUIDs(), QStringList{"A"});

  // Without an edit to commit it runs on the next turn; a view-only file refuses the pick.
  SetUp();
  speakers_->changedSpeakerPopup(ranges()[1], tags::kTagSpeaker, ada_);
  // Still unchanged, as even without the delay the pick does not run inside the call.
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  clock_.advance(0);
  EXPECT_EQ(rangeUUIDs(), QStringList{"A"});
  SetUp();
  ad_.setIsViewingOnly(true);
  pick("B", tags::kTagSpeaker, ada_);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  // The host is not even asked to finish editing, so the refusal comes before any other step.
  EXPECT_TRUE(host_->calls.isEmpty());
}

}  // namespace
