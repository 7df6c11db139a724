// The first entry into captions mode for a video file without caption pages: the Captions button
// opens the caption settings sheet while shot changes are detected; Cancel changes nothing, Apply
// builds the pages and stores them with the file's caption keys. The window records and answers
// the sheet, the detection is scripted, the store is in memory and the clock virtual.
#include <gtest/gtest.h>

#include "CaptionDisplayFixture.h"
#include "CaptionFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "analysis/QBShotChangeDetector.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionSettingsPanelModel.h"
#include "cloud/DatabaseReference.h"
#include "model/QBCaptionPage.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "state/DefaultsKeys.h"
#include "state/LaunchTables.h"
#include "support/TestSupport.h"

namespace {

using captiondisplaytest::DisplayFixture;
using clouddb::Value;

// Runs the caption editing controller against a recording window, a scripted shot-change
// detection, an in-memory database and a virtual clock. SetUp connects the database before it
// gives the video a metadata reference, blanks the video's caption fields, and builds the
// controller last. A test presses the Captions button, plays the detection's progress or end
// through the window's callbacks, and answers the sheet through its panel model. Queued work runs
// in settle(), so checks on its results come after that call. Results are read from the window's
// call list, the shared state and the store.
class CaptionsFirstEntryTest : public ::testing::Test, public DisplayFixture {
 protected:
  void SetUp() override {
    store = std::make_shared<clouddb::MemoryStore>();
    db = std::make_unique<clouddb::Database>(store, QStringLiteral("firstentry"));
    db->setPrincipal(clouddb::Principal::service());
    db->rootReference();
    // The connection comes up only as the virtual clock moves, so the clock is stepped until it
    // does. A failed assertion here ends SetUp before any reference is used.
    ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return db->isConnected(); }));

    const std::optional<captionfixture::CaptionFixture> fixture = captionfixture::loadFixture("interview");
    ASSERT_TRUE(fixture);
    captionfixture::installFixture(state, *fixture);
    video = fixture->file;
    video->setUuid("F");
    video->setFileType(1);
    video->setHasVideo(true);
    video->setHasMissingMediaFiles(false);
    // The blanked fields make the file one that has never had captions. The values the Apply test
    // finds later, such as "closed" or 1/25s, must therefore come from the entry itself and not
    // from the fixture.
    video->setCaptionType(QString());
    video->setCaptionSettings(nullptr);
    video->setCaptionTemplateUUID(QString());
    video->setWordsMode(QString());
    video->setCaptionsSpeakerMode(QString());
    video->setCaptionsLyricsFormat(QString());
    video->setCaptionFrameDuration(MediaTime::invalid());
    video->setFileMetadataRef(makeDatabaseReference(db->reference("files/F")));
    state.setTranscriptsMetadataRef(db->reference("transcripts"));
    // No list at all, as opposed to an empty one: the Apply test expects an empty list afterwards,
    // which shows that Apply set it.
    state.setCaptionWordsOverrides(std::nullopt);
    state.setShotChangeFrames(std::vector<qint64>{});
    state.setIsViewingOnly(false);
    state.setCurrentMode(QBViewingModeTranscript);
    state.setCaptionTemplatesBuiltIn(LaunchTables::makeBuiltInCaptionTemplates());
    defaults->setString(DefaultsKeys::QBCaptionsDefaultType, "closed");

    // Without grouping by event, an undo action needs an explicit group, like the one the Apply
    // test opens around its "Typing" action.
    undo.setGroupsByEvent(false);
    undo.removeAllActions();
    editing = std::make_unique<CaptionEditingController>(state, *manager);
    editing->setUndoManager(&undo);
    editing->setHost(&window);
    manager->setCaptionEditing(editing.get());
    // The manager starts without a file, so the file it holds after Apply, or still lacks after
    // Cancel, shows what the entry did.
    manager->setFile(nullptr);
  }

  void TearDown() override {
    // The controller goes before the database. Both are released here and not left to the
    // destructors because one test calls TearDown() and SetUp() itself to start over.
    editing.reset();
    db.reset();
  }

  // Advancing by zero runs the work already queued for the present moment, while virtual time
  // stands still.
  void settle() { clock.advance(0); }
  // Reads the store directly, past the database object: "files/F/caption_type" becomes the
  // segments files, F and caption_type. A path that was not written gives a null value.
  Value stored(const QString& path) const { return store->valueAt(path.split('/')); }
  // Needs a sheet that is up: the expectation records a failure but does not return, and the panel
  // is dereferenced right after it.
  CaptionSettingsPanelModel& sheet() {
    EXPECT_TRUE(window.sheetPanel) << "the sheet is up";
    return *window.sheetPanel;
  }

  VirtualClock clock;
  std::shared_ptr<clouddb::MemoryStore> store;
  std::unique_ptr<clouddb::Database> db;
  QBFilePtr video;
  UndoManager undo;
  RecordingCaptionEditingHost window;
  // Declared last, so it is destroyed before the undo manager and the window whose addresses it
  // was given.
  std::unique_ptr<CaptionEditingController> editing;
};

}  // namespace

