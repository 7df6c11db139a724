// The attribute toggles of the editing toolbar and the two file-wide removals on live words over
// the in-memory store: what each run writes (flags stored as true or absent, group ids in one
// update), undo giving each word its own earlier value back, the step's name only for a press,
// the redraws that differ by attribute and captions mode, the buttons' state for a selection, and
// the removals' texts, their missing undo and the table rebuilt on the next turn.

#include "WordCommandsFixture.h"

#include "model/QBSpeaker.h"
#include "model/QBTimeConversions.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "transcript/WordAttributeCommands.h"
#include "transcript/WordAttributes.h"
#include "transcript/WordEditingController.h"
#include "transcript/WordRemovals.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using clouddb::Value;
using wordattributes::AttributeButtons;
using wordattributes::ButtonState;
using wordattributes::WordFlag;

// The command host, with what the toggles and removals ask besides.
class AttributeHost : public CommandHost {
 public:
  using CommandHost::CommandHost;

  void recalculateCaptionStats() override { calls << "recalculateCaptionStats"; }
  void highlightFromWord(const QBWordPtr& first, const QBWordPtr& last, bool isForced) override {
    calls << QStringLiteral("highlight %1-%2 %3").arg(first->uuid(), last->uuid()).arg(isForced);
  }
  void confirmFileWideRemoval(const QString& message, const QString& informativeText, const QString& removeButton,
                              const QString& cancelButton, std::function<void()> remove) override {
    calls << "confirm";
    warning = {message, informativeText, removeButton, cancelButton};
    pendingRemove = std::move(remove);
  }
  void answer(bool remove) {
    if (auto run = std::exchange(pendingRemove, {}); run && remove) run();
  }
  void resetAllDeleteSpeakerRangeButtonStates() override { calls << "resetDeleteButtons"; }
  void reloadTranscriptTable() override { calls << "reloadTable"; }
  void refreshOverrideControls() override { calls << "refreshOverrideControls"; }

  wordattributes::RemovalWarning warning;
  std::function<void()> pendingRemove;
};

class WordAttributeCommandsTest : public WordCommandsFixture {
 protected:
  void SetUp() override {
    WordCommandsFixture::SetUp();
    if (HasFatalFailure()) return;
    auto host = std::make_unique<AttributeHost>(*ad_, *undo_);
    attributeHost_ = host.get();
    host_ = std::move(host);
    WordAttributeCommands::Hooks hooks;
    hooks.refreshWordAttributeButtons = [this] { host_->calls << "refreshButtons"; };
    hooks.createUUID = [] { return createUUID(); };
    commands_ = std::make_unique<WordAttributeCommands>(context(), std::move(hooks));
    removals_ = std::make_unique<WordRemovals>(context());
  }

