// The per-file local data: the writer's merge rules and the two savers of the player position.

#include "CloudTestSupport.h"
#include "cloud/LocalFileData.h"
#include "cloud/PlayerPosition.h"
#include "cloud/SecurityBookmark.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "platform/media/MediaAsset.h"

#include <QFile>
#include <QSignalSpy>

using namespace cloudtest;

namespace {

// A player whose state the test sets directly. It reports a current item by default, so a test
// only has to set the time to give the savers a position.
struct FakePlayer : PlayerPosition {
  bool hasItem = true;
  MediaAssetPtr asset;
  MediaTime time = MediaTime::zero();
  bool hasCurrentItem() const override { return hasItem; }
  MediaAssetPtr currentItemAsset() const override { return asset; }
  MediaTime currentTime() const override { return time; }
};

// Builds a media file from channel flags: each inner list is one track and each bool one channel.
// {{false}, {true, true}} gives a mono track that is off and a stereo track that is on. Without an
// address the file gets an empty URL.
QBMediaFilePtr mediaFileWithChannels(const QList<QList<bool>>& tracks, const QUrl& url = {}) {
  auto file = std::make_shared<QBMediaFile>();
  file->setUrl(url);
  for (const auto& flags : tracks) {
    auto track = std::make_shared<QBAudioTrack>();
    for (bool enabled : flags) {
      auto channel = std::make_shared<QBAudioChannel>();
      channel->setEnabled(enabled);
      track->audioChannels().append(channel);
    }
    file->audioTracks().append(track);
  }
  return file;
}

class LocalFileDataTest : public FileLibraryFixture {
 protected:
  // Shortens the long writer call. The two bools choose which parts of the media files are
  // written, channel flags or locations; -1 for a time and nullopt for an option mean that the
  // stored key is left as it is.
  void save(const QString& uuid, bool channels, bool locations, qint64 lastMediaTime, qint64 lastOpened,
            std::optional<QList<QBMediaFilePtr>> mediaFiles, qint64 updated, std::optional<bool> mono = std::nullopt,
            std::optional<qint64> gain = std::nullopt) {
    localData_->saveLocalDataForFileUUID(uuid, channels, locations, lastMediaTime, lastOpened, mediaFiles, updated,
                                         mono, gain);
  }
  QVariantMap entry(const QString& uuid) const { return localData_->entryForFileUUID(uuid); }
};

}  // namespace

TEST_F(LocalFileDataTest, FirstSaveCreatesTheDictionaryWithOneEntry) {
  EXPECT_FALSE(defaults_->hasOwnValue("QBLocalFileData"));
  save("A", false, false, -1, 1700000000000, std::nullopt, -1);
  // Reads the whole dictionary instead of one entry, to show that the save created exactly one key
  // in it.
  const QVariantMap data = localData_->localFileData();
  ASSERT_EQ(data.size(), 1);
  const QVariantMap a = data.value("A").toMap();
  EXPECT_EQ(a.value("QBLastOpened").toLongLong(), 1700000000000);
  // The media file list is written even though none was passed, so an entry has this key from its
  // first save.
  EXPECT_TRUE(a.contains("QBMediaFiles"));
  EXPECT_TRUE(a.value("QBMediaFiles").toList().isEmpty());
  // Two keys only: the -1 passed for the position and for the update time left no key behind.
  EXPECT_EQ(a.size(), 2);
}

TEST_F(LocalFileDataTest, NegativeValuesAndAbsentOptionsLeaveKeysUnchanged) {
  save("A", false, false, 400, 10, std::nullopt, 1, true, 6);
  // Only the update time is given here, so the four values from the first save must survive.
  save("A", false, false, -1, -1, std::nullopt, 1710000000000);
  EXPECT_EQ(entry("A").value("QBLastMediaTime").toLongLong(), 400);
  EXPECT_EQ(entry("A").value("QBLastOpened").toLongLong(), 10);
  EXPECT_EQ(entry("A").value("QBUpdated").toLongLong(), 1710000000000);
  EXPECT_TRUE(entry("A").value("QBMonoDownmix").toBool());
  EXPECT_EQ(entry("A").value("QBGainDb").toLongLong(), 6);

  // False for mono removes the key instead of storing false, so absence stands for off. The
  // position 0 is a real value and replaces 400, because only negative times mean unchanged.
  save("A", false, false, 0, -1, std::nullopt, -1, false, std::nullopt);
  EXPECT_FALSE(entry("A").contains("QBMonoDownmix"));
  EXPECT_EQ(entry("A").value("QBGainDb").toLongLong(), 6);
  EXPECT_EQ(entry("A").value("QBLastMediaTime").toLongLong(), 0);
  // A gain of 0 removes its key in the same way, while nullopt in the call before left the 6
  // alone.
  save("A", false, false, -1, -1, std::nullopt, -1, std::nullopt, 0);
  EXPECT_FALSE(entry("A").contains("QBGainDb"));
  // Gain may be negative, so unlike the times it cannot use -1 for unchanged and needs the
  // optional.
  save("A", false, false, -1, -1, std::nullopt, -1, std::nullopt, -3);
  EXPECT_EQ(entry("A").value("QBGainDb").toLongLong(), -3);
}

