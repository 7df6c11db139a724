// Words overrides through caption editing on the in-memory store: the add action's refusals and its
// cards, create, edit and remove each one undo step record for record, the span beside what stays,
// a viewing computer, the removal question, and the button's forms.
#include "CaptionPageEditsFixture.h"

#include "captions/CaptionEditorPresenter.h"
#include "captions/CustomTextRuns.h"
#include "captions/OverrideControlsRules.h"
#include "captions/WordsOverrideSpan.h"
#include "model/QBCaptionWordsOverride.h"
#include "state/ViewingModes.h"
#include "support/LogCapture.h"

namespace {

// Takes the place of the editor's popovers. Each call is appended to one ordered list as a short
// string, so a test can compare the whole sequence at once, while the arguments of only the latest
// call are kept.
class RecordingPresenter : public CaptionEditorPresenter {
 public:
  void presentWordsOverridePopoverForWords(const WordList& w, const QList<QBStyledText>& texts,
                                           const QString& prefix) override {
    words = w;
    cards = texts;
    speakerNamePrefix = prefix;
    calls << "present";
  }
  void reopenWordsOverridePopover(const QBCaptionWordsOverridePtr& o, int64_t active) override {
    reopened = o;
    calls << QStringLiteral("reopen %1").arg(active);
  }
  void reopenCustomCaptionPopoverForPage(const QBCaptionPagePtr& page) override {
    calls << "reopenCustom " + page->uuid();
  }
  WordList words;
  QList<QBStyledText> cards;
  QString speakerNamePrefix;
  QBCaptionWordsOverridePtr reopened;
  // Grows for the whole test. Helpers that go through the add action leave a "present" in it, so
  // tests that check later calls clear it first.
  QStringList calls;
};

// Drives the editing object the way the user interface would and reads the result from three
// sides: the state in memory, the records in the store and the undo stack.
class WordsOverrides : public CaptionPageEditsFixture {
 public:
  void SetUp() override {
    CaptionPageEditsFixture::SetUp();
    // This gap accounts for the frame numbers below: one override split in two ends at 134 and
    // starts again at 136, and a page after an override ending at 170 may start at 172 at the
    // earliest.
    settings->setMinGapFrames(2);
    // An empty list, not an absent one: the helpers and tests dereference the list without
    // checking that it is there.
    state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{});
    editing->setEditorPresenter(&presenter);
  }
  // Reads what was written to the store, not the objects in memory, so a change that was never
  // saved shows up as a difference.
  clouddb::Value storedOverrides() {
    clock.advance(0);
    return store->valueAt({"transcripts", "F", "captions", "words_overrides"});
  }
  // Both ends are included. The current word is left as it was, so a test can have a current word
  // outside the selection.
  void selectWords(int first, int last) {
    state.setSelectionWordStart(word(first));
    state.setSelectionWordEnd(word(last));
  }
  // Null for no override and also for two or more, so asserting on the result checks the count as
  // well. Tests that dereference it directly rely on there being exactly one.
  QBCaptionWordsOverridePtr onlyOverride() const {
    return state.captionWordsOverrides()->size() == 1 ? state.captionWordsOverrides()->front() : nullptr;
  }
  // "start-end:line|line" of every page, words shown by uuid.
  QStringList frames() const {
    // Follows the order of the page list. The pages p0 and p1 come first, so index 2 is the page
    // that replaced p2.
    QStringList out;
    for (const QBCaptionPagePtr& page : *state.captionPages())
      out << QStringLiteral("%1-%2:%3").arg(page->startFrame()).arg(page->endFrame()).arg(page->assembledLines().join('|'));
    return out;
  }
  // Overrides the words of page p2 (w4 to w6) with one card.
  void overridePageTwo(const QString& text = QStringLiteral("Hello there")) {
    // Goes through the add action, so the words and the prefix are those the presenter was handed.
    // It leaves w5 current, one step on the undo stack and a "present" in the recorded calls. A
    // failed assertion here ends only this helper, not the test that called it.
    state.setCurrentWord(word(5));
    editing->overrideAdd();
    ASSERT_EQ(presenter.words.size(), 3u);
    editing->createWordsOverrideForWords(presenter.words, {QBStyledText(text)}, presenter.speakerNamePrefix);
  }
  RecordingPresenter presenter;
};

