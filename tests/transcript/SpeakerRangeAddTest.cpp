// Adding a speaker range at the current word: refusals, the previous speaker taken at once or a
// pending range waiting for a pick, the texts of the two words at the new turn, cancel, undo and
// redo, captions mode, view-only files and the timed steps; checked against the store's nodes.
#include "SpeakersFixture.h"

#include <QSignalSpy>

using speakerstest::obj;

namespace {

// Works on the fixture's two ranges, Ada from 0 and Bob from 5 s, unless a test sets its own. Word
// n starts at n * 1000 ms, and new ranges get the uuids R1, R2 and so on in the order they are
// made.
class SpeakerRangeAddTest : public speakerstest::SpeakersFixture {
 protected:
  // Names words 2 (before the new range) and 3 (its first word) and adds a range at word 3.
  void addAtWord3(const QString& before, const QString& first, bool autoSelect) {
    // setName changes the word in memory but not its stored node, which still says "w2" until the
    // controller writes it. The store checks below depend on that.
    word(2)->setName(before);
    word(3)->setName(first);
    setCurrentWord(3);
    speakers_->addSpeakerRangeAutoSelect(autoSelect);
    // Runs what the addition queued for the next turn, but none of the steps with a real delay.
    clock_.advance(0);
  }
  // Three ranges: Ada at 0, Bob at 2 s, Ada at 6 s; the current word (3) lies in Bob's.
  void useThreeRanges(const QBSpeakerPtr& last) { setRanges({{"A", ada_, 0}, {"B", bob_, 2000}, {"C", last, 6000}}); }
};

TEST_F(SpeakerRangeAddTest, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    // A negative value means that no current word is set through the fixture.
    int currentWord;
    // Runs after the current word is set, so it can change that word or clear it.
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"the file's first word", 0, [] {}},
      {"a word that starts its range", 5, [] {}},
      {"an overridden word", 3, [this] { word(3)->setIsOverridden(true); }},
      {"several selected words", 3, [this] { host_->multipleSelected = true; }},
      {"a view-only file", 3, [this] { ad_.setIsViewingOnly(true); }},
      {"no current word", -1, [this] { ad_.setCurrentWord(nullptr); }},
  };
  for (const Case& c : cases) {
    // The fixture is rebuilt for each case. The lambdas hold just the test object and look up
    // words and host when called, so they reach the new ones.
    SetUp();
    if (c.currentWord >= 0) setCurrentWord(c.currentWord);
    c.prepare();
    // Both ways of adding must refuse, so each case tries them one after the other.
    for (const bool autoSelect : {false, true}) speakers_->addSpeakerRangeAutoSelect(autoSelect);
    clock_.advance(1000);
    EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"})) << c.what;
    EXPECT_TRUE(host_->calls.isEmpty()) << c.what << ": " << host_->calls.join(",").toStdString();
    EXPECT_EQ(undo_.undoCount(), 0u) << c.what;
    EXPECT_FALSE(ad_.pendingNewSpeakerRange()) << c.what;
    EXPECT_EQ(stored("speaker_ranges").childCount(), 2) << c.what;
    EXPECT_EQ(stored("words/w2/name"), clouddb::Value("w2")) << c.what;
  }
}

TEST_F(SpeakerRangeAddTest, PendingAdditionSplitsTheRangeAndWaitsForItsMenu) {
  addAtWord3("so", "and", false);
  // Word 3 lies in Ada's first range, 0 to 5 s, so the new range starting at 3 s sorts between A
  // and B.
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "R1", "B"}));
  const QBSpeakerRangePtr added = ranges()[1];
  EXPECT_EQ(added->speaker(), ada_) << "the split range's speaker until one is picked";
  EXPECT_EQ(ada_->rangeCount(), 2);
  EXPECT_EQ(ad_.pendingNewSpeakerRange(), added);
  EXPECT_EQ(ad_.pendingSpeakerMenuRange(), added);
  EXPECT_FALSE(ad_.pendingNewSpeakerRangesWereInserted());
  // By now word 2 reads "so." and word 3 "And"; the pending originals still hold the former texts,
  // which a cancel needs.
  EXPECT_EQ(ad_.pendingOriginalPreviousWord()->name(), "so");
  EXPECT_EQ(ad_.pendingOriginalCurrentWord()->name(), "and");
  EXPECT_EQ(undo_.undoCount(), 0u) << "the pick registers the undo";
  // The order matters here: an open edit is finished before the transcript and the speakers are
  // reloaded.
  EXPECT_EQ(host_->calls, (QStringList{"finishEditing", "reloadTranscript", "reloadSpeakers", "stamp"}));
  EXPECT_TRUE(ad_.autoScrollOnNextHighlightWord());
  EXPECT_TRUE(ad_.debugCharacterEditing().endsWith("*****\nin addSpeakerRangeAutoSelect: self.currentTextView assigned to nil\n"));

  EXPECT_EQ(stored("speaker_ranges/R1"), obj({{"speaker", "ADA"}, {"start", 3000}}));
  // The word before the new turn now ends a sentence, and the turn's first word starts one with a
  // capital.
  EXPECT_EQ(stored("words/w2"), obj({{"name", "so."}, {"start", 2000}}));
  EXPECT_EQ(stored("words/w3"), obj({{"name", "And"}, {"start", 3000}}));
}