TEST_F(LocalFileDataTest, ChannelFlagsMergeIntoTheStoredListByIndex) {
  // A stored list with one element that has a bookmark and a path.
  QVariantMap data{{"F", QVariantMap{{"QBMediaFiles", QVariantList{QVariantMap{{"QBFileBookmark", QByteArray("bm")},
                                                                               {"QBFilePath", "/a.wav"}}}}}}};
  defaults_->setObject("QBLocalFileData", data);
  // Two media files meet a stored list of one. Index 0 adds its flags to the existing element, and
  // index 1 has no element yet, so one is appended.
  save("F", true, false, 2000, -1,
       QList<QBMediaFilePtr>{mediaFileWithChannels({{true, false}}), mediaFileWithChannels({{false}, {true, true}})},
       -1);
  const QVariantList list = entry("F").value("QBMediaFiles").toList();
  ASSERT_EQ(list.size(), 2);
  const QVariantMap first = list[0].toMap();
  // The locations flag was false, so the bookmark and the path of the stored element must come
  // through untouched.
  EXPECT_EQ(first.value("QBFileBookmark").toByteArray(), QByteArray("bm"));
  EXPECT_EQ(first.value("QBFilePath").toString(), "/a.wav");
  EXPECT_EQ(first.value("QBAudioTracks").toList(), (QVariantList{QVariantList{true, false}}));
  EXPECT_EQ(list[1].toMap().value("QBAudioTracks").toList(),
            (QVariantList{QVariantList{false}, QVariantList{true, true}}));

  // A longer stored list keeps its extra elements; a media file without tracks keeps its element's flags.
  save("F", true, false, -1, -1, QList<QBMediaFilePtr>{mediaFileWithChannels({})}, -1);
  const QVariantList after = entry("F").value("QBMediaFiles").toList();
  ASSERT_EQ(after.size(), 2);
  // The one media file passed has no tracks, so the flags at index 0 stay {true, false} instead of
  // becoming an empty list.
  EXPECT_EQ(after[0].toMap().value("QBAudioTracks").toList(), (QVariantList{QVariantList{true, false}}));
  // The second save passed -1, so the position from the first one remains.
  EXPECT_EQ(entry("F").value("QBLastMediaTime").toLongLong(), 2000);
}

TEST_F(LocalFileDataTest, LocationsStoreABookmarkAndThePath) {
  const QString present = dir_.path() + "/present.wav";
  // The file has to exist on disk, because a bookmark is made from a real file; the later step
  // relies on this failing for a missing one.
  QFile f(present);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("RIFF");
  f.close();
  auto online = mediaFileWithChannels({}, QUrl::fromLocalFile(present));
  auto noUrl = mediaFileWithChannels({});
  save("L", false, true, -1, -1, QList<QBMediaFilePtr>{online, noUrl}, -1);
  QVariantList list = entry("L").value("QBMediaFiles").toList();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toMap().value("QBFilePath").toString(), present);
  // The bookmark is opaque data, so it is checked by resolving it back to a path and not by its
  // bytes.
  const auto resolved = securityBookmark::resolveBookmarkData(list[0].toMap().value("QBFileBookmark").toByteArray());
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path, present);
  EXPECT_TRUE(list[1].toMap().isEmpty());  // no URL: neither bookmark nor path

  // A bookmark that cannot be made keeps the old one and still records the current path.
  const QByteArray oldBookmark = list[0].toMap().value("QBFileBookmark").toByteArray();
  // Nothing exists at the new path, so no new bookmark can be made from it.
  online->setUrl(QUrl::fromLocalFile(dir_.path() + "/moved-away.wav"));
  save("L", false, true, -1, -1, QList<QBMediaFilePtr>{online}, -1);
  list = entry("L").value("QBMediaFiles").toList();
  EXPECT_EQ(list[0].toMap().value("QBFileBookmark").toByteArray(), oldBookmark);
  EXPECT_EQ(list[0].toMap().value("QBFilePath").toString(), dir_.path() + "/moved-away.wav");
}