// Only w5 is current, yet the add action widens to w4, w5 and w6, all the words of its page.
// Creating the override, undoing it and redoing it are then compared with whole snapshots of the
// store.
TEST_F(WordsOverrides, OneWordOfAPageOverridesTheWholePageAndUndoesRecordForRecord) {
  const clouddb::Value pagesBefore = storedPages();
  word(5)->setBold(true);
  state.setCurrentWord(word(5));
  editing->overrideAdd();
  ASSERT_EQ(presenter.calls, QStringList{"present"});
  EXPECT_EQ(presenter.words, (WordList{word(4), word(5), word(6)}));
  ASSERT_EQ(presenter.cards.size(), 1);
  // The card carries the page's text with its line break, and the word's bold as a run: offset 3
  // skips "w4 ", and length 2 covers "w5".
  EXPECT_EQ(presenter.cards[0], QBStyledText("w4 w5\nw6", {{3, 2, true, false}}));
  EXPECT_EQ(presenter.speakerNamePrefix, QString());
  EXPECT_TRUE(window.calls.contains("select w4-w6"));

  editing->createWordsOverrideForWords(presenter.words, {QBStyledText("Hello there")}, "");
  const QBCaptionWordsOverridePtr created = onlyOverride();
  ASSERT_TRUE(created);
  // The new page takes over the span of p2, 100 to 170, and its neighbours keep their frames and
  // lines.
  EXPECT_EQ(frames(), (QStringList{"0-45:w0 w1", "50-95:w2|w3", "100-170:Hello there", "175-195:w7"}));
  for (int i : {4, 5, 6}) {
    EXPECT_TRUE(word(i)->isOverridden());
    EXPECT_FALSE(word(i)->captionPage());
  }
  const QString pageUUID = created->captionPages().first()->uuid();
  // The old page's record is deleted, not reused: the override's page is stored under a uuid of
  // its own.
  EXPECT_TRUE(storedPages().child("p2").isNull());
  const clouddb::Value record = storedOverrides().child(created->uuid());
  // Words and pages are stored as maps from uuid to position, so w4, w5 and w6 hold 0, 1 and 2.
  // The fallback of -1 keeps a missing entry from passing as position 0.
  EXPECT_EQ(record.child("overridden_word_uuids").child("w6").toInt(-1), 2);
  EXPECT_EQ(record.child("page_uuids").child(pageUUID).toInt(-1), 0);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Override Words"));
  const clouddb::Value pagesAfter = storedPages();

  undo.undo();
  EXPECT_EQ(storedPages(), pagesBefore);
  EXPECT_TRUE(storedOverrides().child(created->uuid()).isNull());
  EXPECT_TRUE(state.captionWordsOverrides()->empty());
  EXPECT_FALSE(word(5)->isOverridden());
  // Undo puts the word back on p2 itself, not on a newly laid out page with the same content.
  EXPECT_EQ(word(5)->captionPage(), page("p2"));
  undo.redo();
  EXPECT_EQ(storedPages(), pagesAfter);
  ASSERT_TRUE(onlyOverride());
  EXPECT_EQ(onlyOverride()->uuid(), created->uuid());  // the same uuid
  EXPECT_EQ(storedOverrides().child(created->uuid()), record);
}

// With one card before and after, the page and its uuid survive and only the text changes. With
// another number of cards the pages are made anew, and undo has to bring back the old page uuid as
// well as the text.
TEST_F(WordsOverrides, EditKeepsThePagesForTheSameCountAndRebuildsForAnother) {
  overridePageTwo();
  const QBCaptionWordsOverridePtr o = onlyOverride();
  ASSERT_TRUE(o);
  const QString pageUUID = o->captionPages().first()->uuid();
  const clouddb::Value created = storedPages();
  const clouddb::Value record = storedOverrides();

  editing->updateWordsOverride(o, {QBStyledText("Bye\nnow")}, "");
  EXPECT_EQ(o->captionPages().first()->uuid(), pageUUID);
  EXPECT_EQ(frames()[2], QStringLiteral("100-170:Bye|now"));
  EXPECT_EQ(storedOverrides(), record);  // the record is not rewritten
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit Override"));
  undo.undo();
  EXPECT_EQ(storedPages(), created);
  undo.redo();

  // The blank card in the middle is dropped, so three cards give two pages. The span 100 to 170 is
  // shared around the gap of 2: 100 to 134 and 136 to 170, 34 frames each.
  editing->updateWordsOverride(o, {QBStyledText("One"), QBStyledText(""), QBStyledText("Two")}, "");
  ASSERT_EQ(onlyOverride()->captionPages().size(), 2);
  EXPECT_EQ(frames().mid(2, 2), (QStringList{"100-134:One", "136-170:Two"}));
  EXPECT_FALSE(onlyOverride()->captionPages().contains(page(pageUUID)));
  EXPECT_TRUE(storedOverrides().child(o->uuid()).child("page_uuids").child(pageUUID).isNull());
  undo.undo();
  ASSERT_TRUE(onlyOverride());
  EXPECT_EQ(onlyOverride()->uuid(), o->uuid());
  EXPECT_EQ(onlyOverride()->captionPages().first()->uuid(), pageUUID);
  EXPECT_EQ(storedOverrides(), record);

  // An editor emptied of text changes nothing.
  undo.removeAllActions();
  // Taken after the undo stack was emptied, so an undo step found below could come only from this
  // edit. A card holding just a line break counts as blank, like an empty one.
  const clouddb::Value before = storedPages();
  editing->updateWordsOverride(onlyOverride(), {QBStyledText("\n"), QBStyledText("")}, "");
  EXPECT_EQ(storedPages(), before);
  EXPECT_FALSE(undo.canUndo());
}

