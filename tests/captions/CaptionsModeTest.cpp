// Captions mode through caption editing with a recording window: what the Captions button does for
// each kind of file, entering with existing pages and the steps that finish it, the question
// before leaving, Cancel and Delete Captions against the store, the badge and the caption controls.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "CaptionDisplayFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionPageStore.h"
#include "captions/CaptionsModeRules.h"
#include "captions/QBCaptionLayer.h"
#include "cloud/DatabaseReference.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

namespace {

using captiondisplaytest::DisplayFixture;
using clouddb::Value;

// Lets nested records be written as literals: obj({{"pages", obj({...})}}) gives an object whose
// "pages" value is itself an object.
Value obj(std::initializer_list<std::pair<const QString, Value>> items) { return Value(Value::Object(items)); }

// The seven caption keys of a file record, with values as a file in captions mode holds them.
Value::Object captionKeys() {
  // All values are scalars except caption_settings, which is an object, so removing that key has
  // to take a whole subtree with it.
  return {{"caption_settings", obj({{"max_characters_per_line", Value(42)}})},
          {"caption_words_mode", Value("verbatim")},
          {"caption_template_uuid", Value("T1")},
          {"caption_speaker_mode", Value("name")},
          {"caption_lyrics_format", Value("double")},
          {"caption_type", Value("closed")},
          {"caption_frame_duration", Value("1/25s")}};
}

// A video file (type 1) with six words in three pages of two at 25 fps, the last word covered by a
// words override, on the in-memory store; the window records, the clock is virtual.
class CaptionsModeTest : public ::testing::Test, public DisplayFixture {
 protected:
  // Runs before each test and again by hand for each case of ButtonStepsByKindOfFile. The file,
  // state, undo stack and window outlive TearDown, so whatever a case changes on them has to be
  // put back here, or it leaks into the next case.
  void SetUp() override {
    store = std::make_shared<clouddb::MemoryStore>();
    db = std::make_unique<clouddb::Database>(store, QStringLiteral("captionsmode"));
    db->setPrincipal(clouddb::Principal::service());
    db->rootReference();
    // The wait runs on the virtual clock. If the connection never comes, the assertion ends the
    // setup before anything is seeded.
    ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return db->isConnected(); }));

    // Grouping by event is off because addUndoStep opens and closes its own group.
    undo.setGroupsByEvent(false);
    undo.removeAllActions();
    // Assigning a fresh host empties the recorded calls and alert texts of an earlier run. The
    // object keeps its address, which is what setHost receives below.
    window = RecordingCaptionEditingHost();
    editing = std::make_unique<CaptionEditingController>(state, *manager);
    editing->setUndoManager(&undo);
    editing->setHost(&window);
    manager->setCaptionEditing(editing.get());
    manager->setFile(nullptr);  // the engine meets the file when captions mode is entered

    file->setUuid("F");
    // From here to setIsViewingOnly the file is one that may enter captions mode: type 1, with
    // video, no missing media, editable. The button cases each break one or two of these
    // conditions.
    file->setFileType(1);
    file->setHasVideo(true);
    file->setHasMissingMediaFiles(false);
    state.setIsViewingOnly(false);
    file->setWordsMode("verbatim");
    file->setCaptionsSpeakerMode("name");
    file->setCaptionsLyricsFormat("double");
    file->setCaptionTemplateUUID("T1");
    file->setCaptionFrameDuration(MediaTime::make(1, 25));
    // The references and the seeded paths must agree: the file record is at files/F and the pages
    // are at transcripts/F/captions/pages, one level below the captions node that deletion
    // removes.
    file->setFileMetadataRef(makeDatabaseReference(db->reference("files/F")));
    state.setTranscriptsMetadataRef(db->reference("transcripts"));
    state.setCaptionPagesMetadataRef(db->reference("transcripts/F/captions/pages"));
    // The recording window notes a mode request without storing it in the state, so a test that
    // needs the state in captions mode sets it itself.
    state.setCurrentMode(QBViewingModeTranscript);

    Value::Object record = captionKeys();
    // Not a caption key. It is there to show that deleting captions leaves the rest of the file
    // record alone.
    record.emplace("name", Value("Interview"));
    store->setValueAt({"files", "F"}, Value(record));
    WordList words;
    std::vector<QBCaptionPagePtr> pages;
    // Words start every 500 ms and last 400 ms, and each even index opens a page. For i = 2 that
    // is w2 at 1000 to 1400 ms opening p1 with frames 25 to 49; w3 at 1500 ms joins the same page.
    for (int i = 0; i < 6; ++i) {
      auto word = std::make_shared<QBWord>();
      word->setUuid(QStringLiteral("w%1").arg(i));
      word->setName(QStringLiteral("word%1").arg(i));
      word->setStart(i * 500);
      word->setEnd(i * 500 + 400);
      words.push_back(word);
      if (i % 2 == 0) {
        auto page = std::make_shared<QBCaptionPage>(manager->captionContext());
        page->setUuid(QStringLiteral("p%1").arg(i / 2));
        page->setStartFrame(i / 2 * 25);
        // The end frame is inclusive: p0 ends at 24 and p1 starts at 25, so the pages touch
        // without sharing a frame.
        page->setEndFrame(i / 2 * 25 + 24);
        page->captionLines().append(std::make_shared<QBCaptionLine>(manager->captionContext()));
        pages.push_back(page);
      }
      // Page and word are linked both ways, the line holding the word and the word naming its
      // page. Deletion has to undo the word's side too, which the delete test checks on w0.
      pages.back()->captionLines().first()->words().append(word);
      word->setCaptionPage(pages.back());
    }
    state.setWords(words);
    state.setCaptionPages(pages);
    // The override O1 covers w5, the last word. The flag on the word is set separately from the
    // override's own list, so both have to be kept in step.
    auto wordsOverride = std::make_shared<QBCaptionWordsOverride>();
    wordsOverride->setUuid("O1");
    wordsOverride->overriddenWords().append(words.back());
    words.back()->setIsOverridden(true);
    state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{wordsOverride});
    state.setCaptionStats(std::make_shared<QBCaptionStats>());
    // The stored side mirrors the pages and the override in memory. Both lie under the captions
    // node, so a single removal of that node takes them together.
    store->setValueAt({"transcripts", "F", "captions"},
                      obj({{"pages", obj({{"p0", obj({{"start_frame", Value(0)}})},
                                          {"p1", obj({{"start_frame", Value(25)}})},
                                          {"p2", obj({{"start_frame", Value(50)}})}})},
                           {"words_overrides", obj({{"O1", obj({{"page_uuids", obj({{"p2", Value(0)}})}})}})}}));
    // A sibling of the captions node, seeded so that a removal one level too high would be
    // noticed.
    store->setValueAt({"transcripts", "F", "words"}, obj({{"w0", obj({{"name", Value("word0")}})}}));
    // 1.2 s at 25 fps is frame 30, and p1 covers 25 to 49. The same time appears as 1200ms in the
    // recorded window calls.
    player.time = MediaTime::make(1200, 1000);  // frame 30, in p1
  }

  // The controller goes before the database, since its writes go through references made from that
  // database. Calling this by hand before another SetUp is fine, as both pointers are simply
  // filled again.
  void TearDown() override {
    editing.reset();
    db.reset();
  }

  // The registered action does nothing; what counts is that canUndo becomes true. The group closes
  // when the function returns.
  void addUndoStep() {
    const UndoGroup group(&undo, "Typing");
    undo.registerUndo([] {});
  }
  // Reads the store directly, past the database client, so a check sees what the store holds and
  // not a value kept on the client side.
  Value stored(const clouddb::Path& path) const { return store->valueAt(path); }
  // Runs what is due now (the work posted after the current event) and what the store answers.
  void settle() { clock.advance(0); }

  VirtualClock clock;
  std::shared_ptr<clouddb::MemoryStore> store;
  std::unique_ptr<clouddb::Database> db;
  UndoManager undo;
  RecordingCaptionEditingHost window;
  // Holds plain pointers to the undo manager and the window, so it is declared after them and
  // would be destroyed before them.
  std::unique_ptr<CaptionEditingController> editing;
};

}  // namespace

