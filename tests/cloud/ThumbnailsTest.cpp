// Thumbnails: frames grabbed upright within 320 by 184, stored and read per file uuid, keys confined
// to the Thumbnails folder; and the missing-media placeholder.

#include "CloudTestSupport.h"
#include "cloud/CloudResources.h"
#include "cloud/PlayerPosition.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "cloud/SecurityBookmark.h"
#include "cloud/LocalFileData.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/AppPaths.h"
#include "support/FileModes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

using namespace cloudtest;

namespace {

ImagePtr solid(QSize size, QColor color) {
  auto image = std::make_shared<QImage>(size, QImage::Format_RGB32);
  image->fill(color);
  return image;
}

struct FixedPlayer : PlayerPosition {
  MediaAssetPtr asset;
  bool hasCurrentItem() const override { return true; }
  MediaAssetPtr currentItemAsset() const override { return asset; }
  MediaTime currentTime() const override { return MediaTime::make(1, 2); }
};

}  // namespace

TEST(Thumbnails, APortraitVideoComesOutUprightWithinTheMaximumSize) {
  const QString clip = portraitClip();
  ASSERT_FALSE(clip.isEmpty());
  QBVideoThumbnailManager manager;
  EXPECT_EQ(manager.maxSize(), QSize(320, 184));
  const ImagePtr image = manager.createImageForAsset(MediaAsset::assetWithPath(clip), MediaTime::make(1, 2));
  ASSERT_TRUE(image);
  EXPECT_GT(image->height(), image->width());
  EXPECT_LE(image->width(), 320);
  EXPECT_LE(image->height(), 184);
  EXPECT_GE(image->height(), 180);  // scaled to fit, not cropped to nothing
  EXPECT_FALSE(manager.createImageForAsset(nullptr, MediaTime::zero()));
  EXPECT_FALSE(manager.createImageForAsset(MediaAsset::assetWithPath(mediaFolder() + "/none.mov"), MediaTime::zero()));
}

TEST(Thumbnails, FramesFromAddressesTellDecodeFailuresApart) {
  QBVideoThumbnailManager manager;
  const QString clip = portraitClip();
  const QString broken = undecodableClip();
  ASSERT_FALSE(broken.isEmpty());
  const QString text = mediaFolder() + "/not-a-movie.mov";
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("plain text\n");
  f.close();
  const ImagePtr unsupported = cloudResources::imageNamed("unsupported codec thumbnail");
  ASSERT_TRUE(unsupported);

  const ImagePtr frame = manager.createImageForURL(QUrl::fromLocalFile(clip), MediaTime::zero());
  ASSERT_TRUE(frame);
  EXPECT_NE(frame, unsupported);
  EXPECT_FALSE(manager.createImageForURL(QUrl::fromLocalFile(broken), MediaTime::make(1, 1)));
  EXPECT_EQ(manager.createImageForURL(QUrl::fromLocalFile(text), MediaTime::zero()), unsupported);
}

TEST(Thumbnails, SavedAndLoadedPerFileInTheDataFolder) {
  const testsupport::ScopedUmask umask(022);
  QBVideoThumbnailManager manager;
  const QString folder = AppPaths::dataFolder() + "/Thumbnails";
  QDir(folder).removeRecursively();
  EXPECT_EQ(manager.thumbnailsFolder(), folder);
  EXPECT_FALSE(manager.getThumbnailForFileUUID("0F3A9C"));

  manager.saveThumbnail(solid({64, 36}, Qt::red), "0F3A9C");  // creates the folder
  manager.saveThumbnail(solid({32, 18}, Qt::blue), "0F3A9C");
  const QStringList files = QDir(folder).entryList(QDir::Files);
  EXPECT_EQ(files, QStringList{"0F3A9C.jpg"});
  EXPECT_EQ(testsupport::modeOf(folder), 0700);
  EXPECT_EQ(testsupport::modeOf(folder + "/0F3A9C.jpg"), 0600);
  const ImagePtr loaded = manager.getThumbnailForFileUUID("0F3A9C");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->size(), QSize(32, 18));
  EXPECT_GT(loaded->pixelColor(16, 9).blue(), 200);

  // An unreadable file reads as none; a null image is not written.
  QFile junk(folder + "/JUNK.jpg");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a jpeg");
  junk.close();
  EXPECT_FALSE(manager.getThumbnailForFileUUID("JUNK"));
  manager.saveThumbnail(std::make_shared<QImage>(), "EMPTY");
  EXPECT_FALSE(QFile::exists(folder + "/EMPTY.jpg"));
}

