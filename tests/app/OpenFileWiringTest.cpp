// Opening a file in the launched application: the files list's request reaches the switch, the
// chain and the player, and the viewing modes take the window into the transcript; the caption
// pages of an opened file are stored as they are shown.

#include "analysis/FakeShotChangeMedia.h"
#include "analysis/QBShotChangeDetector.h"
#include "analysis/ShotChangesController.h"
#include "app/WindowMenus.h"
#include "platform/system/MainQueue.h"
#include "platform/system/OwnedThread.h"
#include "app/shell/MenuCommands.h"
#include "captions/CaptionEditingController.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "widgets/Popover.h"
#include "app/WindowPopovers.h"
#include "platform/auth/AuthClient.h"
#include "cloud/DatabaseReference.h"
#include "cloud/FileRecordsController.h"
#include "cloud/FilesListController.h"
#include "cloud/LocalFileData.h"
#include "cloud/OpenFileController.h"
#include "cloud/SecurityBookmark.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "model/QBTimeConversions.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/AppPaths.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "platform/media/MediaFixtures.h"
#include "support/TestSupport.h"
#include "transcript/QBRowText.h"
#include "widgets/SharedViews.h"
#include "transcript/QBSearchViewController.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTextView.h"
#include "intake/QBAudioConfigurationViewController.h"
#include "intake/ui/AudioPanelCells.h"
#include "OpenFileApp.h"
#include "WindowParts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QPointer>

namespace {

class OpenFileWiring : public OpenFileApp {
 protected:
  // A transcribed video file with one word, "Hello", of Ada's, whose media this computer last
  // found at `mediaPath`.
  QBFilePtr transcribedVideo(const QString& uuid, const QString& mediaPath) {
    return videoFile(uuid, mediaPath,
                     Value(Value::Object{
                         {"words", Value(Value::Object{{"w1", Value(Value::Object{{"name", Value("Hello")},
                                                                                  {"start", Value(100)},
                                                                                  {"end", Value(500)}})}})},
                         {"speakers", Value(Value::Object{{"s1", Value(Value::Object{{"name", Value("Ada")},
                                                                                     {"color", Value("blue")}})}})},
                         {"speaker_ranges", Value(Value::Object{{"r1", Value(Value::Object{{"speaker", Value("s1")},
                                                                                           {"start", Value(0)}})}})}}));
  }
};

TEST_F(OpenFileWiring, OpeningTheFixtureReachesTheTranscriptWithOnePlayer) {
  const QString media = mediafixtures::pattern25();
  ASSERT_FALSE(media.isEmpty());
  const QBFilePtr first = transcribedVideo("OPEN1", media);
  ASSERT_TRUE(openAndReachTranscript(first));
  MediaPlayer* player = app_->state().player();
  EXPECT_EQ(player->currentItem()->asset(), first->asset());
  for (const QString& key : OpenFileController::assetKeys())
    EXPECT_EQ(first->asset()->statusOfValueForKey(key), MediaAsset::KeyStatus::Loaded) << key.toStdString();
  ASSERT_TRUE(app_->state().words());
  EXPECT_EQ(app_->state().words()->size(), 1u);
  EXPECT_GT(first->lastOpened(), 0);
  EXPECT_EQ(app_->localFileData()->entryForFileUUID("OPEN1").value(localData::kLastOpened).toLongLong(),
            first->lastOpened());
  EXPECT_FALSE(first->hasMissingMediaFiles());
  // No start timecode: no "TC" beside the time.
  auto* tc = part<QLabel>(*app_->mainWindow(), "timeDisplayTypeLabel");
  ASSERT_TRUE(tc);
  EXPECT_TRUE(tc->isHidden());
  // Once the delayed steps of the switch have shown the transcript tab.
  auto* tabs = part<QStackedWidget>(*app_->mainWindow(), "tabView");
  ASSERT_TRUE(tabs);
  EXPECT_TRUE(testsupport::waitUntil([&] { return tabs->currentIndex() == 2; }));
  // The transcript table shows the file's speaker row and words row.
  auto* table = part<QBTableViewTranscript>(*app_->mainWindow(), "tableView");
  ASSERT_TRUE(table);
  EXPECT_TRUE(testsupport::waitUntil([&] {
    QBTextView* words = table->textViewAtRow(1, false);
    return table->numberOfRows() == 2 && words && words->rowText()->string() == "Hello";
  }));
  // Alone with the file, this computer edits it once its presence is decided.
  ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().hasSetInitialFileAccess(); }));
  EXPECT_FALSE(app_->state().isViewingOnly());
  EXPECT_TRUE(part<QToolButton>(*app_->mainWindow(), "viewingOnlyButton")->isHidden());
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), "open_file_transcript_1440x900").isEmpty());

  // A second file reuses the player.
  app_->setCurrentMode(QBViewingModeFiles);
  const QBFilePtr second = transcribedVideo("OPEN2", media);
  ASSERT_TRUE(openAndReachTranscript(second));
  EXPECT_EQ(app_->state().player(), player);
  EXPECT_EQ(player->currentItem()->asset(), second->asset());
}

