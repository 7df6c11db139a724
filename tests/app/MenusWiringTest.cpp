// The window's menus in the running application: built from the table, validated before they
// show and before a shortcut fires, and acting on the window.

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/WindowAreas.h"
#include "app/WindowMenus.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "cloud/QBFilesViewController.h"
#include "intake/IntakeController.h"
#include "intake/QBFilesPendingViewController.h"
#include "intake/ui/PendingAudioPanel.h"
#include "intake/ui/QBFilesPendingTableView.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "playback/QBDetachedViewerWindowController.h"

#include "AppOnTemporaryData.h"
#include "intake/AudioPanelFixtures.h"
#include "PlaybackApp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

using menus::Action;
using testsupport::waitUntil;

class MenusWiring : public PlaybackAppTest {
 protected:
  MainWindow& window() const { return *app_->mainWindow(); }
  QAction* item(Action action, int tag = 0) const { return app_->windowMenus()->action(action, tag); }
  QMenu* menu(const char* title) const { return app_->windowMenus()->menu(QString::fromUtf8(title)); }
  bool viewerShowing() const { return app_->windowAreas()->player().detachedViewerShowing(); }

  // Opens the menu under its title in the menu bar (validation runs as it shows), pictures it over
  // the window and closes it.
  void screenshotMenu(const char* title, const QString& name) {
    QMenu* m = menu(title);
    const QRect place = window().menuBar()->actionGeometry(m->menuAction());
    m->popup(window().menuBar()->mapToGlobal(place.bottomLeft()));
    ASSERT_TRUE(waitUntil([&] { return m->isVisible(); }));
    EXPECT_FALSE(testsupport::saveScreenshot(&window(), {m}, name).isEmpty());
    m->hide();
  }
};

TEST_F(MenusWiring, ItemsFollowTheScreenAndTheirTitlesAndChecksFollowTheWindow) {
  // The sign-in screen: Find is enabled (and does nothing), the files are not.
  app_->validateMenus();
  EXPECT_TRUE(item(Action::performFindPanelAction, menus::kFindTag)->isEnabled());
  EXPECT_FALSE(item(Action::showFiles)->isEnabled());
  EXPECT_FALSE(item(Action::toggleEditingControls)->isEnabled());
  // The copy commands, Paste, the audio configuration commands and the file-wide removals are shown.
  for (Action shown : {Action::copy, Action::copyWithMetadata, Action::paste, Action::copyAudioConfiguration,
                       Action::pasteAudioConfiguration, Action::removeFavoriteRanges, Action::removePunctuation})
    EXPECT_TRUE(item(shown)->isVisible());
  // The support pages without a site are hidden.
  EXPECT_FALSE(item(Action::submitNewTicket)->isVisible());
  EXPECT_TRUE(item(Action::showFontLicenses)->isVisible());
  // File shows its Import item (disabled without a verified account).
  EXPECT_TRUE(item(Action::importMenuPressed)->isVisible());
  EXPECT_FALSE(item(Action::importMenuPressed)->isEnabled());
  // The caption file and video exports are shown, disabled without caption pages.
  for (Action caption : {Action::exportToSubRip, Action::exportToWebVTT, Action::exportToiTunesTimedText,
                         Action::exportToAvidDS, Action::exportCaptionsWithVideoH264, Action::exportCaptionsProRes,
                         Action::exportCaptionsPNGSequence}) {
    EXPECT_TRUE(item(caption)->isVisible());
    EXPECT_FALSE(item(caption)->isEnabled());
  }
  // The transcript exports are shown, disabled without a transcript; sending needs an editor set
  // up, which the shipped settings have not.
  for (Action transcript : {Action::exportToAvidScript, Action::exportToPlainText, Action::exportToWord,
                            Action::exportToFinalCutProXXML, Action::exportToPDF, Action::printTranscript}) {
    EXPECT_TRUE(item(transcript)->isVisible());
    EXPECT_FALSE(item(transcript)->isEnabled());
  }
  EXPECT_FALSE(item(Action::sendToFinalCutProX)->isVisible());
  EXPECT_TRUE(menu("File")->menuAction()->isVisible());
  EXPECT_TRUE(menu("Help")->menuAction()->isVisible());

  openFile(true);
  app_->validateMenus();
  EXPECT_TRUE(item(Action::showFiles)->isEnabled());
  EXPECT_FALSE(item(Action::performFindPanelAction, menus::kFindNextTag)->isEnabled());
  EXPECT_FALSE(item(Action::toggleFullScreenViewer)->isEnabled());  // transcript mode
  // The check marks move once the transition has shown the transcript.
  EXPECT_TRUE(waitUntil([&] { return item(Action::showTranscript)->isChecked(); }));
  EXPECT_FALSE(item(Action::showFiles)->isChecked());
  EXPECT_EQ(item(Action::toggleEditingControls)->text(), "Hide Editing Controls");
  EXPECT_EQ(item(Action::toggleNavigationControls)->text(), "Hide Navigation Controls");
  screenshotMenu("Edit", "menus-edit-mode2");
  screenshotMenu("View", "menus-view-mode2");

  // Choosing a toggle turns its row off and retitles it; the check marks stay with the screen.
  item(Action::toggleEditingControls)->trigger();
  EXPECT_FALSE(defaults_->boolForKey(DefaultsKeys::QBShowEditingControls));
  app_->validateMenus();
  EXPECT_EQ(item(Action::toggleEditingControls)->text(), "Show Editing Controls");
  // Chosen while disabled (no row of the files list is selected) it changes nothing, its check
  // mark included.
  item(Action::showTranscript)->trigger();
  EXPECT_TRUE(item(Action::showTranscript)->isChecked());
  EXPECT_EQ(app_->state().currentMode(), QBViewingModeTranscript);

  // Undo shows the window's undo manager's step.
  app_->state().undoManager()->registerUndo([] {});
  app_->state().undoManager()->setActionName(QStringLiteral("Bold"));
  app_->validateMenus();
  EXPECT_TRUE(item(Action::undo)->isEnabled());
  EXPECT_EQ(item(Action::undo)->text(), "Undo Bold");
  item(Action::undo)->trigger();
  EXPECT_FALSE(app_->state().undoManager()->canUndo());

  // Find in a transcript: the search tab.
  item(Action::performFindPanelAction, menus::kFindTag)->trigger();
  EXPECT_EQ(window().selectedSegment(), 2);

  // Show Files: the files list, its check mark.
  item(Action::showFiles)->trigger();
  ASSERT_TRUE(waitUntil([&] { return app_->state().currentMode() == QBViewingModeFiles; }));
  EXPECT_TRUE(item(Action::showFiles)->isChecked());
  EXPECT_FALSE(item(Action::showTranscript)->isChecked());
}