TEST(Thumbnails, KeysThatAreNotPlainFileUuidsAreRefused) {
  QBVideoThumbnailManager manager;
  const QString folder = manager.thumbnailsFolder();
  QDir().mkpath(folder);
  const QString outside = QFileInfo(folder).absolutePath() + "/escaped.jpg";
  QFile::remove(outside);
  for (const QString& key : QStringList{"../escaped", "..", "", "a/b", "name.jpg", QString(65, 'A'), "A B", "é"}) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_TRUE(manager.thumbnailPathForFileUUID(key).isEmpty());
    manager.saveThumbnail(solid({8, 8}, Qt::green), key);
    EXPECT_FALSE(manager.getThumbnailForFileUUID(key));
  }
  EXPECT_FALSE(QFile::exists(outside));
  EXPECT_FALSE(manager.thumbnailPathForFileUUID(QString(64, 'A')).isEmpty());

  // A stored thumbnail that links out of the folder is refused too.
  QFile target(outside);
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  target.close();
  QFile::remove(folder + "/LINKED.jpg");
  ASSERT_TRUE(QFile::link(outside, folder + "/LINKED.jpg"));
  EXPECT_TRUE(manager.thumbnailPathForFileUUID("LINKED").isEmpty());
  manager.saveThumbnail(solid({8, 8}, Qt::green), "LINKED");
  EXPECT_EQ(QFileInfo(outside).size(), 0);
  QFile::remove(folder + "/LINKED.jpg");
  QFile::remove(outside);
}

// Quitting stops the background grabs: those still queued never start, nothing is delivered once
// the stop is made (not even a grab that had finished), and no grab starts afterwards.
TEST(Thumbnails, AStopDropsTheQueuedGrabsAndDeliversNothingMore) {
  const QString clip = portraitClip();
  ASSERT_FALSE(clip.isEmpty());
  QBVideoThumbnailManager manager;
  const QString prefix = QStringLiteral("STOPPED");
  for (const QString& name : QDir(manager.thumbnailsFolder()).entryList({prefix + "*"})) {
    QFile::remove(manager.thumbnailsFolder() + "/" + name);
  }
  constexpr int kGrabs = 24;
  int delivered = 0;
  for (int i = 0; i < kGrabs; ++i) {
    manager.grabThumbnailInBackground(prefix + QString::number(i), {{}, clip}, MediaTime::make(1, 2),
                                      [&](const ImagePtr&) { ++delivered; });
  }
  EXPECT_EQ(manager.grabsInFlight(), kGrabs);
  EXPECT_TRUE(manager.stopGrabs(QBVideoThumbnailManager::kStopWaitMs));
  EXPECT_EQ(manager.grabsInFlight(), 0);
  // What the workers posted before they ended arrives now, and is dropped.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered, 0);
  // At most the grabs the two workers had taken up ran.
  EXPECT_LE(QDir(manager.thumbnailsFolder()).entryList({prefix + "*"}).size(), 2);

  manager.grabThumbnailInBackground(prefix + "late", {{}, clip}, MediaTime::make(1, 2),
                                    [&](const ImagePtr&) { ++delivered; });
  EXPECT_EQ(manager.grabsInFlight(), 0);
  EXPECT_TRUE(manager.stopGrabs(0));
  EXPECT_FALSE(QFile::exists(manager.thumbnailsFolder() + "/" + prefix + "late.jpg"));
}

