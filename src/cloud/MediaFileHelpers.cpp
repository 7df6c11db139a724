/*
 * Works on the media-file objects handed in and leaves its results on them, so the order of calls
 * matters. getMediaFilesOnlineStatus comes first: the missing-media check, the video check, the
 * track data and the mix all read the online flag it sets. getMediaFileDataForSimpleFile then
 * attaches asset tracks, without which createAudioMixForMediaFiles skips a track. The layout
 * signatures and modification dates are plain values computed on demand. Only the methods that
 * emit signals or need the open file belong to an instance; the others are static.
 */
#include "cloud/MediaFileHelpers.h"

#include "state/AppState.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "platform/media/AudioProcessingTap.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/MainQueue.h"
#include "playback/QBAudioTapMixer.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

// The AppState is kept as a plain pointer, not owned. It may be null, in which case
// checkForMissingMediaFiles does nothing.
MediaFileHelpers::MediaFileHelpers(AppState* ad, QObject* parent) : QObject(parent), ad_(ad) {}

QString MediaFileHelpers::getUIStringForFileType(qint64 fileType) {
  switch (fileType) {
    case QBFileTypeAudio: return tr("Audio File");
    case QBFileTypeVideo: return tr("Video File");
    case QBFileTypeFCPXAudioClip: return tr("Audio Clip (Final Cut Pro)");
    case QBFileTypeFCPXMulticamClip: return tr("Multicam Clip (Final Cut Pro)");
    case QBFileTypeFCPXSynchronizedClip: return tr("Synchronized Clip (Final Cut Pro)");
    case QBFileTypeFCPXVideoClip: return tr("Video Clip (Final Cut Pro)");
    case QBFileTypeFCPXCompoundClip: return tr("Compound Clip (Final Cut Pro)");
    default: return tr("Unknown File Type");
  }
}

// Together with isComplexFile this splits the known types in two. QBFileTypeUnknown belongs to
// neither, so a false result here does not imply a complex file.
bool MediaFileHelpers::isSimpleFile(qint64 fileType) {
  return fileType == QBFileTypeAudio || fileType == QBFileTypeVideo || fileType == QBFileTypeFCPXAudioClip ||
         fileType == QBFileTypeFCPXVideoClip;
}

bool MediaFileHelpers::isComplexFile(qint64 fileType) {
  return fileType == QBFileTypeFCPXMulticamClip || fileType == QBFileTypeFCPXSynchronizedClip ||
         fileType == QBFileTypeFCPXCompoundClip;
}

bool MediaFileHelpers::isAudioFile(qint64 fileType) {
  return fileType == QBFileTypeAudio || fileType == QBFileTypeFCPXAudioClip;
}

bool MediaFileHelpers::fileExtensionIsAudio(const QString& extension) {
  if (extension.isEmpty()) return false;
  static const QMimeDatabase database;
  // The name is made up, for example "file.wav" for "WAV": matching by extension looks at the name
  // alone, so no such file has to exist. An unknown extension yields the generic binary type,
  // which is valid but fails both audio checks below.
  const QMimeType type =
      database.mimeTypeForFile(QStringLiteral("file.") + extension.toLower(), QMimeDatabase::MatchExtension);
  if (!type.isValid()) return false;
  const auto isAudio = [](const QString& name) { return name.startsWith(QLatin1String("audio/")); };
  if (isAudio(type.name())) return true;
  // A type can be registered under another top-level name and still inherit from an audio type, so
  // its own name is not enough.
  for (const QString& ancestor : type.allAncestors())
    if (isAudio(ancestor)) return true;
  return false;
}

bool MediaFileHelpers::fileURLIsAudio(const QUrl& url) {
  // toLocalFile() is empty for a URL that is not a file URL, so those use their path component
  // instead.
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
  // suffix() is the part after the last dot: "take.1.wav" gives "wav".
  const QString extension = QFileInfo(path).suffix();
  if (extension.isEmpty()) {
    emit fileImportErrorAlertRequested(
        tr("File import error"),
        tr("File at the following location does not have an extension which may result in incorrect data. Add the "
           "necessary extension to the file and re-import.\n\n%1")
            .arg(path));
    // The caller gets the same false as for a file that is not audio; only the signal tells the
    // two apart.
    return false;
  }
  return fileExtensionIsAudio(extension);
}