// The start set by hand has to survive two handovers: from p2 to the override's page, then from
// that page to the one laid out when the override is removed.
TEST_F(WordsOverrides, RemoveLaysTheWordsOutAgainCarryingAHandSetStart) {
  page("p2")->setStartFrame(98);
  page("p2")->setManualTimingAdjustments(QBManualTimingAdjustmentStart);
  // The start and its flag were set on the model directly. Saving here puts them in the store, so
  // the snapshot below, which the last undo must reach, includes them.
  editing->saveAllCaptionPages();
  const clouddb::Value before = storedPages();
  overridePageTwo();
  // The override starts at 98, the hand-set start, and not at 100, where p2 began before.
  EXPECT_EQ(frames()[2], QStringLiteral("98-170:Hello there"));
  EXPECT_EQ(onlyOverride()->captionPages().first()->manualTimingAdjustments(), uint64_t(QBManualTimingAdjustmentStart));
  const clouddb::Value overridden = storedPages();
  const QString uuid = onlyOverride()->uuid();

  // Handed the override as it stands in the file's own list, which the removal changes.
  editing->deleteWordsOverride(state.captionWordsOverrides()->front());
  EXPECT_TRUE(state.captionWordsOverrides()->empty());
  EXPECT_TRUE(storedOverrides().child(uuid).isNull());
  EXPECT_FALSE(word(4)->isOverridden());
  ASSERT_TRUE(word(4)->captionPage());
  // The words are laid out on a page again, and it starts at 98 with the manual flag still set, so
  // a later relayout can tell the start was chosen by hand.
  EXPECT_EQ(word(4)->captionPage()->startFrame(), 98);
  EXPECT_TRUE(word(4)->captionPage()->manualTimingAdjustments() & QBManualTimingAdjustmentStart);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Remove Override"));
  const clouddb::Value removed = storedPages();
  undo.undo();
  EXPECT_EQ(storedPages(), overridden);
  ASSERT_TRUE(onlyOverride());
  EXPECT_EQ(onlyOverride()->uuid(), uuid);
  EXPECT_TRUE(word(4)->isOverridden());
  undo.redo();
  EXPECT_EQ(storedPages(), removed);
  // Two steps back from the redone removal: the first restores the override, the second takes back
  // its creation and returns to the saved pages.
  undo.undo();
  undo.undo();
  EXPECT_EQ(storedPages(), before);
}

// A removal that cannot lay anything out must leave no trace: the override stays in the list, the
// stored pages are unchanged and no undo step is added.
TEST_F(WordsOverrides, ADeclinedRelayoutLeavesTheOverrideIntact) {
  // An override left with neither words nor pages (its record named none that still exist): the
  // relayout has nothing to do and declines.
  auto empty = std::make_shared<QBCaptionWordsOverride>();
  empty->setUuid("empty");
  state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{empty});
  const clouddb::Value pages = storedPages();
  testsupport::LogCapture log;
  editing->deleteWordsOverride(empty);
  EXPECT_TRUE(log.contains(QStringLiteral("override delete: relayout declined, override left intact (expected unreachable)")));
  EXPECT_EQ(state.captionWordsOverrides()->size(), 1u);
  EXPECT_EQ(storedPages(), pages);
  EXPECT_FALSE(undo.canUndo());
  // The next removal lays its words out as usual, with no carry left from the declined one.
  overridePageTwo();
  // The empty override is still first in the list, so there are two now and the helper for a
  // single override would answer null. The new one is at the back.
  const QBCaptionWordsOverridePtr made = state.captionWordsOverrides()->back();
  editing->deleteWordsOverride(made);
  ASSERT_TRUE(word(4)->captionPage());
  // The page p2 had no hand-set timing here, so a flag on the new page could only have been left
  // over from the declined removal.
  EXPECT_EQ(word(4)->captionPage()->manualTimingAdjustments(), 0u);
}

