// The pending panel's preview against the media engine on generated media, through the pending
// list as the user selects its rows: play at the end, leaving and coming back to a file, live video
// in a video file's row only; and the open file's gain reaching the tap mixers.
#include "state/AppState.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "intake/IntakeController.h"
#include "intake/QBFilesPendingViewController.h"
#include "intake/ui/PendingAudioPanel.h"
#include "intake/ui/PendingFileCell.h"
#include "intake/ui/QBAudioGainMeterView.h"
#include "intake/ui/QBFilesPendingTableView.h"
#include "model/QBAudioTrack.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/UserDefaults.h"
#include "playback/QBAudioTapMixer.h"
#include "playback/VideoSurfaceWidget.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;

class AudioPanelPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    ad.setUserStatus(30);
    ad.setExternalServiceStatus(1);
    ad.setIsConnected(true);
    view.resize(480, 720);
    view.setIntake(intake);
    view.show();
  }

  // The files imported as the user would, their rows shown.
  void import(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    intake.addFilesData(intake.createFileDataFromURLs(urls), -1);
    ASSERT_TRUE(waitUntil([&] { return intake.batchesInProgress() == 0 && ad.filesPending().size() == size_t(paths.size()); }));
    intake.refreshPendingView();
    ASSERT_TRUE(waitUntil([&] { return view.tableView()->cellAt(int(paths.size()) - 1) != nullptr; }));
  }
  // Selects one row and waits until its preview is ready to play.
  void select(int row) {
    QItemSelectionModel* selection = view.tableView()->selectionModel();
    selection->clearSelection();
    selection->select(view.tableView()->model()->index(row, 0), QItemSelectionModel::Select);
    ASSERT_TRUE(waitUntil([&] {
      return panel()->pendingFile() == ad.filesPending()[size_t(row)] && panel()->playPauseButton()->isEnabled() &&
             panel()->durationSeconds() > 0;
    }));
  }
  PendingAudioPanel* panel() const { return view.audioPanel(); }
  double now() const { return panel()->currentTimeSeconds(); }

  AppState ad;
  IntakeController intake{ad};
  QBFilesPendingViewController view;
};

TEST_F(AudioPanelPreview, PlayAtTheEndRestartsFromZeroAndStopsAtTheEnd) {
  import({mediafixtures::twoTrackFile()});
  select(0);
  const double duration = panel()->durationSeconds();
  panel()->positionMediaFileAsProportion(1.0);
  ASSERT_TRUE(waitUntil([&] { return now() >= duration - 0.05; }));
  panel()->playPauseButton()->click();
  EXPECT_GT(panel()->player()->rate(), 0);
  EXPECT_TRUE(panel()->playPauseButton()->isChecked());
  ASSERT_TRUE(waitUntil([&] { return now() > 0 && now() < 1.0; }));
  // Played to the end: paused, the button off.
  ASSERT_TRUE(waitUntil([&] { return !panel()->playPauseButton()->isChecked(); }));
  EXPECT_EQ(panel()->player()->rate(), 0);
}