TEST_F(SpeakerRangeAddTest, TextsAtTheNewTurn) {
  struct Case {
    QString before, first;
    QString beforeAfter, firstAfter;
  };
  // A trailing comma or semicolon is replaced by a full stop, a word without punctuation gets one
  // added, and "?" or a dash stays. In the first word just the first letter changes: "eBook"
  // becomes "EBook", and "b:" keeps its colon.
  const Case cases[] = {
      {"fine,", "and", "fine.", "And"},
      {"so", "eBook", "so.", "EBook"},
      {"Mr.", "Smith", "Mr..", "Smith"},  // an abbreviation's "." ends no sentence
      {QString::fromUtf8("well—"), "yes", QString::fromUtf8("well—"), "Yes"},
      {"really?", "iPhone", "really?", "IPhone"},
      {"a;", "b:", "a.", "B:"},
  };
  for (const Case& c : cases) {
    SetUp();
    addAtWord3(c.before, c.first, false);
    EXPECT_EQ(word(2)->name(), c.beforeAfter) << c.before.toStdString();
    EXPECT_EQ(word(3)->name(), c.firstAfter) << c.first.toStdString();
    // Word 2 was renamed in memory alone, so an unwritten node still holds "w2". With "really?"
    // nothing changes and "w2" is expected, with "fine," the new text "fine.".
    EXPECT_EQ(stored("words/w2/name"), clouddb::Value(c.before == c.beforeAfter ? "w2" : c.beforeAfter))
        << "an unchanged word is not written: " << c.before.toStdString();
    EXPECT_EQ(stored("words/w3/name"), clouddb::Value(c.first == c.firstAfter ? "w3" : c.firstAfter));
    // An original is kept only for a word whose text was changed, so a null pointer here is a
    // normal state of a pending range.
    EXPECT_EQ(ad_.pendingOriginalPreviousWord() != nullptr, c.before != c.beforeAfter);
  }
}

TEST_F(SpeakerRangeAddTest, CancelPutsEverythingBackAndLeavesNoUndoStep) {
  word(3)->setNewParagraph(true);
  addAtWord3("fine,", "and", false);
  EXPECT_FALSE(word(3)->newParagraph()) << "the new turn replaces the paragraph break";
  EXPECT_EQ(stored("words/w3/new_paragraph"), clouddb::Value(false));
  const QBSpeakerRangePtr added = ad_.pendingNewSpeakerRange();
  ASSERT_TRUE(added);
  // A cached height is planted for range A, so that the check below can see the cancel drop it.
  ad_.setRowHeight("A", 40);
  host_->calls.clear();

  // Cancel has no undo step to fall back on: it restores the texts, the paragraph flag and the
  // ranges from the pending state, then clears that state.
  speakers_->cancelAddNewSpeakerRange();
  EXPECT_EQ(word(2)->name(), "fine,");
  EXPECT_EQ(word(3)->name(), "and");
  EXPECT_TRUE(word(3)->newParagraph());
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  EXPECT_TRUE(added->deleted());
  // The range leaves the visible list but is kept among the deleted ones, matching its stored
  // node, which is marked and not removed.
  EXPECT_TRUE(ad_.speakerRangesDeleted()->count(added));
  EXPECT_EQ(ada_->rangeCount(), 1);
  EXPECT_FALSE(ad_.rowHeights().contains("A")) << "the range before is measured again";
  for (const bool pending : {ad_.pendingNewSpeakerRange() != nullptr, ad_.pendingSpeakerMenuRange() != nullptr,
                             ad_.pendingOriginalPreviousWord() != nullptr, ad_.pendingOriginalCurrentWord() != nullptr})
    EXPECT_FALSE(pending);
  EXPECT_EQ(ad_.currentSpeakerRangeIndex(), -1);
  EXPECT_EQ(undo_.undoCount(), 0u);
  EXPECT_EQ(host_->calls, (QStringList{"reloadTranscript", "refreshSpeakersAnimated", "stamp", "resetFocus"}));

  EXPECT_EQ(stored("speaker_ranges/R1"), obj({{"deleted", true}, {"speaker", "ADA"}, {"start", 3000}}));
  EXPECT_EQ(stored("words/w2"), obj({{"name", "fine,"}, {"start", 2000}}));
  // The paragraph flag was written as false by the addition, so cancel must write true again and
  // not just reset the word in memory.
  EXPECT_EQ(stored("words/w3"), obj({{"name", "and"}, {"new_paragraph", true}, {"start", 3000}}));
}

