// The road a person takes through the pending-files list, in the launched application on a data
// folder of its own, with the transcription service program: media dropped on the list, a silent
// file holding Transcribe back until it is removed, the confirmation, the rows while they are sent,
// and the files list once both come back transcribed.

#include "AppOnTemporaryData.h"
#include "LibraryFixture.h"
#include "PendingListActions.h"
#include "intake/IntakeController.h"
#include "intake/QBFileProcessor.h"
#include "intake/QBFilesPendingViewController.h"
#include "intake/ui/PendingAudioPanel.h"
#include "intake/ui/PendingFileCell.h"
#include "intake/ui/QBFilesPendingTableView.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "platform/media/MediaFixtures.h"
#include "platform/service/ServiceLauncher.h"

#include <QDir>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <set>

namespace {

using testsupport::waitUntil;
// Recognition in the sanitizer build of the service, on a loaded machine, gets this long.
constexpr int kJobLimitMs = 300000;

class PendingListEndToEnd : public AppOnTemporaryData {
 protected:
  QString speech(const QString& name) {
    const QString path = dataDir_.filePath(name);
    const QString speaker = QStandardPaths::findExecutable("espeak-ng");
    if (speaker.isEmpty()) {
      ADD_FAILURE() << "espeak-ng not installed (scripts/setup installs it)";
      return path;
    }
    QProcess p;
    p.start(speaker, {"-w", path, "The pending list hands every file to the service."});
    EXPECT_TRUE(p.waitForFinished(60000));
    return path;
  }
  QString speechMp4(const QString& wav) {
    const QString path = dataDir_.filePath("speech.mp4");
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=96x64:r=25", "-i", wav, "-shortest", "-c:v",
                       "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", path});
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
    return path;
  }

  // Signs a new account up and in, and returns the pending-files list once the service has
  // verified the account and the list takes files; null (with the failure recorded) otherwise.
  static QBFilesPendingViewController* signUpForThePendingList(AppDelegate& app) {
    if (!waitUntil([&] { return app.state().hasCheckedAuthOnLaunch(); })) return nullptr;
    auth::LocalAuthClient* client = app.authClient();
    bool created = false;
    client->createUser(kEmail, kPassword, [&](const auth::AuthUserPtr& user, const auth::AuthError&) { created = user != nullptr; });
    EXPECT_TRUE(waitUntil([&] { return created; }));
    client->signIn(kEmail, kPassword, {});
    EXPECT_TRUE(waitUntil([&] { return showsFiles(app); }));
    if (!app.state().currentUser()) return nullptr;
    // The sign-up's record at status 10, which the service stand-in verifies (30).
    bool written = false;
    app.database()->reference("users/" + app.state().currentUser()->uid())
        .setValue(namedRecord(), [&](const clouddb::Error& error, const clouddb::Reference&) {
          EXPECT_EQ(error.code, clouddb::Error::Code::None) << error.message.toStdString();
          written = true;
        });
    EXPECT_TRUE(waitUntil([&] { return written && app.state().userStatus() == 30; }, kJobLimitMs));
    QBFilesPendingViewController* view = app.mainWindow()->filesPendingPanel();
    const bool ready = view && waitUntil([&] { return view->addFilesButton()->isEnabled(); });
    EXPECT_TRUE(ready) << "the pending list never took files";
    return ready ? view : nullptr;
  }

};

