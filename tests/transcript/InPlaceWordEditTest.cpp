/*
 * Drives an in-place word edit from opening through typing to finish or cancel, using a real
 * AppState, a fake text view and fakes that record what the host and the commit are asked to do. A
 * test opens a row of words, puts a selection into the host and the state, starts the edit, and
 * reads the outcome from the view's character locks, the editing text, the words and the recorded
 * calls. The commit's prepared answer decides whether a finish applies, deletes or cancels, so it
 * has to be set before the finish. A second fixture adds an in-memory database, from which
 * uploaded edit logs are read back.
 */
#include "FakeEditableTextView.h"
#include "WordEditFixture.h"

#include "support/TestSupport.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "transcript/TextViewEditing.h"
#include "transcript/WordTokens.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Mode = qint64;
// The sign picks the end that loses a character: 1 turns "hello" into "hell" and -1 turns it into
// "ello". With 0 the text stays as it is, or gives way to the character passed along.
constexpr Mode kSelectAll = 0, kDeleteLast = 1, kDeleteFirst = -1;

// Tests address these words by index. Index 3 ends in a full stop and index 4 in a blank and a
// dash, which shows what survives when a letter replaces a word; 5 and 6 have no punctuation.
const QStringList kSentence = {"Well", "I", "am", "fine.", "so \u2014", "hello", "there"};

// One edit object, state, host and commit serve the whole test while open() swaps the row and the
// view beneath them. Recorded calls and state flags therefore carry over between the cases of a
// table, and a case that counts them has to reset them first.
class InPlaceEdit : public ::testing::Test {
 protected:
  // The uuid and the version appear in the head of the edit log, which the first start test
  // compares literally.
  void SetUp() override {
    file->setUuid(QStringLiteral("F1"));
    file->setLanguage(QStringLiteral("en-US"));
    state.setCurrentFile(file);
    state.setAppVersionString(QStringLiteral("3.1"));
    open(kSentence);
  }
  // The view takes its text from the row, so the row is built first. The host holds a raw pointer
  // to the view and must be pointed at the new one each time, because the assignment destroys the
  // old view.
  void open(const QStringList& names) {
    row = std::make_unique<EditRow>(state, names);
    view = std::make_unique<FakeEditableTextView>(row->text(), -1, -1);
    host.view = view.get();
    host.range = row->range;
  }
  // Looks the word up in the state's present list, so after setWords the same index can mean
  // another word. It returns a reference into that list; copy the pointer if the word is needed
  // after the list is replaced.
  const QBWordPtr& word(int i) const { return state.words()->at(static_cast<size_t>(i)); }
  // Both ends are included, hence the + 1: select(5, 6) takes "hello" and "there". The current
  // word is set as well, because a start without one opens nothing.
  void select(int first, int last) {
    host.selection.assign(state.words()->begin() + first, state.words()->begin() + last + 1);
    state.setCurrentWord(word(first));
  }
  // The text between the view's locks.
  QString span() const {
    const QString t = view->text();
    // The lower lock counts from the front and the upper lock from the back. In a text of 30
    // characters, locks of 20 and 5 leave the 5 characters from position 20. This holds only while
    // an edit is open, as closing sets both locks to -1.
    return t.mid(view->lowerCharacterLock(), t.size() - view->lowerCharacterLock() - view->upperCharacterLock());
  }
  void startOn(int first, int last, Mode mode = kSelectAll, const QString& character = QString()) {
    select(first, last);
    edit.editWordsStartWithMode(mode, character);
  }
  // Types through the view's change rules, as the keyboard does.
  bool type(QBTextRun at, const QString& text) {
    view->setSelectedRange(at);
    return view->insertText(text);
  }
  // The edit button follows in a later event, so this waits until it agrees with the state. A
  // button value that was never set equals neither true nor false and keeps the wait going.
  // ASSERT_TRUE leaves only this helper on failure, not the calling test.
  void settle() { ASSERT_TRUE(testsupport::waitUntil([&] { return host.editButton == state.isEditing(); })); }
  std::vector<QString> names() const {
    std::vector<QString> out;
    for (const QBWordPtr& w : *state.words()) out.push_back(w->name());
    return out;
  }