TEST_F(OpenFileWiring, OfflineMediaPlaysThePlaceholderAndAsksForTheMedia) {
  const QBFilePtr file = transcribedVideo("OFFLINE", dir_.filePath("gone.mp4"));
  ASSERT_TRUE(openAndReachTranscript(file));
  EXPECT_TRUE(file->hasMissingMediaFiles());
  ASSERT_TRUE(file->asset());
  EXPECT_TRUE(file->asset()->isComposition());
  EXPECT_TRUE(testsupport::waitUntil([&] {
    auto* box = app_->mainWindow()->findChild<QMessageBox*>(QStringLiteral("missingMediaAlert"));
    return box && box->isVisible();
  }));
}

// The media of a file opened offline is found again from the media tab: the row's "Relink…" opens
// the open panel with its message; a file of another duration is refused with the duration sheet,
// and a copy of the media brings the row online, plays, and is kept in this computer's local data.
TEST_F(OpenFileWiring, OfflineMediaIsRelinkedFromTheMediaTab) {
  const QString media = mediafixtures::pattern25();
  ASSERT_FALSE(media.isEmpty());
  ASSERT_TRUE(QDir().mkpath(dir_.filePath("moved")));
  const QString copy = dir_.filePath("moved/interview.mp4");
  ASSERT_TRUE(QFile::copy(media, copy));
  const QBFilePtr file = transcribedVideo("RELINK", dir_.filePath("gone/interview.mp4"));
  file->mediaFiles().first()->setDuration(MediaAsset::assetWithPath(media)->duration());
  ASSERT_TRUE(openAndReachTranscript(file));
  ASSERT_TRUE(file->hasMissingMediaFiles());
  // The missing-media alert comes first; then the media tab shows the file's row, striped.
  QMessageBox* missing = shownAlert(*app_->mainWindow(), QStringLiteral("missingMediaAlert"));
  ASSERT_TRUE(missing);
  missing->close();
  auto* mediaTab = part<QToolButton>(*app_->mainWindow(), "segment0");
  ASSERT_TRUE(mediaTab);
  if (!mediaTab->isChecked()) QTest::mouseClick(mediaTab, Qt::LeftButton);
  QBAudioConfigurationViewController* panel = app_->mainWindow()->audioConfigurationPanel();
  QBTableCellViewAudioFile* row = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    row = panel->fileRowCell(0);
    return row && row->isVisible() && !row->mediaOnline;
  }));

  // "Relink…" opens the panel where the media was, with its message; a 2 s clip is refused.
  const auto choose = [&](const QString& path) -> bool {
    QTest::mouseClick(panel->fileRowCell(0)->relinkButton, Qt::LeftButton);
    QFileDialog* open = nullptr;
    if (!testsupport::waitUntil([&] {
          open = app_->mainWindow()->findChild<QFileDialog*>(QStringLiteral("relinkOpenPanel"));
          return open && open->isVisible();
        }))
      return false;
    EXPECT_EQ(open->windowTitle(), QStringLiteral("Choose File"));
    auto* message = open->findChild<QLabel*>(QStringLiteral("relinkOpenPanelMessage"));
    EXPECT_TRUE(message && message->isVisible());
    if (message) EXPECT_EQ(message->text(), QStringLiteral("Please locate the missing file:\ninterview.mp4"));
    open->setDirectory(QFileInfo(path).absolutePath());
    open->selectFile(path);
    if (path == copy) {
      // Once the folder is listed, with the copy selected.
      EXPECT_TRUE(testsupport::waitUntil([&] {
        for (const char* name : {"listView", "treeView"}) {
          auto* view = open->findChild<QAbstractItemView*>(QString::fromLatin1(name));
          if (view && view->isVisible() && view->selectionModel() && view->selectionModel()->hasSelection()) return true;
        }
        return false;
      }));
      EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {open}, "relink_open_panel").isEmpty());
    }
    QMetaObject::invokeMethod(open, "accept");
    return true;
  };
  ASSERT_TRUE(choose(mediafixtures::clip2997()));
  QMessageBox* refused = shownAlert(*app_->mainWindow(), QStringLiteral("relinkDurationError"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->icon(), QMessageBox::Critical);
  EXPECT_EQ(refused->text(), QStringLiteral("File relinking error"));
  EXPECT_EQ(refused->informativeText(),
            QStringLiteral("The duration of the chosen file does not match the duration of the original file."));
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {refused}, "relink_duration_error").isEmpty());
  refused->buttons().first()->click();
  EXPECT_FALSE(file->mediaFiles().first()->mediaOnline());

  // The copy: the row comes online and the copy plays.
  ASSERT_TRUE(choose(copy));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    QBTableCellViewAudioFile* shown = panel->fileRowCell(0);
    MediaPlayer* player = app_->state().player();
    return shown && shown->mediaOnline && player && player->currentItem() &&
           player->currentItem()->asset() == file->asset() &&
           player->currentItem()->status() == MediaPlayerItem::Status::ReadyToPlay;
  }));
  EXPECT_FALSE(file->asset()->isComposition());
  EXPECT_FALSE(file->hasMissingMediaFiles());
  EXPECT_EQ(panel->fileRowCell(0)->textField->text(), QStringLiteral("interview.mp4"));
  EXPECT_TRUE(panel->fileRowCell(0)->textField->toolTip().contains(copy));
  const QVariantList stored =
      app_->localFileData()->entryForFileUUID("RELINK").value(localData::kMediaFiles).toList();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.first().toMap().value(localData::kFilePath).toString(), copy);
  // The stored path stays the one every computer knows.
  EXPECT_EQ(file->mediaFiles().first()->filePath(), dir_.filePath("gone/interview.mp4"));
  MediaPlayer* player = app_->state().player();
  player->play();
  EXPECT_TRUE(testsupport::waitUntil([&] { return player->currentTime() > MediaTime::make(200, 1000); }));
  player->pause();
}

