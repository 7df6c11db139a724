// Joining two words and paragraph breaks over the in-memory store: the texts and records after
// the command, its undo and its redo, the caption pages in captions mode, and the action names.

#include "WordCommandsFixture.h"

#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "transcript/WordBoundaryCommands.h"
#include "transcript/WordEditCommit.h"
#include "transcript/WordEditingController.h"

#include <QTemporaryDir>

namespace {

using clouddb::Value;

// Drives joins and paragraph breaks through the fixture's in-memory document, undo stack and
// logging host, then compares the live words, the stored records and the ordered host calls.
// commands_ works on the context of the current fixture, so a test that runs SetUp() again or
// replaces host_ needs it rebuilt before the next command. host_->calls keeps growing until it is
// cleared, so tests empty it before an undo or redo whose calls they compare. The last test goes
// through WordEditingController instead of commands_, to cover the view-only state.
class WordBoundaryCommandsTest : public WordCommandsFixture {
 protected:
  // The base SetUp() has to run first, so that context() describes the new fixture and not the
  // previous one.
  void SetUp() override {
    WordCommandsFixture::SetUp();
    commands_ = std::make_unique<WordBoundaryCommands>(context());
  }
  // Reads the live list only: a word removed by a join is missing here although word() still finds
  // it.
  QStringList liveUuids() const {
    QStringList out;
    for (const QBWordPtr& w : *ad_->words()) out << w->uuid();
    return out;
  }
  std::unique_ptr<WordBoundaryCommands> commands_;
};

TEST_F(WordBoundaryCommandsTest, JoinUndoRedo) {
  struct Case {
    QString first, second, with, joined;
  };
  const Case cases[] = {
      {"sun-", "flower.", "", "sunflower."},
      {"well,", "known", "-", "well-known"},
      {"“ice", "cream”", "", "“icecream”"},
      {"3.", "Januar", QStringLiteral(".\u00a0"), QStringLiteral("3.\u00a0Januar")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joined.toStdString());
    // GoogleTest calls SetUp() once per test, not per table row. Calling it here resets the stamps
    // and the undo stack, without which the expected counts of 1 and 3 would hold for the first
    // row only.
    SetUp();
    setWords({{"p", "before", 0, 500}, {"a", c.first, 1000, 1400}, {"b", c.second, 1500, 2000}, {"n", "after", 2500, 3000}});
    // Gives b an attribute that the join does not need, so the undo has to bring back b as it was
    // and not a plain word rebuilt from its text and times.
    word("b")->setBold(true);
    const Value before = record("a");

    commands_->joinWords(words({"a", "b"}), c.with);
    EXPECT_EQ(liveUuids(), QStringList({"p", "a", "n"}));
    EXPECT_TRUE(ad_->wordsDeleted()->count(word("b")));
    EXPECT_EQ(word("a")->name(), c.joined);
    // The joined word runs from the first word's start to the second word's end, 1000 to 2000, so
    // the pause from 1400 to 1500 becomes part of it.
    EXPECT_EQ(word("a")->start(), 1000);
    EXPECT_EQ(word("a")->end(), 2000);
    EXPECT_EQ(word("a")->status(), QBWordStatusChanged);
    // The whole record is compared, so an unexpected extra field fails as well. Status 2 is the
    // stored form of QBWordStatusChanged.
    EXPECT_EQ(record("a"), Value(Value::Object{{"name", c.joined}, {"start", 1000}, {"end", 2000}, {"status", 2}}));
    EXPECT_TRUE(record("b").child("deleted").toBool());
    EXPECT_EQ(undo_->undoActionName(), "Join Words");
    EXPECT_EQ(host_->calls, QStringList({"clearSelection", "reloadRows a,b", "registerPageRestore none -1 Join Words 0",
                                         "resume"}));
    EXPECT_EQ(stamps_, 1);

    host_->calls.clear();
    undo_->undo();
    EXPECT_EQ(liveUuids(), QStringList({"p", "a", "b", "n"}));
    EXPECT_TRUE(ad_->wordsDeleted()->empty());
    EXPECT_FALSE(word("b")->deleted());
    EXPECT_TRUE(word("b")->bold());
    EXPECT_EQ(word("b")->end(), 2000);
    EXPECT_EQ(record("a"), before);
    EXPECT_FALSE(record("b").child("deleted").toBool());
    EXPECT_EQ(word("a")->status(), QBWordStatusHeard);
    EXPECT_EQ(host_->calls, QStringList({"reloadRows a,b", "locate 1000"}));

    host_->calls.clear();
    undo_->redo();
    EXPECT_EQ(liveUuids(), QStringList({"p", "a", "n"}));
    EXPECT_EQ(storedName("a"), c.joined);
    EXPECT_TRUE(record("b").child("deleted").toBool());
    EXPECT_EQ(undo_->undoActionName(), "Join Words");
    // Redo is not a plain repeat of the command: it locates the joined word's start instead of
    // resuming, and does so before the page restore is registered again.
    EXPECT_EQ(host_->calls, QStringList({"clearSelection", "reloadRows a,b", "locate 1000",
                                         "registerPageRestore none -1 Join Words 0"}));
    // The command, its undo and its redo each add one timestamp.
    EXPECT_EQ(stamps_, 3);
  }
}

// One word, three words, or a word under a words override: nothing happens.
TEST_F(WordBoundaryCommandsTest, JoinNeedsExactlyTwoFreeWords) {
  setWords({{"a", "one"}, {"b", "two"}, {"c", "three"}});
  word("c")->setIsOverridden(true);
  const Value before = record("a");
  for (const WordList& given : {words({"a"}), words({"a", "b", "c"}), words({"b", "c"}), WordList{}}) {
    commands_->joinWords(given, QString());
    EXPECT_EQ(liveUuids(), QStringList({"a", "b", "c"}));
  }
  EXPECT_EQ(record("a"), before);
  EXPECT_EQ(undo_->undoCount(), 0u);
  // An empty log means the words are checked before clearSelection, the first host call of a join
  // that goes ahead, so a refused join also keeps the user's selection.
  EXPECT_TRUE(host_->calls.isEmpty());
}

// In captions mode the words are marked as placed by the edit for the relayout; a first page
// other than the second's loses its hand-set end; the page restore comes after the words' undo.
TEST_F(WordBoundaryCommandsTest, JoinInCaptionsModeTakesTheSnapshotAndClearsTheEndBit) {
  for (bool samePage : {false, true}) {
    SCOPED_TRACE(samePage ? "same page" : "pages differ");
    SetUp();
    setWords({{"a", "sun-", 1000, 1400}, {"b", "flower", 1500, 2000}});
    host_->captionsMode = true;
    host_->relayoutChangesPages = true;
    auto page1 = std::make_shared<QBCaptionPage>();
    page1->setManualTimingAdjustments(QBManualTimingAdjustmentStart | QBManualTimingAdjustmentEnd);
    auto page2 = samePage ? page1 : std::make_shared<QBCaptionPage>();
    word("a")->setCaptionPage(page1);
    word("b")->setCaptionPage(page2);
    bool placedDuringRelayout = false;
    // The placed-by-edit marks are gone again when joinWords returns, so they can only be observed
    // from inside the relayout call. The override forwards to the base class to keep the call in
    // the log.
    struct Spy : CommandHost {
      using CommandHost::CommandHost;
      std::function<void(const WordList&)> onRelayout;
      bool relayoutCaptionPagesForEditedWords(const WordList& words) override {
        onRelayout(words);
        return CommandHost::relayoutCaptionPagesForEditedWords(words);
      }
    };
    auto spy = std::make_unique<Spy>(*ad_, *undo_);
    // The spy is a new host, so the flags set on the one it replaces have to be set again.
    spy->captionsMode = true;
    spy->relayoutChangesPages = true;
    spy->onRelayout = [&](const WordList& w) {
      placedDuringRelayout = w.size() == 2 && w[0]->placedByCurrentEdit() && w[1]->placedByCurrentEdit();
    };
    host_ = std::move(spy);
    // The commands built in SetUp() belong to the replaced host; without this rebuild the join
    // would not reach the spy.
    commands_ = std::make_unique<WordBoundaryCommands>(context());

    commands_->joinWords(words({"a", "b"}), QString());
    EXPECT_TRUE(placedDuringRelayout);
    EXPECT_FALSE(word("a")->placedByCurrentEdit());
    EXPECT_FALSE(word("b")->placedByCurrentEdit());
    // With both words on page1 the two bits survive; with b on page2, page1 keeps only its start
    // bit.
    EXPECT_EQ(page1->manualTimingAdjustments(),
              samePage ? uint64_t(QBManualTimingAdjustmentStart | QBManualTimingAdjustmentEnd)
                       : uint64_t(QBManualTimingAdjustmentStart));
    // The snapshot has to precede the relayout, otherwise the registered restore would hold the
    // pages as already changed.
    EXPECT_EQ(host_->calls, QStringList({"clearSelection", "snapshot", "relayout a,b", "reloadRows a,b", "reloadCaptions",
                                         "registerPageRestore snapshot -1 Join Words 0", "resume"}));

    host_->calls.clear();
    undo_->undo();
    // The undo runs no relayout: the pages come back from the snapshot, and the log shows that as
    // the last call.
    EXPECT_EQ(host_->calls, QStringList({"nameCaptions a,b", "reloadRows a,b", "locate 1000", "pagesRestored"}));
    EXPECT_EQ(word("a")->name(), "sun-");
    EXPECT_EQ(undo_->redoActionName(), "Join Words");
  }
}

TEST_F(WordBoundaryCommandsTest, ParagraphAddUndoRedo) {
  setWords({{"a", "one", 1000, 1500}, {"b", "two", 2000, 2500}});
  // Keeps a locate pending until landLocates(), so the loop below can look at the state between
  // the request and the arrival of the player.
  host_->holdLocates = true;
  commands_->addNewParagraphForWord(word("b"));
  EXPECT_TRUE(word("b")->newParagraph());
  EXPECT_TRUE(record("b").child("new_paragraph").toBool());
  EXPECT_EQ(undo_->undoActionName(), "Add Paragraph Break");
  EXPECT_EQ(host_->calls, QStringList({"reloadRows b"}));
  EXPECT_TRUE(ad_->autoScrollOnNextHighlightWord());

  // Undo and redo move the player to the word and redraw its row once it stands there; the step
  // keeps its name.
  for (bool redo : {false, true}) {
    SCOPED_TRACE(redo ? "redo" : "undo");
    host_->calls.clear();
    redo ? undo_->redo() : undo_->undo();
    EXPECT_EQ(word("b")->newParagraph(), redo);
    // Undo writes an explicit false into the record; it does not remove the field.
    EXPECT_EQ(record("b").child("new_paragraph"), Value(redo));
    EXPECT_EQ(host_->calls, QStringList({"locate 2000"}));
    host_->landLocates();
    EXPECT_EQ(host_->calls, QStringList({"locate 2000", "reloadRows b"}));
    EXPECT_EQ(redo ? undo_->undoActionName() : undo_->redoActionName(), "Add Paragraph Break");
  }
  EXPECT_EQ(stamps_, 3);
}

TEST_F(WordBoundaryCommandsTest, ParagraphDeleteOnlyWhereThereIsOne) {
  setWords({{"a", "one", 1000, 1500, "", true}, {"b", "two", 2000, 2500}});
  const Value before = record("b");
  commands_->deleteParagraphForWord(word("b"));
  commands_->deleteParagraphForWord(nullptr);
  commands_->addNewParagraphForWord(nullptr);
  // Checked once for the three calls above: deleting a missing break and passing null must both
  // leave the record, undo stack and timestamp alone.
  EXPECT_EQ(record("b"), before);
  EXPECT_EQ(undo_->undoCount(), 0u);
  EXPECT_EQ(stamps_, 0);

  commands_->deleteParagraphForWord(word("a"));
  EXPECT_FALSE(word("a")->newParagraph());
  EXPECT_EQ(record("a").child("new_paragraph"), Value(false));
  EXPECT_EQ(undo_->undoActionName(), "Delete Paragraph Break");
  undo_->undo();
  EXPECT_TRUE(word("a")->newParagraph());
  EXPECT_EQ(record("a").child("new_paragraph"), Value(true));
  EXPECT_EQ(undo_->redoActionName(), "Delete Paragraph Break");
}

// A break added to a word that already begins a paragraph is written again, and its undo removes it.
TEST_F(WordBoundaryCommandsTest, ParagraphAddedTwiceIsUndoneToNone) {
  setWords({{"a", "one", 1000, 1500, "", true}});
  EXPECT_FALSE(record("a").child("new_paragraph").toBool());  // not in the record yet
  commands_->addNewParagraphForWord(word("a"));
  EXPECT_EQ(record("a").child("new_paragraph"), Value(true));
  ASSERT_EQ(undo_->undoCount(), 1u);
  undo_->undo();
  // The word had its break before the command, yet the undo sets false: it applies the opposite of
  // the command and does not restore an earlier value.
  EXPECT_FALSE(word("a")->newParagraph());
  EXPECT_EQ(record("a").child("new_paragraph"), Value(false));
}

}  // namespace

