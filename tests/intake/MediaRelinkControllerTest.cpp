// Relinking a media file of the open file to a file chosen on disk, over the in-memory store and
// generated media: the checks the chosen file must pass, every use of the stored path brought
// online, the open file's asset and playback made again, this computer's local data, the
// media-files record rewritten for a layout that was unknown, the caption question, and a computer
// that only views the file writing nothing to the store.

#include "analysis/ShotChangesController.h"
#include "cloud/DatabaseReference.h"
#include "cloud/FileRecordsController.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/MetadataTree.h"
#include "cloud/OpenFileController.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "intake/IntakeController.h"
#include "intake/MediaRelinkController.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "state/AppState.h"
#include "support/StoreValuePrinting.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using clouddb::Value;
using mediarelink::Outcome;

// The window's side of a relink, scripted: the file the open panel returns and the button each
// sheet is answered with.
class ScriptedRelinkView : public MediaRelinkView {
 public:
  void runRelinkOpenPanel(const OpenPanel& panel, std::function<void(const QUrl&)> chosen) override {
    panels.append(panel);
    chosen(answer);
  }
  void showRelinkSheet(const mediarelink::Sheet& sheet, std::function<void(int)> done) override {
    sheets.append(sheet.objectName);
    done(button);
  }
  QUrl answer;
  int button = 0;
  QList<OpenPanel> panels;
  QStringList sheets;
};

struct MediaSetUp {
  QString path;            // the stored path
  qint64 shorterByMs = 0;  // the stored duration, this much shorter than the chosen file's
  bool hasVideo = true;
  bool knownLayout = true;  // one stereo track stored, else none
};

class MediaRelinkControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_shared<clouddb::MemoryStore>();
    db_ = std::make_unique<clouddb::Database>(store_, QStringLiteral("relink"));
    db_->setPrincipal(clouddb::Principal::service());
    ad_.setTranscriptsMetadataRef(db_->reference("transcripts"));
    ad_.setFilesMetadataRef(db_->reference("files"));
    ad_.setVideoThumbnailManager(&thumbnails_);
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath("defaults.ini"));
    localData_ = std::make_unique<LocalFileData>(*defaults_);
    localData_->setAd(&ad_);
    helpers_ = std::make_unique<MediaFileHelpers>(&ad_);
    records_ = std::make_unique<FileRecordsController>(ad_, *localData_, thumbnails_, *helpers_);
    playback_ = std::make_unique<PlaybackController>(ad_, *defaults_);
    intake_ = std::make_unique<IntakeController>(ad_);
    shotChanges_ = std::make_unique<ShotChangesController>(ad_);
    OpenFileController::Services open;
    open.localData = localData_.get();
    open.records = records_.get();
    open.playback = playback_.get();
    open.intake = intake_.get();
    open.mediaHelpers = helpers_.get();
    openFile_ = std::make_unique<OpenFileController>(ad_, open);
    MediaRelinkController::Services services;
    services.localData = localData_.get();
    services.mediaHelpers = helpers_.get();
    services.records = records_.get();
    services.openFile = openFile_.get();
    services.intake = intake_.get();
    services.playback = playback_.get();
    services.shotChanges = shotChanges_.get();
    relink_ = std::make_unique<MediaRelinkController>(ad_, services);
    relink_->setView(&view_);
    QObject::connect(relink_.get(), &MediaRelinkController::relinkFinished, [this] { ++finished_; });
    QObject::connect(relink_.get(), &MediaRelinkController::relinkRefused,
                     [this](Outcome outcome) { refused_.append(outcome); });

    media_ = mediafixtures::pattern25();
    ASSERT_FALSE(media_.isEmpty());
    audioOnly_ = mediafixtures::generate("pattern25-audio.m4a", {"-i", media_, "-vn", "-c:a", "copy"});
    ASSERT_FALSE(audioOnly_.isEmpty());
    mediaMs_ = MediaAsset::assetWithPath(media_)->duration().convertScale(1000).value;
    ASSERT_GT(mediaMs_, 2000);
  }

  void TearDown() override {
    relink_.reset();
    openFile_.reset();
    playback_.reset();
    db_.reset();
  }

  // The open file, its media offline on this computer, with a transcript and shot changes stored.
  QBFilePtr openFile(qint64 type, const QList<MediaSetUp>& media) {
    auto file = std::make_shared<QBFile>();
    file->setUuid("F1");
    file->setFileType(type);
    file->setHasTranscript(true);
    file->setDuration(mediaMs_);
    file->setFileMetadataRef(makeDatabaseReference(db_->reference("files/F1")));
    QList<QBMediaFilePtr> mediaFiles;
    for (const MediaSetUp& setUp : media) {
      auto mediaFile = std::make_shared<QBMediaFile>();
      mediaFile->setFilePath(setUp.path);
      mediaFile->setDuration(MediaTime::make(mediaMs_ - setUp.shorterByMs, 1000));
      mediaFile->setSourceDuration(MediaTime::make(mediaMs_ - setUp.shorterByMs, 1000));
      mediaFile->setHasVideo(setUp.hasVideo);
      mediaFile->setShowVideo(setUp.hasVideo && MediaFileHelpers::isComplexFile(type));
      if (setUp.knownLayout) {
        auto track = std::make_shared<QBAudioTrack>();
        for (int c = 0; c < 2; ++c) {
          auto channel = std::make_shared<QBAudioChannel>();
          channel->setEnabled(true);
          track->audioChannels().append(channel);
        }
        mediaFile->audioTracks().append(track);
      }
      mediaFiles.append(mediaFile);
    }
    file->setMediaFiles(mediaFiles);
    store_->setValueAt({"files", "F1"}, Value(Value::Object{{"media_files", metadata::createFirebaseDataFromMediaFiles(mediaFiles)},
                                                            {"updated", Value(1)}}));
    store_->setValueAt({"transcripts", "F1", "shot_changes"}, Value(Value::Object{{"25", Value(true)}}));
    ad_.setCurrentFile(file);
    ad_.setShotChangeFrames(std::vector<qint64>{25});
    return file;
  }

  // Relinks the media file at `index` to `chosen` through the open panel; true once it finished
  // or was refused.
  bool relinkThroughPanel(int index, const QString& chosen) {
    view_.answer = QUrl::fromLocalFile(chosen);
    const int before = finished_ + int(refused_.size());
    relink_->pressedRelinkButton(index);
    return testsupport::waitUntil([&] { return finished_ + int(refused_.size()) > before; }) &&
           testsupport::waitUntil([&] { return db_->pendingWriteCount() == 0; });
  }

  // The whole store for an empty path.
  Value storeAt(const QString& path) const { return store_->valueAt(path.split('/', Qt::SkipEmptyParts)); }

  QTemporaryDir dir_;
  std::shared_ptr<clouddb::MemoryStore> store_;
  std::unique_ptr<clouddb::Database> db_;
  AppState ad_;
  QBVideoThumbnailManager thumbnails_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<LocalFileData> localData_;
  std::unique_ptr<MediaFileHelpers> helpers_;
  std::unique_ptr<FileRecordsController> records_;
  std::unique_ptr<PlaybackController> playback_;
  std::unique_ptr<IntakeController> intake_;
  std::unique_ptr<ShotChangesController> shotChanges_;
  std::unique_ptr<OpenFileController> openFile_;
  std::unique_ptr<MediaRelinkController> relink_;
  ScriptedRelinkView view_;
  int finished_ = 0;
  QList<Outcome> refused_;
  QString media_;
  QString audioOnly_;
  qint64 mediaMs_ = 0;
};