TEST_F(PendingListEndToEnd, DroppedSpeechIsSentAndComesBackTranscribed) {
  const QString wav = speech("speech.wav");
  const QString mp4 = speechMp4(wav);
  const QString silent = mediafixtures::writeWav("silence.wav", 48000, 1, std::vector<int16_t>(48000, 0));
  if (HasFatalFailure()) return;

  auto app = launch(optionsWithService());
  QBFilesPendingViewController* view = signUpForThePendingList(*app);
  ASSERT_TRUE(view);
  pendinglist::dropFiles(view->tableView(), {wav, mp4, silent});
  ASSERT_TRUE(waitUntil([&] { return app->state().filesPending().size() == 3; }, kJobLimitMs));
  // The silent file's row warns once the analysis ends, and Transcribe waits for its removal.
  QBFilesPendingTableView* table = view->tableView();
  ASSERT_TRUE(waitUntil([&] { return view->errorButton()->isVisible() && table->cellAt(2) && !table->cellAt(2)->audioErrorDisplay->isHidden(); }, kJobLimitMs));
  EXPECT_FALSE(view->transcribeButton()->isEnabled());
  table->selectionModel()->select(table->model()->index(2, 0), QItemSelectionModel::ClearAndSelect);
  QTest::mouseClick(view->removeFilesButton(), Qt::LeftButton);
  pendinglist::confirm(*app, "removePendingFilesAlert");
  ASSERT_TRUE(waitUntil([&] { return app->state().filesPending().size() == 2 && view->transcribeButton()->isEnabled(); }, kJobLimitMs));

  QTest::mouseClick(view->transcribeButton(), Qt::LeftButton);
  pendinglist::confirm(*app, "transcribeConfirmation");
  // The rows while they are sent: each is seen converting and uploading.
  std::set<QString> seen;
  ASSERT_TRUE(waitUntil([&] {
    if (QBTableCellViewFilePending* first = table->cellAt(0)) seen.insert(first->timeAndProcessingStatus->text());
    return seen.count("Converting") && seen.count("Uploading");
  }, kJobLimitMs));
  ASSERT_TRUE(waitUntil([&] { return app->state().filesPending().empty(); }, kJobLimitMs));

  // The files list: both transcribed.
  ASSERT_TRUE(waitUntil([&] {
    int transcribed = 0;
    for (const QBFilePtr& file : app->state().files()) transcribed += file->status() == 30 ? 1 : 0;
    return transcribed == 2;
  }, kJobLimitMs));
  EXPECT_FALSE(testsupport::saveScreenshot(app->mainWindow(), "pending-list-end-to-end-files").isEmpty());
}

TEST_F(PendingListEndToEnd, AWavClaimingOneHertzIsRefusedWithTheUnsupportedAlertAndNothingIsSent) {
  // 16 KB of silence whose header says 1 Hz: taken at its word, over two hours of sound.
  const QString wav = mediafixtures::writeWav("one-hertz.wav", 1, 1, std::vector<int16_t>(8192, 0));
  auto app = launch(optionsWithService());
  QBFilesPendingViewController* view = signUpForThePendingList(*app);
  ASSERT_TRUE(view);

  pendinglist::dropFiles(view->tableView(), {wav});
  QMessageBox* alert = visibleAlert(*app, "pendingFilesImportAlert", 60000);
  ASSERT_TRUE(alert) << "no alert for the refused file";
  EXPECT_EQ(alert->text(),
            "One or more files are not supported audio or video files or did not contain an audio track so could not be "
            "imported.");
  EXPECT_EQ(alert->informativeText(), "Supported files are audio and video files that contain at least one audio track.");
  EXPECT_FALSE(testsupport::saveScreenshot(app->mainWindow(), {alert}, "pending-list-implausible-audio-alert").isEmpty());
  alert->button(QMessageBox::Ok)->click();
  EXPECT_TRUE(waitUntil([&] { return !alert->isVisible(); }));

  // Nothing pending, nothing to transcribe, nothing stored, nothing uploaded.
  EXPECT_TRUE(app->state().filesPending().empty());
  EXPECT_FALSE(view->transcribeButton()->isEnabled());
  EXPECT_TRUE(app->state().files().empty());
  EXPECT_TRUE(QDir(app->state().fileProcessor()->outputFolder()).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(QDir(dataDir_.filePath("service/bucket")).entryList(QDir::Files).isEmpty());
}

}  // namespace