TEST_F(OpenFileWiring, FileHasBeenUpdatedReloadsTheFileAndKeepsTheMode) {
  const QString media = mediafixtures::pattern25();
  const QBFilePtr file = transcribedVideo("UPDATED", media);
  ASSERT_TRUE(openAndReachTranscript(file));
  const std::optional<std::vector<QBWordPtr>> before = app_->state().words();

  emit app_->fileRecords()->externalUpdateAlertRequested(file, "File has been updated", "Reloading.");
  QMessageBox* box = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    box = app_->mainWindow()->findChild<QMessageBox*>(QStringLiteral("externalUpdateAlert"));
    return box && box->isVisible();
  }));
  box->button(QMessageBox::Ok)->click();
  // The reload reads the words again into new records, in the same mode.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return app_->state().words() && before && app_->state().words()->front() != before->front() &&
           file->hasLoadedTranscript();
  }));
  EXPECT_EQ(app_->state().currentFile(), file);
  EXPECT_EQ(app_->state().currentMode(), QBViewingModeTranscript);
}

// Another computer of the user edits the file: it opens viewing only, the viewing-only button
// toggles its explanation, and once the other computer leaves, OK on the alert reloads the file
// for editing here.
TEST_F(OpenFileWiring, AFileAnotherComputerEditsOpensViewingOnlyUntilItLeaves) {
  AppState& state = app_->state();
  MainWindow& window = *app_->mainWindow();
  ASSERT_TRUE(testsupport::waitUntil([&] { return state.isConnected(); }));
  const QBFilePtr file = transcribedVideo("HELD", mediafixtures::pattern25());
  const clouddb::Reference other = state.filesMetadataRef().child("HELD/users_online/U1/-0000000000000000001");
  bool written = false;
  other.setValue(clouddb::Value("OTHER-COMPUTER"), [&](const clouddb::Error&, const clouddb::Reference&) { written = true; });
  ASSERT_TRUE(testsupport::waitUntil([&] { return written; }));

  ASSERT_TRUE(openAndReachTranscript(file));
  auto* button = part<QToolButton>(window, "viewingOnlyButton");
  ASSERT_TRUE(button);
  ASSERT_TRUE(testsupport::waitUntil([&] { return state.hasSetInitialFileAccess() && button->isVisible(); }));
  EXPECT_TRUE(state.isViewingOnly());
  EXPECT_FALSE(part<QToolButton>(window, "captionSettingsButton")->isEnabled());

  QTest::mouseClick(button, Qt::LeftButton);
  QPointer<Popover> popover = window.popovers().viewingOnlyPopover();
  ASSERT_TRUE(popover);
  ASSERT_TRUE(popover->isVisible());
  const QString text =
      QStringLiteral("Another user is editing this file.\nTranscripts and captions can be viewed but not edited.");
  EXPECT_EQ(popover->size(), Popover::sizeFor(PopoverText{QBStyledText(text), Popover::controlTextColor(), Qt::AlignHCenter}, 300));
  EXPECT_FALSE(testsupport::saveScreenshot(&window, {popover.data()}, "viewing_only_popover_transcript").isEmpty());

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(window.popovers().viewingOnlyPopover());
  EXPECT_TRUE(testsupport::waitUntil([&] { return popover.isNull(); }));

  bool removed = false;
  other.removeValue([&](const clouddb::Error&, const clouddb::Reference&) { removed = true; });
  QMessageBox* box = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    box = window.findChild<QMessageBox*>(QStringLiteral("fileAccessChangedAlert"));
    return removed && box && box->isVisible();
  }));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->text(), QStringLiteral("File access has changed"));
  EXPECT_EQ(box->informativeText(), QStringLiteral("After reloading you will be able to edit this file."));
  EXPECT_TRUE(state.isViewingOnly());
  const std::optional<std::vector<QBWordPtr>> before = state.words();
  box->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return state.words() && before && state.words()->front() != before->front() && file->hasLoadedTranscript();
  }));
  EXPECT_FALSE(state.isViewingOnly());
  EXPECT_TRUE(state.hasFullAccess());
  EXPECT_TRUE(button->isHidden());
  EXPECT_TRUE(part<QToolButton>(window, "captionSettingsButton")->isEnabled());
}

