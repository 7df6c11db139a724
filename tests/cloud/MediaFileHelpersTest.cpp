// Media file helpers: kinds and names, audio types, presence, channels, mixes and signatures.

#include "CloudTestSupport.h"
#include "cloud/MediaFileHelpers.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "platform/media/AudioProcessingTap.h"
#include "platform/media/MediaAsset.h"
#include "playback/QBAudioTapMixer.h"

#include <QFile>
#include <QSignalSpy>

#include <unistd.h>

using namespace cloudtest;

namespace {

// Builds a media file with one track per number, holding that many channels in their default
// state. {2, 6} gives a stereo track followed by one of six channels; {} gives a file without
// tracks.
QBMediaFilePtr mediaFileWithTrackSizes(const QList<int>& sizes) {
  auto file = std::make_shared<QBMediaFile>();
  for (int size : sizes) {
    auto track = std::make_shared<QBAudioTrack>();
    for (int c = 0; c < size; ++c) track->audioChannels().append(std::make_shared<QBAudioChannel>());
    file->audioTracks().append(track);
  }
  return file;
}

// Puts a small file into the media folder and returns its path. Opening it for writing replaces a
// file of the same name, so tests that need separate files must use different names.
QString writeFile(const QString& name) {
  const QString path = mediaFolder() + "/" + name;
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write("data");
  return path;
}

}  // namespace