TEST(CaptionsModeRules, ButtonSteps) {
  using captionsmode::ButtonStep;
  struct Case {
    // The field "on" is the state the button was pressed to: true asks to enter captions mode,
    // false to leave it.
    bool allowed, viewingOnly, pages, on;
    ButtonStep step;
  };
  // The allowed rows cover all eight combinations of the other three inputs. Not allowed wins over
  // everything else. View-only without pages gives the same step in both directions, while
  // view-only with pages may enter but not leave. An editable file is asked before leaving even
  // when it has no pages.
  const Case cases[] = {
      {false, false, true, true, ButtonStep::NotAllowed},
      {false, true, false, false, ButtonStep::NotAllowed},
      {true, true, false, true, ButtonStep::ViewingOnlyWithoutPages},
      {true, true, false, false, ButtonStep::ViewingOnlyWithoutPages},
      {true, true, true, true, ButtonStep::EnterWithExistingPages},
      {true, false, true, true, ButtonStep::EnterWithExistingPages},
      {true, false, false, true, ButtonStep::EnterWithoutPages},
      {true, true, true, false, ButtonStep::ViewingOnlyKeepsPages},
      {true, false, true, false, ButtonStep::AskBeforeLeaving},
      {true, false, false, false, ButtonStep::AskBeforeLeaving},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.allowed << c.viewingOnly << c.pages << c.on);
    EXPECT_EQ(captionsmode::buttonStep({c.allowed, c.viewingOnly, c.pages, c.on}), c.step);
  }
}