TEST_F(OpenFileWiring, ARefusedReadShowsACriticalAlertAndLeavesTheFilesList) {
  const QBFilePtr file = transcribedVideo("REFUSED", dir_.filePath("none.mp4"));
  // Signed out as far as the store is concerned: every read of the transcript is refused.
  app_->database()->setPrincipal(clouddb::Principal::noUser());
  emit app_->filesList()->loadFileRequested(file);
  QMessageBox* box = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    box = app_->mainWindow()->findChild<QMessageBox*>(QStringLiteral("fileLoadErrorAlert"));
    return box && box->isVisible();
  }));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_FALSE(box->informativeText().isEmpty());
  EXPECT_EQ(app_->state().currentMode(), QBViewingModeFiles);
  EXPECT_FALSE(file->hasLoadedTranscript());
}

TEST_F(OpenFileWiring, ShotChangesReachTheStoreThePlayerAndTheWindow) {
  const QBFilePtr file = transcribedVideo("SHOTS", mediafixtures::pattern25());
  ASSERT_TRUE(openAndReachTranscript(file));
  ASSERT_FALSE(app_->state().isViewingOnly());
  ShotChangesController* shots = app_->shotChanges();
  const clouddb::Reference node = app_->state().transcriptsMetadataRef().child("SHOTS").child("shot_changes");
  auto storedValue = [&] {
    std::optional<clouddb::Value> value;
    node.readOnce([&](const clouddb::Snapshot& snapshot) { value = snapshot.value(); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return value.has_value(); }));
    return value.value_or(clouddb::Value());
  };

  // A hand edit is written; its undo shows the frame (12 at 25 fps) in the player.
  shots->addShotChangeAtFrame(12);
  EXPECT_EQ(storedValue(), clouddb::Value(clouddb::Value::Object{{"12", clouddb::Value(true)}}));
  EXPECT_EQ(app_->state().undoManager()->undoActionName(), "Add Shot Change");
  app_->state().undoManager()->undo();
  EXPECT_EQ(app_->state().shotChangeFrames(), std::vector<qint64>{-1});
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return std::abs(app_->state().player()->currentTime().seconds() - 0.48) < 1e-6; }));

  // A detection that fails ends its sheet and says so over the window.
  auto page = std::make_shared<QBCaptionPage>();
  page->setStartFrame(0);
  page->setEndFrame(20);
  app_->state().setCaptionPages(std::vector<QBCaptionPagePtr>{page});
  app_->state().setShotChangeFrames(std::vector<qint64>{});
  shots->setMediaSource([](const QBFilePtr&) { return nullptr; });
  shots->detectMissingShotChangesForCaptionedFile();
  QMessageBox* alert = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    alert = app_->mainWindow()->findChild<QMessageBox*>(QStringLiteral("shotChangeDetectionFailedAlert"));
    return alert && alert->isVisible();
  }));
  EXPECT_EQ(alert->text(), "Shot change detection failed");
  EXPECT_TRUE(file->shotChangeDetectionFailed());
  EXPECT_TRUE(testsupport::waitUntil([&] {
    auto* sheet = app_->mainWindow()->findChild<QMessageBox*>(QStringLiteral("shotChangeDetectionSheet"));
    return !sheet || !sheet->isVisible();
  }));
}