void MediaFileHelpers::checkAccessForMediaFile(const QBMediaFilePtr& mediaFile) {
  if (!mediaFile) return;
  // Reading a bookmarked file needs no grant here: starting access only records that it started.
  if (mediaFile->requiresSecurityAccess() && !mediaFile->hasAccessToURL()) mediaFile->setHasAccessToURL(true);
}

// Folders are rejected even when they exist, so a path that leads to a directory never puts a
// media file online by the default test.
bool MediaFileHelpers::isReadableFile(const QString& path) {
  const QFileInfo info(path);
  return info.exists() && info.isFile() && info.isReadable();
}

void MediaFileHelpers::getMediaFilesOnlineStatus(const QList<QBMediaFilePtr>& mediaFiles,
                                                 const std::function<bool(const QString&)>& isReadable) {
  for (const auto& mediaFile : mediaFiles) {
    if (!mediaFile) continue;
    // Access is recorded before the path is tested, and also for a media file whose URL is empty.
    checkAccessForMediaFile(mediaFile);
    if (mediaFile->url().isEmpty()) continue;
    if (isReadable(mediaFile->url().toLocalFile())) mediaFile->setMediaOnline(true);
  }
}

void MediaFileHelpers::checkForMissingMediaFiles() {
  if (!ad_ || !ad_->currentFile()) return;
  const QBFilePtr& file = ad_->currentFile();
  bool missing = false;
  // Null entries are ignored, and a file without media files counts as having nothing missing.
  for (const auto& mediaFile : file->mediaFiles())
    if (mediaFile && !mediaFile->mediaOnline()) missing = true;
  file->setHasMissingMediaFiles(missing);
  // The file's flag is already set at this point; only the signals wait for the main queue. The
  // result is captured by value because the local is gone by then.
  MainQueue::post(this, [this, missing] {
    emit missingMediaButtonVisibilityRequested(missing);
    if (missing) emit firstRightPanelTabRequested();
  });
}

// Only media files that show video count: an offline file with showVideo off does not make the
// result false. No file, or no media files, counts as online.
bool MediaFileHelpers::videoIsOnlineForFile(const QBFilePtr& file) {
  if (!file) return true;
  for (const auto& mediaFile : file->mediaFiles())
    if (mediaFile && mediaFile->showVideo() && !mediaFile->mediaOnline()) return false;
  return true;
}

// Looks at the first media file only and at hasVideo, whereas the complex variant accepts
// showVideo on any entry.
bool MediaFileHelpers::simpleFileHasVideoForMediaFiles(const QList<QBMediaFilePtr>& mediaFiles) {
  return !mediaFiles.isEmpty() && mediaFiles.first() && mediaFiles.first()->hasVideo();
}

bool MediaFileHelpers::complexFileHasVideoForMediaFiles(const QList<QBMediaFilePtr>& mediaFiles) {
  for (const auto& mediaFile : mediaFiles)
    if (mediaFile && mediaFile->showVideo()) return true;
  return false;
}

// Matches asset tracks to the media file's tracks by position, adding what is lacking and keeping
// what is there. Tracks beyond the asset's count are left alone.
void MediaFileHelpers::getMediaFileDataForSimpleFile(const QBFilePtr& file) {
  if (!file) return;
  for (const auto& mediaFile : file->mediaFiles()) {
    if (!mediaFile || !mediaFile->mediaOnline()) continue;
    // A media file without an asset of its own uses the one of the whole file.
    const MediaAssetPtr asset = mediaFile->asset() ? mediaFile->asset() : file->asset();
    if (!asset) continue;
    const auto assetTracks = asset->tracksWithMediaType(MediaType::Audio);
    for (size_t n = 0; n < assetTracks.size(); ++n) {
      auto& tracks = mediaFile->audioTracks();
      // One append is enough, since n grows by one: with one stored track and two in the asset, n
      // = 1 adds the second.
      if (static_cast<qsizetype>(n) >= tracks.size()) tracks.append(std::make_shared<QBAudioTrack>());
      const QBAudioTrackPtr& track = tracks[static_cast<qsizetype>(n)];
      track->setAssetTrack(assetTracks[n]);
      // One stream description per track: its channels per frame.
      const qsizetype channelsPerFrame = assetTracks[n]->channelCount;
      if (channelsPerFrame == 0) continue;
      // Existing channels are kept, so enabled flags and names restored from a record survive.
      if (track->audioChannels().isEmpty()) {
        for (qsizetype c = 0; c < channelsPerFrame; ++c) track->audioChannels().append(std::make_shared<QBAudioChannel>());
      }
      // Parents are set only when the counts agree: two stored channels against six in the asset
      // stay unlinked.
      if (track->audioChannels().size() == channelsPerFrame) {
        for (const auto& channel : track->audioChannels())
          if (channel) channel->setParentAudioTrack(track);
      }
    }
  }
}