TEST_F(AudioPanelPreview, LeavingAndReselectingAFileResumesWhereItWasWithVideoOnlyForTheVideoFile) {
  import({mediafixtures::pattern25(), mediafixtures::twoTrackFile()});
  const QBFilePendingPtr video = ad.filesPending()[0];
  const QBFilePendingPtr audio = ad.filesPending()[1];
  select(0);
  // Live video over the row's thumbnail.
  QBTableCellViewFilePending* videoCell = view.tableView()->cellAt(0);
  ASSERT_TRUE(panel()->playerLayer());
  EXPECT_EQ(panel()->playerLayer()->parentWidget(), videoCell->imageView);
  EXPECT_TRUE(panel()->playerLayer()->isVisible());
  ASSERT_TRUE(waitUntil([&] { return panel()->playerLayer()->isReadyForDisplay(); }));

  panel()->positionMediaFileAsProportion(0.5);
  ASSERT_TRUE(waitUntil([&] { return std::abs(now() - 2.0) < 0.05; }));
  panel()->playPauseButton()->click();
  ASSERT_TRUE(waitUntil([&] { return now() > 2.2; }));

  // Leaving a playing file stops it, keeps its position in milliseconds and a fresh thumbnail.
  select(1);
  EXPECT_EQ(panel()->player()->rate(), 0);
  EXPECT_GE(video->lastMediaTime(), 2200);
  EXPECT_LT(video->lastMediaTime(), 4000);
  EXPECT_FALSE(videoCell->imageView->pixmap().isNull());
  // An audio file never shows video.
  EXPECT_TRUE(!panel()->playerLayer() || !panel()->playerLayer()->isVisible());

  // Back to the video file: it resumes where it was, and its row shows that time.
  const qint64 left = video->lastMediaTime();
  select(0);
  ASSERT_TRUE(waitUntil([&] { return std::abs(now() * 1000 - double(left)) < 2; }));
  const QString shown = QStringLiteral("00:00:%1").arg(left / 1000, 2, 10, QLatin1Char('0'));
  EXPECT_TRUE(waitUntil([&] { return view.tableView()->cellAt(0)->timeAndProcessingStatus->text() == shown; }));
  EXPECT_EQ(audio->lastMediaTime(), 0);
}

// The open file's gain dragged from 0 to +6: every step reaches the tap mixers at once, and only
// the release stores it.
TEST(AudioPanelGain, DraggedGainReachesTheMixersAndIsStoredOnceAtRelease) {
  QTemporaryDir folder;
  UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
  LocalFileData fileData(defaults);
  AppState ad;
  IntakeController intake(ad);
  auto file = std::make_shared<QBFile>();
  file->setUuid(QStringLiteral("OPEN"));
  ad.setCurrentFile(file);
  const MediaAssetPtr asset = MediaAsset::assetWithPath(mediafixtures::twoTrackFile());
  const QBMediaFilePtr media = intake.createMediaFileFromAsset(asset);
  media->setMediaOnline(true);
  MediaFileHelpers::createAudioMixForMediaFiles({media});
  ASSERT_EQ(media->audioTracks().size(), 2);
  for (const QBAudioTrackPtr& track : media->audioTracks()) ASSERT_TRUE(track->audioTapMixer());

  QBAudioConfigurationViewController panel;
  QBAudioConfigurationViewController::Services services;
  services.ad = &ad;
  services.fileData = &fileData;
  panel.setServices(services);
  panel.setMediaFiles({media});
  panel.resize(420, 300);
  panel.show();
  panel.applyAudioMonitoringSettings();
  QBAudioGainMeterView* meter = panel.gainMeterView();
  ASSERT_EQ(meter->gainDb(), 0);

  const double w = meter->width();
  auto xOf = [w](int db) { return 12 + (w - 24) * (db + 12) / 24.0; };
  QTest::mousePress(meter, Qt::LeftButton, {}, QPoint(int(std::lround(xOf(0))), 15));
  QStringList seen;
  for (int db = 1; db <= 6; ++db) {
    const QPointF at(xOf(db), 15);
    QMouseEvent move(QEvent::MouseMove, at, meter->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(meter, &move);
    ASSERT_EQ(meter->gainDb(), db);
    for (const QBAudioTrackPtr& track : media->audioTracks()) EXPECT_EQ(track->audioTapMixer()->gainDb(), db);
    EXPECT_FALSE(fileData.entryForFileUUID("OPEN").contains(localData::kGainDb)) << db;
  }
  QTest::mouseRelease(meter, Qt::LeftButton, {}, QPoint(int(std::lround(xOf(6))), 15));
  EXPECT_EQ(fileData.entryForFileUUID("OPEN").value(localData::kGainDb).toInt(), 6);
  for (const QBAudioTrackPtr& track : media->audioTracks()) EXPECT_EQ(track->audioTapMixer()->gainDb(), 6);
}

}  // namespace