// Quitting while the shot changes of a captioned video are being detected: the quit ends the run,
// its threads are joined while the application is still there, and nothing of it reports to the
// application after it is gone.
TEST_F(OpenFileWiring, QuittingWhileShotChangesAreDetectedEndsTheRunAndItsThreads) {
  AppState& state = app_->state();
  const QBFilePtr file = transcribedVideo("QUITSHOTS", mediafixtures::pattern25());
  using clouddb::Value;
  const Value::Object lines{{"L", Value(Value::Object{{"order", Value(0)},
                                                      {"word_uuids", Value(Value::Object{{"w1", Value(0)}})}})}};
  write("transcripts/QUITSHOTS/captions/pages/p1",
        Value(Value::Object{{"start_frame", Value(2)}, {"end_frame", Value(12)}, {"position", Value(1)},
                            {"lines", Value(lines)}}));
  file->setHasVideo(true);
  file->setCaptionType("closed");
  file->setCaptionSettings(std::make_shared<QBCaptionSettings>());
  // The detection reads media whose readers stop at frame 100 until cancelled, so the quit surely
  // comes while it runs; the other workers read on.
  auto media = std::make_shared<FakeShotChangeMedia>();
  media->stallAtFrame = 100;
  app_->shotChanges()->setMediaSource([media](const QBFilePtr&) { return media; });
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  ASSERT_TRUE(testsupport::waitUntil([&] { return media->stalledReaders.load() > 0; }));
  const std::weak_ptr<QBShotChangeDetector> detector = state.shotChangeDetector();
  ASSERT_FALSE(detector.expired());
  EXPECT_TRUE(runningOwnedThreads().contains("shot-change detection"));

  // File > Quit, then what the application does once its event loop has ended.
  app_->windowMenus()->action(menus::Action::terminate)->trigger();
  app_->applicationWillTerminate();
  TearDown();
  EXPECT_TRUE(detector.expired());
  EXPECT_EQ(runningOwnedThreads(), QStringList());
  EXPECT_EQ(media.use_count(), 1);
  // Whatever the run had posted finds the application gone and does nothing.
  bool drained = false;
  MainQueue::post([&] { drained = true; });
  EXPECT_TRUE(testsupport::waitUntil([&] { return drained; }));
}

