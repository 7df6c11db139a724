// Deleting words and deleting punctuation over the in-memory store: the live words, tombstones,
// ranges and records after the command, after its undo and after its redo, with the calls the
// application is asked for (speaker ranges, table rows, highlight, player).

#include "WordCommandsFixture.h"

#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "transcript/WordDeleteCommands.h"
#include "transcript/WordEditCommit.h"
#include "transcript/WordEditingController.h"

#include <QTemporaryDir>

namespace {

using clouddb::Value;

class WordDeleteCommandsTest : public WordCommandsFixture {
 protected:
  void SetUp() override {
    WordCommandsFixture::SetUp();
    if (HasFatalFailure()) return;
    commands_ = std::make_unique<WordDeleteCommands>(context());
  }

  QStringList liveUuids() const {
    QStringList out;
    for (const QBWordPtr& w : *ad_->words()) out << w->uuid();
    return out;
  }
  QStringList rangeUuids() const {
    QStringList out;
    for (const QBSpeakerRangePtr& r : *ad_->speakerRanges()) out << r->uuid() + "@" + QString::number(r->start());
    return out;
  }
  Value rangeRecord(const QString& uuid) {
    settle();
    return store_->valueAt(path("transcripts/F/speaker_ranges/" + uuid));
  }
  bool storedDeleted(const QString& uuid) { return record(uuid).child("deleted").toBool(); }
  // A word's live state and record agree on its being deleted.
  void expectDeleted(const QString& uuid, bool deleted) {
    SCOPED_TRACE(uuid.toStdString());
    const QBWordPtr w = word(uuid);
    EXPECT_EQ(w->deleted(), deleted);
    EXPECT_EQ(ad_->wordsDeleted()->count(w) > 0, deleted);
    EXPECT_EQ(std::count(ad_->words()->begin(), ad_->words()->end(), w) > 0, !deleted);
    EXPECT_EQ(storedDeleted(uuid), deleted);
  }
  // Runs what the commands queued for the next turn.
  QStringList queuedCalls() {
    host_->calls.clear();
    clock_.advance(0);
    return host_->calls;
  }

