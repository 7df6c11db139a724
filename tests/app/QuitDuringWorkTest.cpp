// Quitting the running application while it works in the background: the files list grabbing
// thumbnails and imported files having their waveforms made. Quitting ends that work, waits for it
// within its bound, and leaves no thread of the application behind.

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/WindowMenus.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "playback/QBWaveformManager.h"
#include "platform/media/MediaFixtures.h"
#include "platform/system/OwnedThread.h"
#include "state/AppState.h"

#include "AppOnTemporaryData.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QMessageBox>
#include <QSemaphore>
#include <QThreadPool>

#include <chrono>

namespace {

using testsupport::waitUntil;

class QuitDuringWork : public AppOnTemporaryData {
 protected:
  void SetUp() override {
    AppOnTemporaryData::SetUp();
    terminate_ = [this] { ++terminations_; };
  }

  // A transcribed video file of the user whose media is `clip`, listed without a thumbnail.
  static void listVideo(AppDelegate& app, const QString& uuid, const QString& clip) {
    const QString uid = app.state().currentUser()->uid();
    const clouddb::Value media(clouddb::Value::Object{
        {QStringLiteral("file_00"),
         clouddb::Value(clouddb::Value::Object{{QStringLiteral("file_path"), clouddb::Value(clip)},
                                               {QStringLiteral("show_video"), clouddb::Value(true)},
                                               {QStringLiteral("has_video"), clouddb::Value(true)}})}});
    const clouddb::Value record(clouddb::Value::Object{{QStringLiteral("owner"), clouddb::Value(uid)},
                                                       {QStringLiteral("name"), clouddb::Value(uuid + ".mov")},
                                                       {QStringLiteral("status"), clouddb::Value(30)},
                                                       {QStringLiteral("created"), clouddb::Value(1765000000000)},
                                                       {QStringLiteral("completed"), clouddb::Value(1765000001000)},
                                                       {QStringLiteral("duration"), clouddb::Value(3000)},
                                                       {QStringLiteral("file_type"), clouddb::Value(1)},
                                                       {QStringLiteral("media_files"), media}});
    int written = 0;
    const auto done = [&](const clouddb::Error& error, const clouddb::Reference&) {
      EXPECT_EQ(error.code, clouddb::Error::Code::None) << error.message.toStdString();
      ++written;
    };
    app.database()->reference("files/" + uuid).setValue(record, done);
    app.database()->reference("users/" + uid + "/files/" + uuid).setValue(clouddb::Value(true), done);
    ASSERT_TRUE(waitUntil([&] { return written == 2; }));
  }

  int terminations_ = 0;
};

// The Quit item while a long files list still has thumbnails to grab and imported files have their
// waveforms made: the application ends within its bound, nothing it started reports afterwards,
// and no thread of it is left.
TEST_F(QuitDuringWork, QuittingEndsTheThumbnailsAndWaveformsUnderWay) {
  const QString clip = mediafixtures::wideClip();
  ASSERT_FALSE(clip.isEmpty());
  ASSERT_TRUE(runningOwnedThreads().isEmpty()) << runningOwnedThreads().join(u", ").toStdString();
  auto app = launchSignedIn(namedRecord());
  ASSERT_TRUE(app && app->state().currentUser());
  // Files join the pending list once the account may transcribe.
  ASSERT_TRUE(waitUntil([&] { return app->state().userStatus() > 29; }));
  QBVideoThumbnailManager* thumbnails = app->state().videoThumbnailManager();
  QBWaveformManager* waveforms = app->state().waveformManager();
  QThreadPool* waveformPool = app->state().waveformGenerationQueue();
  ASSERT_TRUE(thumbnails && waveforms && waveformPool);

  // Every waveform worker is held, so the runs of the imported files wait for one until the quit.
  QSemaphore release;
  const int workers = waveformPool->maxThreadCount();
  for (int i = 0; i < workers; ++i) waveformPool->start([&release] { release.tryAcquire(1, 60000); });
  QStringList imported;
  for (int i = 0; i < 4; ++i) {
    imported << dataDir_.filePath(QStringLiteral("import %1.mp4").arg(i));
    ASSERT_TRUE(QFile::copy(clip, imported.back()));
  }
  app->openFiles(imported);
  for (int i = 0; i < 16; ++i) listVideo(*app, QStringLiteral("VIDEO%1").arg(i), clip);
  ASSERT_TRUE(waitUntil([&] { return waveforms->liveRunCount() > 0 && thumbnails->grabsInFlight() > 0; }));

  // Quit, and "Quit" on the sheet that the imported files bring.
  app->windowMenus()->action(menus::Action::terminate)->trigger();
  QMessageBox* sheet = visibleAlert(*app, "quitImportedFilesAlert");
  ASSERT_NE(sheet, nullptr);
  for (QAbstractButton* button : sheet->buttons())
    if (button->text() == QStringLiteral("Quit")) button->click();
  ASSERT_TRUE(waitUntil([&] { return terminations_ == 1; }));
  app->applicationWillTerminate();

  // The held workers go back to the pool as the process would find it; the runs behind them are
  // still to start when the application goes.
  release.release(workers);
  const auto started = std::chrono::steady_clock::now();
  app.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  // What the workers posted before they ended finds nothing to report to.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  // A last task of the store's background thread may still be freeing what the application left.
  EXPECT_TRUE(waitForOwnedThreadsToEnd(std::chrono::seconds(5)));
  EXPECT_TRUE(runningOwnedThreads().isEmpty()) << runningOwnedThreads().join(u", ").toStdString();
}

}  // namespace