TEST(Thumbnails, TheOpenFilesCurrentFrameIsStoredForIt) {
  AppState ad;
  FixedPlayer player;
  QBVideoThumbnailManager manager;
  manager.setAd(&ad);
  manager.setPlayer(&player);
  EXPECT_FALSE(manager.createImageForSimpleFile());  // no open file

  auto file = std::make_shared<QBFile>();
  file->setUuid("OPEN1");
  ad.setCurrentFile(file);
  player.asset = MediaAsset::assetWithPath(portraitClip());
  const ImagePtr frame = manager.createImageForSimpleFile();
  ASSERT_TRUE(frame);
  EXPECT_GT(frame->height(), frame->width());
  ASSERT_TRUE(manager.getThumbnailForFileUUID("OPEN1"));
  EXPECT_EQ(manager.getThumbnailForFileUUID("OPEN1")->size(), frame->size());

  // A frame that cannot be grabbed stores the unsupported-codec picture.
  player.asset = MediaAsset::assetWithPath(undecodableClip());
  file->setUuid("OPEN2");
  EXPECT_EQ(manager.createImageForSimpleFile(), cloudResources::imageNamed("unsupported codec thumbnail"));
  EXPECT_TRUE(manager.getThumbnailForFileUUID("OPEN2"));
}

TEST_F(FileLibraryFixture, MissingMediaPlaceholderLastsAsLongAsTheMedia) {
  auto file = std::make_shared<QBFile>();
  auto mediaFile = std::make_shared<QBMediaFile>();
  mediaFile->setUrl(QUrl::fromLocalFile("/media/gone.mov"));
  mediaFile->setHasAccessToURL(true);
  mediaFile->setDuration(MediaTime::make(90, 1));
  file->setMediaFiles({mediaFile});
  const MediaAssetPtr asset = controller_->createMissingMediaAssetForSimpleFile(file);
  ASSERT_TRUE(asset);
  EXPECT_FALSE(mediaFile->hasAccessToURL());
  EXPECT_EQ(asset->tracksWithMediaType(MediaType::Video).size(), 1u);
  EXPECT_TRUE(asset->tracksWithMediaType(MediaType::Audio).empty());
  EXPECT_NEAR(asset->duration().seconds(), 90.0, 0.05);

  // Shorter media keeps the placeholder's own length.
  mediaFile->setDuration(MediaTime::make(1, 10));
  const MediaAssetPtr shorter = controller_->createMissingMediaAssetForSimpleFile(file);
  EXPECT_NEAR(shorter->duration().seconds(), 2.0, 0.1);
  // Every placeholder movie is there and has the tracks it promises.
  for (const char* name : {"missing media", "unsupported codec", "black"}) {
    const auto resource = MediaAsset::assetWithPath(cloudResources::resourcePath(name, "mov"));
    EXPECT_EQ(resource->tracksWithMediaType(MediaType::Video).size(), 1u) << name;
    EXPECT_EQ(resource->tracksWithMediaType(MediaType::Audio).size(), std::string(name) == "missing media" ? 1u : 0u)
        << name;
  }
  for (const char* name : {"audio file icon", "files-thumbnail-placeholder", "unsupported codec thumbnail"})
    EXPECT_TRUE(cloudResources::imageNamed(name)) << name;
}

