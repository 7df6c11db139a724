/*
 * Turns media files and caption settings into database records and back. A media-files record
 * nests files, tracks and channels under numbered keys, and the reader rebuilds those keys by
 * counting children, so writer and reader must agree on numbering. Times pass through as strings.
 * The media reader tests for each field and keeps the new object's default when it is absent,
 * while the caption reader assigns every limit without a test. The "open" caption entry is only
 * written here, not read.
 */
#include "cloud/MetadataTree.h"

#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBCaptionSettings.h"
#include "model/QBMediaFile.h"
#include "model/QBTimeConversions.h"

namespace metadata {

using namespace qbtime;

namespace {

// Pads with zeros to two digits: 3 gives "file_03" and 120 gives "file_120". Sorted as text the
// keys follow the index only up to 99, since "file_100" comes before "file_11"; look entries up by
// index rather than relying on their order.
QString indexedKey(const char* prefix, qint64 index) {
  return QStringLiteral("%1_%2").arg(QLatin1String(prefix)).arg(index, 2, 10, QLatin1Char('0'));
}

// A child that is absent and one that is null count alike as not there.
bool has(const clouddb::Value& object, const QString& key) { return !object.child(key).isNull(); }

}  // namespace

QString fileKey(qint64 index) { return indexedKey("file", index); }
QString trackKey(qint64 index) { return indexedKey("track", index); }
QString channelKey(qint64 index) { return indexedKey("channel", index); }

clouddb::Value createFirebaseDataFromMediaFiles(const QList<QBMediaFilePtr>& mediaFiles) {
  clouddb::Value::Object record;
  for (qsizetype i = 0; i < mediaFiles.size(); ++i) {
    const QBMediaFilePtr& mediaFile = mediaFiles[i];
    // Keys follow the position in the list, so a null media file leaves its number unused. The
    // reader counts children from 0, so a full round trip relies on a list without nulls.
    if (!mediaFile) continue;
    clouddb::Value::Object entry;
    // The four times are written unconditionally, in the string form that
    // convertTimestringToCMTime parses on the way back.
    entry[mediaFile::kCompositeDelay] = convertToStringTime(mediaFile->compositeDelay());
    entry[mediaFile::kDuration] = convertToStringTime(mediaFile->duration());
    entry[mediaFile::kSourceDelay] = convertToStringTime(mediaFile->sourceDelay());
    entry[mediaFile::kSourceDuration] = convertToStringTime(mediaFile->sourceDuration());
    // A nil path is simply absent from the entry.
    if (!mediaFile->filePath().isNull()) entry[mediaFile::kFilePath] = mediaFile->filePath();
    // Both flags are written even when false, unlike the angle names, which are left out when
    // empty.
    entry[mediaFile::kHasVideo] = mediaFile->hasVideo();
    entry[mediaFile::kShowVideo] = mediaFile->showVideo();
    if (!mediaFile->fcpxMulticamAngleName().isEmpty())
      entry[mediaFile::kFcpxMulticamAngleName] = mediaFile->fcpxMulticamAngleName();
    if (!mediaFile->fcpxMulticamAngleUID().isEmpty())
      entry[mediaFile::kFcpxMulticamAngleUID] = mediaFile->fcpxMulticamAngleUID();

    clouddb::Value::Object tracks;
    const auto& audioTracks = mediaFile->audioTracks();
    for (qsizetype j = 0; j < audioTracks.size(); ++j) {
      // Stays empty for a null track, which still gets its entry below so that later tracks keep
      // the numbers of their positions.
      clouddb::Value::Object channels;
      if (audioTracks[j]) {
        const auto& audioChannels = audioTracks[j]->audioChannels();
        for (qsizetype k = 0; k < audioChannels.size(); ++k) {
          // A skipped channel leaves its number unused, as a null media file does.
          if (!audioChannels[k]) continue;
          clouddb::Value::Object channel;
          channel[mediaFile::kEnabled] = audioChannels[k]->enabled();
          if (!audioChannels[k]->iXMLName().isEmpty()) channel[mediaFile::kIXMLName] = audioChannels[k]->iXMLName();
          channels[channelKey(k)] = clouddb::Value(std::move(channel));
        }
      }
      tracks[trackKey(j)] = clouddb::Value(std::move(channels));
    }
    // A media file without audio tracks has no such entry at all, which the reader takes as an
    // empty track list.
    if (!tracks.empty()) entry[mediaFile::kAudioTracks] = clouddb::Value(std::move(tracks));
    record[fileKey(i)] = clouddb::Value(std::move(entry));
  }
  return clouddb::Value(std::move(record));
}

// The result holds no null pointers and has as many items as the record has children. URLs, assets
// and online state are not restored here.
QList<QBMediaFilePtr> createMediaFilesFromFirebaseData(const clouddb::Value& mediaFilesRecord) {
  QList<QBMediaFilePtr> result;
  if (!mediaFilesRecord.isObject()) return result;
  const int count = mediaFilesRecord.childCount();
  for (int i = 0; i < count; ++i) {
    const clouddb::Value entry = mediaFilesRecord.child(fileKey(i));
    auto mediaFile = std::make_shared<QBMediaFile>();

    const clouddb::Value tracks = entry.child(mediaFile::kAudioTracks);
    if (tracks.isObject() && tracks.childCount() > 0) {
      const int trackCount = tracks.childCount();
      for (int j = 0; j < trackCount; ++j) {
        const clouddb::Value trackRecord = tracks.child(trackKey(j));
        // A missing track is skipped, not replaced by a default one as a missing media file is, so
        // the tracks after it move down and the list can be shorter than trackCount.
        if (trackRecord.isNull()) continue;
        auto track = std::make_shared<QBAudioTrack>();
        // A track record that is present but not an object still gives a track, without channels,
        // so the position is kept.
        const int channelCount = trackRecord.isObject() ? trackRecord.childCount() : 0;
        for (int k = 0; k < channelCount; ++k) {
          const clouddb::Value channelRecord = trackRecord.child(channelKey(k));
          if (channelRecord.isNull()) continue;
          auto channel = std::make_shared<QBAudioChannel>();
          // Without the presence test, the conversion of an absent value would replace the default
          // of the new channel. The same holds for the media-file fields below.
          if (has(channelRecord, mediaFile::kEnabled)) channel->setEnabled(channelRecord.child(mediaFile::kEnabled).toBool());
          if (has(channelRecord, mediaFile::kIXMLName))
            channel->setIXMLName(channelRecord.child(mediaFile::kIXMLName).toString());
          // The channel gets no parent track here; MediaFileHelpers::getMediaFileDataForSimpleFile
          // sets it once the asset's tracks are known.
          track->audioChannels().append(channel);
        }
        mediaFile->audioTracks().append(track);
      }
    }

    // An entry that is missing or not an object leaves the media file with its defaults, but it is
    // still appended so that later files keep their positions.
    if (entry.isObject()) {
      if (has(entry, mediaFile::kCompositeDelay))
        mediaFile->setCompositeDelay(convertTimestringToCMTime(entry.child(mediaFile::kCompositeDelay).toString()));
      if (has(entry, mediaFile::kDuration))
        mediaFile->setDuration(convertTimestringToCMTime(entry.child(mediaFile::kDuration).toString()));
      if (has(entry, mediaFile::kSourceDelay))
        mediaFile->setSourceDelay(convertTimestringToCMTime(entry.child(mediaFile::kSourceDelay).toString()));
      if (has(entry, mediaFile::kSourceDuration))
        mediaFile->setSourceDuration(convertTimestringToCMTime(entry.child(mediaFile::kSourceDuration).toString()));
      if (has(entry, mediaFile::kFcpxMulticamAngleName))
        mediaFile->setFcpxMulticamAngleName(entry.child(mediaFile::kFcpxMulticamAngleName).toString());
      if (has(entry, mediaFile::kFcpxMulticamAngleUID))
        mediaFile->setFcpxMulticamAngleUID(entry.child(mediaFile::kFcpxMulticamAngleUID).toString());
      if (has(entry, mediaFile::kFilePath)) mediaFile->setFilePath(entry.child(mediaFile::kFilePath).toString());
      if (has(entry, mediaFile::kHasVideo)) mediaFile->setHasVideo(entry.child(mediaFile::kHasVideo).toBool());
      if (has(entry, mediaFile::kShowVideo)) mediaFile->setShowVideo(entry.child(mediaFile::kShowVideo).toBool());
    }
    result.append(mediaFile);
  }
  return result;
}

// Never returns null. Each setter is called even when its key is absent, so a partial record
// overwrites the defaults of QBCaptionSettings with whatever the conversion of an absent value
// gives. Frame, character and word limits are read as integers, the three durations in seconds as
// doubles.
QBCaptionSettingsPtr captionSettingsFromRecord(const clouddb::Value& record) {
  auto settings = std::make_shared<QBCaptionSettings>();
  using namespace captionSettings;
  settings->setMaxCharactersPerLine(record.child(kMaxCharactersPerLine).toInt());
  settings->setMaxLinesPerPage(record.child(kMaxLinesPerPage).toInt());
  settings->setMinGapFrames(record.child(kMinGapFrames).toInt());
  settings->setShotChangeBoundaryFrames(record.child(kShotChangeBoundaryFrames).toInt());
  settings->setMaxCharactersPerSecond(record.child(kMaxCharactersPerSecond).toInt());
  settings->setMaxWordsPerMinute(record.child(kMaxWordsPerMinute).toInt());
  settings->setMinCaptionDurationSeconds(record.child(kMinCaptionDurationSeconds).toDouble());
  settings->setMaxCaptionDurationSeconds(record.child(kMaxCaptionDurationSeconds).toDouble());
  settings->setTargetHoldSecondsAfterSpeechEnd(record.child(kTargetHoldSecondsAfterSpeechEnd).toDouble());
  settings->setCpsIncludesSpacesAndPunctuation(record.child(kCpsIncludesSpacesAndPunctuation).toBool());
  return settings;
}

clouddb::Value captionSettingsRecord(const QBCaptionSettings& settings,
                                     const std::optional<OpenCaptionSettingsFields>& open) {
  using namespace captionSettings;
  using clouddb::Value;
  // These keys must stay the same set that captionSettingsFromRecord reads: a limit added to one
  // side only would be lost on a round trip.
  Value::Object record{
      {kMaxCharactersPerLine, Value(settings.maxCharactersPerLine())},
      {kMaxLinesPerPage, Value(settings.maxLinesPerPage())},
      {kMinGapFrames, Value(settings.minGapFrames())},
      {kShotChangeBoundaryFrames, Value(settings.shotChangeBoundaryFrames())},
      {kMinCaptionDurationSeconds, Value(settings.minCaptionDurationSeconds())},
      {kMaxCaptionDurationSeconds, Value(settings.maxCaptionDurationSeconds())},
      {kTargetHoldSecondsAfterSpeechEnd, Value(settings.targetHoldSecondsAfterSpeechEnd())},
      {kMaxCharactersPerSecond, Value(settings.maxCharactersPerSecond())},
      {kMaxWordsPerMinute, Value(settings.maxWordsPerMinute())},
      {kCpsIncludesSpacesAndPunctuation, Value(settings.cpsIncludesSpacesAndPunctuation())},
  };
  // Without a value the record has no "open" key, which is what sets closed captions apart from
  // open ones.
  if (open) {
    Value::Object entry{{kStyle, Value::fromVariant(open->style)}};
    if (!open->templateName.isEmpty()) entry.emplace(kTemplateName, Value(open->templateName));
    // Only the presence of an area is tested, so an area with an empty dictionary is still
    // written.
    if (open->captionArea) entry.emplace(kCaptionArea, Value::fromVariant(*open->captionArea));
    // The values left out here and below equal the defaults of OpenCaptionSettingsFields, so the
    // two must change together. Vertical -1, horizontal 1 and safe area 0 write nothing, whereas
    // horizontal 0 is written because 0 is not its default.
    if (open->verticalAlignment != -1) entry.emplace(kVerticalAlignment, Value(open->verticalAlignment));
    if (open->horizontalAlignment != 1) entry.emplace(kHorizontalAlignment, Value(open->horizontalAlignment));
    if (open->safeArea != 0) entry.emplace(kSafeArea, Value(open->safeArea));
    record.emplace(kOpen, Value(std::move(entry)));
  }
  return Value(std::move(record));
}

}  // namespace metadata