// The playback saver writes only if the transcript has loaded, no file transition is running and
// the position differs from the last one saved. Each condition is tested by counting writes to the
// defaults.
TEST_F(LocalFileDataTest, PlaybackStopSavesThePositionOnlyWhenItChanged) {
  FakePlayer player;
  localData_->setAd(&ad_);
  localData_->setPlayer(&player);
  auto file = std::make_shared<QBFile>();
  file->setUuid("P");
  file->setLastMediaTime(5);
  ad_.setCurrentFile(file);
  int writes = 0;
  // Counts only the local data key, so that other defaults changing cannot disturb the numbers.
  QObject::connect(defaults_.get(), &UserDefaults::valueChanged, [&](const QString& key) {
    if (key == "QBLocalFileData") ++writes;
  });

  // 12345 units at 1000 per second are 12.345 seconds, stored as 12345 milliseconds.
  player.time = MediaTime::make(12345, 1000);
  localData_->saveLastMediaTimeIfChanged();  // the transcript has not loaded yet
  EXPECT_EQ(writes, 0);
  file->setHasLoadedTranscript(true);
  localData_->saveLastMediaTimeIfChanged();
  // The position is still 12345, equal to the one just saved, so this second call adds no write.
  localData_->saveLastMediaTimeIfChanged();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(entry("P").value("QBLastMediaTime").toLongLong(), 12345);
  EXPECT_EQ(ad_.lastMediaTimeSaved(), 12345);
  EXPECT_EQ(file->lastMediaTime(), 5);  // the file's own property is not changed
  // The position is new and would be saved, so the transition flag alone accounts for the missing
  // write.
  player.time = MediaTime::make(20000, 1000);
  ad_.setLoadFileDoTransitionInProgress(true);
  localData_->saveLastMediaTimeIfChanged();
  EXPECT_EQ(writes, 1);
}

// The quit saver stores position and channel flags together, and one successful run blocks later
// ones. A call without an open file does not use up that single run.
TEST_F(LocalFileDataTest, TheQuitSaveRunsOncePerRun) {
  FakePlayer player;
  player.time = MediaTime::make(7000, 1000);
  localData_->setAd(&ad_);
  localData_->setPlayer(&player);
  localData_->setThumbnailManager(thumbnails_.get());
  localData_->saveLocalDataAndThumbnailBeforeQuit();  // no open file: nothing, and it may run later
  EXPECT_FALSE(ad_.isSavingLocalDataBeforeQuitting());

  auto file = std::make_shared<QBFile>();
  file->setUuid("Q");
  file->mediaFiles().append(mediaFileWithChannels({{true, false}}));
  ad_.setCurrentFile(file);
  localData_->saveLocalDataAndThumbnailBeforeQuit();
  // Unlike the playback saver, this one also updates the file's own position.
  EXPECT_EQ(file->lastMediaTime(), 7000);
  EXPECT_EQ(entry("Q").value("QBLastMediaTime").toLongLong(), 7000);
  EXPECT_EQ(entry("Q").value("QBMediaFiles").toList()[0].toMap().value("QBAudioTracks").toList(),
            (QVariantList{QVariantList{true, false}}));

  // The position moves on to 9000, but the save has already run, so 7000 stays stored.
  player.time = MediaTime::make(9000, 1000);
  localData_->saveLocalDataAndThumbnailBeforeQuit();
  EXPECT_EQ(entry("Q").value("QBLastMediaTime").toLongLong(), 7000);
}

TEST_F(LocalFileDataTest, RemovingEntriesWritesOnlyWhenOneOfThemWasStored) {
  save("A", false, false, 10, -1, std::nullopt, -1);
  save("B", false, false, 20, -1, std::nullopt, -1);
  // The spy is attached after the two saves, so its count starts at zero.
  QSignalSpy writes(defaults_.get(), &UserDefaults::valueChanged);
  struct Case {
    QSet<QString> removed;
    QStringList left;
    int writesAfter;
  };
  // The cases run in order on the same dictionary, so each starts from what the one before left,
  // and writesAfter is a running total: the last case still expects 1 because it adds no write.
  const Case cases[] = {
      {{}, {"A", "B"}, 0},
      {{"GONE"}, {"A", "B"}, 0},  // a file never opened here: the dictionary is not rewritten
      {{"A", "GONE"}, {"B"}, 1},
      {{"A"}, {"B"}, 1},  // already gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringList(c.removed.begin(), c.removed.end()).join(',').toStdString());
    localData_->removeEntriesForFileUUIDs(c.removed);
    EXPECT_EQ(localData_->localFileData().keys(), c.left);
    EXPECT_EQ(writes.count(), c.writesAfter);
  }
  // Nothing stored at all: nothing is written either.
  defaults_->removeObject("QBLocalFileData");
  // Removing the key may itself be reported as a change, so the spy is emptied before the call
  // under test.
  writes.clear();
  localData_->removeEntriesForFileUUIDs({"B"});
  EXPECT_EQ(writes.count(), 0);
  EXPECT_FALSE(defaults_->hasOwnValue("QBLocalFileData"));
}

TEST_F(LocalFileDataTest, ReplacingAnEntryKeepsTheOthers) {
  save("A", false, false, 10, -1, std::nullopt, -1);
  save("B", false, false, 20, -1, std::nullopt, -1);
  // Replacing does not merge: the position 10 saved for A is gone afterwards, and only the new key
  // is left.
  localData_->replaceEntryForFileUUID("A", QVariantMap{{"QBLastOpened", 5}});
  EXPECT_EQ(entry("A"), (QVariantMap{{"QBLastOpened", 5}}));
  EXPECT_EQ(entry("B").value("QBLastMediaTime").toLongLong(), 20);
}