TEST(CaptionsModeRules, CaptionTypeBadge) {
  struct Case {
    QString type;
    bool hidden;
    QString image;
    QString toolTip;
  };
  // The match is exact and case-sensitive: "Open" with a capital is treated like the unknown
  // "burned". A hidden badge still carries the closed image and tool tip.
  const Case cases[] = {
      {"closed", false, "badge-captions-closed", "Closed captions"},
      {"open", false, "badge-captions-open", "Open captions"},
      {QString(), true, "badge-captions-closed", "Closed captions"},
      {"Open", true, "badge-captions-closed", "Closed captions"},
      {"burned", true, "badge-captions-closed", "Closed captions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.toStdString());
    const captionsmode::CaptionTypeBadge badge = captionsmode::captionTypeBadge(c.type);
    EXPECT_EQ(badge.hidden, c.hidden);
    EXPECT_EQ(badge.image, c.image);
    EXPECT_EQ(badge.toolTip, c.toolTip);
  }
}

TEST(CaptionsModeRules, CaptionControlsForTheCaptionType) {
  struct Case {
    // The first four fields are the inputs and the rest the expected panel. The input "pane" tells
    // whether a separate open-caption pane exists, "overlayDefault" whether the area overlay is
    // wanted, and "browserVisible" whether the template browser is showing.
    bool open, pane, overlayDefault, browserVisible;
    bool controlsHidden;
    double height;
    bool statsHidden, styleHidden, overlay, refresh, hideBrowser;
  };
  // The overlay needs both open captions and its default: the first row has the default set but is
  // closed and gets none, the last row is open and gets it. The template browser is hidden just
  // where it is visible and the captions are closed, as in the second row.
  const Case cases[] = {
      // Closed captions: the statistics under the video, 50 high, whatever the open-caption side.
      {false, true, true, false, false, 50, false, true, false, false, false},
      {false, false, false, true, false, 50, false, true, false, false, true},
      // Open captions: their own pane beside the right panel, or 100 high under the video without one.
      {true, true, false, false, true, 0, true, false, false, true, false},
      {true, false, false, true, false, 100, true, false, false, true, false},
      {true, true, true, false, true, 0, true, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.open << c.pane << c.overlayDefault << c.browserVisible);
    const captionsmode::CaptionControlsPanel p =
        captionsmode::captionControlsPanel(c.open, c.pane, c.overlayDefault, c.browserVisible);
    EXPECT_EQ(p.captionControlsHidden, c.controlsHidden);
    EXPECT_EQ(p.captionControlsHeight, c.height);
    // Compared with the caption type and not with the pane input: the fourth row has no pane and
    // still expects true.
    EXPECT_EQ(p.openCaptionControlsPaneShown, c.open);
    EXPECT_EQ(p.captionStatsHidden, c.statsHidden);
    EXPECT_EQ(p.openCaptionStyleControlsHidden, c.styleHidden);
    EXPECT_EQ(p.openCaptionAreaOverlayShown, c.overlay);
    EXPECT_EQ(p.refreshStyleControls, c.refresh);
    EXPECT_EQ(p.hideTemplateBrowser, c.hideBrowser);
  }
}

// Each kind of file against the button, on and off: what stays, what the window is asked, and
// that nothing is written unless the user confirms.
TEST_F(CaptionsModeTest, ButtonStepsByKindOfFile) {
  struct Case {
    const char* name;
    std::function<void(CaptionsModeTest&)> arrange;
    bool pressedOn;
    QStringList calls;  // the first calls the press makes
    // True when the press is expected to take the file into captions mode, which shows as the
    // engine holding the file afterwards.
    bool entered;
  };
  const Case cases[] = {
      {"audio file", [](CaptionsModeTest& t) { t.file->setHasVideo(false); }, true, {"button=off"}, false},
      {"editor clip", [](CaptionsModeTest& t) { t.file->setFileType(3); }, true, {"button=off"}, false},
      {"missing media, no caption frame duration",
       [](CaptionsModeTest& t) {
         // Missing media blocks entry here because the caption frame duration is invalid as well.
         // The next case keeps the 1/25 s from SetUp and enters.
         t.file->setHasMissingMediaFiles(true);
         t.file->setCaptionFrameDuration(MediaTime::invalid());
       },
       true, {"button=off"}, false},
      {"missing media with a caption frame duration", [](CaptionsModeTest& t) { t.file->setHasMissingMediaFiles(true); },
       true, {"mode=3"}, true},
      {"view-only without pages",
       [](CaptionsModeTest& t) {
         t.state.setIsViewingOnly(true);
         // No page list at all, whereas the later case without pages uses an empty list. Both have
         // to count as having no pages.
         t.state.setCaptionPages(std::nullopt);
       },
       true, {"button=off", "viewingOnlyExplained"}, false},
      {"view-only with pages", [](CaptionsModeTest& t) { t.state.setIsViewingOnly(true); }, true, {"mode=3"}, true},
      {"view-only with pages, leaving", [](CaptionsModeTest& t) { t.state.setIsViewingOnly(true); }, false,
       {"button=on", "viewingOnlyExplained"}, false},
      {"no pages yet: the caption settings sheet while shot changes are detected",
       [](CaptionsModeTest& t) { t.state.setCaptionPages(std::vector<QBCaptionPagePtr>{}); }, true,
       {"detectForFirstEntry", "openSheet", "prepareTemplateBrowser"}, false},
      {"leaving", [](CaptionsModeTest&) {}, false, {"askToLeave"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has run SetUp once for the whole test, so each case tears down and sets up
    // again to get a fresh store, controller and window before its own change is applied.
    TearDown();
    SetUp();
    c.arrange(*this);
    // Held only after SetUp, so that the seeded records are not counted. From here the held count
    // is the number of writes the press tried to make.
    store->holdWrites(true);
    editing->buttonPressedCaptions(c.pressedOn);
    settle();
    // Compares just the leading calls. A press that enters goes on to lay out the window, which
    // the entering test checks in full, so the total is compared only for the cases that stay out.
    EXPECT_EQ(window.calls.mid(0, c.calls.size()), c.calls);
    if (!c.entered) {
      EXPECT_EQ(window.calls.size(), c.calls.size()) << window.calls.join(", ").toStdString();
    }
    EXPECT_EQ(window.count("detectShotChanges"), c.entered ? 1 : 0);
    // SetUp leaves the engine without a file, so finding one here proves that this press entered.
    EXPECT_EQ(manager->file(), c.entered ? file : nullptr);
    EXPECT_EQ(store->heldWriteCount(), 0);
    store->holdWrites(false);
  }
}

TEST_F(CaptionsModeTest, EnteringWithExistingPagesClearsUndoThenFinishesAfterTheEvent) {
  QSignalSpy timelineReloads(editing.get(), &CaptionEditingController::timelineItemsReloadRequested);
  addUndoStep();
  ASSERT_TRUE(undo.canUndo());

  // Entering has two halves. The press itself clears undo, gives the engine the file and prepares
  // the views; the rest is posted and does not run until settle.
  editing->buttonPressedCaptions(true);
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(manager->file(), file);
  EXPECT_EQ(timelineReloads.count(), 1);
  // The height of 50 with statistics shown and style controls hidden is the closed-caption row of
  // the controls table. The timeline is placed at the play time before the views are uncovered.
  EXPECT_EQ(window.calls, (QStringList{"mode=3", "speakerNames", "timelineAt 1200ms", "captionsViewHidden=0",
                                       "controlsHidden=0", "controlsHeight=50", "openPane=0", "layout", "toolbar",
                                       "tabViewHeight", "statsHidden=0", "styleHidden=1", "overlay=0",
                                       "timelineHidden=0", "mouseMoved=1", "detectShotChanges"}));
  // The page at the play time is drawn only once the window has its new layout.
  EXPECT_EQ(manager->currentCaptionPage(), nullptr);

  // Cleared so that the next list holds just the posted half: final layout, snap, video rectangle,
  // then the forced highlight.
  window.calls.clear();
  settle();
  EXPECT_EQ(window.calls, (QStringList{"layout", "snap", "videoRect", "highlight 1200ms forced=1 centre=0 auto=1"}));
  // Index 1 is p1, the page that holds frame 30 at the play time.
  EXPECT_EQ(manager->currentCaptionPage(), state.captionPages()->at(1));
  EXPECT_FALSE(manager->captionLayer()->isHidden());

  // Entering again (the engine knows the file) reloads no timeline and detects once more only if
  // the window's detection decides so: it is asked once per entry.
  window.calls.clear();
  editing->buttonPressedCaptions(true);
  settle();
  EXPECT_EQ(timelineReloads.count(), 1);
  EXPECT_EQ(window.count("detectShotChanges"), 1);
}

TEST_F(CaptionsModeTest, CancelKeepsCaptionsModeAndEveryPage) {
  editing->buttonPressedCaptions(true);
  settle();
  state.setCurrentMode(QBViewingModeCaptions);  // as the window's mode controller stores it
  // Added after entering, because entering clears the undo stack. It must still be there after
  // Cancel.
  addUndoStep();
  window.calls.clear();

  // The press does no more than ask. The outcome waits for window.answer, so the checks between
  // the two see captions mode unchanged.
  editing->buttonPressedCaptions(false);
  EXPECT_EQ(window.calls, QStringList{"askToLeave"});
  // Recorded in the order title, explanation, cancel button, confirm button.
  EXPECT_EQ(window.alertTexts,
            (QStringList{"Disable Captions mode and delete caption pages?",
                         "All caption pages saved for this file will be permanently deleted. This cannot be undone. "
                         "You can recreate them from the transcript later by re-enabling Captions mode.",
                         "Cancel", "Delete Captions"}));
  store->holdWrites(true);
  window.answer(false);
  settle();
  // The press had already switched the button off, so Cancel has to switch it back on to match the
  // mode that is kept.
  EXPECT_EQ(window.calls, (QStringList{"askToLeave", "button=on"}));
  EXPECT_EQ(store->heldWriteCount(), 0);
  EXPECT_EQ(state.captionPages()->size(), 3u);
  EXPECT_TRUE(undo.canUndo());
  EXPECT_EQ(manager->file(), file);
}

TEST_F(CaptionsModeTest, DeleteCaptionsRemovesTheNodeAndTheSevenKeysOnceEach) {
  editing->buttonPressedCaptions(true);
  settle();
  state.setCurrentMode(QBViewingModeCaptions);
  addUndoStep();
  // Both words are taken before deletion so their state can be checked afterwards: w5 must lose
  // its override flag and w0 its page.
  const QBWordPtr overridden = state.words()->back();
  const QBWordPtr paged = state.words()->front();
  editing->buttonPressedCaptions(false);
  window.calls.clear();

  // Holding the writes allows them to be counted before any takes effect: one for the captions
  // node plus seven for the file keys makes eight.
  store->holdWrites(true);
  window.answer(true);
  settle();
  // One removal of the captions node and one of each file key: eight writes, nothing else.
  EXPECT_EQ(store->heldWriteCount(), 8);
  store->releaseWrites();
  store->holdWrites(false);
  settle();
  EXPECT_TRUE(stored({"transcripts", "F", "captions"}).isNull());
  for (const QString& key : CaptionPageStore::fileCaptionKeys()) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_TRUE(stored({"files", "F", key}).isNull());
  }
  // Guards the loop above, which would pass without checking anything if the key list were empty.
  EXPECT_EQ(CaptionPageStore::fileCaptionKeys().size(), 7);
  EXPECT_EQ(stored({"files", "F", "name"}), Value("Interview"));
  EXPECT_EQ(stored({"transcripts", "F", "words", "w0", "name"}), Value("word0"));

  // Memory: nothing of the captions is left, nothing to undo.
  EXPECT_FALSE(undo.canUndo());
  // The optional itself must be empty. An empty page list would still count as a value and fail
  // here.
  EXPECT_FALSE(state.captionPages());
  EXPECT_FALSE(state.captionWordsOverrides());
  EXPECT_FALSE(state.captionStats());
  EXPECT_FALSE(state.captionPagesMetadataRef().isValid());
  EXPECT_EQ(manager->file(), nullptr);
  EXPECT_EQ(paged->captionPage(), nullptr);
  EXPECT_FALSE(overridden->isOverridden());
  EXPECT_TRUE(file->captionType().isEmpty());
  EXPECT_FALSE(file->captionFrameDuration().isValid());
  EXPECT_FALSE(file->captionSettings());
  EXPECT_TRUE(file->wordsMode().isEmpty());
  EXPECT_TRUE(file->captionTemplateUUID().isEmpty());
  EXPECT_TRUE(file->captionsSpeakerMode().isEmpty());
  // The placement settings are plain numbers with no empty form, so after deletion they are
  // expected at -1, 1 and 0.
  EXPECT_EQ(file->openCaptionVerticalAlignment(), -1);
  EXPECT_EQ(file->openCaptionHorizontalAlignment(), 1);
  EXPECT_EQ(file->openCaptionSafeArea(), 0);
  EXPECT_TRUE(manager->captionLayer()->isHidden());
  EXPECT_EQ(manager->captionLayer()->captionPage(), nullptr);

  // The window: back to the transcript with the caption views closed, the override's rows redrawn.
  EXPECT_EQ(window.calls,
            (QStringList{"wordAttributeButtons", "badge hidden", "button=off", "mode=2", "speakerNames", "wordRows",
                         "captionsViewHidden=1", "controlsHidden=1", "controlsHeight=0", "openPane=0", "tabViewHeight",
                         "timelineHidden=1", "layout", "snap", "highlight 1200ms forced=1 centre=0 auto=0",
                         "rows w5"}));
  // The override's words have to be collected before the overrides are dropped, or there would be
  // no way left to tell that w5 needs its rows redrawn.
  EXPECT_EQ(window.reloadedWords, WordList{overridden});
}

TEST_F(CaptionsModeTest, AnAnswerAboutAFileNoLongerOpenDeletesNothing) {
  editing->buttonPressedCaptions(true);
  settle();
  editing->buttonPressedCaptions(false);
  auto other = std::make_shared<QBFile>();
  other->setUuid("G");
  // The file changes between question and answer. The question was about F, so a yes that arrives
  // while G is open must not be applied to either file.
  state.setCurrentFile(other);
  window.calls.clear();
  store->holdWrites(true);
  window.answer(true);
  settle();
  EXPECT_EQ(store->heldWriteCount(), 0);
  // Not even the button is touched, since it now belongs to the other file.
  EXPECT_TRUE(window.calls.isEmpty()) << window.calls.join(", ").toStdString();
  EXPECT_EQ(state.captionPages()->size(), 3u);
  store->holdWrites(false);
}

TEST_F(CaptionsModeTest, AComputerThatOnlyViewsRemovesNothing) {
  state.setIsViewingOnly(true);
  testsupport::LogCapture log;
  store->holdWrites(true);
  // Called directly, without the button or the question, to show that the removal checks view-only
  // itself and does not rely on the button's rules.
  editing->resetCaptionsData();
  settle();
  EXPECT_EQ(store->heldWriteCount(), 0);
  EXPECT_TRUE(log.contains(QStringLiteral("caption data of file F not removed: the file can only be viewed")));
  // Letting the writes through and settling before reading shows that no removal was merely
  // waiting.
  store->holdWrites(false);
  settle();
  EXPECT_FALSE(stored({"transcripts", "F", "captions", "pages", "p0"}).isNull());
  EXPECT_EQ(stored({"files", "F", "caption_type"}), Value("closed"));
}

TEST_F(CaptionsModeTest, BadgeAndCaptionControlsFollowTheFilesCaptionType) {
  struct Case {
    QString type;
    bool openPane;
    QString badge;
    QString height;
  };
  // An open file gets height 0 when its own pane exists and 100 when it does not. A file with no
  // type hides the badge but is laid out like closed captions, at 50.
  const Case cases[] = {
      {"closed", true, "badge badge-captions-closed \"Closed captions\"", "controlsHeight=50"},
      {"open", true, "badge badge-captions-open \"Open captions\"", "controlsHeight=0"},
      {"open", false, "badge badge-captions-open \"Open captions\"", "controlsHeight=100"},
      {QString(), true, "badge hidden", "controlsHeight=50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.toStdString() + (c.openPane ? " with its pane" : " without a pane"));
    file->setCaptionType(c.type);
    window.openPaneExists = c.openPane;
    window.calls.clear();
    // The badge is refreshed first, so its call is the first one recorded; the height is looked up
    // by count because the panel refresh makes several calls.
    editing->refreshCurrentFileCaptionTypeBadge();
    editing->refreshCaptionControlsPanelVisibility();
    EXPECT_EQ(window.calls.value(0), c.badge);
    EXPECT_EQ(window.count(c.height), 1) << window.calls.join(", ").toStdString();
  }
  // With no file open the badge refresh must still run and hide the badge, or the previous file's
  // badge would stay visible.
  state.setCurrentFile(nullptr);
  window.calls.clear();
  editing->refreshCurrentFileCaptionTypeBadge();
  EXPECT_EQ(window.calls, QStringList{"badge hidden"});
}

// The relayout of edited words answers false outside captions mode, for no words and for only
// overridden words, leaving the pages; in captions mode it removes the page of deleted words.
TEST_F(CaptionsModeTest, RelayoutForWordsRunsInCaptionsModeForWordsThatAreNotOverridden) {
  // Copies the list of shared pointers, so the later comparisons check that the same page objects
  // remain, not just equal ones.
  const std::vector<QBCaptionPagePtr> before = *state.captionPages();
  EXPECT_FALSE(editing->relayoutCaptionPagesForWords(*state.words()));
  // The mode and the engine's file are set directly rather than through the button, which keeps
  // the entry steps out of this test.
  state.setCurrentMode(QBViewingModeCaptions);
  manager->setFile(file);
  EXPECT_FALSE(editing->relayoutCaptionPagesForWords({}));
  EXPECT_FALSE(editing->relayoutCaptionPagesForWords({state.words()->back()}));
  EXPECT_EQ(*state.captionPages(), before);

  // w2 and w3 are the two words of p1, so removing both leaves that page with nothing to show.
  const WordList gone{state.words()->at(2), state.words()->at(3)};
  WordList words = *state.words();
  for (const QBWordPtr& word : gone) {
    word->setDeleted(true);
    std::erase(words, word);
  }
  // The state gets the shortened word list before the relayout, while the deleted words are passed
  // separately; they still name p1 as their page.
  state.setWords(words);
  EXPECT_TRUE(editing->relayoutCaptionPagesForWords(gone));
  EXPECT_EQ(*state.captionPages(), (std::vector<QBCaptionPagePtr>{before[0], before[2]}));
  // The stored page is checked after settling, since the removal reaches the store after the call
  // has returned.
  settle();
  EXPECT_TRUE(stored({"transcripts", "F", "captions", "pages", "p1"}).isNull());
}