// A transcribed video whose store holds caption pages, open in captions mode: Edit > Remove All
// Speaker Ranges... lays the pages out anew and saves them whole, so the stored pages are the pages
// shown; a shot change that leaves a page edge too near it, and the offered fix, save the pages the
// fix moved, and Edit > Undo writes their records back.
TEST_F(OpenFileWiring, CaptionPagesRebuiltAndFixedAreStoredAsShownAndUndoWritesTheRecordsBack) {
  AppState& state = app_->state();
  const QString uuid = "PAGES";
  const QBFilePtr file = transcribedVideo(uuid, mediafixtures::pattern25());
  using clouddb::Value;
  Value::Object words;
  for (int i = 0; i < 8; ++i)
    words.emplace(QStringLiteral("w%1").arg(i),
                  Value(Value::Object{{"name", Value(QStringLiteral("word%1").arg(i))},
                                      {"start", Value(100 + 450 * i)},
                                      {"end", Value(500 + 450 * i)}}));
  const auto page = [](qint64 start, qint64 end, const QStringList& wordUUIDs) {
    Value::Object uuids;
    for (const QString& w : wordUUIDs) uuids.emplace(w, Value(qint64(uuids.size())));
    return Value(Value::Object{{"start_frame", Value(start)},
                               {"end_frame", Value(end)},
                               {"position", Value(1)},
                               {"lines", Value(Value::Object{{"L", Value(Value::Object{{"order", Value(0)},
                                                                                        {"word_uuids", Value(uuids)}})}})}});
  };
  const clouddb::Reference transcript = state.transcriptsMetadataRef().child(uuid);
  bool written = false;
  transcript.updateChildValues(
      {{"words", Value(words)},
       {"speakers/s2", Value(Value::Object{{"name", Value("Bo")}, {"color", Value("red")}})},
       {"speaker_ranges/r2", Value(Value::Object{{"speaker", Value("s2")}, {"start", Value(1900)}})},
       {"captions/pages", Value(Value::Object{{"p1", page(2, 30, {"w0", "w1", "w2"})},
                                              {"p2", page(40, 60, {"w3", "w4"})},
                                              {"p3", page(62, 95, {"w5", "w6", "w7"})}})}},
      [&](const clouddb::Error&, const clouddb::Reference&) { written = true; });
  ASSERT_TRUE(testsupport::waitUntil([&] { return written; }));
  file->setHasVideo(true);
  file->setCaptionType("closed");
  auto settings = std::make_shared<QBCaptionSettings>();
  settings->setMaxCharactersPerLine(12);
  settings->setMaxLinesPerPage(2);
  settings->setMinGapFrames(2);
  settings->setShotChangeBoundaryFrames(7);
  settings->setMinCaptionDurationSeconds(1);
  settings->setMaxCaptionDurationSeconds(6);
  settings->setMaxCharactersPerSecond(20);
  file->setCaptionSettings(settings);
  // A file with caption pages opens in captions mode, which detects its missing shot changes.
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  ASSERT_TRUE(testsupport::waitUntil([&] { return state.hasSetInitialFileAccess() && file->hasLoadedTranscript(); }));
  ASSERT_FALSE(state.isViewingOnly());
  ASSERT_TRUE(state.captionPages());
  ASSERT_EQ(state.captionPages()->size(), 3u);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    auto* sheet = app_->mainWindow()->findChild<QMessageBox*>(QStringLiteral("shotChangeDetectionSheet"));
    return (!sheet || !sheet->isVisible()) && state.shotChangeFrames() && !state.shotChangeDetector();
  }));

  const auto storedValue = [&](const QString& path) {
    EXPECT_TRUE(testsupport::waitUntil([&] { return app_->database()->pendingWriteCount() == 0; }));
    std::optional<Value> value;
    state.transcriptsMetadataRef().root().child(path).readOnce([&](const clouddb::Snapshot& s) { value = s.value(); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return value.has_value(); }));
    return value.value_or(Value());
  };
  const auto shown = [&] { return shownCaptionPages(); };
  const QString pagesPath = "transcripts/" + uuid + "/captions/pages";

  // Remove All Speaker Ranges: the pages are laid out again and stored whole.
  const Value loaded = shown();
  app_->performMenuAction(menus::Action::removeSpeakerRanges, 0);
  QMessageBox* box = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    box = app_->mainWindow()->findChild<QMessageBox*>(QStringLiteral("removeSpeakerRangesAlert"));
    return box && box->isVisible();
  }));
  QAbstractButton* remove = nullptr;
  for (QAbstractButton* b : box->buttons())
    if (b->text() == "Remove") remove = b;
  ASSERT_TRUE(remove);
  remove->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return shown() != loaded; }));
  const Value rebuilt = shown();
  ASSERT_GE(state.captionPages()->size(), 2u);
  EXPECT_EQ(storedValue(pagesPath), rebuilt);
  EXPECT_EQ(storedValue("files/" + uuid + "/caption_type"), Value("closed"));
  EXPECT_EQ(storedValue("files/" + uuid + "/caption_frame_duration"), Value(qbtime::convertToStringTime(MediaTime::make(1, 25))));

  // A cut two frames after the second page's start: the fix moves the start and saves the page.
  const qint64 cut = state.captionPages()->at(1)->startFrame() + 2;
  app_->shotChanges()->addShotChangeAtFrame(cut);
  QMessageBox* fix = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    fix = app_->mainWindow()->findChild<QMessageBox*>(QStringLiteral("shotChangeTimingFixAlert"));
    return fix && fix->isVisible();
  }));
  for (QAbstractButton* b : fix->buttons())
    if (b->text() == "Fix") b->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return shown() != rebuilt; }));
  const Value fixed = shown();
  EXPECT_EQ(storedValue(pagesPath), fixed);
  EXPECT_EQ(state.undoManager()->undoActionName(), "Fix Caption Timing");

  app_->performMenuAction(menus::Action::undo, 0);
  EXPECT_EQ(shown(), rebuilt);
  EXPECT_EQ(storedValue(pagesPath), rebuilt);
  app_->performMenuAction(menus::Action::redo, 0);
  EXPECT_EQ(storedValue(pagesPath), fixed);
}