// The card arrives as "- Hello" with the prefix "- ". The prefix is split off into the line's
// speaker name, leaving "Hello" as the custom text, and the two are joined again when the line is
// assembled.
TEST_F(WordsOverrides, ThePrefixCountsButIsNotStored) {
  editing->createWordsOverrideForWords({word(4), word(5), word(6)}, {QBStyledText("- Hello")}, "- ");
  ASSERT_TRUE(onlyOverride());
  const QBCaptionPagePtr made = onlyOverride()->captionPages().first();
  EXPECT_EQ(made->captionLines().first()->speakerName(), QStringLiteral("- "));
  EXPECT_EQ(made->captionLines().first()->customText()->text, QStringLiteral("Hello"));
  EXPECT_EQ(made->assembledLines(), QStringList{"- Hello"});
  const clouddb::Value lines = storedPages().child(made->uuid()).child("lines");
  // Without this check the loop could run over nothing and pass without having compared any text.
  ASSERT_TRUE(lines.isObject());
  for (const auto& [uuid, line] : lines.toObject())
    EXPECT_EQ(customtext::attributedCustomTextFromRuns(line.child("custom_text_runs")).text, QStringLiteral("Hello"));
}

TEST_F(WordsOverrides, TheSpanStopsAtAnOverrideBesideIt) {
  overridePageTwo();  // 100-170
  // A cut just before w7's start would pull its page's start back into the gap after the override.
  settings->setShotChangeBoundaryFrames(6);
  // With a boundary of 6, the start at 175 lies in the zone of the cut at 171. The legal starts
  // nearby are 171, on the cut, and 165, 6 before it. Both come before 172, so the bound from the
  // neighbouring override has to win over the cut.
  state.setShotChangeFrames(std::vector<qint64>{171});
  editing->createWordsOverrideForWords({word(7)}, {QBStyledText("Bo")}, "");
  ASSERT_EQ(state.captionWordsOverrides()->size(), 2u);
  const QBCaptionPagePtr made = state.captionWordsOverrides()->back()->captionPages().first();
  EXPECT_GE(made->startFrame(), 172);  // the override's end and the gap
}

// The override is made before the file becomes view-only, so that edit, remove and reopen have a
// real target and are refused for the mode, not for want of an override.
TEST_F(WordsOverrides, AViewingComputerWritesNothing) {
  overridePageTwo();
  undo.removeAllActions();
  const clouddb::Value pages = storedPages();
  const clouddb::Value overrides = storedOverrides();
  state.setIsViewingOnly(true);
  testsupport::LogCapture log;
  // The add action in the helper has already recorded a "present", which would spoil the check
  // that nothing is presented below.
  presenter.calls.clear();
  state.setCurrentWord(word(1));
  editing->overrideAdd();
  EXPECT_TRUE(log.contains(QStringLiteral("override: file is view-only")));
  editing->createWordsOverrideForWords({word(0), word(1)}, {QBStyledText("x")}, "");
  editing->updateWordsOverride(onlyOverride(), {QBStyledText("x")}, "");
  editing->deleteWordsOverride(onlyOverride());
  editing->reopenWordsOverrideForWord(word(5));
  editing->overrideEdit();
  EXPECT_TRUE(presenter.calls.isEmpty());
  EXPECT_EQ(storedPages(), pages);
  EXPECT_EQ(storedOverrides(), overrides);
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(editing->overrideControlsForm(), overridecontrols::Form::Hidden);
}