TEST_F(CaptionsFirstEntryTest, CancelLeavesNothingAndTheNextPressAsksAgain) {
  editing->buttonPressedCaptions(true);
  settle();
  // The detection starts before the sheet opens. The template browser is prepared from queued
  // work: the second press at the end of this test, checked without settle(), does not show it
  // yet.
  EXPECT_EQ(window.calls, (QStringList{"detectForFirstEntry", "openSheet", "prepareTemplateBrowser"}));
  EXPECT_TRUE(sheet().isInitialPass());
  EXPECT_EQ(sheet().shotChangeStatus().label, QString("Detecting shot changes\u2026"));
  window.detectionProgress(0.25);
  EXPECT_EQ(sheet().shotChangeStatus().progress, 25);
  // The label takes its count from the second argument; the 1 does not appear in it.
  window.detectionStatus(1, 2);
  EXPECT_EQ(sheet().shotChangeStatus().label, "2 shot changes detected");

  // The detection the sheet started is the running one until the sheet ends.
  auto detector = std::make_shared<QBShotChangeDetector>(state);
  // The test's own pointer keeps the detector alive after the state lets go of it, so that its
  // cancelled flag can still be read.
  state.setShotChangeDetector(detector);
  window.calls.clear();
  sheet().buttonPressedCancel();
  settle();
  EXPECT_EQ(window.calls, (QStringList{"sheetEnded 0", "button=off"}));
  EXPECT_TRUE(detector->isCancelled());
  EXPECT_EQ(state.shotChangeDetector(), nullptr);
  // Its end arrives as a cancellation and changes nothing.
  window.detectionCompletion(CaptionEntryDetectionEnd::Cancelled);
  settle();
  EXPECT_FALSE(state.captionPages() && !state.captionPages()->empty());
  EXPECT_TRUE(video->captionType().isEmpty());
  EXPECT_EQ(state.shotChangeFrames(), std::vector<qint64>{});
  EXPECT_TRUE(stored("files/F").isNull());
  EXPECT_TRUE(stored("transcripts/F").isNull());
  EXPECT_EQ(manager->file(), nullptr);
  EXPECT_FALSE(window.sheetPanel) << "the panel went with its sheet";

  window.calls.clear();
  editing->buttonPressedCaptions(true);
  EXPECT_EQ(window.calls, (QStringList{"detectForFirstEntry", "openSheet"}));
}

TEST_F(CaptionsFirstEntryTest, ApplyWaitsForTheDetectionThenBuildsAndSavesThePages) {
  {
    // The group closes at the end of this block, which leaves one undoable action before the
    // entry. Apply must clear it, as the canUndo() check below shows.
    const UndoGroup group(&undo, "Typing");
    undo.registerUndo([] {});
  }
  editing->buttonPressedCaptions(true);
  settle();
  ASSERT_TRUE(window.sheetPanel);
  // A QPointer turns null when its object is destroyed, so the last line can check that the panel
  // is gone without touching freed memory.
  const QPointer<CaptionSettingsPanelModel> panel = window.sheetPanel;
  // The 32 entered here is checked twice below: as the bound on the assembled lines and as the
  // stored max_characters_per_line.
  ASSERT_TRUE(panel->fieldEditingEnded(captionsettings::Field::MaxCharactersPerLine, "32"));
  panel->buttonPressedApply();
  EXPECT_FALSE(panel->applyEnabled());
  EXPECT_EQ(window.count("sheetEnded 1"), 0) << "Apply waits for the detection";

  // Clearing the calls makes the list start with what the end of the detection causes, so its
  // first five entries can be compared in exact order.
  window.calls.clear();
  state.setShotChangeFrames(std::vector<qint64>{40, 90});  // what the detector stores before its end
  window.detectionCompletion(CaptionEntryDetectionEnd::Completed);
  EXPECT_EQ(window.count("sheetEnded 1"), 0) << "the end is handled after what the detection queued before it";
  settle();
  EXPECT_EQ(window.count("sheetEnded 1"), 1);
  EXPECT_EQ(window.calls.mid(0, 5),
            (QStringList{"sheetEnded 1", "mode=3", "speakerNames", "timelineAt 0ms", "speakerModePopUp"}));
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(state.shotChangeDetector(), nullptr);

  // The pages, built under the chosen limits, and the file's caption keys.
  ASSERT_TRUE(state.captionPages());
  ASSERT_FALSE(state.captionPages()->empty());
  for (const QBCaptionPagePtr& page : *state.captionPages()) {
    for (const QString& line : page->assembledLines()) EXPECT_LE(line.size(), 32) << line.toStdString();
  }
  EXPECT_EQ(manager->file(), video);
  EXPECT_EQ(state.captionWordsOverrides(), std::vector<QBCaptionWordsOverridePtr>{});
  EXPECT_EQ(view.stats.last(), "-") << "the statistics panel shows no page";
  // The store holds the pages as a map with one entry per page, so the two sizes must agree.
  EXPECT_EQ(stored("transcripts/F/captions/pages").toVariant().toMap().size(), int(state.captionPages()->size()));
  EXPECT_EQ(stored("files/F/caption_type"), Value("closed"));
  EXPECT_EQ(stored("files/F/caption_speaker_mode"), Value("none"));
  EXPECT_EQ(stored("files/F/caption_lyrics_format"), Value("singleItalic"));
  EXPECT_EQ(stored("files/F/caption_words_mode"), Value("clean"));
  EXPECT_EQ(stored("files/F/caption_settings/max_characters_per_line").toVariant().toInt(), 32);
  EXPECT_EQ(stored("files/F/caption_template_uuid"), Value("built-in-web-landscape-1-line"));
  EXPECT_EQ(stored("files/F/caption_frame_duration"), Value("1/25s"));
  EXPECT_EQ(video->captionsSpeakerMode(), "none");
  EXPECT_EQ(video->captionsLyricsFormat(), "singleItalic");

  // The window shows captions mode, then finishes after the event.
  EXPECT_LT(window.indexOf("captionsViewHidden=0"), window.indexOf("mouseMoved=1"));
  EXPECT_LT(window.indexOf("timelineHidden=0"), window.indexOf("mouseMoved=1"));
  EXPECT_EQ(window.calls.mid(window.indexOf("mouseMoved=1") + 1),
            (QStringList{"layout", "snap", "videoRect", "highlight 0ms forced=1 centre=0 auto=1"}));
  EXPECT_FALSE(panel) << "the panel went with its sheet";
}

