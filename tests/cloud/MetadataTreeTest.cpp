// The media-files record (its writer and reader, and its keys) and the caption settings record.

#include "cloud/MetadataTree.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBCaptionSettings.h"
#include "model/QBMediaFile.h"
#include "CloudTestSupport.h"

#include <gtest/gtest.h>

using clouddb::Value;
using cloudtest::obj;

namespace {

// Builds a media file with different values in its time fields, so that a mixed-up field shows in
// the round trip. The source duration is five seconds shorter than the duration: 60000 gives 55000
// milliseconds. A path ending in .mov switches both video flags on. Each inner vector is a track,
// and each pair holds a channel's enabled flag and its iXML name.
QBMediaFilePtr mediaFile(const QString& path, int64_t durationMs, std::vector<std::vector<std::pair<bool, QString>>> tracks) {
  auto file = std::make_shared<QBMediaFile>();
  file->setFilePath(path);
  file->setDuration(MediaTime::make(durationMs, 1000));
  // A fraction that milliseconds cannot hold exactly, so rounding in the record would be noticed.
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

// Lists the keys of an object in the order the object gives them, for comparing the complete set
// at once; an unexpected key fails the test just as a missing one does.
QStringList keys(const Value& object) {
  QStringList out;
  for (const auto& [key, value] : object.toObject()) out << key;
  return out;
}

}  // namespace

TEST(MediaFilesRecord, ThreeMediaFilesRoundTripWithTimesPathsFlagsTracksAndChannels) {
  // The three files cover different shapes: a track with no channels, a track of six with mixed
  // names and flags, and no tracks at all.
  QList<QBMediaFilePtr> files{
      mediaFile("/media/a.mov", 60000, {{{true, "BOOM"}, {false, ""}}, {}}),
      mediaFile("b.wav", 30000, {{{false, "LAV 1"}, {true, "LAV 2"}, {true, ""}, {true, ""}, {true, ""}, {false, ""}}}),
      mediaFile("/c.m4a", 9000, {}),
  };
  // Only the second file has an angle, so the record must leave the angle keys out for the others.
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
  // Times are written as value/timescale with an s at the end, and a timescale of 1 is dropped, so
  // 5/1 becomes 5s.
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
    // Times are compared by value, since equal times may have different timescales.
    EXPECT_EQ(MediaTime::compare(b->duration(), a->duration()), 0);
    EXPECT_EQ(MediaTime::compare(b->compositeDelay(), a->compositeDelay()), 0);
    EXPECT_EQ(MediaTime::compare(b->sourceDelay(), a->sourceDelay()), 0);
    EXPECT_EQ(MediaTime::compare(b->sourceDuration(), a->sourceDuration()), 0);
    EXPECT_EQ(b->hasVideo(), a->hasVideo());
    EXPECT_EQ(b->showVideo(), a->showVideo());
    EXPECT_EQ(b->fcpxMulticamAngleName(), a->fcpxMulticamAngleName());
    EXPECT_EQ(b->fcpxMulticamAngleUID(), a->fcpxMulticamAngleUID());
    // A size mismatch has to stop the test here, because the loops below index both lists.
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
  // A plain string in place of the object is read as no media files, not as an error.
  EXPECT_TRUE(metadata::createMediaFilesFromFirebaseData(Value("file_00")).isEmpty());
}

// The reader takes the number of children as its count and asks for the keys from index 0. Two
// children mean file_00 and file_01, so the missing file_01 becomes a default media file and
// file_02 is never reached.
TEST(MediaFilesRecord, AGapReadsAsADefaultMediaFileAndLaterEntriesAreNotRead) {
  const Value record = obj({{"file_00", obj({{"file_path", "a.wav"}, {"duration", "3s"}})},
                            {"file_02", obj({{"file_path", "c.wav"}})}});
  const auto read = metadata::createMediaFilesFromFirebaseData(record);
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read[0]->filePath(), "a.wav");
  // The text 3s has no divisor, so it is read as value 3.
  EXPECT_EQ(read[0]->duration().value, 3);
  EXPECT_TRUE(read[1]->filePath().isNull());
  EXPECT_EQ(MediaTime::compare(read[1]->duration(), MediaTime::zero()), 0);
  EXPECT_FALSE(read[1]->showVideo());
  EXPECT_TRUE(read[1]->audioTracks().isEmpty());
}

// Tracks and channels are counted like media files, but a missing one leaves no placeholder. What
// was track_01 in the record is therefore track 0 in the list that is read.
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
  // The record has no enabled key for this channel, so it keeps the default, which is on.
  EXPECT_TRUE(channels[0]->enabled());
  EXPECT_EQ(channels[0]->iXMLName(), "MIX");
}