  std::unique_ptr<WordDeleteCommands> commands_;
};

// Exactly the words of one range go to the range's own deletion and nothing else happens.
TEST_F(WordDeleteCommandsTest, TheWholeRangeHandsOverToTheRangeDeletion) {
  for (const auto& [indices, range] : {std::pair{std::vector<int>{3, 4}, "r3000"}, std::pair{std::vector<int>{0, 1, 2}, "r0"}}) {
    setTexts("en-US", {"one", "two", "three.", "Four", "five"}, {0, 3000});
    WordList selected;
    for (int i : indices) selected.push_back(allWords()[size_t(i)]);
    commands_->deleteWords(selected);
    EXPECT_EQ(host_->calls, QStringList({QStringLiteral("deleteSpeakerRange ") + range}));
    EXPECT_EQ(liveUuids().size(), 5);
    EXPECT_EQ(db_->pendingWriteCount(), 0);
    EXPECT_EQ(undo_->undoCount(), 0u);
    EXPECT_EQ(stamps_, 0);
    EXPECT_TRUE(queuedCalls().isEmpty());
  }
  // A part of a range, or a range's words with a word of the next, is deleted here.
  setTexts("en-US", {"one", "two", "three.", "Four", "five"}, {0, 3000});
  commands_->deleteWords(at({1, 2}));
  EXPECT_FALSE(host_->calls.contains("deleteSpeakerRange r0"));
  EXPECT_EQ(liveUuids(), QStringList({"w0", "w3", "w4"}));
}

// Deleting a range's first word moves the range to the next word, written as "start"; undo moves
// it back also when the next word's capital did not change.
TEST_F(WordDeleteCommandsTest, DeletingARangesFirstWordMovesItsStart) {
  struct Case {
    QString next, nextAfter;
  };
  for (const Case& c : {Case{"okay", "Okay"}, Case{"Okay", "Okay"}}) {
    SCOPED_TRACE(c.next.toStdString());
    setTexts("en-US", {"Hello.", "there", "Well", c.next, "then."}, {0, 2000});

    commands_->deleteWords(at({2}));
    EXPECT_EQ(db_->pendingWriteCount(), 1);
    EXPECT_EQ(host_->calls, QStringList({"clearSelection", "resetDeleteButtons ", "resume",
                                         "registerPageRestore none -1 Delete Word(s) 0"}));
    EXPECT_EQ(queuedCalls(), QStringList({"reloadTableRows 3"}));
    EXPECT_EQ(rangeUuids(), QStringList({"r0@0", "r2000@3000"}));
    EXPECT_EQ(rangeRecord("r2000").child("start"), Value(3000));
    expectDeleted("w2", true);
    EXPECT_EQ(texts(), QStringList({"Hello.", "there", c.nextAfter, "then."}));
    EXPECT_EQ(undo_->undoActionName(), "Delete Word(s)");
    EXPECT_EQ(undo_->undoCount(), 1u);
    EXPECT_EQ(stamps_, 1);

    undo_->undo();
    EXPECT_EQ(host_->calls.last(), "locateWord w2");
    EXPECT_EQ(queuedCalls(), QStringList({"reloadTableRows 3"}));
    EXPECT_TRUE(ad_->autoScrollOnNextHighlightWord());
    EXPECT_EQ(rangeUuids(), QStringList({"r0@0", "r2000@2000"}));
    EXPECT_EQ(rangeRecord("r2000").child("start"), Value(2000));
    expectDeleted("w2", false);
    EXPECT_EQ(texts(), QStringList({"Hello.", "there", "Well", c.next, "then."}));

    undo_->redo();
    EXPECT_EQ(rangeUuids(), QStringList({"r0@0", "r2000@3000"}));
    expectDeleted("w2", true);
    EXPECT_EQ(texts(), QStringList({"Hello.", "there", c.nextAfter, "then."}));
    // Redoing locates to the deleted words instead of resuming.
    EXPECT_TRUE(host_->calls.contains("locate 2000"));
    EXPECT_FALSE(host_->calls.contains("resume"));
    EXPECT_EQ(undo_->undoCount(), 1u);
  }
}

// The capital of the word after the gap follows the sentence around it.
TEST_F(WordDeleteCommandsTest, TheNextWordsCapitalFollowsTheGap) {
  struct Case {
    const char* language;
    QStringList before;
    std::vector<int> deleted;
    QStringList after;
  };
  const Case cases[] = {
      {"en-US", {"Hello.", "um,", "yes"}, {1}, {"Hello.", "Yes"}},
      {"en-US", {"I", "went", "home.", "Then", "we"}, {2}, {"I", "went", "then", "we"}},
      {"de", {"I", "went", "home.", "Then", "we"}, {2}, {"I", "went", "Then", "we"}},
      {"en-US", {"we", "went", "home.", "I", "slept"}, {2}, {"we", "went", "I", "slept"}},
      {"en-US", {"we", "went", "home.", "NASA", "called"}, {2}, {"we", "went", "NASA", "called"}},
      // A sentence end before the gap: the next word starts the sentence.
      {"en-US", {"Done.", "well", "so", "now"}, {1, 2}, {"Done.", "Now"}},
      {"de", {"Fertig.", "also", "und"}, {1}, {"Fertig.", "Und"}},
      // No sentence end on either side: nothing changes.
      {"en-US", {"and", "um", "Paris"}, {1}, {"and", "Paris"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((QString::fromLatin1(c.language) + " " + c.before.join('|')).toStdString());
    setTexts(c.language, c.before);
    WordList selected;
    for (int i : c.deleted) selected.push_back(allWords()[size_t(i)]);
    commands_->deleteWords(selected);
    EXPECT_EQ(texts(), c.after);
    EXPECT_EQ(db_->pendingWriteCount(), 0);

    undo_->undo();
    EXPECT_EQ(texts(), c.before);
    undo_->redo();
    EXPECT_EQ(texts(), c.after);
  }
}

// A paragraph that began on a deleted word begins on the next word of the range; undo takes the
// break away again. A word that has a break keeps it through the deletion and its undo.
TEST_F(WordDeleteCommandsTest, AParagraphBreakPassesToTheNextWord) {
  for (const bool nextHasBreak : {false, true}) {
    SCOPED_TRACE(nextHasBreak);
    SetUp();
    setWords({{"a", "one", 0, 500}, {"b", "two", 1000, 1500, "", true}, {"c", "three", 2000, 2500, "", nextHasBreak},
              {"d", "four", 3000, 3500}});
    if (nextHasBreak) store_->setValueAt(path("transcripts/F/words/c/new_paragraph"), Value(true));
    reset();

    commands_->deleteWords(words({"b"}));
    EXPECT_TRUE(word("c")->newParagraph());
    EXPECT_EQ(record("c").child("new_paragraph"), Value(true));

    undo_->undo();
    EXPECT_EQ(word("c")->newParagraph(), nextHasBreak);
    EXPECT_EQ(record("c").child("new_paragraph"), Value(nextHasBreak));
    EXPECT_TRUE(word("b")->newParagraph());

    undo_->redo();
    EXPECT_TRUE(word("c")->newParagraph());
  }
}

// A range emptied between two ranges of one speaker goes with the range after it, whose words
// join the range before; they begin a paragraph after 750 ms of silence or more. (A deletion of
// exactly one range's words is the range's own deletion: here the set reaches into the next range.)
TEST_F(WordDeleteCommandsTest, AnEmptiedRangeBetweenOneSpeakersRangesMergesThem) {
  for (const qint64 silence : {750, 749}) {
    SCOPED_TRACE(silence);
    SetUp();
    const qint64 joined = 1600 + silence;
    setWords({{"a", "one", 0, 600}, {"b", "two.", 1000, 1600}, {"c", "Yes.", 1800, 1900}, {"d", "so", 2000, 2100},
              {"e", "Three", joined, joined + 400}},
             {0, 1800, 2000});
    auto speakerA = std::make_shared<QBSpeaker>();
    speakerA->setUuid("A");
    speakerA->setRangeCount(2);
    auto speakerB = std::make_shared<QBSpeaker>();
    speakerB->setUuid("B");
    speakerB->setRangeCount(1);
    const std::vector<QBSpeakerRangePtr> ranges = *ad_->speakerRanges();
    ranges[0]->setSpeaker(speakerA);
    ranges[1]->setSpeaker(speakerB);
    ranges[2]->setSpeaker(speakerA);
    ad_->setRowHeight(ranges[0]->uuid(), 40);
    ad_->setSpeakerRangesDeleted(SpeakerRangeSet{});
    reset();

    commands_->deleteWords(words({"c", "d"}));
    EXPECT_EQ(db_->pendingWriteCount(), 1);
    EXPECT_TRUE(host_->calls.contains("resetDeleteButtons 2,3,4,5"));
    EXPECT_EQ(queuedCalls(), QStringList({"consolidate 1", "reloadTableRows 1", "removeRows 2,3,4,5"}));
    EXPECT_EQ(rangeUuids(), QStringList({"r0@0"}));
    for (const QBSpeakerRangePtr& removed : {ranges[1], ranges[2]}) {
      EXPECT_TRUE(removed->deleted());
      EXPECT_TRUE(ad_->speakerRangesDeleted()->count(removed));
      EXPECT_EQ(rangeRecord(removed->uuid()).child("deleted"), Value(true));
    }
    EXPECT_EQ(speakerA->rangeCount(), 1);
    EXPECT_EQ(speakerB->rangeCount(), 0);
    EXPECT_FALSE(ad_->rowHeights().contains(ranges[0]->uuid()));
    EXPECT_EQ(word("e")->newParagraph(), silence >= 750);
    EXPECT_EQ(record("e").child("new_paragraph"), silence >= 750 ? Value(true) : Value());
    EXPECT_EQ(texts(), QStringList({"one", "two.", "Three"}));

    // The speakers panel had deleted the speaker left without ranges.
    speakerB->setDeleted(true);
    undo_->undo();
    EXPECT_TRUE(host_->calls.contains("restoreSpeaker B"));
    EXPECT_EQ(queuedCalls(), QStringList({"refreshSpeakers", "reloadTableRows 1", "insertRows 2,3,4,5"}));
    EXPECT_EQ(rangeUuids(), QStringList({"r0@0", "r1800@1800", "r2000@2000"}));
    for (const QBSpeakerRangePtr& restored : {ranges[1], ranges[2]}) {
      EXPECT_FALSE(restored->deleted());
      EXPECT_EQ(rangeRecord(restored->uuid()).child("deleted"), Value(false));
    }
    EXPECT_EQ(ad_->speakerRangesDeleted()->size(), 0u);
    EXPECT_EQ(speakerA->rangeCount(), 2);
    EXPECT_EQ(speakerB->rangeCount(), 1);
    EXPECT_FALSE(word("e")->newParagraph());
    expectDeleted("c", false);
    expectDeleted("d", false);

    speakerB->setDeleted(false);
    undo_->redo();
    EXPECT_EQ(queuedCalls(), QStringList({"consolidate 1", "reloadTableRows 1", "removeRows 2,3,4,5"}));
    EXPECT_EQ(rangeUuids(), QStringList({"r0@0"}));
    EXPECT_EQ(word("e")->newParagraph(), silence >= 750);
  }
}

// An emptied range between different speakers goes alone; the later range that lost its first
// word keeps its start (only the first word's range is acted on) and its row is redrawn.
TEST_F(WordDeleteCommandsTest, AnEmptiedRangeBetweenTwoSpeakersGoesAlone) {
  setTexts("en-US", {"one", "two.", "Yes.", "So", "three"}, {0, 2000, 3000});
  const std::vector<QBSpeakerRangePtr> ranges = *ad_->speakerRanges();
  ranges[0]->setSpeaker(std::make_shared<QBSpeaker>());
  ranges[2]->setSpeaker(std::make_shared<QBSpeaker>());
  commands_->deleteWords(at({2, 3}));
  EXPECT_EQ(queuedCalls(), QStringList({"consolidate 1", "reloadTableRows 3", "removeRows 2,3"}));
  EXPECT_EQ(rangeUuids(), QStringList({"r0@0", "r3000@3000"}));
  EXPECT_EQ(texts(), QStringList({"one", "two.", "Three"}));
  undo_->undo();
  EXPECT_EQ(queuedCalls(), QStringList({"refreshSpeakers", "reloadTableRows 5", "insertRows 2,3"}));
  EXPECT_EQ(rangeUuids(), QStringList({"r0@0", "r2000@2000", "r3000@3000"}));
  EXPECT_EQ(texts(), QStringList({"one", "two.", "Yes.", "So", "three"}));
}

// Deleting the word under the playhead clears the current word and highlights at the player's
// time once the rows are redrawn.
TEST_F(WordDeleteCommandsTest, DeletingTheCurrentWordHighlightsAtThePlayersTime) {
  setTexts("en-US", {"one", "two", "three"});
  ad_->setCurrentWord(allWords()[1]);
  ad_->setCurrentWordIndex(1);
  commands_->deleteWords(at({1}));
  EXPECT_EQ(ad_->currentWord(), nullptr);
  EXPECT_EQ(ad_->currentWordIndex(), -1);
  EXPECT_TRUE(host_->calls.contains("resetHighlightTiming"));
  EXPECT_EQ(queuedCalls(), QStringList({"reloadTableRows 1", "highlightAtPlayerTime"}));
}

// A word under a words override reopens the override's editor and nothing is deleted; a word not
// in the transcript deletes nothing.
TEST_F(WordDeleteCommandsTest, RefusedDeletionsWriteNothing) {
  setTexts("en-US", {"one", "two", "three"});
  allWords()[2]->setIsOverridden(true);
  commands_->deleteWords(at({1, 2}));
  EXPECT_EQ(host_->calls, QStringList({"reopenOverride w2"}));

  host_->calls.clear();
  auto stranger = std::make_shared<QBWord>();
  stranger->setUuid("x");
  stranger->setStart(500);
  commands_->deleteWords({stranger});
  commands_->deleteWords({});
  EXPECT_TRUE(host_->calls.isEmpty());
  EXPECT_EQ(liveUuids(), QStringList({"w0", "w1", "w2"}));
  EXPECT_EQ(db_->pendingWriteCount(), 0);
  EXPECT_EQ(undo_->undoCount(), 0u);
  EXPECT_EQ(stamps_, 0);
}

// Words of two ranges (no selection makes them): the first word's range is acted on, every break
// the deletion adds is taken away by undo, and the words rows of both ranges are redrawn.
TEST_F(WordDeleteCommandsTest, WordsOfTwoRanges) {
  SetUp();
  setWords({{"a", "one", 0, 500}, {"b", "two", 1000, 1500, "", true}, {"c", "three", 2000, 2500},
            {"d", "four", 3000, 3500}},
           {0, 2000});
  reset();
  commands_->deleteWords(words({"b", "c"}));
  EXPECT_EQ(liveUuids(), QStringList({"a", "d"}));
  EXPECT_TRUE(word("d")->newParagraph());
  EXPECT_EQ(rangeUuids(), QStringList({"r0@0", "r2000@2000"}));
  EXPECT_EQ(queuedCalls(), QStringList({"reloadTableRows 1,3"}));

  undo_->undo();
  EXPECT_EQ(queuedCalls(), QStringList({"reloadTableRows 1,3"}));
  EXPECT_EQ(liveUuids(), QStringList({"a", "b", "c", "d"}));
  EXPECT_FALSE(word("d")->newParagraph());
  EXPECT_EQ(record("d").child("new_paragraph"), Value(false));
}

// In captions mode the pages are laid out again after the words went, and the page restore is
// registered before the inverse, so that undo puts the words back before the pages.
TEST_F(WordDeleteCommandsTest, CaptionPagesInCaptionsMode) {
  setTexts("en-US", {"one", "two", "three"});
  host_->captionsMode = true;
  host_->relayoutChangesPages = true;
  commands_->deleteWords(at({1}));
  EXPECT_EQ(host_->calls, QStringList({"clearSelection", "snapshot", "relayout w1", "resetDeleteButtons ", "resume",
                                       "registerPageRestore snapshot -1 Delete Word(s) 0"}));
  EXPECT_EQ(queuedCalls(), QStringList({"reloadTableRows 1", "reloadCaptions"}));
  host_->calls.clear();
  undo_->undo();
  EXPECT_EQ(host_->calls.mid(0, 2), QStringList({"clearSelection", "nameCaptions w0,w1,w2"}));
  EXPECT_EQ(host_->calls.last(), "pagesRestored");
}

struct PunctuationCase {
  const char* language;
  QStringList before;
  std::vector<int> selected;
  QStringList after;
};

// Each deletion is one update and one step "Delete Punctuation"; undo restores every text and
// redo gives the same texts again.
TEST_F(WordDeleteCommandsTest, DeletePunctuationUndoneAndRedone) {
  const PunctuationCase cases[] = {
      {"en-US", {"Hello.", "World", "again"}, {0, 1}, {"Hello", "world", "again"}},
      {"en-US", {"\u201CYes,\u201D", "she", "said"}, {0}, {"Yes", "she", "said"}},
      {"en-US", {"(maybe)", "not"}, {0}, {"maybe", "not"}},
      {"en-US", {"so", "\u2014", "then"}, {1}, {"so", "", "then"}},
      // Inside the selection a stop lowers the next word in every language, the pronoun too.
      {"de", {"Ende.", "Hund", "bellt"}, {0, 1}, {"Ende", "hund", "bellt"}},
      {"en-US", {"Done.", "I", "went"}, {0, 1}, {"Done", "i", "went"}},
      // The word after the selection follows the capital rules.
      {"en-US", {"done.", "Then", "we"}, {0}, {"done", "then", "we"}},
      {"de", {"done.", "Then", "we"}, {0}, {"done", "Then", "we"}},
      {"en-US", {"done.", "I", "went"}, {0}, {"done", "I", "went"}},
      {"en-US", {"done.", "NASA", "went"}, {0}, {"done", "NASA", "went"}},
      // An empty text keeps its place: undo gives each word its own text.
      {"en-US", {"one,", "", "two."}, {0, 1, 2}, {"one", "", "two"}},
  };
  for (const PunctuationCase& c : cases) {
    SCOPED_TRACE((QString::fromLatin1(c.language) + " " + c.before.join('|')).toStdString());
    setTexts(c.language, c.before);
    WordList selected;
    for (int i : c.selected) selected.push_back(allWords()[size_t(i)]);

    commands_->deletePunctuationForWords(selected);
    EXPECT_EQ(db_->pendingWriteCount(), 1);
    EXPECT_EQ(texts(), c.after);
    EXPECT_EQ(undo_->undoActionName(), "Delete Punctuation");
    EXPECT_EQ(undo_->undoCount(), 1u);
    EXPECT_EQ(stamps_, 1);
    EXPECT_EQ(host_->calls.count("resume"), 1);

    undo_->undo();
    EXPECT_EQ(texts(), c.before);
    EXPECT_EQ(host_->calls.last(), "locateWord " + selected.front()->uuid());

    undo_->redo();
    EXPECT_EQ(texts(), c.after);
    EXPECT_EQ(host_->calls.count("resume"), 1);  // not again while redoing
  }
}

// The word after the selection keeps its capital when it starts the next speaker range.
TEST_F(WordDeleteCommandsTest, DeletePunctuationStopsAtTheRangeBoundary) {
  setTexts("en-US", {"done.", "Then", "we"}, {0, 1000});
  commands_->deletePunctuationForWords(at({0}));
  EXPECT_EQ(texts(), QStringList({"done", "Then", "we"}));
}

// Words without punctuation to remove change nothing and register nothing.
TEST_F(WordDeleteCommandsTest, DeletePunctuationWithNothingToRemove) {
  setTexts("en-US", {"one", "", "$10"});
  commands_->deletePunctuationForWords(at({0, 1, 2}));
  commands_->deletePunctuationForWords({});
  EXPECT_EQ(db_->pendingWriteCount(), 0);
  EXPECT_EQ(undo_->undoCount(), 0u);
  EXPECT_EQ(stamps_, 0);
  EXPECT_TRUE(host_->calls.isEmpty());
}

// In captions mode the changed words' caption texts follow before the pages are laid out.
TEST_F(WordDeleteCommandsTest, DeletePunctuationRefreshesCaptionTexts) {
  setTexts("en-US", {"done.", "Then", "we"});
  host_->captionsMode = true;
  commands_->deletePunctuationForWords(at({0}));
  EXPECT_EQ(host_->calls, QStringList({"nameCaptions w0,w1", "relayout w0,w1", "reloadRows w0", "resume"}));
}

// The editing controller's entry points: nothing is written while the file is viewed only.
TEST_F(WordDeleteCommandsTest, ViewOnlyFileRunsNoCommand) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
  PlaybackController playback(*ad_, defaults);
  WordEditingController editing(*ad_, *undo_, playback);
  NoChangeWordEditCommit commit;
  editing.setEditHost(*host_, commit);
  setTexts("en-US", {"one.", "two", "three"});

  ad_->setIsViewingOnly(true);
  editing.deleteWords(at({1}));
  editing.deletePunctuationForWords(at({0}));
  EXPECT_EQ(texts(), QStringList({"one.", "two", "three"}));
  EXPECT_EQ(undo_->undoCount(), 0u);
  EXPECT_TRUE(host_->calls.isEmpty());

  ad_->setIsViewingOnly(false);
  editing.deleteWords(at({1}));
  editing.deletePunctuationForWords(at({0}));
  EXPECT_EQ(texts(), QStringList({"one", "three"}));
  EXPECT_EQ(undo_->undoCount(), 2u);
}

}  // namespace
