// The road a person takes through the pending-files list, in the launched application on a data
// folder of its own, with the transcription service program: media dropped on the list, a silent
// file holding Transcribe back until it is removed, the confirmation, the rows while they are sent,
// and the files list once both come back transcribed.

#include "AppOnTemporaryData.h"
#include "PendingListActions.h"
#include "intake/IntakeController.h"
#include "intake/QBFileProcessor.h"
#include "intake/QBFilesPendingViewController.h"
#include "intake/ui/PendingFileCell.h"
#include "intake/ui/QBFilesPendingTableView.h"
#include "model/QBFile.h"
#include "platform/media/MediaFixtures.h"
#include "platform/service/ServiceLauncher.h"

#include <QDir>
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