// A listed video file without a stored thumbnail shows the placeholder, and a frame of its media is
// grabbed off the main thread, stored, and handed to its row; media that is missing keeps the
// placeholder without a word.
TEST_F(FileLibraryFixture, ListedVideoWithoutAThumbnailGetsAGrabbedOne) {
  const QString clip = portraitClip();
  ASSERT_FALSE(clip.isEmpty());
  const ImagePtr placeholder = cloudResources::imageNamed("files-thumbnail-placeholder");
  const ImagePtr unsupported = cloudResources::imageNamed("unsupported codec thumbnail");
  std::vector<QString> reloaded;
  QObject::connect(controller_.get(), &FileRecordsController::fileRowReloadRequested,
                   [&](const QBFilePtr& file) { reloaded.push_back(file->uuid()); });
  const QString text = mediaFolder() + "/text-not-video.mov";
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("plain text\n");
  f.close();

  const auto media = [](const QString& path, bool showVideo = true) {
    return obj({{"file_path", path}, {"show_video", showVideo}, {"has_video", showVideo}});
  };
  struct Case {
    const char* uuid;
    clouddb::Value record;
    bool grabbed;       // a frame of the clip arrives, stored for the file
    bool unsupported;   // the media opens as nothing playable
  };
  const Case cases[] = {
      {"GRAB1", obj({{"file_type", 1}, {"media_files", obj({{"file_00", media(clip)}})}}), true, false},
      {"GRAB5", obj({{"file_type", 5}, {"media_files", obj({{"file_00", media(clip)}})}}), true, false},
      // A clip of several media files: the first one that shows video.
      {"GRAB3", obj({{"file_type", 3},
                     {"media_files", obj({{"file_00", media("/nowhere/sound.wav", false)}, {"file_01", media(clip)}})}}),
       true, false},
      {"GONE1", obj({{"file_type", 1}, {"media_files", obj({{"file_00", media("/nowhere/gone.mov")}})}}), false, false},
      {"BARE1", obj({{"file_type", 1}, {"media_files", obj({{"file_00", media("gone.mov")}})}}), false, false},
      {"TEXT1", obj({{"file_type", 1}, {"media_files", obj({{"file_00", media(text)}})}}), false, true},
  };
  std::vector<QBFilePtr> files;
  for (const Case& c : cases) {
    QFile::remove(thumbnails_->thumbnailsFolder() + "/" + c.uuid + ".jpg");
    files.push_back(build(c.uuid, c.record));
  }
  ASSERT_TRUE(testsupport::waitUntil([&] { return thumbnails_->grabsInFlight() == 0; }));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.uuid);
    const bool rowReloaded = std::find(reloaded.begin(), reloaded.end(), c.uuid) != reloaded.end();
    if (c.grabbed) {
      ASSERT_TRUE(files[i]->thumbnail());
      EXPECT_NE(files[i]->thumbnail(), placeholder);
      EXPECT_GT(files[i]->thumbnail()->height(), files[i]->thumbnail()->width());  // upright
      EXPECT_TRUE(rowReloaded);
      EXPECT_TRUE(thumbnails_->getThumbnailForFileUUID(c.uuid));  // the next run shows it at once
    } else {
      EXPECT_EQ(files[i]->thumbnail(), c.unsupported ? unsupported : placeholder);
      EXPECT_EQ(rowReloaded, c.unsupported);
      EXPECT_FALSE(thumbnails_->getThumbnailForFileUUID(c.uuid));
    }
  }
  // Listed again, the stored picture comes at once and nothing is grabbed.
  const QBFilePtr again = build("GRAB1", cases[0].record);
  EXPECT_NE(again->thumbnail(), placeholder);
  EXPECT_EQ(thumbnails_->grabsInFlight(), 0);
}

// The bookmark this computer keeps for a file's media is where its frame comes from, even when the
// record names another path; the grab starts at the file's last media time.
TEST_F(FileLibraryFixture, AGrabFollowsTheLocalBookmark) {
  const QString clip = portraitClip();
  ASSERT_FALSE(clip.isEmpty());
  const QByteArray bookmark = *securityBookmark::bookmarkDataWithURL(QUrl::fromLocalFile(clip));
  QVariantMap element{{localData::kFileBookmark, bookmark}};
  QVariantMap entry{{localData::kMediaFiles, QVariantList{element}}, {localData::kLastMediaTime, 500}};
  localData_->replaceEntryForFileUUID("MARKED", entry);
  QFile::remove(thumbnails_->thumbnailsFolder() + "/MARKED.jpg");
  const QBFilePtr file = build(
      "MARKED", obj({{"file_type", 1}, {"media_files", obj({{"file_00", obj({{"file_path", "/elsewhere/clip.mp4"}})}})}}));
  EXPECT_EQ(file->lastMediaTime(), 500);
  ASSERT_TRUE(testsupport::waitUntil([&] { return thumbnails_->grabsInFlight() == 0; }));
  EXPECT_NE(file->thumbnail(), cloudResources::imageNamed("files-thumbnail-placeholder"));
  EXPECT_TRUE(thumbnails_->getThumbnailForFileUUID("MARKED"));
}