TEST_F(MenusWiring, AShortcutIsValidatedWhenItFiresAndTheFullScreenViewerLeavesOnlyItsItem) {
  openFile(true);
  window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  // Shown once in transcript mode, where the viewer's item is off.
  app_->validateMenus();
  ASSERT_FALSE(item(Action::toggleFullScreenViewer)->isEnabled());
  // Captions mode, with no menu shown since: the shortcut still acts.
  app_->setCurrentMode(QBViewingModeCaptions);
  QTest::keyClick(&window(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(viewerShowing());

  app_->validateMenus();
  for (const WindowMenus::Entry& entry : app_->windowMenus()->entries())
    EXPECT_EQ(entry.action->isEnabled(), entry.command == Action::toggleFullScreenViewer) << entry.action->text().toStdString();

  // Space in the viewer reaches the key handler: playback starts, and stops again.
  QBDetachedViewerWindowController* wc = app_->windowAreas()->player().detachedViewerWC();
  QTest::keyClick(wc->contentView(), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return (app_->playback()->playerRate() != 0.0); }));
  QTest::keyClick(wc->contentView(), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return !(app_->playback()->playerRate() != 0.0); }));

  // The item gives the viewer back.
  item(Action::toggleFullScreenViewer)->trigger();
  EXPECT_FALSE(viewerShowing());
}