  // The change rules hand each accepted change to the edit.
  struct GateToEdit : FakeKeyNeighbours {
    // Must be set before the first typed change, because willEditText uses it directly.
    InPlaceWordEdit* edit = nullptr;
    void willEditText(EditableTextView&, QBTextRun range, const QString& replacement) override {
      edit->willEditText(range.location, range.length, replacement);
    }
  };

  AppState state;
  QBFilePtr file = std::make_shared<QBFile>();
  RecordingEditHost host;
  FakeEditCommit commit;
  // Built from the three members above it, so it has to stay below them: members are constructed
  // in the order of declaration and destroyed in reverse.
  InPlaceWordEdit edit{state, host, commit};
  std::unique_ptr<EditRow> row;
  std::unique_ptr<FakeEditableTextView> view;
};

// --- Start ---

TEST_F(InPlaceEdit, ReturnOnOneWordOpensTheEditAroundItWithTheCaretAfterIt) {
  // Makes the host look as if it were playing, so that opening the edit has something to stop.
  host.rate = 1;
  startOn(5, 5);
  const QBWordPtr& hello = word(5);
  EXPECT_TRUE(state.isEditing());
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(view->lowerCharacterLock(), hello->characterStart());
  EXPECT_EQ(span(), "hello");
  EXPECT_EQ(state.editingText(), "hello");
  EXPECT_EQ(state.editingTextOriginal(), "hello");
  // characterEnd() is the position of the last character itself. A word of five letters that
  // starts at 20 ends at 24, and the caret behind it is at 25.
  EXPECT_EQ(view->selectedRange(), (QBTextRun{hello->characterEnd() + 1, 0}));
  EXPECT_TRUE(view->isEditable());
  EXPECT_TRUE(view->isSelectable());
  EXPECT_EQ(host.speakersEditable, false);
  EXPECT_EQ(host.searchEnabled, false);
  EXPECT_EQ(host.overrideRefreshes, 1);
  EXPECT_EQ(host.optionRefreshes, 1);
  EXPECT_FALSE(state.disallowLockTimingOnEditedWords());
  // The edit button follows after the event that opened the edit.
  EXPECT_FALSE(host.editButton.has_value());
  settle();
  EXPECT_EQ(host.editButton, true);
  const QString log = state.debugCharacterEditing();
  // The comparison stops before the OS version, which differs between machines. The lines after it
  // are looked for one by one.
  EXPECT_TRUE(log.startsWith("*****\nApp Version: 3.1\nfileUUID: F1\nOS Version: ")) << log.toStdString();
  EXPECT_TRUE(log.contains("Called editWordsStartWithMode: 0 andCharacter: (null)\n"));
  EXPECT_TRUE(log.contains("\nself.isEditing set to YES in editWordsStartWithMode:andCharacter:\n"));
  EXPECT_TRUE(log.contains(QStringLiteral("firstSelectedWord.start:\n%1\n\n").arg(hello->start())));
}