TEST_F(SpeakerRangeAddTest, AutoSelectTakesThePreviousSpeakerInOneUndoStep) {
  // Word 3 now lies in Bob's range, the last one. The range before it is Ada's, so the new range
  // R1 gets Ada.
  setRanges({{"A", ada_, 0}, {"B", bob_, 2000}});
  word(3)->setNewParagraph(true);
  addAtWord3("so", "and", true);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "R1"}));
  EXPECT_EQ(ranges()[2]->speaker(), ada_);
  EXPECT_FALSE(ad_.pendingNewSpeakerRange());
  // Two texts, the paragraph flag and the new range share this single step.
  EXPECT_EQ(undo_.undoCount(), 1u);
  EXPECT_EQ(undo_.undoActionName(), "Add Speaker Range");
  EXPECT_EQ(stored("speaker_ranges/R1"), obj({{"speaker", "ADA"}, {"start", 3000}}));

  // Undo and redo alternate the texts, the flag and the range, each as one step.
  for (int round = 0; round < 2; ++round) {
    undo_.undo();
    EXPECT_EQ(word(2)->name(), "so");
    EXPECT_EQ(word(3)->name(), "and");
    EXPECT_TRUE(word(3)->newParagraph());
    EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
    EXPECT_EQ(ada_->rangeCount(), 1);
    // After an undo the player is sent to 3000, the start of the range that was added.
    EXPECT_EQ(host_->lastLocate, 3000);
    EXPECT_EQ(stored("speaker_ranges/R1/deleted"), clouddb::Value(true));
    EXPECT_EQ(stored("words/w3"), obj({{"name", "and"}, {"new_paragraph", true}, {"start", 3000}}));
    EXPECT_FALSE(undo_.canUndo());

    undo_.redo();
    EXPECT_EQ(word(2)->name(), "so.");
    EXPECT_EQ(word(3)->name(), "And");
    EXPECT_FALSE(word(3)->newParagraph());
    EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "R1"}));
    EXPECT_EQ(ada_->rangeCount(), 2);
    // The redo brings the same range back under its old uuid, with "deleted" set to false; no
    // second node is made for it.
    EXPECT_EQ(stored("speaker_ranges/R1"), obj({{"deleted", false}, {"speaker", "ADA"}, {"start", 3000}}));
    EXPECT_EQ(stored("words/w3"), obj({{"name", "And"}, {"new_paragraph", false}, {"start", 3000}}));
    EXPECT_EQ(undo_.undoActionName(), "Add Speaker Range");
    EXPECT_FALSE(undo_.canRedo());
  }

  // The located player's completion finishes the refresh on the next turn.
  host_->calls.clear();
  ASSERT_TRUE(host_->locateCompletion);
  host_->locateCompletion();
  // The completion itself does nothing visible; it queues the refresh, which runs when the clock
  // is advanced by 0.
  EXPECT_TRUE(host_->calls.isEmpty());
  clock_.advance(0);
  EXPECT_EQ(host_->calls, (QStringList{"reloadTranscript", "refreshSpeakersAnimated", "clearSelection"}));
}