// The kinds are checked together for each type number. Types 0 to 6 are each either simple or
// complex, never both, and audio types are also simple. The rows for -1 and 7 lie just outside the
// range and belong to no kind.
TEST(MediaFileHelpers, FileTypeNamesAndKinds) {
  struct Case {
    qint64 type;
    const char* name;
    bool simple, complex, audio;
  } cases[] = {
      {-1, "Unknown File Type", false, false, false},
      {0, "Audio File", true, false, true},
      {1, "Video File", true, false, false},
      {2, "Audio Clip (Final Cut Pro)", true, false, true},
      {3, "Multicam Clip (Final Cut Pro)", false, true, false},
      {4, "Synchronized Clip (Final Cut Pro)", false, true, false},
      {5, "Video Clip (Final Cut Pro)", true, false, false},
      {6, "Compound Clip (Final Cut Pro)", false, true, false},
      {7, "Unknown File Type", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(MediaFileHelpers::getUIStringForFileType(c.type), c.name);
    EXPECT_EQ(MediaFileHelpers::isSimpleFile(c.type), c.simple);
    EXPECT_EQ(MediaFileHelpers::isComplexFile(c.type), c.complex);
    EXPECT_EQ(MediaFileHelpers::isAudioFile(c.type), c.audio);
  }
}

TEST(MediaFileHelpers, AudioExtensionsByTypeCaseInsensitively) {
  // Extensions are passed without the dot, and case must not matter.
  for (const char* audio : {"wav", "WAV", "m4a", "mp3", "aif", "aiff", "flac", "ogg", "opus", "Mp3"})
    EXPECT_TRUE(MediaFileHelpers::fileExtensionIsAudio(audio)) << audio;
  for (const char* other : {"mov", "mp4", "MOV", "txt", "", "jpg", "notanextension"})
    EXPECT_FALSE(MediaFileHelpers::fileExtensionIsAudio(other)) << other;
}

// An address without an extension gives no way to tell its type, so the answer is false and an
// alert is requested. An extension that is known but not audio gives false silently.
TEST(MediaFileHelpers, AnAddressWithoutExtensionIsNotAudioAndAlertsOnce) {
  MediaFileHelpers helpers;
  QSignalSpy alerts(&helpers, &MediaFileHelpers::fileImportErrorAlertRequested);
  EXPECT_FALSE(helpers.fileURLIsAudio(QUrl::fromLocalFile("/media/recording")));
  ASSERT_EQ(alerts.count(), 1);
  EXPECT_EQ(alerts[0][0].toString(), "File import error");
  // The message ends with the path, so the user can tell which file to import again.
  EXPECT_TRUE(alerts[0][1].toString().endsWith("re-import.\n\n/media/recording"));
  EXPECT_TRUE(helpers.fileURLIsAudio(QUrl::fromLocalFile("/media/Recording.WAV")));
  EXPECT_FALSE(helpers.fileURLIsAudio(QUrl::fromLocalFile("/media/clip.mov")));
  // Still one alert: neither the audio file nor the .mov file added another.
  EXPECT_EQ(alerts.count(), 1);
}

// The check only ever switches the online flag on. A caller that needs a fresh answer for a file
// already flagged has to clear the flag itself first.
TEST(MediaFileHelpers, OnlineStatusNeedsAReadableFileAndNeverClearsTheFlag) {
  const QString readable = writeFile("readable.wav");
  auto online = std::make_shared<QBMediaFile>();
  online->setUrl(QUrl::fromLocalFile(readable));
  auto missing = std::make_shared<QBMediaFile>();
  missing->setUrl(QUrl::fromLocalFile(mediaFolder() + "/absent.wav"));
  auto folder = std::make_shared<QBMediaFile>();
  // The folder exists and can be opened by path, but only a file counts as online media.
  folder->setUrl(QUrl::fromLocalFile(mediaFolder()));
  auto noUrl = std::make_shared<QBMediaFile>();
  auto flagged = std::make_shared<QBMediaFile>();
  // Flagged before the check although its file does not exist, to show that a failed check leaves
  // the flag set.
  flagged->setMediaOnline(true);
  flagged->setUrl(QUrl::fromLocalFile(mediaFolder() + "/gone.wav"));
  MediaFileHelpers::getMediaFilesOnlineStatus({online, missing, folder, noUrl, flagged});
  EXPECT_TRUE(online->mediaOnline());
  EXPECT_FALSE(missing->mediaOnline());
  EXPECT_FALSE(folder->mediaOnline());
  EXPECT_FALSE(noUrl->mediaOnline());
  EXPECT_TRUE(flagged->mediaOnline());
  EXPECT_TRUE(online->hasAccessToURL());  // access is started before the check
  // Access is marked as started even for a media file that has no URL.
  EXPECT_TRUE(noUrl->hasAccessToURL());

  // A file this process may not read is not online. Permission bits do not bind the superuser, so
  // the test says which file cannot be read, and the check holds for whoever runs it.
  const QString locked = writeFile("locked.wav");
  auto unreadable = std::make_shared<QBMediaFile>();
  unreadable->setUrl(QUrl::fromLocalFile(locked));
  auto stillReadable = std::make_shared<QBMediaFile>();
  stillReadable->setUrl(QUrl::fromLocalFile(readable));
  QStringList asked;
  // The second argument replaces the default readability test, and here it also records which
  // paths it was asked about.
  MediaFileHelpers::getMediaFilesOnlineStatus({unreadable, stillReadable}, [&](const QString& path) {
    asked << path;
    return path != locked && MediaFileHelpers::isReadableFile(path);
  });
  EXPECT_FALSE(unreadable->mediaOnline());
  EXPECT_TRUE(stillReadable->mediaOnline());
  // Each path is asked about once, in the order of the list.
  EXPECT_EQ(asked, (QStringList{locked, readable}));
  // Where permission bits bind, the default check reads them.
  if (::geteuid() != 0) {
    // Write permission alone is left for the owner, so reading must fail for an ordinary user.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    EXPECT_FALSE(MediaFileHelpers::isReadableFile(locked));
  }
}

TEST(MediaFileHelpers, VideoOnlineAndHasVideo) {
  auto video = std::make_shared<QBMediaFile>();
  video->setShowVideo(true);
  video->setHasVideo(true);
  video->setMediaOnline(true);
  auto audioOffline = std::make_shared<QBMediaFile>();
  auto file = std::make_shared<QBFile>();
  // A file without media files has no video that could be offline, so the answer is true.
  EXPECT_TRUE(MediaFileHelpers::videoIsOnlineForFile(file));
  file->setMediaFiles({video, audioOffline});
  // The offline media file has no video, so it does not count against the result.
  EXPECT_TRUE(MediaFileHelpers::videoIsOnlineForFile(file));
  video->setMediaOnline(false);
  EXPECT_FALSE(MediaFileHelpers::videoIsOnlineForFile(file));
  // For a simple file only the first media file decides, so swapping the two changes the answer.
  // For a complex file one with video anywhere in the list is enough.
  EXPECT_TRUE(MediaFileHelpers::simpleFileHasVideoForMediaFiles({video, audioOffline}));
  EXPECT_FALSE(MediaFileHelpers::simpleFileHasVideoForMediaFiles({audioOffline, video}));
  EXPECT_TRUE(MediaFileHelpers::complexFileHasVideoForMediaFiles({audioOffline, video}));
  EXPECT_FALSE(MediaFileHelpers::complexFileHasVideoForMediaFiles({audioOffline}));
}

// The check sets the flag on the open file at once, while the request to show or hide the button
// is waited for. The right panel tab is requested only when something is missing.
TEST(MediaFileHelpers, MissingMediaIsReportedForTheOpenFile) {
  AppState ad;
  MediaFileHelpers helpers(&ad);
  QSignalSpy button(&helpers, &MediaFileHelpers::missingMediaButtonVisibilityRequested);
  QSignalSpy tab(&helpers, &MediaFileHelpers::firstRightPanelTabRequested);
  auto file = std::make_shared<QBFile>();
  auto online = std::make_shared<QBMediaFile>();
  online->setMediaOnline(true);
  // The second media file is newly made and never marked online, so it counts as missing.
  file->setMediaFiles({online, std::make_shared<QBMediaFile>()});
  ad.setCurrentFile(file);
  helpers.checkForMissingMediaFiles();
  EXPECT_TRUE(file->hasMissingMediaFiles());
  ASSERT_TRUE(testsupport::waitUntil([&] { return button.count() == 1; }));
  EXPECT_TRUE(button[0][0].toBool());
  EXPECT_EQ(tab.count(), 1);
  file->setMediaFiles({online});
  helpers.checkForMissingMediaFiles();
  EXPECT_FALSE(file->hasMissingMediaFiles());
  ASSERT_TRUE(testsupport::waitUntil([&] { return button.count() == 2; }));
  EXPECT_FALSE(button[1][0].toBool());
  // The count stays at 1, since a check that finds everything present must not switch the user's
  // tab.
  EXPECT_EQ(tab.count(), 1);
}

// The flat index runs through the channels of all tracks in order. With sizes 2 and 6, index 2 is
// the first channel of the second track and index 7 is its last, because 7 - 2 = 5.
TEST(MediaFileHelpers, FlatChannelIndexCountsAcrossTracks) {
  const QBMediaFilePtr file = mediaFileWithTrackSizes({2, 6});
  const auto& t1 = file->audioTracks()[0]->audioChannels();
  const auto& t2 = file->audioTracks()[1]->audioChannels();
  EXPECT_EQ(MediaFileHelpers::getAudioChannelFromTrackChannelIndex(0, file), t1[0]);
  EXPECT_EQ(MediaFileHelpers::getAudioChannelFromTrackChannelIndex(1, file), t1[1]);
  EXPECT_EQ(MediaFileHelpers::getAudioChannelFromTrackChannelIndex(2, file), t2[0]);
  EXPECT_EQ(MediaFileHelpers::getAudioChannelFromTrackChannelIndex(7, file), t2[5]);
  // There are eight channels, so 8 is the first index past the end; it gives null, as do a
  // negative index and a null file.
  EXPECT_EQ(MediaFileHelpers::getAudioChannelFromTrackChannelIndex(8, file), nullptr);
  EXPECT_EQ(MediaFileHelpers::getAudioChannelFromTrackChannelIndex(-1, file), nullptr);
  EXPECT_EQ(MediaFileHelpers::getAudioChannelFromTrackChannelIndex(0, nullptr), nullptr);
}

// A signature numbers files (F) and tracks (T) from 1 and follows each track with its channel
// count (C). Sizes {2, 6, 0} give T1C2T2C6T3C0, so a track without channels is still listed. The
// form for a single media file has no F part.
TEST(MediaFileHelpers, LayoutSignatures) {
  EXPECT_EQ(MediaFileHelpers::createAudioLayoutTypeFromMediaFiles({mediaFileWithTrackSizes({2})}), "F1T1C2");
  EXPECT_EQ(MediaFileHelpers::createAudioLayoutTypeFromMediaFiles(
                {mediaFileWithTrackSizes({1}), mediaFileWithTrackSizes({1})}),
            "F1T1C1F2T1C1");
  EXPECT_EQ(MediaFileHelpers::createAudioLayoutTypeFromMediaFile(mediaFileWithTrackSizes({2, 6, 0})), "T1C2T2C6T3C0");
  EXPECT_EQ(MediaFileHelpers::createAudioLayoutTypeFromMediaFiles({}), "");
  // A media file without tracks still leaves its F number, so it differs from an empty list.
  EXPECT_EQ(MediaFileHelpers::createAudioLayoutTypeFromMediaFiles({mediaFileWithTrackSizes({})}), "F1");
  EXPECT_EQ(MediaFileHelpers::createAudioLayoutTypeFromAsset(nullptr), "");
}

// Follows one clip with a stereo and a six-channel track from its record to its mix. The order
// matters: media data is read only for files marked online, and the mix uses the asset tracks
// found by that reading.
TEST(MediaFileHelpers, TracksChannelsAndMixOfRealMedia) {
  const QString clip = stereoAndSurroundClip();
  ASSERT_FALSE(clip.isEmpty());
  const MediaAssetPtr asset = MediaAsset::assetWithPath(clip);
  EXPECT_EQ(MediaFileHelpers::createAudioLayoutTypeFromAsset(asset), "T1C2T2C6");

  auto file = std::make_shared<QBFile>();
  file->setAsset(asset);
  // A channel restored from the record keeps its flag; the second track is made here.
  auto mediaFile = mediaFileWithTrackSizes({2});
  mediaFile->audioTracks()[0]->audioChannels()[1]->setEnabled(false);
  mediaFile->setUrl(QUrl::fromLocalFile(clip));
  file->setMediaFiles({mediaFile});
  MediaFileHelpers::getMediaFileDataForSimpleFile(file);  // offline: nothing is read
  EXPECT_EQ(mediaFile->audioTracks().size(), 1);
  EXPECT_FALSE(mediaFile->audioTracks()[0]->assetTrack());

  MediaFileHelpers::getMediaFilesOnlineStatus(file->mediaFiles());
  ASSERT_TRUE(mediaFile->mediaOnline());
  MediaFileHelpers::getMediaFileDataForSimpleFile(file);
  ASSERT_EQ(mediaFile->audioTracks().size(), 2);
  const auto& first = mediaFile->audioTracks()[0];
  const auto& second = mediaFile->audioTracks()[1];
  ASSERT_TRUE(first->assetTrack());
  EXPECT_EQ(first->assetTrack()->channelCount, 2u);
  // Reading the asset fills in the restored track without resetting the channel that was switched
  // off.
  EXPECT_FALSE(first->audioChannels()[1]->enabled());
  // The restored channels had no parent set by the helper above, so the link comes from the
  // reading.
  EXPECT_EQ(first->audioChannels()[0]->parentAudioTrack(), first);
  ASSERT_EQ(second->audioChannels().size(), 6);
  // Channels that are not in the record start enabled.
  EXPECT_TRUE(second->audioChannels()[5]->enabled());
  EXPECT_EQ(second->audioChannels()[5]->parentAudioTrack(), second);
  EXPECT_EQ(MediaFileHelpers::createAudioLayoutTypeFromMediaFiles(file->mediaFiles()), "F1T1C2T2C6");

  const AudioMixPtr mix = MediaFileHelpers::createAudioMixForMediaFiles(file->mediaFiles());
  // One set of input parameters for each audio track, in track order.
  ASSERT_EQ(mix->inputParameters.size(), 2u);
  ASSERT_TRUE(first->audioTapMixer());
  // The track's mixer holds the very object that is in the mix, so both refer to the same
  // parameters.
  EXPECT_EQ(first->audioTapMixer()->mixInputParameters(), mix->inputParameters[0]);
  EXPECT_EQ(mix->inputParameters[1]->trackID, second->assetTrack()->trackID);

  // All offline: an empty mix.
  mediaFile->setMediaOnline(false);
  EXPECT_TRUE(MediaFileHelpers::createAudioMixForMediaFiles(file->mediaFiles())->inputParameters.empty());
  // An empty list also gives a mix object and not null, so its parameters can be read without a
  // check.
  EXPECT_TRUE(MediaFileHelpers::createAudioMixForMediaFiles({})->inputParameters.empty());
}

TEST(MediaFileHelpers, ModificationDates) {
  const QString path = writeFile("dated.wav");
  EXPECT_EQ(MediaFileHelpers::getModificationDateForURL(QUrl::fromLocalFile(path)), QFileInfo(path).lastModified());
  // A missing file gives an invalid date, which callers can test with isValid().
  EXPECT_FALSE(MediaFileHelpers::getModificationDateForURL(QUrl::fromLocalFile(mediaFolder() + "/none")).isValid());
  auto mediaFile = std::make_shared<QBMediaFile>();
  mediaFile->setUrl(QUrl::fromLocalFile(path));
  EXPECT_TRUE(MediaFileHelpers::getModificationDateForMediaFile(mediaFile).isValid());
  // The variant that takes a media file also starts access to its URL.
  EXPECT_TRUE(mediaFile->hasAccessToURL());
}

// The alert is delayed by 500 milliseconds. The virtual clock tests both sides of that limit
// without real waiting: nothing after 499, one alert after one more.
TEST(MediaFileHelpers, WaveformErrorIsShownHalfASecondLater) {
  VirtualClock clock;
  MediaFileHelpers helpers;
  QSignalSpy alerts(&helpers, &MediaFileHelpers::waveformErrorAlertRequested);
  helpers.showWaveformGenerationErrorMessage("Waveform generation failed for file:\nx");
  clock.advance(499);
  EXPECT_EQ(alerts.count(), 0);
  clock.advance(1);
  ASSERT_EQ(alerts.count(), 1);
  EXPECT_EQ(alerts[0][0].toString(), "Error");
  EXPECT_EQ(alerts[0][1].toString(), "Waveform generation failed for file:\nx");
}