TEST_F(CaptionsFirstEntryTest, TheUsersDefaultsNameTheSpeakerModeAndLyricsFormat) {
  // Neither key is set by the Apply test, where the same entry stores "none" and "singleItalic".
  defaults->setString(DefaultsKeys::QBCaptionsSpeakerMode, "nameUpper");
  defaults->setString(DefaultsKeys::QBCaptionsLyricsFormat, "double");
  window.detection = CaptionEntryDetection::NotNeeded;
  // A list holding just -1 means that detection has run and found nothing, hence "0 shot changes
  // detected"; the empty list from SetUp does not say so.
  state.setShotChangeFrames(std::vector<qint64>{-1});
  editing->buttonPressedCaptions(true);
  EXPECT_EQ(window.count("detectForFirstEntry"), 1);
  EXPECT_TRUE(sheet().shotChangeDetectionComplete()) << "known shot changes: nothing to wait for";
  EXPECT_EQ(sheet().shotChangeStatus().label, "0 shot changes detected");
  // True chooses open captions and wins over the "closed" default written in SetUp.
  sheet().captionTypeChanged(true);
  sheet().buttonPressedApply();
  settle();
  EXPECT_EQ(stored("files/F/caption_speaker_mode"), Value("nameUpper"));
  EXPECT_EQ(stored("files/F/caption_lyrics_format"), Value("double"));
  EXPECT_EQ(video->captionType(), "open");
  EXPECT_EQ(stored("files/F/caption_settings/max_lines_per_page").toVariant().toInt(), 2);
}

TEST_F(CaptionsFirstEntryTest, ARememberedFailureShowsAtOnceAndApplyGoesAhead) {
  window.detection = CaptionEntryDetection::Failed;
  editing->buttonPressedCaptions(true);
  EXPECT_EQ(sheet().shotChangeStatus().label, "Shot change detection failed");
  EXPECT_TRUE(sheet().shotChangeDetectionComplete());
  sheet().buttonPressedApply();
  settle();
  EXPECT_EQ(window.count("sheetEnded 1"), 1);
  EXPECT_TRUE(state.captionPages() && !state.captionPages()->empty());

  // A failure during the run: Apply waits for it, then goes ahead.
  TearDown();
  // A fresh window also puts its detection answer back to the initial one, so the second press
  // meets a running detection and not the remembered failure.
  window = RecordingCaptionEditingHost();
  SetUp();
  editing->buttonPressedCaptions(true);
  sheet().buttonPressedApply();
  window.detectionCompletion(CaptionEntryDetectionEnd::Failed);
  settle();
  EXPECT_EQ(window.count("sheetEnded 1"), 1);
  EXPECT_EQ(stored("files/F/caption_type"), Value("closed"));
}

TEST_F(CaptionsFirstEntryTest, AViewingComputersApplyStoresNothing) {
  window.detection = CaptionEntryDetection::NotNeeded;
  state.setShotChangeFrames(std::vector<qint64>{-1});
  editing->buttonPressedCaptions(true);
  settle();
  state.setIsViewingOnly(true);  // access went to another computer while the sheet was up
  window.calls.clear();
  sheet().buttonPressedApply();
  settle();
  // Although Apply was pressed, the sheet ends with 0, as after Cancel, and an explanation
  // follows.
  EXPECT_EQ(window.calls, (QStringList{"sheetEnded 0", "button=off", "viewingOnlyExplained"}));
  EXPECT_FALSE(state.captionPages() && !state.captionPages()->empty());
  EXPECT_EQ(video->captionSettings(), nullptr);
  EXPECT_TRUE(stored("files/F").isNull());
  EXPECT_TRUE(stored("transcripts/F").isNull());
}