TEST_F(SpeakerRangeAddTest, AutoSelectDependsOnTheRangesAround) {
  // In the first range there is no previous speaker: the range waits for a pick instead.
  addAtWord3("so", "and", true);
  EXPECT_TRUE(ad_.pendingNewSpeakerRange());
  EXPECT_EQ(undo_.undoCount(), 0u);

  // After a Lyrics range nothing happens at all.
  SetUp();
  // Here word 3 belongs to Bob's range and the range before it is the Lyrics one, so taking the
  // previous speaker is refused as a whole.
  const QBSpeakerPtr lyrics = speakers_->lyricsSpeakerFindOrCreate();
  setRanges({{"L", lyrics, 0}, {"B", bob_, 2000}});
  addAtWord3("so", "and", true);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"L", "B"}));
  EXPECT_EQ(word(2)->name(), "so");
  EXPECT_TRUE(host_->calls.isEmpty());

  // Inside a range between two ranges of one speaker, the next range's start moves back instead.
  SetUp();
  // Word 3 is in Bob's range from 2 s to 6 s, with Ada on both sides. The words from 3 s on would
  // go to Ada, whose next range C can simply start earlier.
  useThreeRanges(ada_);
  addAtWord3("so", "and", true);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "C"}));
  // The move is handed to the host, which just records it here. So the ranges stay as they were,
  // and the word's text is not touched either.
  EXPECT_EQ(host_->calls, (QStringList{"finishEditing", "moveNextRangeStart"}));
  EXPECT_EQ(word(3)->name(), "and");
}

TEST_F(SpeakerRangeAddTest, InCaptionsModeOneUndoRevertsThePagesAndTheRange) {
  ad_.setCurrentMode(QBViewingModeCaptions);
  setRanges({{"A", ada_, 0}, {"B", bob_, 2000}});
  host_->pages = {"page 1", "page 2"};
  addAtWord3("so", "and", true);
  // One layout is made, for the new range R1.
  EXPECT_EQ(host_->pages, (QStringList{"page 1", "page 2", "laid out for R1"}));
  // The pages' restore and the range's own undo count as one step, so a single undo has to bring
  // back both.
  EXPECT_EQ(undo_.undoCount(), 1u);

  undo_.undo();
  EXPECT_EQ(host_->pages, (QStringList{"page 1", "page 2"}));
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  EXPECT_EQ(undo_.undoCount(), 0u);
  undo_.redo();
  EXPECT_EQ(host_->pages, (QStringList{"page 1", "page 2", "laid out for R1"}));
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "R1"}));
  EXPECT_EQ(host_->count("relayout"), 1) << "the pages come back through their restore, not a new layout";

  // A pending range changes no page: nothing is laid out, and no step is left behind.
  SetUp();
  ad_.setCurrentMode(QBViewingModeCaptions);
  host_->pages = {"page 1"};
  addAtWord3("so", "and", false);
  EXPECT_EQ(host_->count("relayout"), 0);
  // The restore is still registered for a pending range, yet the undo stack stays empty until a
  // pick is made.
  EXPECT_EQ(host_->count("registerRestore"), 1);
  EXPECT_EQ(undo_.undoCount(), 0u);
}

TEST_F(SpeakerRangeAddTest, ClosingTheMenuCancelsAPendingRangeAfterAFifthOfASecond) {
  addAtWord3("so", "and", false);
  speakers_->menuDidClose();
  // The delay is 200 ms: after 199 the range is still pending, and the next millisecond cancels
  // it.
  clock_.advance(199);
  EXPECT_TRUE(ad_.pendingNewSpeakerRange()) << "a pick made in the menu still has time to complete";
  clock_.advance(1);
  EXPECT_FALSE(ad_.pendingNewSpeakerRange());
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  EXPECT_EQ(word(2)->name(), "so");

  // A pick that completed the range in the meantime is left alone.
  addAtWord3("so", "and", false);
  speakers_->menuDidClose();
  ad_.setPendingNewSpeakerRange(nullptr);
  clock_.advance(200);
  // The range that stays is R2, as the uuid R1 went to the one cancelled above. The timer fired,
  // found no pending range and removed nothing.
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "R2", "B"}));
}

TEST_F(SpeakerRangeAddTest, PendingRowOpensItsMenuATenthOfASecondAfterItIsBuilt) {
  addAtWord3("so", "and", false);
  // Row 1 is where the pending range was inserted. Building its pop-up is what starts the delay of
  // 100 ms measured below.
  const SpeakersController::SpeakerRangePopup popup = speakers_->buildSpeakerRangePopupForDataRow(1, true);
  EXPECT_EQ(popup.titles, QStringList{"Ada"});
  EXPECT_TRUE(popup.enabled);
  clock_.advance(99);
  EXPECT_EQ(host_->count("openMenu"), 0);
  clock_.advance(1);
  EXPECT_EQ(host_->count("openMenu"), 1);
  EXPECT_EQ(host_->openedMenuIndex, 1);
}