// Two digits are a minimum width: 7 is padded to 07, while 100 is written in full and not cut.
TEST(MediaFilesRecord, IndexedKeysHaveTwoDigitsAndGrowPast99) {
  EXPECT_EQ(metadata::fileKey(0), "file_00");
  EXPECT_EQ(metadata::trackKey(7), "track_07");
  EXPECT_EQ(metadata::channelKey(42), "channel_42");
  EXPECT_EQ(metadata::fileKey(100), "file_100");
}

// The caption settings record: the ten limits always, the open entry only for open captions and
// without the values its reader takes as the default.
struct SettingsRecordCase {
  const char* name;
  // No value stands for closed captions, which have no open entry in the record.
  std::optional<metadata::OpenCaptionSettingsFields> open;
  QStringList openKeys;  // none: no open entry
};

TEST(CaptionSettingsRecord, LimitsAlwaysAndTheOpenEntryWithoutDefaults) {
  QBCaptionSettings settings;
  settings.setMaxCharactersPerLine(42);
  settings.setMaxLinesPerPage(2);
  // Zero is a real limit here and must be stored, so that it is not mistaken for a missing value
  // when read back.
  settings.setMinGapFrames(0);
  settings.setShotChangeBoundaryFrames(7);
  settings.setMinCaptionDurationSeconds(0.5);
  settings.setMaxCaptionDurationSeconds(6);
  settings.setMaxCharactersPerSecond(0);
  settings.setMaxWordsPerMinute(180);
  const QVariantMap style{{"text_size", 40.5}, {"font", "DejaVu Sans"}};
  const QVariantMap area{{"preset", "area-built-in-portrait"}, {"top", 55}};
  // The alignments and the safe area are left at their initial values, so the record must omit
  // those three keys.
  metadata::OpenCaptionSettingsFields defaults;
  defaults.style = style;
  defaults.templateName = "Bold";
  defaults.captionArea = area;
  metadata::OpenCaptionSettingsFields chosen;
  chosen.style = style;
  // Vertical alignment 0 is expected in the record, so zero is not what the writer treats as the
  // default here.
  chosen.verticalAlignment = 0;
  chosen.horizontalAlignment = 2;
  chosen.safeArea = 1;
  const std::vector<SettingsRecordCase> cases = {
      {"closed captions", std::nullopt, {}},
      {"open, default alignments and safe area", defaults, {"caption_area", "style", "template_name"}},
      {"open, chosen alignments, no name and no area", chosen,
       {"horizontal_alignment", "safe_area", "style", "vertical_alignment"}},
  };
  for (const SettingsRecordCase& c : cases) {
    const Value record = metadata::captionSettingsRecord(settings, c.open);
    // All ten limits are expected, although the test sets only eight: the other two are written
    // with the values a new settings object has.
    QStringList expected{"cps_includes_spaces_and_punctuation", "max_caption_duration_seconds", "max_characters_per_line",
                         "max_characters_per_second", "max_lines_per_page", "max_words_per_minute",
                         "min_caption_duration_seconds", "min_gap_frames", "shot_change_boundary_frames",
                         "target_hold_seconds_after_speech_end"};
    if (c.open) expected << "open";
    // The open key was added at the end, so the list is sorted again to match the key order of the
    // record.
    expected.sort();
    EXPECT_EQ(keys(record), expected) << c.name;
    // For closed captions the child is absent and gives an empty key list, which matches the empty
    // openKeys of that case.
    EXPECT_EQ(keys(record.child("open")), c.openKeys) << c.name;
    // The reader gets back every limit, zeros included.
    const QBCaptionSettingsPtr back = metadata::captionSettingsFromRecord(record);
    EXPECT_EQ(back->maxCharactersPerLine(), 42) << c.name;
    EXPECT_EQ(back->minGapFrames(), 0) << c.name;
    EXPECT_EQ(back->shotChangeBoundaryFrames(), 7) << c.name;
    EXPECT_EQ(back->maxWordsPerMinute(), 180) << c.name;
    EXPECT_DOUBLE_EQ(back->minCaptionDurationSeconds(), 0.5) << c.name;
    // Never set above, so this checks that the initial false also survives the round trip.
    EXPECT_FALSE(back->cpsIncludesSpacesAndPunctuation()) << c.name;
  }
  // The loop above compares key names only, so the stored values are checked here.
  const Value open = metadata::captionSettingsRecord(settings, chosen).child("open");
  EXPECT_EQ(open.child("style"), Value::fromVariant(style));
  EXPECT_EQ(open.child("vertical_alignment"), Value(0));
  EXPECT_EQ(open.child("horizontal_alignment"), Value(2));
  EXPECT_EQ(open.child("safe_area"), Value(1));
  EXPECT_EQ(metadata::captionSettingsRecord(settings, defaults).child("open").child("caption_area"), Value::fromVariant(area));
}