// Each case breaks one condition of the add action and expects the matching log line and no
// popover. The override on page two is there for the case that selects an overridden word.
TEST_F(WordsOverrides, TheAddActionsRefusalsAndTheirLogLines) {
  overridePageTwo();
  auto lyrics = std::make_shared<QBSpeaker>();
  lyrics->setUuid(QBSpeaker::lyricsUUID());
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"outside captions mode", [&] { state.setCurrentMode(QBViewingModeTranscript); }, "override: not in captions mode"},
      {"no caption pages", [&] { state.setCaptionPages(std::nullopt); },
       "override: no caption pages \u2014 enter Captions mode and build captions first"},
      {"nothing selected", [&] { state.setCurrentWord(nullptr); }, "override: no transcript words selected"},
      {"an overridden word", [&] { selectWords(3, 4); }, "override: selection already contains an overridden word"},
      {"a Lyrics range first", [&] {
         // The last speaker range is the one that holds w7. It gets its own speaker back at the
         // end of each round.
         state.speakerRanges()->back()->setSpeaker(lyrics);
         state.setCurrentWord(word(7));
       }, "override: overrides are disabled for Lyrics ranges (RQX-3674)"},
      {"no page touched", [&] {
         // The page p0 stays in the page list and only the words lose their link to it, so what
         // counts as touching a page is the word's own link.
         word(1)->setCaptionPage(nullptr);
         word(0)->setCaptionPage(nullptr);
         selectWords(0, 1);
       }, "override: selection touches no caption pages"},
  };
  for (const Case& c : cases) {
    // The state each case starts from: captions mode, pages, w1 current, no selection.
    const auto pages = state.captionPages();
    state.setCurrentMode(QBViewingModeCaptions);
    state.setCurrentWord(word(1));
    state.setSelectionWordStart(nullptr);
    state.setSelectionWordEnd(nullptr);
    presenter.calls.clear();
    // A fresh capture for each case, so a line logged by an earlier refusal cannot satisfy a later
    // one.
    testsupport::LogCapture log;
    c.arrange();
    editing->overrideAdd();
    EXPECT_TRUE(log.contains(QString::fromUtf8(c.line))) << c.name << ": " << log.lines.join('\n').toStdString();
    EXPECT_TRUE(presenter.calls.isEmpty()) << c.name;
    // These lines undo whatever a case may have changed beyond the mode and the selection, which
    // the start of the loop resets. A new case that alters anything else has to be given its own
    // restoring line here.
    state.setCaptionPages(pages);
    state.speakerRanges()->back()->setSpeaker(bo);
    word(0)->setCaptionPage(page("p0"));
    word(1)->setCaptionPage(page("p0"));
  }
}

// The selection w3 to w4 touches two pages, so it widens to w2 to w6, with one card per page. The
// prefix appears in the first card's text and is also passed separately, which lets the create
// step split it off again.
TEST_F(WordsOverrides, TwoPagesGiveTwoCardsTheFirstWithThePrefix) {
  page("p1")->captionLines().first()->setSpeakerName("- ");
  selectWords(3, 4);
  editing->overrideAdd();
  ASSERT_EQ(presenter.cards.size(), 2);
  EXPECT_EQ(presenter.cards[0].text, QStringLiteral("- w2\nw3"));
  EXPECT_EQ(presenter.cards[1].text, QStringLiteral("w4 w5\nw6"));
  EXPECT_EQ(presenter.speakerNamePrefix, QStringLiteral("- "));
  EXPECT_EQ(presenter.words, (WordList{word(2), word(3), word(4), word(5), word(6)}));
}

// The remove action only asks. Nothing changes until the alert is answered: declining keeps the
// same override, and confirming removes it as one undo step.
TEST_F(WordsOverrides, TheRemovalQuestionAndItsAnswers) {
  overridePageTwo();
  const QString uuid = onlyOverride()->uuid();
  state.setCurrentWord(word(5));
  editing->overrideDelete();
  ASSERT_EQ(window.count("askToRemoveOverride"), 1);
  EXPECT_EQ(window.alertTexts,
            (QStringList{"Remove caption override?",
                         "The custom caption text will be discarded and captions for these words will be re-derived "
                         "from the transcript.",
                         "Cancel", "Remove Override"}));
  window.alertAnswer(false);
  EXPECT_EQ(onlyOverride()->uuid(), uuid);
  editing->overrideDelete();
  window.alertAnswer(true);
  EXPECT_TRUE(state.captionWordsOverrides()->empty());
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Remove Override"));

  testsupport::LogCapture log;
  editing->overrideDelete();  // w5 is free again
  EXPECT_TRUE(log.contains(QStringLiteral("override delete: current word is not within an override")));
  // Still two, from the declined and the confirmed question: with no override at the current word,
  // the action logs and does not ask.
  EXPECT_EQ(window.count("askToRemoveOverride"), 2);
}