namespace {

// Writes `xml` to the running application's exchange endpoint, as the editor's extension does.
void sendToEndpoint(AppDelegate& app, const QByteArray& xml) {
  QLocalSocket socket;
  socket.connectToServer(app.exchangeServerName());
  ASSERT_TRUE(socket.waitForConnected(5000));
  socket.write(xml);
  ASSERT_TRUE(socket.waitForBytesWritten(5000));
  socket.disconnectFromServer();
}

// Drops `xml` on the pending table under the editor's type.
void dropLibrary(QBFilesPendingTableView* table, const QByteArray& xml) {
  QMimeData mime;
  mime.setData(QStringLiteral("com.apple.finalcutpro.xml"), xml);
  const QPoint at(10, 10);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table->viewport(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table->viewport(), &drop);
}

QStringList pendingNames(AppDelegate& app) {
  QStringList names;
  for (const QBFilePendingPtr& pending : app.state().filesPending()) names << pending->name();
  return names;
}

}  // namespace

TEST_F(PendingListEndToEnd, AnEditorLibrarysClipsAreImportedSentAsOneCompositionAndComeBackTranscribed) {
  const QString wav = speech("speech.wav");
  const QString mp4 = speechMp4(wav);
  if (HasFatalFailure()) return;
  QDir media(dataDir_.filePath("library-media"));
  ASSERT_TRUE(media.mkpath("."));
  int made = 0;
  libraryfixture::LibraryFixture fixture(media.path(), [&](const QString& path) {
    QFile::copy(path.endsWith(".mp4") ? mp4 : wav, path);
    ++made;
  });
  using libraryfixture::options;
  const QString simple = fixture.addAsset("interview", options([](libraryfixture::AssetOptions& o) {
    o.uid = "UID-INTERVIEW";
    o.duration = "3s";
  }));
  std::vector<std::vector<libraryfixture::Clip>> angles;
  for (int a = 1; a <= 4; ++a) {
    const QString asset = fixture.addAsset(QString("angle%1").arg(a), options([a](libraryfixture::AssetOptions& o) {
      o.hasVideo = a == 1;
      o.extension = a == 1 ? "mp4" : "wav";
      o.duration = "3s";
    }));
    angles.push_back({libraryfixture::assetClip(QString("angle %1").arg(a), asset, "0s", "3s")});
  }
  const QString multicam = fixture.addMulticam("Panel", angles);
  // A clip that starts before its media does cannot be made: the clip alert names it.
  const QString early = fixture.addAsset("early", options([](libraryfixture::AssetOptions& o) { o.start = "5s"; }));
  fixture.beginEvent("Day 1");
  fixture.addClip(libraryfixture::assetClip("Before its media", early, "1s", "2s", {libraryfixture::keyword("QB Pending", "1s")}));
  fixture.addClip(libraryfixture::assetClip("Interview", simple, "0s", "3s", {libraryfixture::keyword("QB Pending")}));
  fixture.addClip(libraryfixture::mcClip(
      "Panel", multicam, "3s",
      {QString("<mc-source angleID=\"%1-angle-1\" srcEnable=\"all\"/>").arg(multicam), libraryfixture::keyword("QB Pending")}));
  const QByteArray xml = fixture.xml();

  auto app = launch(optionsWithService());
  QBFilesPendingViewController* view = signUpForThePendingList(*app);
  ASSERT_TRUE(view);
  sendToEndpoint(*app, xml);
  ASSERT_TRUE(waitUntil([&] { return app->state().filesPending().size() == 2; }, kJobLimitMs));
  EXPECT_EQ(pendingNames(*app), (QStringList{"Interview", "Panel"}));
  QBFilesPendingTableView* table = view->tableView();
  ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 2 && table->cellAt(1); }, kJobLimitMs));
  QMessageBox* clipAlert = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    clipAlert = app->mainWindow()->findChild<QMessageBox*>("pendingClipsImportAlert");
    return clipAlert && clipAlert->isVisible();
  }));
  EXPECT_EQ(clipAlert->icon(), QMessageBox::Critical);
  EXPECT_TRUE(clipAlert->informativeText().endsWith("\n• Before its media"));
  EXPECT_FALSE(testsupport::saveScreenshot(app->mainWindow(), {clipAlert}, "pending-list-clip-alert").isEmpty());
  clipAlert->button(QMessageBox::Ok)->click();
  const QBFilePendingPtr panel = app->state().filesPending()[1];
  EXPECT_EQ(panel->fileType(), 3);
  ASSERT_EQ(panel->mediaFiles().size(), 4);

  // The multicam row's audio panel lists its four angle files.
  const auto selectPanelRow = [&] {
    table->selectionModel()->select(table->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
  };
  selectPanelRow();
  auto* audioPanel = view->findChild<PendingAudioPanel*>(QStringLiteral("pendingAudioPanel"));
  ASSERT_TRUE(audioPanel);
  // The import's last refresh of the list may still be on its way, and a refresh deselects: the
  // row is chosen again then, as a user would.
  ASSERT_TRUE(waitUntil([&] {
    if (!table->selectionModel()->isRowSelected(1)) selectPanelRow();
    return !view->selectionAnimationRunning() && audioPanel->isShowing();
  }, kJobLimitMs));
  ASSERT_TRUE(waitUntil([&] {
    int shown = 0;
    for (auto* label : audioPanel->findChildren<QLabel*>())
      if (label->isVisible() && !label->visibleRegion().isEmpty() &&
          QRegularExpression("^angle[1-4]\\.(mp4|wav)$").match(label->text()).hasMatch())
        ++shown;
    return shown >= 1;
  }, kJobLimitMs));
  // The rows of all four files are there (the panel scrolls when they do not fit).
  int rows = 0;
  for (auto* label : audioPanel->findChildren<QLabel*>())
    if (QRegularExpression("^angle[1-4]\\.(mp4|wav)$").match(label->text()).hasMatch()) ++rows;
  EXPECT_EQ(rows, 4);
  EXPECT_FALSE(testsupport::saveScreenshot(app->mainWindow(), "pending-list-editor-clips").isEmpty());

  // Only angle 1 is heard; Transcribe sends the composition through the service.
  ASSERT_TRUE(waitUntil([&] { return view->transcribeButton()->isEnabled(); }, kJobLimitMs));
  QTest::mouseClick(view->transcribeButton(), Qt::LeftButton);
  pendinglist::confirm(*app, "transcribeConfirmation");
  ASSERT_TRUE(waitUntil([&] { return app->state().filesPending().empty(); }, kJobLimitMs));
  QBFilePtr panelFile;
  ASSERT_TRUE(waitUntil([&] {
    int transcribed = 0;
    for (const QBFilePtr& file : app->state().files()) {
      if (file->status() != 30) continue;
      ++transcribed;
      if (file->fileType() == 3) panelFile = file;
    }
    return transcribed == 2 && panelFile;
  }, kJobLimitMs));
  EXPECT_EQ(panelFile->fcpxEventName(), "Day 1");
  EXPECT_EQ(panelFile->fcpxClipName(), "Panel");
  // The drop ended once its files were sent: the same bytes dropped on the table give the same rows.
  ASSERT_TRUE(waitUntil([&] { return !app->state().droppedXMLDoc() && view->addFilesButton()->isEnabled(); }, kJobLimitMs));
  dropLibrary(table, xml);
  ASSERT_TRUE(waitUntil([&] { return app->state().filesPending().size() == 2; }, kJobLimitMs));
  EXPECT_EQ(pendingNames(*app), (QStringList{"Interview", "Panel"}));
  ASSERT_TRUE(waitUntil([&] {
    for (auto* again : app->mainWindow()->findChildren<QMessageBox*>("pendingClipsImportAlert"))
      if (again->isVisible()) return true;
    return false;
  }));
}