TEST_F(InPlaceEdit, EachModeChangesTheSpanAsTheKeyAsks) {
  struct Case {
    const char* name;
    int first, last;
    Mode mode;
    QString character;
    QString span;
    qint64 caretFromStart;
  };
  // A typed letter replaces the word but not its trailing punctuation: "fine." becomes "x." with
  // the caret at 1, between the two. Two selected words collapse into a single "x". Delete leaves
  // the caret behind the remaining text, at 4 after "hell", while Forward Delete leaves it at 0,
  // in front of "ello".
  const std::vector<Case> cases = {
      {"a letter over a word keeps its full stop", 3, 3, kSelectAll, "x", "x.", 1},
      {"a letter over 'so —' keeps the dash and the blank", 4, 4, kSelectAll, "x", "x \u2014", 1},
      {"a letter over a plain word replaces it", 5, 5, kSelectAll, "x", "x", 1},
      {"a letter over two words replaces both", 5, 6, kSelectAll, "x", "x", 1},
      {"Delete takes the last character", 5, 5, kDeleteLast, QString(), "hell", 4},
      {"Forward Delete takes the first character", 5, 5, kDeleteFirst, QString(), "ello", 0},
      {"Delete on 'fine.' takes the full stop", 3, 3, kDeleteLast, QString(), "fine", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(kSentence);
    startOn(c.first, c.last, c.mode, c.character);
    const qint64 start = word(c.first)->characterStart();
    EXPECT_EQ(span(), c.span);
    EXPECT_EQ(state.editingText(), c.span);
    EXPECT_EQ(view->selectedRange(), (QBTextRun{start + c.caretFromStart, 0}));
    EXPECT_TRUE(state.isEditing());
    // Ends the edit so that the next case starts from a state that is not editing.
    edit.editWordsCancel();
  }
}

// A dash alone has no word part to replace, so the letter is added and nothing is lost.
TEST_F(InPlaceEdit, ALetterOverADashAloneGoesInFrontOfIt) {
  open({"Wait", "\u2014", "now"});
  startOn(1, 1, kSelectAll, "x");
  EXPECT_EQ(span(), "x\u2014");
  EXPECT_EQ(state.editingText(), "x\u2014");
  EXPECT_TRUE(state.isEditing());
}

TEST_F(InPlaceEdit, OpensNothingWithoutAWordAViewOrOnAnOverriddenWord) {
  struct Case {
    const char* name;
    // Runs after the selection is made, so each case spoils exactly one condition of a start that
    // would otherwise open.
    std::function<void()> arrange;
    bool opensOverride;
  };
  // The overridden word is the second one selected while the current word is the first, so the
  // whole selection has to be looked at. The host then gets that word to reopen its override, and
  // no edit starts.
  const std::vector<Case> cases = {
      {"playhead before the first word", [this] { state.setIsBeforeFirstWord(true); }, false},
      {"no current word", [this] { state.setCurrentWord(nullptr); }, false},
      {"no text view", [this] { host.view = nullptr; }, false},
      {"an overridden word in the selection", [this] { word(6)->setIsOverridden(true); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(kSentence);
    // open() renews the words and the view, but this flag lives in the state and would leak from
    // the first case into the later ones.
    state.setIsBeforeFirstWord(false);
    state.setDebugCharacterEditing(QStringLiteral("earlier log"));
    host.reopenedOverrides.clear();
    select(5, 6);
    c.arrange();
    edit.editWordsStartWithMode(kSelectAll, QString());
    EXPECT_FALSE(state.isEditing());
    EXPECT_EQ(view->lowerCharacterLock(), -1);
    EXPECT_FALSE(view->isEditable());
    EXPECT_EQ(state.debugCharacterEditing(), "earlier log");
    // Asserted rather than expected, because front() below needs an element.
    ASSERT_EQ(host.reopenedOverrides.size(), c.opensOverride ? 1u : 0u);
    if (c.opensOverride) {
      EXPECT_EQ(host.reopenedOverrides.front(), word(6));
    }
  }
}

TEST_F(InPlaceEdit, ASpanOutsideTheRowTextCancelsAtOnce) {
  // The row the speaker range holds is shorter than the words' character positions say.
  row->range->setText(QBRowText::build(WordList(state.words()->begin(), state.words()->begin() + 2), row->range, false));
  // The words keep their positions from the full sentence, so "hello" starts behind the end of a
  // text made of "Well" and "I" alone. The start gives up through the cancel path, which is why a
  // row reload and a cancel line in the log are expected.
  startOn(5, 5);
  EXPECT_FALSE(state.isEditing());
  EXPECT_EQ(view->lowerCharacterLock(), -1);
  EXPECT_EQ(host.reloadedRows, std::vector<qint64>{1});
  EXPECT_TRUE(state.debugCharacterEditing().contains(
      "\n\neditWordsCancel called from editWordsStartWithMode because editingRange is not valid for "
      "currentSpeakerRange.text.string\n\n"));
}

// Word 5 is a favourite in both runs and word 6 only in the first, so looking at the first
// selected word alone would fail the second run.
TEST_F(InPlaceEdit, TypingGoesOnABackgroundOnlyWhenEveryWordIsAFavourite) {
  for (bool both : {true, false}) {
    SCOPED_TRACE(both ? "both favourites" : "one favourite");
    open(kSentence);
    word(5)->setFavorite(true);
    word(6)->setFavorite(both);
    startOn(5, 6);
    EXPECT_EQ(view->typingAttributes().background.has_value(), both);
    edit.editWordsCancel();
  }
}

// --- Finish ---

TEST_F(InPlaceEdit, FinishTakesTheBranchTheTypographyAnswers) {
  host.uid = QStringLiteral("u1");
  struct Case {
    const char* name;
    // No value means that the text test failed, which the user is told about. An answer that
    // carries an error cancels silently.
    std::optional<ProcessedEditedWords> answer;
    const char* logLine;
    size_t alerts;
    size_t applied;
  };
  const std::vector<Case> cases = {
      {"an error cancels without a message", ProcessedEditedWords::failed("NoChange"),
       "because processedWords returned an error", 0, 0},
      {"a failed text test tells the user and cancels", std::nullopt, "because string comparison failed", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.errorAlerts.clear();
    host.reloadedRows.clear();
    commit.answer = c.answer;
    startOn(5, 5, kSelectAll, "x");
    edit.editWordsFinishWithResumePlayback(true);
    EXPECT_FALSE(state.isEditing());
    EXPECT_EQ(view->lowerCharacterLock(), -1);
    EXPECT_TRUE(state.wordsEditing().empty());
    EXPECT_TRUE(state.debugCharacterEditing().contains(c.logLine));
    EXPECT_EQ(host.errorAlerts.size(), c.alerts);
    EXPECT_EQ(host.reloadedRows, std::vector<qint64>{1});
    EXPECT_EQ(commit.applied.size(), c.applied);
    // Resuming was asked for, but a finish that ends in a cancel does not start playback.
    EXPECT_EQ(host.resumes, 0);
    EXPECT_EQ(word(5)->name(), "hello");
  }
  // A commit with nothing selected any more cancels before the typography.
  const int runs = commit.typographyRuns;
  startOn(5, 5);
  host.selection.clear();
  edit.editWordsFinishWithResumePlayback(false);
  EXPECT_FALSE(state.isEditing());
  EXPECT_EQ(commit.typographyRuns, runs);
  EXPECT_TRUE(state.debugCharacterEditing().contains("because originalSelectedWords == 0"));
}

TEST_F(InPlaceEdit, AnEditedCommitAppliesClosesAndSeeks) {
  startOn(5, 6, kSelectAll, "x");
  auto made = std::make_shared<QBWord>();
  // The selection was words 5 and 6, but the answer also takes in word 4 and says so with its last
  // flag. The apply step must get the answer's list, not the host's selection.
  commit.answer = ProcessedEditedWords{QString(), {word(4), word(5), word(6)}, {made}, true};
  commit.seekTime = 2500;
  edit.editWordsFinishWithResumePlayback(true);
  ASSERT_EQ(commit.applied.size(), 1u);
  EXPECT_EQ(commit.applied[0].selected, (WordList{word(4), word(5), word(6)}));
  EXPECT_EQ(commit.applied[0].edited, WordList{made});
  EXPECT_TRUE(commit.applied[0].extended);
  EXPECT_FALSE(state.isEditing());
  EXPECT_EQ(view->lowerCharacterLock(), -1);
  EXPECT_EQ(view->upperCharacterLock(), -1);
  EXPECT_EQ(host.speakersEditable, true);
  EXPECT_EQ(host.searchEnabled, true);
  EXPECT_EQ(host.selectionClears, 1);
  EXPECT_EQ(host.arrowCursors, 1);
  // The tokens stay for the writing steps; the copies a cancel would use go.
  EXPECT_FALSE(state.wordsEditing().empty());
  EXPECT_TRUE(state.wordsEditingOriginalData().empty());
  EXPECT_TRUE(host.reloadedRows.empty());
  // Closing happens in two stages. The locks fall at once, while the view stays editable until the
  // later event that also updates the edit button, so this check has to come before settle() and
  // its opposite after.
  EXPECT_TRUE(view->isEditable());
  settle();
  EXPECT_FALSE(view->isEditable());
  EXPECT_FALSE(view->isSelectable());
  EXPECT_EQ(host.editButton, false);
  EXPECT_TRUE(state.debugCharacterEditing().contains("*****\nin editWordsFinishWithResumePlayback: lower/upperCharacterLock was set to -1\n"));
}

TEST_F(InPlaceEdit, PlaybackAfterAnEditFollowsTheSeekTime) {
  struct Case {
    const char* name;
    // -1 stands for no time. 0 is a valid position at the very start, so a test for a positive
    // value would be wrong.
    qint64 seekTime;
    bool resume;
    std::vector<qint64> seeks;
    int resumesBeforeLanding, resumesAfterLanding;
  };
  const std::vector<Case> cases = {
      {"a time resumes once the seek lands", 2500, true, {2500}, 0, 1},
      {"time 0 is a time", 0, true, {0}, 0, 1},
      {"no time resumes at once", -1, true, {}, 1, 1},
      {"a time without resuming only seeks", 2500, false, {2500}, 0, 0},
      {"nothing at all", -1, false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.seeks.clear();
    host.resumes = 0;
    commit.answer = ProcessedEditedWords{QString(), {word(5)}, {word(5)}, false};
    commit.seekTime = c.seekTime;
    startOn(5, 5, kSelectAll, "x");
    edit.editWordsFinishWithResumePlayback(c.resume);
    EXPECT_EQ(host.seeks, c.seeks);
    EXPECT_EQ(host.resumes, c.resumesBeforeLanding);
    // Called in cases without a seek too, where it must add no resume. With 2500 and resume the
    // count goes from 0 to 1 here; with -1 it is already 1 and stays there.
    host.landSeek();
    EXPECT_EQ(host.resumes, c.resumesAfterLanding);
  }
}

TEST_F(InPlaceEdit, PlaybackAfterADeletionSeeksOnlyInsideTheTranscript) {
  const int kWords = kSentence.size();
  struct Case {
    const char* name;
    int first, last;
    bool firstMissing;
    // The seek goes to the start of the word that follows the deleted ones, when there is one.
    bool seeks;
    int resumes;
  };
  // The position of the first deleted word is judged against the words that remain. Deleting 2 and
  // 3 leaves five words, and position 2 lies inside them, so playback seeks there and resumes.
  // Deleting 6 leaves six words with no position 6, and deleting 5 makes position 5 the last one;
  // neither seeks or resumes. A first word that cannot be found resumes at once without a seek.
  const std::vector<Case> cases = {
      {"at the start", 0, 0, false, false, 0},
      {"in the middle", 2, 3, false, true, 1},
      {"the last word", kWords - 1, kWords - 1, false, false, 0},
      {"the last but one", kWords - 2, kWords - 2, false, false, 0},
      {"a first word no longer in the transcript", 2, 2, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(kSentence);
    host.seeks.clear();
    host.resumes = 0;
    startOn(c.first, c.last, kDeleteLast);
    WordList selected = host.selection;
    // A fresh word is not in the state's list, so its position cannot be found and the deletion
    // below removes nothing.
    if (c.firstMissing) selected.front() = std::make_shared<QBWord>();
    commit.answer = ProcessedEditedWords{QString(), selected, {}, false};
    // The fake commit has to change the state's words for real, because the edit looks at the
    // transcript again after the deletion.
    commit.removeDeleted = [this](const WordList& gone) {
      WordList kept;
      for (const QBWordPtr& w : *state.words())
        if (std::find(gone.begin(), gone.end(), w) == gone.end()) kept.push_back(w);
      state.setWords(kept);
    };
    // Read before the finish, since the deletion shifts the indices: once 2 and 3 are gone, index
    // 4 is "there" instead of the dash word.
    const qint64 followingStart = c.last + 1 < kWords ? word(c.last + 1)->start() : -1;
    edit.editWordsFinishWithResumePlayback(true);
    ASSERT_EQ(commit.deleted.size(), 1u);
    EXPECT_EQ(commit.deleted.back(), selected);
    EXPECT_EQ(host.seeks, c.seeks ? std::vector<qint64>{followingStart} : std::vector<qint64>{});
    host.landSeek();
    EXPECT_EQ(host.resumes, c.resumes);
    commit.deleted.clear();
  }
}

TEST_F(InPlaceEdit, ADeletionThatChangedNothingRedrawsTheRow) {
  for (bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "deleted");
    open(kSentence);
    host.reloadedRows.clear();
    startOn(2, 3, kDeleteLast);
    commit.answer = ProcessedEditedWords{QString(), host.selection, {}, false};
    // refused is captured by value because the commit keeps this function after the loop pass
    // ends. The other run drops the first four words, more than were selected; all that counts is
    // that the list changed.
    commit.removeDeleted = [this, refused](const WordList&) {
      if (!refused) state.setWords(WordList(state.words()->begin() + 4, state.words()->end()));
    };
    edit.editWordsFinishWithResumePlayback(false);
    EXPECT_EQ(host.reloadedRows, refused ? std::vector<qint64>{1} : std::vector<qint64>{});
  }
}

// Finishing while viewing only returns with the sheet up and the edit untouched. Nothing reaches
// the commit until the sheet is answered, with true for another try and false for discarding.
TEST_F(InPlaceEdit, OfflineCommitAsksAndKeepsTheEditOpen) {
  state.setIsViewingOnly(true);
  startOn(5, 5, kSelectAll, "x");
  edit.editWordsFinishWithResumePlayback(true);
  EXPECT_EQ(host.offlineSheets, 1);
  EXPECT_TRUE(state.isEditing());
  EXPECT_EQ(span(), "x");
  EXPECT_EQ(commit.typographyRuns, 0);

  // Try Again with the connection back commits with the same resume value.
  state.setIsViewingOnly(false);
  commit.answer = ProcessedEditedWords{QString(), {word(5)}, {word(5)}, false};
  host.answerOfflineSheet(true);
  EXPECT_EQ(commit.typographyRuns, 1);
  EXPECT_FALSE(state.isEditing());
  EXPECT_EQ(host.resumes, 1);

  // Discard Changes puts the words back as they were stored.
  state.setIsViewingOnly(true);
  const qint64 start = word(5)->characterStart();
  startOn(5, 5, kSelectAll, "x");
  edit.editWordsFinishWithResumePlayback(false);
  host.answerOfflineSheet(false);
  EXPECT_FALSE(state.isEditing());
  // Still 1 from the successful try above, as discarding skips the typography.
  EXPECT_EQ(commit.typographyRuns, 1);
  EXPECT_EQ(word(5)->name(), "hello");
  EXPECT_EQ(word(5)->characterStart(), start);
  EXPECT_EQ(host.reloadedRows.back(), 1);
  EXPECT_TRUE(state.debugCharacterEditing().contains("because there is no internet connection and user chose Cancel on alert"));
}

TEST_F(InPlaceEdit, AnOfflineAnswerAfterTheEditClosedCommitsNothing) {
  state.setIsViewingOnly(true);
  startOn(2, 3, kDeleteLast);
  edit.editWordsFinishWithResumePlayback(false);
  // The sign-in was revoked while the sheet was up.
  edit.editWordsCancel();
  state.setIsViewingOnly(false);
  // This answer would delete words 2 and 3. The connection is back and the user chose to try
  // again, so only the closed edit keeps the deletion from happening.
  commit.answer = ProcessedEditedWords{QString(), {word(2), word(3)}, {}, false};
  host.answerOfflineSheet(true);
  EXPECT_EQ(commit.typographyRuns, 0);
  EXPECT_TRUE(commit.deleted.empty());
}

// --- Cancel ---

TEST_F(InPlaceEdit, ACancelPutsBackANeighbourTheTypographyTookIn) {
  startOn(5, 5, kSelectAll, "x");
  const QBWordPtr before = word(4);
  const qint64 start = before->characterStart();
  // Changes word 4, which is not selected, while the typography runs. The cancel can undo this
  // only if the edit also kept the original data of the neighbour.
  commit.beforeAnswer = [&] {
    before->setName(QStringLiteral("so\u2014x"));
    before->setLockTiming(true);
    before->setCharacterStart(start + 7);
  };
  edit.editWordsFinishWithResumePlayback(false);
  EXPECT_FALSE(before->lockTiming());
  EXPECT_EQ(before->name(), "so \u2014");
  EXPECT_EQ(before->characterStart(), start);
}

TEST_F(InPlaceEdit, ACancelPutsBackTheStatusTypingChanged) {
  // A word never timed keeps its status: give it times so typing marks it changed.
  word(5)->setStart(3500);
  word(5)->setEnd(3900);
  word(5)->setStatus(QBWordStatusHeard);
  startOn(5, 5, kSelectAll, "x");
  // Makes sure that typing did change the status. Without this the last check would pass even if
  // the cancel restored nothing.
  ASSERT_EQ(word(5)->status(), QBWordStatusChanged);
  edit.editWordsCancel();
  EXPECT_EQ(word(5)->status(), QBWordStatusHeard);
}

TEST_F(InPlaceEdit, ACancelAfterAFinishedEditChangesNoWord) {
  commit.answer = ProcessedEditedWords{QString(), {word(5)}, {word(5)}, false};
  startOn(5, 5, kSelectAll, "x");
  edit.editWordsFinishWithResumePlayback(false);
  // What was written since (the apply step, a later operation) stays.
  word(5)->setName(QStringLiteral("x"));
  word(5)->setLockTiming(true);
  // A finished edit has dropped its copies of the original words, so this cancel has nothing to
  // write back.
  edit.editWordsCancel();
  EXPECT_EQ(word(5)->name(), "x");
  EXPECT_TRUE(word(5)->lockTiming());
}

// The result tells whether an edit was open. Finishing this way runs the typography as usual but
// does not resume playback.
TEST_F(InPlaceEdit, FinishingIfNecessaryWithoutAnEditDoesNothing) {
  EXPECT_FALSE(edit.finishEditingIfNecessary());
  EXPECT_EQ(commit.typographyRuns, 0);
  EXPECT_EQ(host.selectionClears, 0);
  EXPECT_EQ(host.resumes, 0);
  startOn(5, 5);
  EXPECT_TRUE(edit.finishEditingIfNecessary());
  EXPECT_EQ(commit.typographyRuns, 1);
  EXPECT_FALSE(state.isEditing());
  EXPECT_EQ(host.resumes, 0);
}

// --- Typed changes ---

TEST_F(InPlaceEdit, TypedTextAndInsertedWordsReachTheTokensThroughTheRowRules) {
  GateToEdit gate;
  gate.edit = &edit;
  TextViewEditing rules(state, gate);
  // A typed change now goes from the view to the rules, from there to the gate, and on to the
  // edit, which updates the tokens and the editing text.
  view->editing = &rules;
  startOn(5, 6);
  const qint64 s = view->lowerCharacterLock();
  // With s at the "h", s + 5 lies right behind "hello". The "s" gives "hellos there", the blank at
  // s + 6 opens a gap, and the caret at s + 7 is where "Sam" goes.
  ASSERT_TRUE(type({s + 5, 0}, QStringLiteral("s")));
  EXPECT_EQ(state.editingText(), "hellos there");
  ASSERT_TRUE(type({s + 6, 0}, QStringLiteral(" ")));
  edit.insertStringIntoTextView(QStringLiteral("Sam"));
  EXPECT_EQ(span(), "hellos Sam there");
  EXPECT_EQ(state.editingText(), span());
  ASSERT_EQ(state.wordsEditing().size(), 3u);
  EXPECT_EQ(state.wordsEditing()[0]->uuid(), word(5)->uuid());
  EXPECT_EQ(state.wordsEditing()[1]->namePending(), "Sam");
  EXPECT_EQ(state.wordsEditing()[1]->characterStart(), s + 7);
  edit.editWordsCancel();
  // No edit, no insertion.
  edit.insertStringIntoTextView(QStringLiteral("more"));
  // The cancel asks the host to reload the row, which is only recorded here, so the view still
  // shows the typed text. What matters is that "more" is not in it.
  EXPECT_EQ(view->text(), row->text().replace("hello there", "hellos Sam there"));
}

// --- The edit log in the database ---

class EditLogUpload : public InPlaceEdit {
 protected:
  // A failed assertion here keeps the test body from running, so each test can rely on a connected
  // database.
  void SetUp() override {
    InPlaceEdit::SetUp();
    // Gives the transcript some content, so that a test can show that uploading a log leaves it
    // alone.
    store->setValueAt(Path{"transcripts", "F1", "words", "W5"}, Value(Value::Object{{"name", QStringLiteral("hello")}}));
    db = std::make_unique<clouddb::Database>(store, QStringLiteral("edit-log"));
    // This is the database's own sign-in. The host's uid is separate, and each test decides
    // whether to set it.
    db->setPrincipal(clouddb::Principal::user(QStringLiteral("u1")));
    state.setFbRef(db->rootReference());
    ASSERT_TRUE(testsupport::waitUntil([&] { return db->isConnected(); }));
  }
  using Path = clouddb::Path;
  using Value = clouddb::Value;
  Value logs() const { return store->valueAt(Path{"debug_character_editing"}); }
  // Waits for a marker written after the log, so a log that was never written is seen missing.
  void flush() {
    db->rootReference().child(QStringLiteral("debug_character_editing/u1/zz")).setValue(Value(true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return store->valueAt(Path{"debug_character_editing", "u1", "zz"}) == Value(true); }));
    // The marker sits beside the logs, so it is removed again, and its removal awaited, before
    // uploaded() counts the entries.
    db->rootReference().child(QStringLiteral("debug_character_editing/u1/zz")).removeValue();
    ASSERT_TRUE(testsupport::waitUntil([&] { return store->valueAt(Path{"debug_character_editing", "u1", "zz"}).isNull(); }));
  }
  // The strings stored under the user's node.
  std::vector<QString> uploaded() const {
    std::vector<QString> out;
    const Value node = store->valueAt(Path{"debug_character_editing", "u1"});
    // If nothing was written the node is not an object, and the result is an empty list.
    if (!node.isObject()) return out;
    for (const auto& [key, v] : node.toObject()) out.push_back(v.toString());
    return out;
  }

  std::shared_ptr<clouddb::MemoryStore> store = std::make_shared<clouddb::MemoryStore>();
  std::unique_ptr<clouddb::Database> db;
};

TEST_F(EditLogUpload, ARangeOutsideATokenAndAFailedTextTestEachUploadTheLog) {
  host.uid = QStringLiteral("u1");
  const Value wordsBefore = store->valueAt(Path{"transcripts"});

  // A token whose text no longer matches its place in the row: the next change falls outside it.
  startOn(5, 5);
  const qint64 s = view->lowerCharacterLock();
  state.wordsEditing().front()->setNamePending(QStringLiteral("h"));
  // The token is now one character long, so s + 4 lies outside it although the row still shows
  // "hello" there. The call bypasses the view and its rules.
  edit.willEditText(s + 4, 0, QStringLiteral("x"));
  EXPECT_FALSE(state.isEditing());
  ASSERT_EQ(host.errorAlerts.size(), 1u);
  EXPECT_EQ(host.errorAlerts[0], QString::fromUtf8(wordtokens::kInvalidRangeInformativeText));
  const QString log = state.debugCharacterEditing();
  // The cancel is logged before the error, and the uploaded text equals the complete log with
  // both.
  EXPECT_LT(log.indexOf(QString::fromUtf8(wordtokens::kInvalidRangeCancelLogLine)), log.indexOf("ERROR: invalid range"));
  flush();
  ASSERT_EQ(uploaded().size(), 1u);
  EXPECT_EQ(uploaded()[0], log);

  commit.answer = std::nullopt;
  startOn(5, 5, kSelectAll, "x");
  edit.editWordsFinishWithResumePlayback(false);
  flush();
  // The second log becomes an entry of its own and does not replace the first.
  EXPECT_EQ(uploaded().size(), 2u);
  EXPECT_EQ(store->valueAt(Path{"transcripts"}), wordsBefore);
}

// The host's uid is left unset although the database has a principal. The user still gets the
// alert and the edit still closes.
TEST_F(EditLogUpload, NobodySignedInUploadsNothing) {
  commit.answer = std::nullopt;
  startOn(5, 5, kSelectAll, "x");
  edit.editWordsFinishWithResumePlayback(false);
  EXPECT_EQ(host.errorAlerts.size(), 1u);
  EXPECT_FALSE(state.isEditing());
  flush();
  EXPECT_TRUE(uploaded().empty());
}

}  // namespace