// Each way in has to find the override and the card to show first. A page gives its own index, a
// word alone gives 0 even though w6 falls on the second page, and the edit action gives 1 for that
// same word.
TEST_F(WordsOverrides, ReopeningFindsTheOverrideAndItsPage) {
  overridePageTwo();
  editing->updateWordsOverride(onlyOverride(), {QBStyledText("One"), QBStyledText("Two")}, "");
  const QBCaptionWordsOverridePtr o = onlyOverride();
  presenter.calls.clear();
  editing->reopenWordsOverrideForPage(o->captionPages()[1]);
  editing->reopenWordsOverrideForWord(word(6));
  editing->reopenCustomCaptionPage(o->captionPages()[1]);
  state.setCurrentWord(word(6));  // 6000 ms: on the second page (135-170)
  editing->overrideEdit();
  editing->reopenWordsOverrideForWord(word(1));  // not overridden: nothing
  editing->reopenCustomCaptionPage(page("p0"));  // not custom: nothing
  // It starts after the last transcript page, which ends at 195, so it is taken from the back of
  // the page list below.
  editing->createCustomCaptionPagesWithTexts({QBStyledText("Sound")}, 200, 300);
  const QBCaptionPagePtr custom = state.captionPages()->back();
  editing->reopenCustomCaptionPage(custom);
  EXPECT_EQ(presenter.calls,
            (QStringList{"reopen 1", "reopen 0", "reopen 1", "reopen 1", "reopenCustom " + custom->uuid()}));
  EXPECT_EQ(presenter.reopened, o);
}

TEST(OverrideControls, TheButtonsForms) {
  using overridecontrols::Form;
  using overridecontrols::WordFacts;
  // The flags in order: overridden, inside a speaker range, Lyrics, on a page. The overridden word
  // has no page, as creating an override takes its words off theirs, so the Edit form must not
  // depend on one.
  const WordFacts plain{false, true, false, true};
  const WordFacts overridden{true, true, false, false};
  const WordFacts lyrics{false, true, true, true};
  const WordFacts pageless{false, true, false, false};
  const WordFacts rangeless{false, false, false, true};
  struct Case {
    const char* name;
    overridecontrols::RefreshInput in;
    Form form;
  };
  // Starts from an input in captions mode with the other fields at their defaults. The change is
  // applied last, so a case can also switch captions mode off again.
  auto with = [](std::function<void(overridecontrols::RefreshInput&)> change, QList<WordFacts> words) {
    overridecontrols::RefreshInput in;
    in.captionsMode = true;
    in.words = std::move(words);
    change(in);
    return in;
  };
  const auto none = [](overridecontrols::RefreshInput&) {};
  // The first word decides between Add and Edit: overridden first gives Edit, but an overridden
  // word further on hides the button. A page is needed from just one of the words, while a single
  // Lyrics word is enough to hide it.
  const std::vector<Case> cases = {
      {"add", with(none, {plain}), Form::Add},
      {"edit on an overridden first word", with(none, {overridden, plain}), Form::Edit},
      {"an overridden word later", with(none, {plain, overridden}), Form::Hidden},
      {"a Lyrics word", with(none, {plain, lyrics}), Form::Hidden},
      {"no page touched", with(none, {pageless}), Form::Hidden},
      {"one page is enough", with(none, {pageless, plain}), Form::Add},
      {"a first word outside the ranges", with(none, {rangeless}), Form::Hidden},
      {"playing", with([](auto& in) { in.playerStopped = false; }, {overridden}), Form::Hidden},
      {"open captions", with([](auto& in) { in.captionTypeOpen = true; }, {plain}), Form::Hidden},
      {"view-only", with([](auto& in) { in.viewOnly = true; }, {plain}), Form::Hidden},
      {"a word being edited", with([](auto& in) { in.editingWord = true; }, {plain}), Form::Hidden},
      {"before the first word", with([](auto& in) { in.beforeFirstWord = true; }, {plain}), Form::Hidden},
      {"transcript mode", with([](auto& in) { in.captionsMode = false; }, {plain}), Form::Hidden},
      {"no word", with(none, {}), Form::Hidden},
  };
  for (const Case& c : cases) EXPECT_EQ(overridecontrols::form(c.in), c.form) << c.name;
}

}  // namespace
