/*
 * Decides from the extension alone whether a path can be media, builds the import panel's filters
 * from the same MIME database, and opens a file to judge its tracks. The probe runs its checks in
 * a fixed order, the ones that need no reading first, and returns at the first that fails with the
 * reason in `refusal`. The asset is handed over only after the last check, so a caller can take
 * its presence as acceptance.
 */
#include "intake/MediaImport.h"

#include "cloud/QBVideoThumbnailManager.h"
#include "platform/media/MediaAsset.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QObject>

namespace mediaimport {

ContentType contentTypeOfPath(const QString& path) {
  static const QMimeDatabase database;
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix.isEmpty()) return ContentType::Unknown;
  // Only the last suffix is looked up, under a made-up name, so the file need not exist and is not
  // opened: "take.final.WAV" is asked about as "file.wav".
  const QMimeType type = database.mimeTypeForFile(QStringLiteral("file.") + suffix, QMimeDatabase::MatchExtension);
  // An extension the database does not know comes back as its default type. That is Unknown and
  // not NotConforming, so the probe still tries to open the file.
  if (!type.isValid() || type.isDefault()) return ContentType::Unknown;
  // MXF is a professional video container, though the type database files it as an application
  // type: it counts as a movie, as cameras and editors write their media in it.
  const auto isMedia = [](const QString& name) {
    return name.startsWith(u"audio/") || name.startsWith(u"video/") || name == u"application/mxf";
  };
  if (isMedia(type.name())) return ContentType::Conforming;
  for (const QString& ancestor : type.allAncestors())
    if (isMedia(ancestor)) return ContentType::Conforming;
  return ContentType::NotConforming;
}

QStringList importNameFilters() {
  // Built on the first call and kept, so the translated texts stay in the language of that call.
  static const QStringList filters = [] {
    QStringList patterns;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
      const QString name = type.name();
      // Only the type's own name is tested here, not its ancestors as in contentTypeOfPath. A file
      // that counts as media through an ancestor alone is picked under "All files".
      if (!name.startsWith(u"audio/") && !name.startsWith(u"video/") && name != u"application/mxf") continue;
      for (const QString& suffix : type.suffixes()) patterns << QStringLiteral("*.") + suffix;
    }
    // Several types can list the same suffix, which would otherwise repeat in the pattern list.
    patterns.removeDuplicates();
    patterns.sort(Qt::CaseInsensitive);
    return QStringList{QObject::tr("Audio and video files (%1)").arg(patterns.join(u' ')), QObject::tr("All files (*)")};
  }();
  return filters;
}

namespace {
constexpr double kLowestSampleRate = 1000;
constexpr double kHighestSampleRate = 768000;
constexpr uint32_t kMostChannels = 64;
}  // namespace

QString implausibleAudio(const AssetTrack& track) {
  // Written as a negated range so that a NaN rate, for which both comparisons are false, is
  // refused too.
  if (!(track.sampleRate >= kLowestSampleRate && track.sampleRate <= kHighestSampleRate))
    return QStringLiteral("a sample rate of %1 Hz").arg(track.sampleRate);
  if (track.channelCount == 0) return QStringLiteral("no channels");
  if (track.channelCount > kMostChannels) return QStringLiteral("%1 channels in one track").arg(track.channelCount);
  if (!track.timeRange.duration.isNumeric() || track.timeRange.duration.value <= 0) return QStringLiteral("no samples");
  // Only fixed-size formats must state their bits; a compressed track may well give 0 here.
  if (track.hasFixedSampleSize && track.bitsPerSample <= 0) return QStringLiteral("samples of 0 bits");
  return {};
}

Probe probeMediaFile(const QUrl& url, QSize thumbnailSize) {
  Probe probe;
  const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
  if (path.isEmpty()) {
    probe.refusal = QStringLiteral("not a local file");
    return probe;
  }
  if (contentTypeOfPath(path) == ContentType::NotConforming) {
    probe.refusal = QStringLiteral("not an audio or video file");
    return probe;
  }
  MediaAssetPtr asset = MediaAsset::assetWithPath(path);
  if (asset->loadError().isError() || !asset->duration().isNumeric()) {
    probe.refusal = QStringLiteral("unreadable media: %1").arg(asset->loadError().description);
    return probe;
  }
  const std::vector<AssetTrackPtr> audio = asset->tracksWithMediaType(MediaType::Audio);
  if (audio.empty()) {
    probe.refusal = QStringLiteral("no audio track");
    return probe;
  }
  // Every audio track is converted, so one implausible track refuses the file.
  for (const AssetTrackPtr& track : audio) {
    const QString implausible = implausibleAudio(*track);
    if (!implausible.isEmpty()) {
      probe.refusal = QStringLiteral("implausible audio in track %1: %2").arg(track->trackID).arg(implausible);
      return probe;
    }
  }
  if (asset->canContainFragments()) {
    probe.refusal = QStringLiteral("a fragmented movie that may still be growing");
    return probe;
  }
  probe.hasVideo = !asset->tracksWithMediaType(MediaType::Video).empty();
  // A frame that cannot be made does not refuse the file: the error is kept beside the asset and
  // the import can go on.
  if (probe.hasVideo)
    probe.firstFrame = QBVideoThumbnailManager::frameForURL(url, MediaTime::zero(), thumbnailSize, &probe.firstFrameError);
  probe.asset = std::move(asset);
  return probe;
}

}  // namespace mediaimport