  // Words "w0" … one second apart with these texts, stored; one speaker range from 0 and one
  // from 4 s (w4 on). The step history and the host's calls start empty.
  void setTexts(const QStringList& texts, const QStringList& groups = {}) {
    static const char* const kUuids[] = {"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9"};
    std::vector<WordFields> entries;
    for (qsizetype i = 0; i < texts.size(); ++i) entries.push_back({kUuids[i], texts[i], 0, 0, groups.value(i)});
    setWords(entries, {0, 4000});
    for (const QBWordPtr& w : allWords())
      if (!w->groupId().isEmpty())
        store_->setValueAt(path("transcripts/F/words/" + w->uuid() + "/group_id"), Value(w->groupId()));
    reset();
  }
  // Each word's flag in memory, checked against its record (true, or no key at all).
  std::vector<bool> flags(WordFlag flag) {
    std::vector<bool> out;
    const QString key = wordattributes::recordKey(flag);
    for (const QBWordPtr& w : allWords()) {
      const Value stored = record(w->uuid()).child(key);
      const bool live = wordattributes::flagOf(*w, flag);
      EXPECT_EQ(stored, live ? Value(true) : Value()) << w->uuid().toStdString() << " " << key.toStdString();
      out.push_back(live);
    }
    return out;
  }
  QStringList groupIds() {
    QStringList out;
    for (const QBWordPtr& w : allWords()) {
      const Value stored = record(w->uuid()).child("group_id");
      EXPECT_EQ(stored, w->groupId().isEmpty() ? Value() : Value(w->groupId())) << w->uuid().toStdString();
      out << w->groupId();
    }
    return out;
  }
  qsizetype count(const QString& call) const { return host_->calls.count(call); }
  void select(const WordList& words) { host_->selection = words; }
  void setLyricsRange(int rangeIndex) {
    auto lyrics = std::make_shared<QBSpeaker>();
    lyrics->setUuid(QBSpeaker::lyricsUUID());
    ad_->speakerRanges()->at(size_t(rangeIndex))->setSpeaker(lyrics);
  }
  void setCaptions(bool captionsMode, const QString& captionType, const QString& wordsMode, bool withPages) {
    host_->captionsMode = captionsMode;
    ad_->currentFile()->setCaptionType(captionType);
    ad_->currentFile()->setWordsMode(wordsMode);
    std::vector<QBCaptionPagePtr> pages;
    if (withPages) pages.push_back(std::make_shared<QBCaptionPage>());
    ad_->setCaptionPages(pages);
  }

  AttributeHost* attributeHost_ = nullptr;
  std::unique_ptr<WordAttributeCommands> commands_;
  std::unique_ptr<WordRemovals> removals_;
};

// ---- The flag toggles ----

struct FlagCase {
  WordFlag flag;
  const char* on;
  const char* off;
};