// Stands for the browser and the text viewer: records what the application asks to open.
// Copy and Paste Audio Configuration from the Edit menu carry one pending file's channel choice to
// another pending file of the same layout.
TEST_F(MenusWiring, AudioConfigurationCopiedAndPastedThroughTheEditMenu) {
  auto pending = [](const QString& uuid) {
    auto file = std::make_shared<QBFilePending>();
    file->setUuid(uuid);
    file->setName(uuid);
    file->setDuration(3000);
    file->setMediaFiles({audiopanelfixtures::mediaFile({2, 2})});
    file->setAudioLayoutType(QStringLiteral("T1C2T2C2"));
    return file;
  };
  const QBFilePendingPtr source = pending(QStringLiteral("SOURCE"));
  const QBFilePendingPtr target = pending(QStringLiteral("TARGET"));
  app_->setCurrentMode(QBViewingModeFiles);
  ASSERT_TRUE(waitUntil([&] { return app_->state().currentMode() == QBViewingModeFiles; }));
  app_->state().setFilesPending({source, target});
  app_->intake()->refreshPendingView();
  QBFilesPendingViewController* list = window().filesPendingPanel();
  ASSERT_TRUE(waitUntil([&] { return list->tableView()->cellAt(1) != nullptr; }));
  auto select = [&](int row) {
    list->tableView()->selectionModel()->clearSelection();
    list->tableView()->selectionModel()->select(list->tableView()->model()->index(row, 0), QItemSelectionModel::Select);
  };
  auto flags = [](const QBFilePendingPtr& file) { return audiopanelfixtures::flags(file->mediaFiles().first()); };

  select(0);
  ASSERT_TRUE(waitUntil([&] { return list->audioPanel()->currentFilePending() == source; }));
  source->mediaFiles().first()->audioTracks()[0]->audioChannels()[1]->setEnabled(false);
  source->mediaFiles().first()->audioTracks()[1]->audioChannels()[0]->setEnabled(false);
  app_->validateMenus();
  ASSERT_TRUE(item(Action::copyAudioConfiguration)->isVisible());
  EXPECT_TRUE(item(Action::copyAudioConfiguration)->isEnabled());
  app_->performMenuAction(Action::copyAudioConfiguration, 0);

  select(1);
  ASSERT_TRUE(waitUntil([&] { return list->audioPanel()->currentFilePending() == target; }));
  app_->validateMenus();
  EXPECT_TRUE(item(Action::pasteAudioConfiguration)->isEnabled());
  app_->performMenuAction(Action::pasteAudioConfiguration, 0);
  EXPECT_EQ(flags(target), "10|01");
  EXPECT_EQ(flags(source), "10|01");
}

class OpenedAddresses : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

class SupportPagesWiring : public AppOnTemporaryData {
 protected:
  void SetUp() override {
    AppOnTemporaryData::SetUp();
    // The shipped settings with a support site.
    QFile shipped(QDir(AppPaths::resourceFolder()).filePath("backend.json"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray json = shipped.readAll();
    json.replace(R"("supportSite": "")", R"("supportSite": "https://help.example.org")");
    QFile copy(QDir(resources_.path()).filePath("backend.json"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(json);
    copy.close();
    resourceFolder_ = resources_.path();
    for (const char* scheme : {"https", "file"}) QDesktopServices::setUrlHandler(scheme, &opened_, "open");
  }
  void TearDown() override {
    for (const char* scheme : {"https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
    AppOnTemporaryData::TearDown();
  }
  static void choose(AppDelegate& app, Action action) {
    app.validateMenus();
    QAction* item = app.windowMenus()->action(action, action == Action::performFindPanelAction ? menus::kFindTag : 0);
    ASSERT_TRUE(item->isVisible() && item->isEnabled());
    item->trigger();
  }

  QTemporaryDir resources_;
  OpenedAddresses opened_;
};

TEST_F(SupportPagesWiring, TheHelpItemsOpenTheSupportPagesTheTicketFormAndTheFontLicences) {
  clouddb::Value::Object record = namedRecord().toObject();
  record["last_name"] = clouddb::Value("O'Brien & Sons");
  record["email"] = clouddb::Value("ann+films@example.com");
  auto app = launchSignedIn(clouddb::Value(record));
  ASSERT_TRUE(waitUntil([&] { return app->state().userLastName() == "O'Brien & Sons"; }));
  ASSERT_TRUE(waitUntil([&] { return app->state().userEmailAddress() == "ann+films@example.com"; }));

  // Find on the files list: the list's search field takes the keyboard.
  app->mainWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
  choose(*app, Action::performFindPanelAction);
  EXPECT_TRUE(waitUntil([&] { return app->filesViewController()->searchField()->hasFocus(); }));

  choose(*app, Action::submitNewTicket);
  choose(*app, Action::showVideoTutorials);
  choose(*app, Action::showSupportArticles);
  choose(*app, Action::showFontLicenses);
  ASSERT_EQ(opened_.urls.size(), 4);
  EXPECT_EQ(opened_.urls[0].toString(QUrl::FullyEncoded),
            "https://help.example.org/submit_ticket?name=Ann%20O%27Brien%20%26%20Sons&email=ann%2Bfilms%40example.com");
  EXPECT_EQ(opened_.urls[1].toString(), "https://help.example.org/843503-Video-Tutorials");
  EXPECT_EQ(opened_.urls[2].toString(), "https://help.example.org/");
  EXPECT_EQ(opened_.urls[3].toLocalFile(), QDir(resources_.path()).filePath("Fonts/Font Licenses.txt"));
  // The application ships that file.
  EXPECT_TRUE(QFile::exists(QDir(AppPaths::resourceFolder()).filePath("Fonts/Font Licenses.txt")));
}

}  // namespace

#include "MenusWiringTest.moc"
