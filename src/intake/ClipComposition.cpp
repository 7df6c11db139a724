/*
 * Builds a clip by walking its media files in list order, laying their pictures and audio into a
 * mutable composition, then filling the time left with black or silence. The composition is copied
 * at the end, and the model's audio tracks are pointed at the copy through track IDs gathered on
 * the way. A needed placeholder or silent track that cannot be had ends the build with null, while
 * a failed insertion is only logged. The second overload supplies the decode test and the opening
 * of assets, and leaves the rest to the first.
 */
#include "intake/ClipComposition.h"

#include "cloud/CloudResources.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBMediaFile.h"
#include "platform/media/MediaComposition.h"

#include <QFileInfo>
#include <QtDebug>

namespace clipcomposition {

namespace {

// Null when the movie is not installed as a regular file, so callers have to test the result.
MediaAssetPtr placeholder(const char* name) {
  const QString path = cloudResources::resourcePath(QString::fromLatin1(name), QStringLiteral("mov"));
  return path.isEmpty() || !QFileInfo(path).isFile() ? nullptr : MediaAsset::assetWithPath(path);
}

AssetTrackPtr firstTrack(const MediaAssetPtr& asset, MediaType type) {
  if (!asset) return nullptr;
  const std::vector<AssetTrackPtr> tracks = asset->tracksWithMediaType(type);
  return tracks.empty() ? nullptr : tracks.front();
}

// A time that is not numeric counts as not positive, which sends a source of unknown duration to
// the placeholder.
bool positive(const MediaTime& t) { return t.isNumeric() && MediaTime::compare(t, MediaTime::zero()) > 0; }

// Keeps the track's ID, not its pointer, because the final copy is searched by ID for its own
// track.
struct AudioLink {
  QBAudioTrackPtr track;
  int32_t trackID = 0;
};

}  // namespace

// Every null return comes before the linking at the end, so a failed build leaves the model's
// tracks linked as they were.
MediaAssetPtr createAssetWithMediaFiles(const QList<QBMediaFilePtr>& mediaFiles, const MediaTime& duration,
                                        const DecodeTest& decodes,
                                        const std::function<MediaAssetPtr(const QBMediaFilePtr&)>& assetForFile) {
  const MediaCompositionPtr composition = MediaComposition::composition();
  AssetTrackPtr videoTrack;
  MediaTime videoEnd = MediaTime::invalid();
  bool videoPlaced = false;
  std::vector<AudioLink> links;
  // The placeholders are opened once per composition, when first needed.
  MediaAssetPtr unsupported, missing, black;
  const auto unsupportedMovie = [&] { return unsupported ? unsupported : (unsupported = placeholder("unsupported codec")); };
  const auto missingMovie = [&] { return missing ? missing : (missing = placeholder("missing media")); };

  for (const QBMediaFilePtr& mediaFile : mediaFiles) {
    if (!mediaFile) continue;
    bool isPlaceholder = false;
    const bool online = mediaFile->mediaOnline();
    MediaAssetPtr source;
    if (online) {
      source = mediaFile->url().isEmpty() ? nullptr : assetForFile(mediaFile);
      // A file that cannot be read counts as one of zero length.
      if (!source || !positive(source->duration())) {
        source = unsupportedMovie();
        isPlaceholder = true;
      }
    } else {
      source = missingMovie();
    }
    if (!source) return nullptr;
    // The part of the source to use, and where it goes: a delay of 2 s, a duration of 5 s and a
    // composite delay of 10 s put source seconds 2 to 7 at 10 to 15.
    MediaTimeRange range = MediaTimeRange::make(mediaFile->sourceDelay(), mediaFile->sourceDuration());
    const MediaTime at = mediaFile->compositeDelay();

    AssetTrackPtr videoSource = firstTrack(source, MediaType::Video);
    if (mediaFile->showVideo() && videoSource) {
      // The decode test looks at the middle of the source, so a 10 s movie is tried at 5 s.
      const MediaTime half = positive(source->duration()) ? MediaTime::multiplyByRatio(source->duration(), 1, 2) : MediaTime::zero();
      if (!decodes(source, half)) {
        const MediaAssetPtr movie = unsupportedMovie();
        if (!movie) return nullptr;
        // Only the picture is replaced here; source stays the real file, so its audio can still be
        // placed below.
        videoSource = firstTrack(movie, MediaType::Video);
        isPlaceholder = true;
      }
      if (videoSource) {
        AssetTrackPtr track = composition->mutableTrackCompatibleWithTrack(videoSource);
        if (!track) track = composition->addMutableTrack(MediaType::Video);
        // The file's delay and duration do not apply to a placeholder, so its whole video track is
        // taken.
        if (isPlaceholder || !online) range = videoSource->timeRange;
        MediaError error;
        if (!composition->insertTimeRange(track, range, videoSource, at, &error)) {
          qWarning().noquote() << "Error -" << error.description;
        } else {
          // What the source track could really give from the range's start. A 4 s placeholder
          // standing for a 10 s use gives 4 s here, and those 4 s are then scaled to 10 s.
          const MediaTime inserted = MediaTime::minimum(range.duration, MediaTime::subtract(videoSource->timeRange.end(), range.start));
          // A placeholder shorter than the file's use is stretched to it; a longer one stays.
          if ((isPlaceholder || !online) && MediaTime::compare(inserted, mediaFile->sourceDuration()) < 0)
            composition->scaleTimeRange(track, MediaTimeRange::make(at, inserted), mediaFile->sourceDuration());
        }
        videoTrack = track;
        // Each file with a picture overwrites this, so the black fill after the loop starts where
        // the last one in list order ends.
        videoEnd = MediaTime::add(at, mediaFile->sourceDuration());
        // The audio insertion below reads range again and needs the file's own times, not the
        // placeholder's.
        if (isPlaceholder) range = MediaTimeRange::make(mediaFile->sourceDelay(), mediaFile->sourceDuration());
        videoPlaced = true;
      }
    }

    // Audio only when each of the file's tracks has its own in the source.
    const std::vector<AssetTrackPtr> audio = source->tracksWithMediaType(MediaType::Audio);
    // Tracks are paired by index, so the counts must agree: a file listing two tracks over a
    // source with one gets no audio at all.
    if (!online || audio.size() != size_t(mediaFile->audioTracks().size())) continue;
    for (size_t i = 0; i < audio.size(); ++i) {
      const AssetTrackPtr track = composition->addMutableTrack(MediaType::Audio);
      MediaError error;
      if (!composition->insertTimeRange(track, range, audio[i], at, &error)) {
        qWarning().noquote() << "Error -" << error.description;
        // Without this an empty track would stay in the composition. No link is recorded either,
        // so the model's track keeps its earlier values.
        composition->removeTrack(track);
        continue;
      }
      links.push_back({mediaFile->audioTracks()[qsizetype(i)], track->trackID});
    }
  }

  // With the picture ending at 8 s in a 10 s clip, the black movie goes in at 8 s and is scaled to
  // 2 s, whatever its own length. If the black movie is not there, the fill is skipped and the
  // build goes on.
  if (videoPlaced && videoTrack && videoEnd.isNumeric() && MediaTime::compare(videoEnd, duration) < 0) {
    black = placeholder("black");
    if (const AssetTrackPtr blackVideo = firstTrack(black, MediaType::Video)) {
      MediaError error;
      if (composition->insertTimeRange(videoTrack, blackVideo->timeRange, blackVideo, videoEnd, &error)) {
        composition->scaleTimeRange(videoTrack, MediaTimeRange::make(videoEnd, blackVideo->timeRange.duration),
                                    MediaTime::subtract(duration, videoEnd));
      } else {
        qWarning().noquote() << "Error -" << error.description;
      }
    }
  }
  // Without a picture, the silent track is what brings the composition to full length. It starts
  // at zero and spans the whole duration, not just the gap: 6 s of audio in a 10 s clip gets 10 s
  // of silence beside it.
  if (!videoPlaced && MediaTime::compare(composition->duration(), duration) < 0) {
    const AssetTrackPtr silence = firstTrack(missingMovie(), MediaType::Audio);
    if (!silence) return nullptr;
    const AssetTrackPtr track = composition->addMutableTrack(MediaType::Audio);
    MediaError error;
    if (composition->insertTimeRange(track, silence->timeRange, silence, MediaTime::zero(), &error)) {
      composition->scaleTimeRange(track, MediaTimeRange::make(MediaTime::zero(), silence->timeRange.duration), duration);
    } else {
      qWarning().noquote() << "Error -" << error.description;
    }
  }

  const MediaCompositionPtr result = composition->copy();
  for (const AudioLink& link : links) {
    // The lookup relies on the copy keeping the track IDs of the composition it was made from.
    const AssetTrackPtr track = result->trackWithTrackID(link.trackID);
    link.track->setAssetTrack(track);
    link.track->setCompositeAssetTrackID(link.trackID);
    link.track->setComposition(result);
    for (const QBAudioChannelPtr& channel : link.track->audioChannels()) channel->setParentAudioTrack(link.track);
  }
  return result;
}

MediaAssetPtr createAssetWithMediaFiles(const QList<QBMediaFilePtr>& mediaFiles, const MediaTime& duration,
                                        const QBVideoThumbnailManager* thumbnails) {
  std::unique_ptr<QBVideoThumbnailManager> own;
  // A manager made here lives until this function returns, which is long enough because the decode
  // test is only called during the build.
  if (!thumbnails) thumbnails = (own = std::make_unique<QBVideoThumbnailManager>()).get();
  return createAssetWithMediaFiles(
      mediaFiles, duration,
      [thumbnails](const MediaAssetPtr& asset, const MediaTime& time) {
        return thumbnails->createImageForAsset(asset, time) != nullptr;
      },
      [](const QBMediaFilePtr& mediaFile) -> MediaAssetPtr {
        // An asset that is itself a composition is passed over and the file at the URL is opened.
        // Null from here makes the build use the unsupported placeholder.
        if (mediaFile->asset() && !mediaFile->asset()->isComposition()) return mediaFile->asset();
        const QString path = mediaFile->url().toLocalFile();
        return QFileInfo(path).isFile() ? MediaAsset::assetWithPath(path) : nullptr;
      });
}

}  // namespace clipcomposition