// Pressing a flag button on a mixed selection sets the flag on all, on an all-set selection clears
// it on all (the key removed); undo gives each word its own earlier value and redo the press's.
TEST_F(WordAttributeCommandsTest, FlagTogglesSwitchMixedOnAndAllOffWithUndoPerWord) {
  const FlagCase cases[] = {
      {WordFlag::Favorite, "Add Favorite Range", "Remove Favorite Range"},
      {WordFlag::Bold, "Bold", "Remove Bold"},
      {WordFlag::Italic, "Italic", "Remove Italic"},
      {WordFlag::Emphasis, "Emphasize", "Remove Emphasis"},
      {WordFlag::VerbatimOnly, "Make Verbatim Only", "Remove Verbatim Only"},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(wordattributes::recordKey(c.flag).toStdString());
    setTexts({"a", "b", "c", "d"});
    // Mixed: w1 set before, w2 not.
    commands_->toggleFlagForSelectedWords(c.flag, at({1}), wordattributes::kToggle, {});
    undo_->removeAllActions();
    stamps_ = 0;
    EXPECT_EQ(flags(c.flag), (std::vector<bool>{false, true, false, false}));

    commands_->toggleFlagForSelectedWords(c.flag, at({1, 2}), wordattributes::kToggle, {});
    EXPECT_EQ(db_->pendingWriteCount(), 1);
    EXPECT_EQ(flags(c.flag), (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(undo_->undoActionName(), c.on);
    EXPECT_EQ(undo_->undoCount(), 1u);

    undo_->undo();
    EXPECT_EQ(flags(c.flag), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(undo_->redoActionName(), c.on);
    undo_->redo();
    EXPECT_EQ(flags(c.flag), (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(undo_->undoActionName(), c.on);

    // All set: the press clears both, and undo sets both again.
    commands_->toggleFlagForSelectedWords(c.flag, at({1, 2}), wordattributes::kToggle, {});
    EXPECT_EQ(flags(c.flag), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(undo_->undoActionName(), c.off);
    undo_->undo();
    EXPECT_EQ(flags(c.flag), (std::vector<bool>{false, true, true, false}));
    undo_->undo();
    EXPECT_EQ(flags(c.flag), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(stamps_, 6);
  }
}

// Only the press (status -1) names its step; a call with a status names none.
TEST_F(WordAttributeCommandsTest, OnlyThePressNamesTheStep) {
  setTexts({"a", "b"});
  undo_->setGroupsByEvent(true);
  commands_->toggleFlagForSelectedWords(WordFlag::Bold, at({0}), wordattributes::kSet, {});
  EXPECT_TRUE(word("w0")->bold());
  EXPECT_TRUE(undo_->canUndo());
  EXPECT_EQ(undo_->undoActionName(), QString());
  undo_->closeAutomaticGroup();
  commands_->toggleGroupWordsForSelectedWords(at({1}), wordattributes::kSet, {});
  EXPECT_EQ(word("w1")->groupId().size(), 32);
  EXPECT_EQ(undo_->undoActionName(), QString());
  undo_->closeAutomaticGroup();
  undo_->setGroupsByEvent(false);

  commands_->toggleFlagForSelectedWords(WordFlag::Bold, at({0}), wordattributes::kToggle, {});
  EXPECT_FALSE(word("w0")->bold());
  EXPECT_EQ(undo_->undoActionName(), "Remove Bold");
  // An empty list does nothing at all.
  commands_->toggleFlagForSelectedWords(WordFlag::Bold, {}, wordattributes::kToggle, {});
  commands_->toggleGroupWordsForSelectedWords({}, wordattributes::kToggle, {});
  EXPECT_EQ(undo_->undoCount(), 3u);
  EXPECT_EQ(stamps_, 3);
}

// Bold, italic and emphasis on two or more words select the run again on the next turn (which
// locates and refreshes the buttons); on one word, and for favourite, the player is located to
// the first word and the buttons refreshed at once.
TEST_F(WordAttributeCommandsTest, RunSelectedAgainAfterBoldOfTwoWordsNotAfterFavorite) {
  setTexts({"a", "b", "c"});
  commands_->toggleFlagForSelectedWords(WordFlag::Bold, at({0, 1}), wordattributes::kToggle, {});
  EXPECT_EQ(host_->calls, QStringList({"reloadRows w0,w1"}));
  clock_.advance(0);
  EXPECT_EQ(host_->calls, QStringList({"reloadRows w0,w1", "highlight w0-w1 1"}));
  EXPECT_EQ(ad_->selectionWordStart(), word("w0"));
  EXPECT_EQ(ad_->selectionWordEnd(), word("w1"));

  for (WordFlag flag : {WordFlag::Favorite, WordFlag::Italic}) {
    host_->calls.clear();
    const WordList words = flag == WordFlag::Favorite ? at({1, 2}) : at({1});
    commands_->toggleFlagForSelectedWords(flag, words, wordattributes::kToggle, {});
    clock_.advance(0);
    EXPECT_EQ(host_->calls, QStringList({"reloadRows " + CommandHost::uuids(words), "locate 1000", "refreshButtons"}));
  }
}

// Emphasis recomputes the caption statistics only in a file with open captions and pages.
TEST_F(WordAttributeCommandsTest, EmphasisRecalculatesStatisticsOnlyForOpenCaptionsWithPages) {
  struct Case {
    const char* captionType;
    bool withPages;
    bool recalculates;
  };
  for (const Case& c : {Case{"open", true, true}, Case{"open", false, false}, Case{"closed", true, false},
                        Case{"", true, false}}) {
    SCOPED_TRACE(std::string(c.captionType) + (c.withPages ? " with pages" : " no pages"));
    setTexts({"a", "b"});
    setCaptions(true, QString::fromLatin1(c.captionType), QStringLiteral("clean"), c.withPages);
    commands_->toggleFlagForSelectedWords(WordFlag::Emphasis, at({0}), wordattributes::kToggle, {});
    EXPECT_EQ(count("recalculateCaptionStats"), c.recalculates ? 1 : 0);
    EXPECT_TRUE(word("w0")->emphasis());
  }
}

// Verbatim only in clean captions takes a snapshot and lays the pages out again, and registers the
// page restore before its own inverse (undo puts the flags back, then the pages; the undo gives
// the caption texts of all words). In verbatim captions or outside captions mode: neither.
TEST_F(WordAttributeCommandsTest, VerbatimOnlyLaysOutCleanCaptionsOnly) {
  setTexts({"a", "b", "c"});
  setCaptions(true, QStringLiteral("closed"), QStringLiteral("clean"), true);
  host_->relayoutChangesPages = true;
  commands_->toggleFlagForSelectedWords(WordFlag::VerbatimOnly, at({0, 1}), wordattributes::kToggle, {});
  EXPECT_EQ(host_->calls, QStringList({"snapshot", "relayout w0,w1", "registerPageRestore snapshot -1 Make Verbatim Only 0",
                                       "reloadRows w0,w1", "reloadCaptions", "locate 0", "refreshButtons",
                                       "refreshOverrideControls"}));
  EXPECT_EQ(flags(WordFlag::VerbatimOnly), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(undo_->undoActionName(), "Make Verbatim Only");

  host_->calls.clear();
  undo_->undo();
  EXPECT_EQ(flags(WordFlag::VerbatimOnly), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(host_->calls, QStringList({"nameCaptions w0,w1,w2", "registerPageRestore none -1 Remove Verbatim Only 0",
                                       "reloadRows w0,w1", "reloadCaptions", "locate 0", "refreshButtons",
                                       "refreshOverrideControls", "pagesRestored"}));
  host_->calls.clear();
  undo_->redo();
  EXPECT_EQ(flags(WordFlag::VerbatimOnly), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(host_->calls.mid(0, 2), QStringList({"snapshot", "relayout w0,w1"}));

  for (const auto& [captionsMode, wordsMode] : {std::pair{true, "verbatim"}, std::pair{false, "clean"}}) {
    SCOPED_TRACE(wordsMode);
    setTexts({"a", "b", "c"});
    setCaptions(captionsMode, QStringLiteral("closed"), QString::fromLatin1(wordsMode), true);
    commands_->toggleFlagForSelectedWords(WordFlag::VerbatimOnly, at({0, 1}), wordattributes::kToggle, {});
    EXPECT_EQ(host_->calls, QStringList({"registerPageRestore none -1 Make Verbatim Only 0", "reloadRows w0,w1",
                                         "locate 0", "refreshButtons", "refreshOverrideControls"}));
    undo_->undo();
    EXPECT_EQ(count("nameCaptions w0,w1,w2"), 0);
    EXPECT_EQ(count("pagesRestored"), 0);
  }
}

// ---- Grouping ----

// Three ungrouped words get one fresh 32-digit id in one update; the press on any one of them
// again dissolves the group in every word of the file that carries it, selected or not; undo and
// redo give each word its own id back.
TEST_F(WordAttributeCommandsTest, GroupingThreeWordsAndUngroupingReachesEveryMember) {
  setTexts({"a", "b", "c", "d", "e"}, {"", "", "", "", "OTHER"});
  commands_->toggleGroupWordsForSelectedWords(at({1, 2, 3}), wordattributes::kToggle, {});
  EXPECT_EQ(db_->pendingWriteCount(), 1);
  const QString id = word("w1")->groupId();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch()) << id.toStdString();
  EXPECT_EQ(groupIds(), QStringList({"", id, id, id, "OTHER"}));
  EXPECT_EQ(undo_->undoActionName(), "Group Words");
  // Two or more words: the pages follow in captions mode only.
  EXPECT_EQ(host_->calls, QStringList({"reloadRows w1,w2,w3", "locate 1000", "refreshButtons"}));

  undo_->undo();
  EXPECT_EQ(groupIds(), QStringList({"", "", "", "", "OTHER"}));
  undo_->redo();
  EXPECT_EQ(groupIds(), QStringList({"", id, id, id, "OTHER"}));

  host_->calls.clear();
  host_->captionsMode = true;
  commands_->toggleGroupWordsForSelectedWords(at({2}), wordattributes::kToggle, {});
  EXPECT_EQ(groupIds(), QStringList({"", "", "", "", "OTHER"}));
  EXPECT_EQ(undo_->undoActionName(), "Ungroup Words");
  EXPECT_EQ(host_->calls, QStringList({"relayout w1,w2,w3", "reloadRows w1,w2,w3", "locate 2000", "refreshButtons"}));
  undo_->undo();
  EXPECT_EQ(groupIds(), QStringList({"", id, id, id, "OTHER"}));
  undo_->redo();
  EXPECT_EQ(groupIds(), QStringList({"", "", "", "", "OTHER"}));
}

// A grouped and an ungrouped word selected: the press ungroups; the ungrouped word is not written.
TEST_F(WordAttributeCommandsTest, MixedSelectionUngroupsWithoutWritingTheUngroupedWord) {
  setTexts({"a", "b", "c", "d"}, {"G", "G", "", "G"});
  // A value only the store has: a write of the word would remove it.
  store_->setValueAt(path("transcripts/F/words/w2/group_id"), Value(QStringLiteral("store only")));
  commands_->toggleGroupWordsForSelectedWords(at({1, 2}), wordattributes::kToggle, {});
  EXPECT_EQ(undo_->undoActionName(), "Ungroup Words");
  for (const char* uuid : {"w0", "w1", "w3"}) EXPECT_EQ(record(QString::fromLatin1(uuid)).child("group_id"), Value());
  EXPECT_EQ(record("w2").child("group_id"), Value(QStringLiteral("store only")));
  EXPECT_EQ(host_->calls, QStringList({"reloadRows w0,w1,w3", "locate 1000", "refreshButtons"}));
  // One word alone can be grouped.
  commands_->toggleGroupWordsForSelectedWords(at({2}), wordattributes::kToggle, {});
  EXPECT_EQ(word("w2")->groupId().size(), 32);
}

// ---- The button actions and their guards ----

TEST_F(WordAttributeCommandsTest, ButtonGuardsRefuseOverriddenWordsAndLyricsRanges) {
  setTexts({"a", "b", "c", "d", "e"});
  word("w1")->setIsOverridden(true);
  select(at({0, 1}));
  for (WordFlag flag : {WordFlag::Bold, WordFlag::Italic, WordFlag::Emphasis})
    commands_->buttonPressedToggle(flag);
  EXPECT_EQ(undo_->undoCount(), 0u);
  // Favourite, group and verbatim only have no override guard.
  commands_->buttonPressedToggle(WordFlag::Favorite);
  commands_->buttonPressedToggleGroupWords();
  commands_->buttonPressedToggle(WordFlag::VerbatimOnly);
  EXPECT_EQ(undo_->undoCount(), 3u);

  setLyricsRange(1);
  select(at({4}));
  commands_->buttonPressedToggle(WordFlag::VerbatimOnly);
  EXPECT_FALSE(word("w4")->verbatimOnly());
  commands_->buttonPressedToggle(WordFlag::Bold);
  EXPECT_TRUE(word("w4")->bold());
  EXPECT_EQ(undo_->undoCount(), 4u);
}

// What the six buttons show: on when every selected word has the flag (group: any grouped word),
// all off without a selection; enabled unless a caption popover is open, the file is viewed only
// or an overridden word is selected (verbatim only also not for a Lyrics range); favourite or
// emphasis shown by the caption type.
TEST_F(WordAttributeCommandsTest, ButtonStatesForTheSelection) {
  setTexts({"a", "b", "c", "d", "e"}, {"", "G", "", "", ""});
  for (const QBWordPtr& w : at({0, 1})) {
    w->setBold(true);
    w->setFavorite(true);
  }
  word("w0")->setItalic(true);
  const ButtonState onEnabled{true, true, false}, offEnabled{false, true, false}, offHidden{false, true, true};

  select(at({0, 1}));
  AttributeButtons b = commands_->attributeButtons();
  EXPECT_EQ(b.bold, onEnabled);
  EXPECT_EQ(b.favorite, onEnabled);
  EXPECT_EQ(b.italic, offEnabled);  // w1 is not italic
  EXPECT_EQ(b.groupWords, onEnabled);
  EXPECT_EQ(b.emphasis, offHidden);
  EXPECT_EQ(b.verbatimOnly, offEnabled);

  select({});
  b = commands_->attributeButtons();
  for (const ButtonState* s : {&b.bold, &b.italic, &b.favorite, &b.groupWords, &b.verbatimOnly})
    EXPECT_EQ(*s, offEnabled);

  struct EnablingCase {
    const char* name;
    std::function<void()> arrange;
    bool verbatimEnabled;
    bool othersEnabled;
  };
  const EnablingCase cases[] = {
      {"popover", [&] { ad_->setCaptionEditorPopoverOpen(true); }, false, false},
      {"viewing only", [&] { ad_->setIsViewingOnly(true); }, false, false},
      {"overridden", [&] { word("w2")->setIsOverridden(true); }, false, false},
      {"lyrics", [&] { setLyricsRange(1); }, false, true},
      {"editable", [] {}, true, true},
  };
  for (const EnablingCase& c : cases) {
    SCOPED_TRACE(c.name);
    setTexts({"a", "b", "c", "d", "e"});
    ad_->setCaptionEditorPopoverOpen(false);
    ad_->setIsViewingOnly(false);
    c.arrange();
    select(at({2, 4}));
    b = commands_->attributeButtons();
    for (const ButtonState* s : {&b.bold, &b.italic, &b.emphasis, &b.favorite, &b.groupWords})
      EXPECT_EQ(s->enabled, c.othersEnabled);
    EXPECT_EQ(b.verbatimOnly.enabled, c.verbatimEnabled);
  }

  for (const auto& [captionType, favoriteHidden] :
       {std::pair{"open", true}, std::pair{"closed", false}, std::pair{"", false}}) {
    ad_->currentFile()->setCaptionType(QString::fromLatin1(captionType));
    b = commands_->attributeButtons();
    EXPECT_EQ(b.favorite.hidden, favoriteHidden) << captionType;
    EXPECT_EQ(b.emphasis.hidden, !favoriteHidden) << captionType;
  }
}

// ---- The file-wide removals ----

struct RemovalCase {
  const char* language;
  QStringList before;
  QStringList after;
  QStringList groups = {};
};

// The full stop of every word goes and the word taking the capital for the next word is
// lower-cased whole where that is allowed; all in one update, with no undo step.
TEST_F(WordAttributeCommandsTest, RemovingPunctuationByExample) {
  const RemovalCase cases[] = {
      {"en-US", {"end.", "The", "dog."}, {"end", "the", "dog"}},
      {"de", {"end.", "The", "dog."}, {"end", "The", "dog"}},
      // The whole text lower-cased; refused words keep theirs while the stop still goes.
      {"en-US", {"end.", "ThE", "x"}, {"end", "the", "x"}},
      {"en-US", {"end.", "I", "went."}, {"end", "I", "went"}},
      {"en-US", {"end.", "NASA", "x"}, {"end", "NASA", "x"}},
      {"en-US", {"wait...", "Then"}, {"wait..", "then"}},
      {"en-US", {"yes?", "No!", "No,", "end.\u201D", "Then"}, {"yes?", "No!", "No,", "end.\u201D", "Then"}},
      // A next word that starts its group (the word before is of another group) keeps its capital.
      {"en-US", {"end.", "The", "dog"}, {"end", "The", "dog"}, {"A", "B", "B"}},
      {"en-US", {"end.", "The", "dog"}, {"end", "the", "dog"}, {"B", "B", "B"}},
      // A word with no text is left alone.
      {"en-US", {"", "The", "end."}, {"", "The", "end"}},
      // A lower-cased word that ends in a stop loses it in turn.
      {"en-US", {"a.", "B.", "C"}, {"a", "b", "c"}},
      // The Dutch clitic passes the capital on.
      {"nl", {"woord.", "'s", "Morgens"}, {"woord", "'s", "morgens"}},
  };
  for (const RemovalCase& c : cases) {
    SCOPED_TRACE((c.before.join('|') + " " + c.language).toStdString());
    setTexts(c.before, c.groups);
    ad_->currentFile()->setLanguage(QString::fromLatin1(c.language));
    removals_->removePunctuation();
    EXPECT_EQ(host_->calls, QStringList({"confirm"}));
    EXPECT_EQ(attributeHost_->warning.message, "Are you sure you want to remove all punctuation on this file?");
    EXPECT_EQ(attributeHost_->warning.informativeText, "You cannot undo this action.");
    EXPECT_EQ(attributeHost_->warning.removeButton, "Remove");
    EXPECT_EQ(attributeHost_->warning.cancelButton, "Cancel");
    attributeHost_->answer(true);
    EXPECT_LE(db_->pendingWriteCount(), 1);
    EXPECT_EQ(names(), c.after);
    EXPECT_EQ(storedNames(), c.after);
    EXPECT_EQ(undo_->undoCount(), 0u);
    EXPECT_EQ(stamps_, 1);
  }
}

// Cancelling changes nothing; a file viewed only by the time of the answer, or another file open
// by then, changes nothing either.
TEST_F(WordAttributeCommandsTest, RemovalsChangeNothingUnlessConfirmedOnTheSameEditableFile) {
  setTexts({"end.", "The"});
  word("w0")->setFavorite(true);
  removals_->removePunctuation();
  attributeHost_->answer(false);
  removals_->removeFavoriteRanges();
  ad_->setIsViewingOnly(true);
  attributeHost_->answer(true);
  ad_->setIsViewingOnly(false);
  removals_->removePunctuation();
  ad_->setCurrentFile(std::make_shared<QBFile>());
  attributeHost_->answer(true);
  clock_.advance(0);
  EXPECT_EQ(names(), QStringList({"end.", "The"}));
  EXPECT_TRUE(word("w0")->favorite());
  EXPECT_EQ(stamps_, 0);
  EXPECT_EQ(host_->calls, QStringList({"confirm", "confirm", "confirm"}));
}

// The finish: stamp and delete-button states at once; on the next turn, once, the row heights
// emptied, the current text view cleared with its log line and the whole table reloaded. Removing
// favourite ranges writes only the favourite words. Neither leaves an undo step.
TEST_F(WordAttributeCommandsTest, RemovingFavoriteRangesWritesOnlyThoseWordsAndRebuildsTheTableNextTurn) {
  setTexts({"a", "b", "c"});
  for (const QBWordPtr& w : at({0, 2})) {
    w->setFavorite(true);
    store_->setValueAt(path("transcripts/F/words/" + w->uuid() + "/favorite"), Value(true));
  }
  // A value only the store has: a write of w1 would remove it.
  store_->setValueAt(path("transcripts/F/words/w1/favorite"), Value(QStringLiteral("store only")));
  ad_->setRowHeight(QStringLiteral("r0"), 40);
  ad_->setDebugCharacterEditing(QString());

  removals_->removeFavoriteRanges();
  EXPECT_EQ(attributeHost_->warning.message, "Are you sure you want to remove all favorite ranges on this file?");
  attributeHost_->answer(true);
  EXPECT_EQ(host_->calls, QStringList({"confirm", "resetDeleteButtons"}));
  EXPECT_FALSE(ad_->rowHeights().isEmpty());
  clock_.advance(0);
  EXPECT_EQ(host_->calls, QStringList({"confirm", "resetDeleteButtons", "reloadTable"}));
  EXPECT_TRUE(ad_->rowHeights().isEmpty());
  EXPECT_EQ(ad_->currentTextView(), nullptr);
  EXPECT_EQ(ad_->debugCharacterEditing(), "*****\nin removeFavoriteRanges: self.currentTextView assigned to nil\n");

  for (const char* uuid : {"w0", "w2"}) {
    EXPECT_FALSE(word(QString::fromLatin1(uuid))->favorite());
    EXPECT_EQ(record(QString::fromLatin1(uuid)).child("favorite"), Value());
  }
  EXPECT_EQ(record("w1").child("favorite"), Value(QStringLiteral("store only")));
  EXPECT_EQ(undo_->undoCount(), 0u);
  EXPECT_EQ(stamps_, 1);
  clock_.advance(0);
  EXPECT_EQ(count("reloadTable"), 1);
}

// In captions mode the changed words' caption texts follow their new texts (the pages keep their
// layout); outside it they are not asked for.
TEST_F(WordAttributeCommandsTest, RemovingPunctuationRefreshesCaptionTextsInCaptionsMode) {
  for (const bool captions : {true, false}) {
    SCOPED_TRACE(captions);
    setTexts({"end.", "The", "dog", "x."});
    host_->captionsMode = captions;
    removals_->removePunctuation();
    attributeHost_->answer(true);
    clock_.advance(0);
    const QStringList expected = captions
        ? QStringList({"confirm", "nameCaptions w0,w1,w3", "reloadCaptions", "resetDeleteButtons", "reloadTable"})
        : QStringList({"confirm", "resetDeleteButtons", "reloadTable"});
    EXPECT_EQ(host_->calls, expected);
    EXPECT_EQ(names(), QStringList({"end", "the", "dog", "x"}));
  }
}

// ---- Through the editing controller ----

// Every entry point refuses while the file is viewed only and writes nothing; the refresh hands
// the window the buttons' record.
TEST_F(WordAttributeCommandsTest, ViewOnlyFileRunsNoAttributeCommand) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
  PlaybackController playback(*ad_, defaults);
  WordEditingController editing(*ad_, *undo_, playback);
  NoChangeWordEditCommit commit;
  editing.setEditHost(*host_, commit);
  int stamps = 0;
  editing.setUpdateCurrentFileTimestamp([&stamps] { ++stamps; });
  std::vector<AttributeButtons> shown;
  QObject::connect(&editing, &WordEditingController::wordAttributeButtonsRefreshRequested,
                   [&](const AttributeButtons& buttons) { shown.push_back(buttons); });
  setTexts({"end.", "The"});
  select(at({0, 1}));

  auto runAll = [&] {
    editing.toggleBold();
    editing.toggleItalic();
    editing.toggleEmphasis();
    editing.toggleFavorite();
    editing.toggleGroupWords();
    editing.toggleVerbatimOnly();
    editing.removeFavoriteRanges();
    attributeHost_->answer(true);
    editing.removePunctuation();
    attributeHost_->answer(true);
  };
  ad_->setIsViewingOnly(true);
  runAll();
  clock_.advance(0);
  EXPECT_EQ(names(), QStringList({"end.", "The"}));
  EXPECT_FALSE(word("w0")->bold());
  EXPECT_EQ(undo_->undoCount(), 0u);
  EXPECT_EQ(stamps, 0);
  EXPECT_EQ(count("confirm"), 0);

  ad_->setIsViewingOnly(false);
  runAll();
  EXPECT_EQ(names(), QStringList({"end", "the"}));
  EXPECT_TRUE(word("w0")->bold() && word("w0")->italic() && word("w0")->emphasis() && word("w0")->verbatimOnly());
  EXPECT_EQ(word("w0")->groupId().size(), 32);
  EXPECT_EQ(undo_->undoCount(), 6u);
  EXPECT_EQ(stamps, 8);

  shown.clear();
  editing.refreshWordAttributeButtons();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].bold.on && shown[0].bold.enabled);
  EXPECT_FALSE(shown[0].favorite.on);  // favourite was toggled on, then removed file-wide
}

}  // namespace