// The chosen file against the stored media files, for a video file and a multicam clip: what is
// refused leaves every media file offline and the store as it was; what passes brings every use of
// the path online on this computer and plays the new asset.
TEST_F(MediaRelinkControllerTest, ChecksDecideAndEveryUseOfThePathComesOnline) {
  struct Case {
    const char* name;
    qint64 type;
    QList<MediaSetUp> media;
    bool audioOnlyChosen;
    std::optional<Outcome> refusal;
    QList<int> online;
  };
  const QString gone = dir_.filePath("gone/A001.mov");
  const QString other = dir_.filePath("gone/B001.mov");
  const QList<Case> cases = {
      {"the chosen file 0.9 s longer: accepted", QBFileTypeVideo, {{gone, 900}}, false, std::nullopt, {0}},
      {"the chosen file 1.1 s longer: refused", QBFileTypeVideo, {{gone, 1100}}, false, Outcome::DurationError, {}},
      {"audio only for a video: refused", QBFileTypeVideo, {{gone, 0}}, true, Outcome::TracksError, {}},
      {"two uses of one path in a multicam clip: both online", QBFileTypeFCPXMulticamClip,
       {{gone, 0}, {other, 0, false}, {gone, 0}}, false, std::nullopt, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QBFilePtr file = openFile(c.type, c.media);
    const Value before = storeAt("");
    const Value record = storeAt("files/F1");
    ASSERT_FALSE(record.isNull());
    const int finishedBefore = finished_;
    ASSERT_TRUE(relinkThroughPanel(0, c.audioOnlyChosen ? audioOnly_ : media_));
    ASSERT_FALSE(view_.panels.isEmpty());
    EXPECT_EQ(view_.panels.last().title, QStringLiteral("Choose File"));
    EXPECT_EQ(view_.panels.last().message, QStringLiteral("Please locate the missing file:\nA001.mov"));
    EXPECT_EQ(view_.panels.last().startPath, gone);
    QList<int> online;
    for (int i = 0; i < file->mediaFiles().size(); ++i)
      if (file->mediaFiles()[i]->mediaOnline()) online << i;
    EXPECT_EQ(online, c.online);
    if (c.refusal) {
      ASSERT_FALSE(refused_.isEmpty());
      EXPECT_EQ(refused_.last(), *c.refusal);
      EXPECT_EQ(view_.sheets.last(), mediarelink::sheetFor(*c.refusal).objectName);
      EXPECT_EQ(finished_, finishedBefore);
      EXPECT_EQ(storeAt(""), before);
      EXPECT_EQ(ad_.shotChangeFrames(), std::vector<qint64>{25});
      continue;
    }
    ASSERT_EQ(finished_, finishedBefore + 1);
    for (int i : c.online) {
      const QBMediaFilePtr& relinked = file->mediaFiles()[i];
      EXPECT_EQ(relinked->url(), QUrl::fromLocalFile(media_));
      EXPECT_FALSE(relinked->requiresSecurityAccess());
      // The stored path is this file's on every computer.
      EXPECT_EQ(relinked->filePath(), gone);
    }
    // This computer's local data keeps where each use of the path is now.
    const QVariantList stored = localData_->entryForFileUUID("F1").value(localData::kMediaFiles).toList();
    ASSERT_EQ(stored.size(), file->mediaFiles().size());
    for (int i : c.online) EXPECT_EQ(stored[i].toMap().value(localData::kFilePath).toString(), media_);
    // The new asset plays; the old shot changes are gone here and in the store.
    ASSERT_TRUE(file->asset());
    EXPECT_EQ(file->asset()->isComposition(), MediaFileHelpers::isComplexFile(c.type));
    ASSERT_TRUE(ad_.player() && ad_.player()->currentItem());
    EXPECT_EQ(ad_.player()->currentItem()->asset(), file->asset());
    EXPECT_TRUE(file->hasVideo());
    EXPECT_EQ(file->hasMissingMediaFiles(), c.online.size() < file->mediaFiles().size());
    EXPECT_TRUE(ad_.shotChangeFrames()->empty());
    EXPECT_TRUE(storeAt("transcripts/F1/shot_changes").isNull());
    // A known layout leaves the media-files record alone.
    EXPECT_EQ(storeAt("files/F1"), record);
  }
}

// A media file whose layout was never stored takes the chosen file's, and the record says so; a
// computer that only views the file keeps the same relink to itself.
TEST_F(MediaRelinkControllerTest, AnUnknownLayoutRewritesTheRecordExceptOnAViewingComputer) {
  for (const bool viewingOnly : {false, true}) {
    SCOPED_TRACE(viewingOnly ? "viewing only" : "editing");
    ad_.setIsViewingOnly(viewingOnly);
    const QBFilePtr file = openFile(QBFileTypeAudio, {{dir_.filePath("gone/take.m4a"), 0, false, false}});
    const Value before = storeAt("");
    ASSERT_TRUE(relinkThroughPanel(0, audioOnly_));
    EXPECT_TRUE(refused_.isEmpty());
    const QBMediaFilePtr& relinked = file->mediaFiles()[0];
    EXPECT_TRUE(relinked->mediaOnline());
    EXPECT_EQ(MediaFileHelpers::createAudioLayoutTypeFromMediaFile(relinked), QStringLiteral("T1C2"));
    EXPECT_EQ(localData_->entryForFileUUID("F1").value(localData::kMediaFiles).toList().value(0).toMap().value(
                  localData::kFilePath),
              audioOnly_);
    EXPECT_TRUE(ad_.shotChangeFrames()->empty());
    if (viewingOnly) {
      EXPECT_EQ(storeAt(""), before);
      continue;
    }
    const Value tracks = storeAt("files/F1/media_files/file_00/audio_tracks");
    EXPECT_EQ(tracks, metadata::createFirebaseDataFromMediaFiles(file->mediaFiles())
                          .child("file_00")
                          .child("audio_tracks"));
    EXPECT_FALSE(tracks.isNull());
    EXPECT_NE(storeAt("files/F1/updated"), Value(1));
    EXPECT_TRUE(storeAt("transcripts/F1/shot_changes").isNull());
  }
}

// A captioned file and a chosen file of another frame rate: the question, "Cancel" leaving the file
// as it was; a computer that only views the file is refused before any question.
TEST_F(MediaRelinkControllerTest, AnotherFrameRateAsksBeforeDeletingCaptionsAndAViewerIsRefused) {
  struct Case {
    const char* name;
    bool viewingOnly;
    QStringList sheets;
    Outcome refusal;
  };
  const QList<Case> cases = {
      {"editing: asked, cancelled", false, {QStringLiteral("relinkDeleteCaptions")}, Outcome::AskToDeleteCaptions},
      {"viewing only: refused", true, {QStringLiteral("relinkCaptionsViewOnly")}, Outcome::CaptionsCannotBeDeleted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ad_.setIsViewingOnly(c.viewingOnly);
    view_.sheets.clear();
    view_.button = 0;
    const QBFilePtr file = openFile(QBFileTypeVideo, {{dir_.filePath("gone/A001.mov"), 0}});
    file->setCaptionType(QStringLiteral("closed"));
    file->setCaptionFrameDuration(MediaTime::make(1, 30));
    const Value before = storeAt("");
    ASSERT_TRUE(relinkThroughPanel(0, media_));
    EXPECT_EQ(view_.sheets, c.sheets);
    ASSERT_FALSE(refused_.isEmpty());
    EXPECT_EQ(refused_.last(), c.refusal);
    EXPECT_FALSE(file->mediaFiles()[0]->mediaOnline());
    EXPECT_EQ(file->captionType(), QStringLiteral("closed"));
    EXPECT_EQ(storeAt(""), before);
    EXPECT_TRUE(localData_->entryForFileUUID("F1").isEmpty());
  }
}

}  // namespace