namespace {

// The editing controller's entry points: nothing is written while the file is viewed only.
TEST_F(WordBoundaryCommandsTest, ViewOnlyFileRunsNoCommand) {
  // Declared before the settings that live in it, so it is destroyed after them and the directory
  // outlasts their use.
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
  PlaybackController playback(*ad_, defaults);
  WordEditingController editing(*ad_, *undo_, playback);
  NoChangeWordEditCommit commit;
  editing.setEditHost(*host_, commit);
  // Counts the stamps requested through the controller, separately from the fixture's stamps_,
  // which belongs to context().
  int stamps = 0;
  editing.setUpdateCurrentFileTimestamp([&stamps] { ++stamps; });
  setWords({{"a", "One", 0, 500, "", true}, {"b", "two", 1000, 1500}});

  // The order matters for the final text: a becomes "one", b becomes "Two" and then "TWO", and the
  // join gives "oneTWO". The break is added to b after the join has taken it off the live list,
  // and it still counts as one of the six steps.
  auto runAll = [&] {
    editing.editWordsToLowercase(words({"a"}), true);
    editing.editWordsToUppercaseFirst(words({"b"}), true, true);
    editing.editWordsToUppercaseAll(words({"b"}), true);
    editing.joinWords(words({"a", "b"}), QString());
    editing.addNewParagraphForWord(word("b"));
    editing.deleteParagraphForWord(word("a"));
  };
  ad_->setIsViewingOnly(true);
  runAll();
  EXPECT_EQ(names(), QStringList({"One", "two"}));
  EXPECT_EQ(storedNames(), QStringList({"One", "two"}));
  EXPECT_EQ(undo_->undoCount(), 0u);
  EXPECT_EQ(stamps, 0);

  // The same controller is used for both runs, so the view-only state has to be read at each call
  // and not once at construction.
  ad_->setIsViewingOnly(false);
  runAll();
  EXPECT_EQ(names(), QStringList({"oneTWO"}));
  EXPECT_EQ(undo_->undoCount(), 6u);
  EXPECT_EQ(stamps, 6);
}

}  // namespace