TEST_F(OpenFileWiring, TheSearchPanelFindsTheOpenTranscriptAndReturnPlaysTheResult) {
  const QString media = mediafixtures::pattern25();
  ASSERT_FALSE(media.isEmpty());
  ASSERT_TRUE(openAndReachTranscript(transcribedVideo("SEARCH1", media)));
  auto* panel = app_->mainWindow()->searchPanel();
  ASSERT_TRUE(panel);
  // The switch to the transcript started the panel over with the file's speakers.
  EXPECT_TRUE(testsupport::waitUntil([&] { return panel->speakerPopUpButton()->count() == 3; }));
  EXPECT_EQ(panel->speakerPopUpButton()->itemText(2), QStringLiteral("Ada"));
  panel->searchField()->setText(QStringLiteral("hel*"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return panel->tableView()->model()->rowCount() == 1; }));
  EXPECT_EQ(panel->tableView()->model()->index(0, 0).data().toString(), QStringLiteral("Ada"));
  QTest::keyClick(panel->searchField(), Qt::Key_Return);
  // The first result is chosen: the player goes to its word and plays from there.
  EXPECT_TRUE(testsupport::waitUntil([&] {
    MediaPlayer* player = app_->state().player();
    return panel->selectedRow() == 0 && player->rate() != 0 && player->currentTime().seconds() >= 0.1;
  }));
  EXPECT_FALSE(panel->controller()->isLocatingToSearchResult());
}

}  // namespace
