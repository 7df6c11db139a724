// Deleting a speaker range with its words (the join of the ranges around it, undo and redo, the
// refusals, the current word) and removing every range but the first after its alert; checked
// against the store's nodes.
#include "SpeakersFixture.h"

using speakerstest::obj;

namespace {

// Runs range deletion and the removal of all ranges against the fixture's ten words, then compares
// the live lists, the undo stack, the fake host's recorded calls and the stored nodes. A deletion
// changes words and ranges at once, while the tidying of speakers left without ranges waits until
// the test advances the clock. Undo and redo have to carry words, ranges, speakers and caption
// pages together. Removing all ranges takes another path: it waits for the answer to an alert and
// leaves no undo history.
class SpeakerRangeDeleteTest : public speakerstest::SpeakersFixture {
 protected:
  // Ada at 0 (w0–w2), Bob at 3 s (w3–w5), Ada again at 6 s (w6–w9).
  void useAdaBobAda() { setRanges({{"A", ada_, 0}, {"B", bob_, 3000}, {"C", ada_, 6000}}); }
  QStringList liveWordUUIDs() const {
    QStringList uuids;
    for (const QBWordPtr& w : *ad_.words()) uuids << w->uuid();
    return uuids;
  }
};

TEST_F(SpeakerRangeDeleteTest, MiddleRangeGoesWithItsWordsAndTheFirstAbsorbsTheThird) {
  struct Case {
    qint64 firstRangeLastWordEnd;  // the paragraph gap is counted from here to w6 at 6 s
    bool paragraph;
  };
  // The two ends sit on either side of the limit. From 5250 to w6 at 6000 the gap is 750 ms and w6
  // starts a paragraph; from 5251 it is 749 ms and it does not.
  for (const Case c : {Case{5250, true}, Case{5251, false}}) {
    // SetUp is called again by hand so each case starts with all ten words, since the previous
    // case has deleted three of them.
    SetUp();
    useAdaBobAda();
    word(2)->setEnd(c.firstRangeLastWordEnd);
    // This end leaves only 10 ms before w6, so measuring the gap from w5 instead of w2 would fail
    // the first case.
    word(5)->setEnd(5990);  // the deleted range's own last word plays no part
    speakers_->deleteSpeakerRange(ranges()[1]);
    EXPECT_EQ(rangeUUIDs(), QStringList{"A"});
    EXPECT_EQ(liveWordUUIDs(), (QStringList{"w0", "w1", "w2", "w6", "w7", "w8", "w9"}));
    // word() counts live words, so after the deletion index 3 is w6 and not the deleted w3.
    EXPECT_TRUE(ad_.wordsDeleted()->count(word(3)) == 0) << "live words only";
    EXPECT_EQ(ad_.wordsDeleted()->size(), 3u);
    // Ada drops from two ranges to one because A takes over C's words, and C is deleted along with
    // B.
    EXPECT_EQ(ada_->rangeCount(), 1);
    EXPECT_EQ(bob_->rangeCount(), 0);
    EXPECT_EQ(undo_.undoActionName(), "Delete Speaker Range");
    EXPECT_FALSE(bob_->deleted()) << "speakers are tidied on the next turn";
    // Advancing by zero runs the work queued for the next turn. Bob has no range left by then, so
    // he is marked deleted.
    clock_.advance(0);
    EXPECT_TRUE(bob_->deleted());

    // Deleted ranges stay in the store with their speaker and start and only gain a flag, which
    // undo later sets to false.
    EXPECT_EQ(stored("speaker_ranges/B"), obj({{"deleted", true}, {"speaker", "BOB"}, {"start", 3000}}));
    EXPECT_EQ(stored("speaker_ranges/C"), obj({{"deleted", true}, {"speaker", "ADA"}, {"start", 6000}}));
    for (const char* deleted : {"w3", "w4", "w5"})
      EXPECT_EQ(stored(QStringLiteral("words/%1/deleted").arg(deleted)), clouddb::Value(true)) << deleted;
    // In the 749 ms case the expected value is empty rather than false, so the deletion must not
    // write a paragraph flag that isn't needed.
    EXPECT_EQ(stored("words/w6/new_paragraph"), c.paragraph ? clouddb::Value(true) : clouddb::Value())
        << c.firstRangeLastWordEnd;
    EXPECT_EQ(stored("speakers/BOB/deleted"), clouddb::Value(true));
  }
}

TEST_F(SpeakerRangeDeleteTest, UndoBringsWordsRangesAndSpeakerBackAndRedoDeletesAgain) {
  useAdaBobAda();
  speakers_->deleteSpeakerRange(ranges()[1]);
  // Lets the tidying delete Bob before the first undo, so undo has to bring back the speaker as
  // well as his range.
  clock_.advance(0);
  ASSERT_TRUE(word(3)->newParagraph()) << "w6 now sits at index 3 and starts a paragraph";
  // Held by pointer because its index moves between 3 and 6 as the words before it go and return.
  const QBWordPtr w6 = word(3);

  // The second round checks that a redo leaves a step that can be undone again with the same
  // result.
  for (int round = 0; round < 2; ++round) {
    undo_.undo();
    EXPECT_EQ(liveWordUUIDs(), (QStringList{"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9"}));
    EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(ranges()[1]->speaker(), bob_);
    EXPECT_FALSE(bob_->deleted());
    EXPECT_EQ(ada_->rangeCount(), 2);
    EXPECT_EQ(bob_->rangeCount(), 1);
    EXPECT_FALSE(w6->newParagraph());
    EXPECT_TRUE(ad_.wordsDeleted()->empty());
    EXPECT_EQ(host_->lastLocate, 3000) << "the first restored word";
    EXPECT_EQ(stored("words/w3/deleted"), clouddb::Value(false));
    // Undo writes false over the flag, so the node does not return to its earlier form without the
    // field.
    EXPECT_EQ(stored("words/w6/new_paragraph"), clouddb::Value(false));
    EXPECT_EQ(stored("speaker_ranges/B/deleted"), clouddb::Value(false));
    EXPECT_EQ(stored("speaker_ranges/C/deleted"), clouddb::Value(false));
    EXPECT_EQ(stored("speakers/BOB/deleted"), clouddb::Value(false));

    // Undo and redo both locate 3000, so the value is reset to prove that redo makes a locate of
    // its own.
    host_->lastLocate = -1;
    undo_.redo();
    EXPECT_EQ(liveWordUUIDs(), (QStringList{"w0", "w1", "w2", "w6", "w7", "w8", "w9"}));
    EXPECT_EQ(rangeUUIDs(), QStringList{"A"});
    EXPECT_TRUE(w6->newParagraph());
    EXPECT_EQ(host_->lastLocate, 3000);
    EXPECT_EQ(undo_.undoActionName(), "Delete Speaker Range");
    EXPECT_EQ(stored("words/w3/deleted"), clouddb::Value(true));
    // After a redo the test runs the host's locate completion before advancing the clock, and only
    // then expects Bob to be deleted.
    host_->locateCompletion();
    clock_.advance(0);
    EXPECT_TRUE(bob_->deleted());
  }
}

// Here the ranges are the fixture's own, A from w0 and B from w5. No range comes before A, so
// nothing can absorb B: it keeps its start of 5000, and its node gains no new fields.
TEST_F(SpeakerRangeDeleteTest, FirstRangeNeedsNoJoin) {
  speakers_->deleteSpeakerRange(ranges()[0]);
  clock_.advance(0);
  EXPECT_EQ(rangeUUIDs(), QStringList{"B"});
  EXPECT_EQ(liveWordUUIDs(), (QStringList{"w5", "w6", "w7", "w8", "w9"}));
  EXPECT_TRUE(ada_->deleted());
  EXPECT_EQ(stored("speaker_ranges/A/deleted"), clouddb::Value(true));
  EXPECT_EQ(stored("speaker_ranges/B"), obj({{"speaker", "BOB"}, {"start", 5000}}));
}

TEST_F(SpeakerRangeDeleteTest, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    int rangeIndex;
  };
  // The cases run after SetUp and change one thing each. In the second, B covers 5100 to 5500
  // while words start at 5000 and 6000, so no word falls inside it.
  const Case cases[] = {
      {"a range with an overridden word", [this] { word(6)->setIsOverridden(true); }, 1},
      {"a range without words", [this] { setRanges({{"A", ada_, 0}, {"B", bob_, 5100}, {"C", ada_, 5500}}); }, 1},
      {"the only range", [this] { setRanges({{"A", ada_, 0}}); }, 0},
      {"a view-only file", [this] { ad_.setIsViewingOnly(true); }, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    c.prepare();
    const QStringList before = rangeUUIDs();
    speakers_->deleteSpeakerRange(ranges()[size_t(c.rangeIndex)]);
    // Gives delayed work a second to run, so a write or host call that came late would still be
    // caught.
    clock_.advance(1000);
    EXPECT_EQ(rangeUUIDs(), before) << c.what;
    EXPECT_EQ(ad_.words()->size(), 10u) << c.what;
    EXPECT_EQ(undo_.undoCount(), 0u) << c.what;
    EXPECT_TRUE(host_->calls.isEmpty()) << c.what << ": " << host_->calls.join(",").toStdString();
    // The whole node is compared, so a stray deleted or new_paragraph field would fail as well as
    // a changed name.
    EXPECT_EQ(stored("words/w6"), obj({{"name", "w6"}, {"start", 6000}})) << c.what;
  }
  // A range no longer live is no range to delete either.
  const QBSpeakerRangePtr gone = ranges()[1];
  setRanges({{"A", ada_, 0}, {"C", bob_, 5000}});
  speakers_->deleteSpeakerRange(gone);
  EXPECT_EQ(ad_.words()->size(), 10u);
}

TEST_F(SpeakerRangeDeleteTest, CurrentWordFollowsTheDeletion) {
  // Inside the deleted range: cleared, and the word at the play time is highlighted after the reload.
  useAdaBobAda();
  // Word 4 lies in Bob's range, w3 to w5, so the current word itself is deleted.
  setCurrentWord(4);
  speakers_->deleteSpeakerRange(ranges()[1]);
  EXPECT_FALSE(ad_.currentWord());
  EXPECT_EQ(ad_.currentWordIndex(), -1);
  clock_.advance(0);
  const qsizetype reload = host_->calls.indexOf("reloadTranscript");
  // indexOf gives -1 for a missing call. Without this stop, a highlight recorded as the very first
  // call would match reload + 1 = 0 and pass.
  ASSERT_GE(reload, 0);
  EXPECT_EQ(host_->calls.indexOf("highlightAtPlayerTime"), reload + 1);

  // After it: the same word, at its new index; undo moves it back.
  SetUp();
  useAdaBobAda();
  setCurrentWord(8);
  speakers_->deleteSpeakerRange(ranges()[1]);
  // Three words before w8 are gone, so it moves from index 8 to 5 but stays the same object.
  EXPECT_EQ(ad_.currentWord(), word(5));
  EXPECT_EQ(ad_.currentWordIndex(), 5);
  undo_.undo();
  EXPECT_EQ(ad_.currentWordIndex(), 8);
  clock_.advance(0);
  // The current word survived, so no new one has to be looked up from the play time.
  EXPECT_EQ(host_->count("highlightAtPlayerTime"), 0);
}

TEST_F(SpeakerRangeDeleteTest, InCaptionsModeOneUndoRevertsPagesAndRange) {
  ad_.setCurrentMode(QBViewingModeCaptions);
  useAdaBobAda();
  host_->pages = {"page 1"};
  // Makes the fake host change its pages when it is told about edited words, so that the undo
  // below has pages to revert.
  host_->editedWordsChangePages = true;
  speakers_->deleteSpeakerRange(ranges()[1]);
  QStringList edited;
  for (const QBWordPtr& w : host_->editedWords) edited << w->uuid();
  EXPECT_EQ(edited, (QStringList{"w3", "w4", "w5"}));
  EXPECT_EQ(host_->pages, (QStringList{"page 1", "laid out without 3 words"}));
  // The page restore carries the same action name as the deletion, and the single undo below must
  // revert both.
  EXPECT_EQ(host_->restoreActionName, "Delete Speaker Range");
  clock_.advance(0);
  EXPECT_EQ(host_->count("reloadCaptionsDisplay"), 1);

  undo_.undo();
  EXPECT_EQ(host_->pages, QStringList{"page 1"});
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(host_->count("nameCaptions"), 1) << "the restored words get their caption texts";
  undo_.redo();
  EXPECT_EQ(host_->pages, (QStringList{"page 1", "laid out without 3 words"}));
  EXPECT_EQ(rangeUUIDs(), QStringList{"A"});
  EXPECT_EQ(host_->count("relayoutEdited"), 1) << "the pages come back through their restore";
}

TEST_F(SpeakerRangeDeleteTest, RemovingAllRangesAsksThenKeepsTheFirstAndEmptiesTheUndoHistory) {
  useAdaBobAda();
  // Takes w6 to w9 away with the last range, which is why six words are left in the check after
  // the alert.
  speakers_->deleteSpeakerRange(ranges()[2]);  // a step to be forgotten
  clock_.advance(0);
  ASSERT_TRUE(undo_.canUndo());
  const QBSpeakerPtr cy = makeSpeaker("CY", "Cy", "green");
  SpeakerSet speakers = *ad_.speakers();
  speakers.insert(cy);
  ad_.setSpeakers(speakers);
  // Lays out three ranges again, now with Cy as a third speaker, so that removal leaves two
  // speakers without a range.
  setRanges({{"A", ada_, 0}, {"B", bob_, 3000}, {"C", cy, 6000}});
  // Drops the calls recorded by the setup, so the later checks see only what the removal caused.
  host_->calls.clear();

  speakers_->removeSpeakerRanges();
  EXPECT_EQ(host_->alertName, "removeSpeakerRangesAlert");
  EXPECT_EQ(host_->alertMessage, "Are you sure you want to remove all speaker ranges on this file?");
  EXPECT_EQ(host_->alertInformative, "You cannot undo this action.");
  EXPECT_EQ(host_->alertButtons, (QStringList{"Remove", "Cancel"}));
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "C"})) << "nothing before the answer";

  host_->answerAlert("Remove");
  EXPECT_EQ(rangeUUIDs(), QStringList{"A"});
  EXPECT_EQ(ad_.words()->size(), 6u) << "the words are left as they are";
  // There is no clock advance between the answer and this check: unlike a single deletion, the
  // removal tidies the speakers at once.
  EXPECT_TRUE(bob_->deleted());
  EXPECT_TRUE(cy->deleted());
  EXPECT_EQ(ada_->rangeCount(), 1);
  // The earlier deletion was still undoable before the alert, so this proves that the history is
  // emptied and not just left without a new step.
  EXPECT_FALSE(undo_.canUndo());
  EXPECT_FALSE(undo_.canRedo());
  EXPECT_EQ(ad_.currentSpeakerRangeIndex(), -1);
  EXPECT_TRUE(ad_.debugCharacterEditing().endsWith("in removeSpeakerRanges: self.currentTextView assigned to nil\n"));
  // A file that was never captioned gets no pages, so no caption type is written with them.
  EXPECT_EQ(host_->count("rebuildPages"), 0);
  EXPECT_TRUE(host_->calls.contains("reloadSpeakers")) << "speakers tidied without animation";
  EXPECT_EQ(stored("speaker_ranges/B/deleted"), clouddb::Value(true));
  EXPECT_EQ(stored("speaker_ranges/C/deleted"), clouddb::Value(true));
  EXPECT_EQ(stored("speaker_ranges/A"), obj({{"speaker", "ADA"}, {"start", 0}}));
  EXPECT_EQ(stored("speakers/CY/deleted"), clouddb::Value(true));
}

