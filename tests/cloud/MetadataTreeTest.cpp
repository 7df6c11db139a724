// The media-files record: its writer and reader, and its keys.

#include "cloud/MetadataTree.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBMediaFile.h"
#include "CloudTestSupport.h"

#include <gtest/gtest.h>

using clouddb::Value;
using cloudtest::obj;

namespace {

QBMediaFilePtr mediaFile(const QString& path, int64_t durationMs, std::vector<std::vector<std::pair<bool, QString>>> tracks) {
  auto file = std::make_shared<QBMediaFile>();
  file->setFilePath(path);
  file->setDuration(MediaTime::make(durationMs, 1000));
  file->setCompositeDelay(MediaTime::make(1001, 30000));
  file->setSourceDelay(MediaTime::make(5, 1));
  file->setSourceDuration(MediaTime::make(durationMs - 5000, 1000));
  file->setHasVideo(path.endsWith(".mov"));
  file->setShowVideo(path.endsWith(".mov"));
  for (const auto& channels : tracks) {
    auto track = std::make_shared<QBAudioTrack>();
    for (const auto& [enabled, name] : channels) {
      auto channel = std::make_shared<QBAudioChannel>();
      channel->setEnabled(enabled);
      channel->setIXMLName(name);
      track->audioChannels().append(channel);
    }
    file->audioTracks().append(track);
  }
  return file;
}

QStringList keys(const Value& object) {
  QStringList out;
  for (const auto& [key, value] : object.toObject()) out << key;
  return out;
}

}  // namespace

TEST(MediaFilesRecord, ThreeMediaFilesRoundTripWithTimesPathsFlagsTracksAndChannels) {
  QList<QBMediaFilePtr> files{
      mediaFile("/media/a.mov", 60000, {{{true, "BOOM"}, {false, ""}}, {}}),
      mediaFile("b.wav", 30000, {{{false, "LAV 1"}, {true, "LAV 2"}, {true, ""}, {true, ""}, {true, ""}, {false, ""}}}),
      mediaFile("/c.m4a", 9000, {}),
  };
  files[1]->setFcpxMulticamAngleName("Angle B");
  files[1]->setFcpxMulticamAngleUID("uid-b");

  const Value record = metadata::createFirebaseDataFromMediaFiles(files);
  EXPECT_EQ(keys(record), (QStringList{"file_00", "file_01", "file_02"}));

  // A channel without an iXML name is {enabled} only; a track without channels is an empty object;
  // a media file without tracks has no audio_tracks key.
  const Value first = record.child("file_00");
  EXPECT_EQ(first.child("audio_tracks").child("track_00").child("channel_01"), obj({{"enabled", false}}));
  EXPECT_EQ(first.child("audio_tracks").child("track_01"), Value(Value::Object{}));
  EXPECT_TRUE(record.child("file_02").child("audio_tracks").isNull());
  EXPECT_TRUE(record.child("file_00").child("fcpx_multicam_angle_name").isNull());
  EXPECT_EQ(first.child("composite_delay").toString(), "1001/30000s");
  EXPECT_EQ(first.child("source_delay").toString(), "5s");

  // Through the store and back, as the record is really read.
  const QList<QBMediaFilePtr> read = metadata::createMediaFilesFromFirebaseData(Value::fromVariant(record.toVariant()));
  ASSERT_EQ(read.size(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& a = files[i];
    const auto& b = read[i];
    EXPECT_EQ(b->filePath(), a->filePath());
    EXPECT_EQ(MediaTime::compare(b->duration(), a->duration()), 0);
    EXPECT_EQ(MediaTime::compare(b->compositeDelay(), a->compositeDelay()), 0);
    EXPECT_EQ(MediaTime::compare(b->sourceDelay(), a->sourceDelay()), 0);
    EXPECT_EQ(MediaTime::compare(b->sourceDuration(), a->sourceDuration()), 0);
    EXPECT_EQ(b->hasVideo(), a->hasVideo());
    EXPECT_EQ(b->showVideo(), a->showVideo());
    EXPECT_EQ(b->fcpxMulticamAngleName(), a->fcpxMulticamAngleName());
    EXPECT_EQ(b->fcpxMulticamAngleUID(), a->fcpxMulticamAngleUID());
    ASSERT_EQ(b->audioTracks().size(), a->audioTracks().size());
    for (int j = 0; j < a->audioTracks().size(); ++j) {
      const auto& ca = a->audioTracks()[j]->audioChannels();
      const auto& cb = b->audioTracks()[j]->audioChannels();
      ASSERT_EQ(cb.size(), ca.size());
      for (int k = 0; k < ca.size(); ++k) {
        EXPECT_EQ(cb[k]->enabled(), ca[k]->enabled());
        EXPECT_EQ(cb[k]->iXMLName(), ca[k]->iXMLName());
      }
    }
  }
}

TEST(MediaFilesRecord, EmptyListsAndRecordsGiveEmptyResults) {
  EXPECT_EQ(metadata::createFirebaseDataFromMediaFiles({}), Value(Value::Object{}));
  EXPECT_TRUE(metadata::createMediaFilesFromFirebaseData(Value(Value::Object{})).isEmpty());
  EXPECT_TRUE(metadata::createMediaFilesFromFirebaseData(Value("file_00")).isEmpty());
}

TEST(MediaFilesRecord, AGapReadsAsADefaultMediaFileAndLaterEntriesAreNotRead) {
  const Value record = obj({{"file_00", obj({{"file_path", "a.wav"}, {"duration", "3s"}})},
                            {"file_02", obj({{"file_path", "c.wav"}})}});
  const auto read = metadata::createMediaFilesFromFirebaseData(record);
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read[0]->filePath(), "a.wav");
  EXPECT_EQ(read[0]->duration().value, 3);
  EXPECT_TRUE(read[1]->filePath().isNull());
  EXPECT_EQ(MediaTime::compare(read[1]->duration(), MediaTime::zero()), 0);
  EXPECT_FALSE(read[1]->showVideo());
  EXPECT_TRUE(read[1]->audioTracks().isEmpty());
}

TEST(MediaFilesRecord, MissingTracksAndChannelsAreSkippedAndUnsetChannelsKeepDefaults) {
  const Value record = obj({{"file_00", obj({{"audio_tracks",
                                              obj({{"track_01", obj({{"channel_00", obj({{"ixml_name", "MIX"}})},
                                                                     {"channel_02", obj({{"enabled", false}})}})},
                                                   {"track_05", obj({})}})}})}});
  const auto read = metadata::createMediaFilesFromFirebaseData(record);
  ASSERT_EQ(read.size(), 1);
  // Two children: track_00 is missing (skipped), track_01 is read; track_05 lies beyond the count.
  ASSERT_EQ(read[0]->audioTracks().size(), 1);
  const auto& channels = read[0]->audioTracks()[0]->audioChannels();
  // Two children: channel_00 read, channel_01 missing; channel_02 lies beyond the count.
  ASSERT_EQ(channels.size(), 1);
  EXPECT_TRUE(channels[0]->enabled());
  EXPECT_EQ(channels[0]->iXMLName(), "MIX");
}

TEST(MediaFilesRecord, IndexedKeysHaveTwoDigitsAndGrowPast99) {
  EXPECT_EQ(metadata::fileKey(0), "file_00");
  EXPECT_EQ(metadata::trackKey(7), "track_07");
  EXPECT_EQ(metadata::channelKey(42), "channel_42");
  EXPECT_EQ(metadata::fileKey(100), "file_100");
}