TEST_F(SpeakerRangeAddTest, AddButtonAndAddOrInsertMenu) {
  QSignalSpy menu(speakers_.get(), &SpeakersController::addOrInsertSpeakerRangeMenuRequested);
  setCurrentWord(3);
  // State 3 makes the button ask for the menu; in state 1, set further down, it adds a range
  // directly.
  ad_.setSpeakerRangeAddButtonState(3);
  speakers_->buttonPressedAddSpeakerRange();
  ASSERT_EQ(menu.count(), 1);
  // The first range has no range before it: only adding and inserting without the previous speaker.
  auto tags = [&](int call) {
    QList<int> found;
    for (const auto& item : menu.at(call).at(0).value<std::vector<speakermenus::AddOrInsertItem>>()) found << item.tag;
    return found;
  };
  EXPECT_EQ(tags(0), (QList<int>{1, 3}));
  // Word 7 lies in Bob's range, which has Ada's before it, so tags 2 and 4 for the previous
  // speaker are offered too.
  setCurrentWord(7);
  speakers_->showAddOrInsertSpeakerRangeMenu();
  EXPECT_EQ(tags(1), (QList<int>{1, 2, 3, 4}));

  // Tag 2 adds with the previous speaker; a tag outside 1 to 4 does nothing.
  speakers_->selectedSpeakerRangeMenuItem(9);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  speakers_->selectedSpeakerRangeMenuItem(2);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "R1"}));
  // The new range splits Bob's, but it takes Ada, the speaker of the range before Bob's.
  EXPECT_EQ(ranges()[2]->speaker(), ada_);

  ad_.setSpeakerRangeAddButtonState(1);
  // Word 8 falls into R1, which starts at 7 s and is Ada's, so the range split off at 8 s keeps
  // her as its provisional speaker.
  setCurrentWord(8);
  speakers_->buttonPressedAddSpeakerRange();
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B", "R1", "R2"}));
  EXPECT_EQ(ranges()[3]->speaker(), ada_) << "the add button waits for a pick";
}

TEST_F(SpeakerRangeAddTest, ViewOnlyFileRefusesEveryEntry) {
  QSignalSpy menu(speakers_.get(), &SpeakersController::addOrInsertSpeakerRangeMenuRequested);
  ad_.setIsViewingOnly(true);
  setCurrentWord(7);
  // The button is pressed in both states, the one that adds and the one that opens the menu.
  for (const int state : {1, 3}) {
    ad_.setSpeakerRangeAddButtonState(state);
    speakers_->buttonPressedAddSpeakerRange();
  }
  speakers_->showAddOrInsertSpeakerRangeMenu();
  for (const int tag : {1, 2}) speakers_->selectedSpeakerRangeMenuItem(tag);
  speakers_->addSpeakerRangeAutoSelect(false);
  speakers_->showSpeakerMenuForCurrentRange();
  const SpeakersController::SpeakerRangePopup popup = speakers_->buildSpeakerRangePopupForDataRow(1, true);
  // Long enough for the 200 ms cancel and the 100 ms menu opening, so a refused call cannot pass
  // by being late.
  clock_.advance(1000);
  // The pop-up is still built for a view-only file, but disabled, and building it does not
  // schedule the menu.
  EXPECT_FALSE(popup.enabled);
  EXPECT_EQ(menu.count(), 0);
  EXPECT_EQ(rangeUUIDs(), (QStringList{"A", "B"}));
  EXPECT_TRUE(host_->calls.isEmpty()) << host_->calls.join(",").toStdString();
}

TEST_F(SpeakerRangeAddTest, CurrentRangeMenuOpensOnTheNextTurn) {
  setCurrentWord(7);
  speakers_->showSpeakerMenuForCurrentRange();
  // The call only queues the opening, so nothing has reached the host yet.
  EXPECT_EQ(host_->count("openMenu"), 0);
  clock_.advance(0);
  // Word 7 starts at 7 s, inside the second range, hence index 1.
  EXPECT_EQ(host_->openedMenuIndex, 1);
}

}  // namespace