// The index runs through the channels of all tracks in order. With tracks of 2 and 1 channels,
// index 2 leaves 0 after the first track and returns the second track's only channel. Null tracks
// use up no numbers, and an index past the end gives null.
QBAudioChannelPtr MediaFileHelpers::getAudioChannelFromTrackChannelIndex(qint64 index, const QBMediaFilePtr& mediaFile) {
  if (!mediaFile || index < 0) return nullptr;
  qint64 remaining = index;
  for (const auto& track : mediaFile->audioTracks()) {
    if (!track) continue;
    const qint64 count = track->audioChannels().size();
    if (remaining < count) return track->audioChannels()[static_cast<qsizetype>(remaining)];
    remaining -= count;
  }
  return nullptr;
}

// The mix itself is never null, but it has no input parameters when nothing is online or no track
// has an asset track.
AudioMixPtr MediaFileHelpers::createAudioMixForMediaFiles(const QList<QBMediaFilePtr>& mediaFiles) {
  auto mix = std::make_shared<AudioMix>();
  for (const auto& mediaFile : mediaFiles) {
    if (!mediaFile || !mediaFile->mediaOnline()) continue;
    for (const auto& track : mediaFile->audioTracks()) {
      if (!track || !track->assetTrack()) continue;
      QBAudioTapMixerPtr mixer = QBAudioTapMixer::initWithAudioAssetTrack(track->assetTrack(), track->audioChannels());
      track->setAudioTapMixer(mixer);
      if (mixer && mixer->mixInputParameters()) mix->inputParameters.push_back(mixer->mixInputParameters());
    }
  }
  return mix;
}

// A stereo track followed by one without a channel count gives "T1C2T2"; the media-file form
// writes "T2C0" for such a track.
QString MediaFileHelpers::createAudioLayoutTypeFromAsset(const MediaAssetPtr& asset) {
  QString signature;
  if (!asset) return signature;
  const auto tracks = asset->tracksWithMediaType(MediaType::Audio);
  for (size_t i = 0; i < tracks.size(); ++i) {
    signature += QStringLiteral("T%1").arg(i + 1);
    if (tracks[i]->channelCount > 0) signature += QStringLiteral("C%1").arg(tracks[i]->channelCount);
  }
  return signature;
}

QString MediaFileHelpers::createAudioLayoutTypeFromMediaFile(const QBMediaFilePtr& mediaFile) {
  QString signature;
  if (!mediaFile) return signature;
  const auto& tracks = mediaFile->audioTracks();
  for (qsizetype i = 0; i < tracks.size(); ++i) {
    // A null track still takes its number, with zero channels.
    const qsizetype channels = tracks[i] ? tracks[i]->audioChannels().size() : 0;
    signature += QStringLiteral("T%1C%2").arg(i + 1).arg(channels);
  }
  return signature;
}

// Track numbers restart in each file: two files with one stereo track each give "F1T1C2F2T1C2". A
// null media file adds just its "F" part.
QString MediaFileHelpers::createAudioLayoutTypeFromMediaFiles(const QList<QBMediaFilePtr>& mediaFiles) {
  QString signature;
  for (qsizetype i = 0; i < mediaFiles.size(); ++i)
    signature += QStringLiteral("F%1").arg(i + 1) + createAudioLayoutTypeFromMediaFile(mediaFiles[i]);
  return signature;
}

QDateTime MediaFileHelpers::getModificationDateForURL(const QUrl& url) {
  if (url.isEmpty()) return {};
  const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : url.path());
  if (!info.exists()) return {};
  return info.lastModified();
}

QDateTime MediaFileHelpers::getModificationDateForMediaFile(const QBMediaFilePtr& mediaFile) {
  if (!mediaFile) return {};
  checkAccessForMediaFile(mediaFile);
  return getModificationDateForURL(mediaFile->url());
}

void MediaFileHelpers::showWaveformGenerationErrorMessage(const QString& message) {
  // The lambda holds its own copy of the message, as the caller's string may be gone when the
  // delay ends.
  MainQueue::after(500, this, [this, message] { emit waveformErrorAlertRequested(tr("Error"), message); });
}

#include "moc_MediaFileHelpers.cpp"