TEST_F(SpeakerRangeDeleteTest, RemovingAllRangesRebuildsCaptionsOnlyWhereThereAreAnyAndCancelKeepsAll) {
  useAdaBobAda();
  // With a caption type set the file counts as captioned, so the removal must rebuild its pages
  // exactly once.
  file_->setCaptionType("closed");
  speakers_->removeSpeakerRanges();
  host_->answerAlert("Remove");
  EXPECT_EQ(host_->count("rebuildPages"), 1);
  EXPECT_EQ(rangeUUIDs(), QStringList{"A"});
  file_->setCaptionType(QString());

  SetUp();
  useAdaBobAda();
  speakers_->removeSpeakerRanges();
  host_->answerAlert("Cancel");
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(stored("speaker_ranges/B"), obj({{"speaker", "BOB"}, {"start", 3000}}));

  // One range, or a view-only file: no alert at all.
  SetUp();
  setRanges({{"A", ada_, 0}});
  speakers_->removeSpeakerRanges();
  EXPECT_TRUE(host_->calls.isEmpty());
  SetUp();
  // The fixture's two ranges would be enough for an alert, so the view-only flag alone is what
  // stops it.
  ad_.setIsViewingOnly(true);
  speakers_->removeSpeakerRanges();
  EXPECT_TRUE(host_->calls.isEmpty());
}

}  // namespace
