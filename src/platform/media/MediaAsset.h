#pragma once

#include "platform/media/MediaTypes.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MediaAsset;
class AssetTrack;
using MediaAssetPtr = std::shared_ptr<MediaAsset>;
using AssetTrackPtr = std::shared_ptr<AssetTrack>;

// One stretch of a track: which stream of which file plays during `targetRange` of the track.
// A segment without a source path is empty: silence, or no picture.
struct MediaTrackSegment {
  QString sourcePath;
  int sourceStreamIndex = -1;
  MediaTimeRange sourceRange;
  MediaTimeRange targetRange;
  bool isEmpty() const { return sourcePath.isEmpty(); }
  // The source time that plays at `targetTime` (scaled segments map linearly).
  MediaTime sourceTimeForTargetTime(MediaTime targetTime) const;
  MediaTime targetTimeForSourceTime(MediaTime sourceTime) const;
};

// A track of an asset or of a composition. Its description comes from probing (or, for a
// composition track, from the first track inserted into it).
class AssetTrack {
 public:
  int32_t trackID = 0;
  MediaType mediaType = MediaType::Other;
  QString codecName;
  bool isDecodable = false;

  // video
  QSizeF naturalSize;
  MediaTransform preferredTransform;
  MediaTime minFrameDuration;  // invalid when the stream states no frame rate
  // The shortest time between two frames the stream's time stamps show (its base rate); shorter
  // than minFrameDuration when frames are not evenly spaced. Invalid when not known.
  MediaTime shortestFrameDuration;
  // The container's four-character code for the picture format ("apcn", "avc1"); empty when none.
  QString mediaSubtype;
  float nominalFrameRate = 0;
  // The picture as stored, before any pixel aspect ratio or transform (naturalSize is what
  // playback shows).
  QSize encodedDimensions;
  int fieldCount = 1;             // 2 for an interlaced field order
  double pixelAspectRatio = 1;    // width of a stored pixel over its height
  // DV only: "DVC25 NTSC", "DVC25 PAL", "DVC25 ProPAL", "DVCPRO50 NTSC" or "DVCPRO50 PAL".
  QString formatName;

  // timecode: the description stored with the track (mediaSubtype "tmcd" or "tc64")
  uint32_t timecodeFlags = 0;       // bit 0: drop frame
  MediaTime timecodeFrameDuration;  // invalid when the description states none
  uint32_t timecodeFrameQuanta = 0; // whole frames a second
  QString timecodeSourceName;       // the source (reel) name; empty without one

  // audio
  uint32_t channelCount = 0;
  double sampleRate = 0;
  uint64_t channelLayoutMask = 0;  // 0 when the channels have no named positions
  QString channelLayoutName;
  // Bits of one sample as stored: the size the file states, else the one its format implies; 0 when
  // neither gives one.
  int bitsPerSample = 0;
  // Whether the track's format stores samples of a fixed size (PCM and its kin, also when the file
  // names that format with a size FFmpeg cannot take); such a track with bitsPerSample 0 has no
  // readable samples.
  bool hasFixedSampleSize = false;

  MediaTimeRange timeRange;
  std::vector<MediaTrackSegment> segments;  // in target order, not overlapping

  // The asset or composition the track belongs to; empty once that is gone.
  std::weak_ptr<MediaAsset> asset;
};

// A media file (or a composition, see MediaComposition). Values are probed on first use; the keys
// can be loaded in advance on a worker thread with loadValuesAsynchronously.
class MediaAsset : public std::enable_shared_from_this<MediaAsset> {
 public:
  enum class KeyStatus { Unknown = 0, Loading = 1, Loaded = 2, Failed = 3, Cancelled = 4 };

  // Every asset, and every reader of its tracks, opens only a local regular file and reads nothing
  // beyond it: a FIFO or device is refused at once, and no container that reads further files
  // named inside it (playlists, concatenation lists, picture sequences) is opened.
  static MediaAssetPtr assetWithPath(const QString& path);
  virtual ~MediaAsset();

  // Probes the file on a worker thread, then calls `completion` on that thread. The keys are
  // "tracks", "duration", "playable", "hasProtectedContent" and "availableMetadataFormats"; an
  // unknown key fails.
  void loadValuesAsynchronously(const QStringList& keys, std::function<void()> completion);
  KeyStatus statusOfValueForKey(const QString& key, MediaError* error = nullptr) const;

  QString path() const { return path_; }
  virtual bool isComposition() const { return false; }

  // Each of these probes the file first when it has not been probed yet (blocking the caller).
  std::vector<AssetTrackPtr> tracks() const;
  std::vector<AssetTrackPtr> tracksWithMediaType(MediaType type) const;
  AssetTrackPtr trackWithTrackID(int32_t trackID) const;
  MediaTime duration() const;
  bool isPlayable() const;
  bool hasProtectedContent() const;
  QStringList availableMetadataFormats() const;
  // The container's own text tags ("album", "artist", ...), keys in lower case; null when absent.
  QString metadataValue(const QString& key) const;
  // Whether the container holds any text tag.
  bool hasMetadata() const;
  // Whether the movie may be extended by fragments ('mvex' in 'moov'): a file still being written.
  bool canContainFragments() const;
  // The container's format ("mov", "wav", ...); empty when the file could not be read.
  QString formatName() const;
  // The error that made probing fail; none when the file was read.
  MediaError loadError() const;

 protected:
  MediaAsset() = default;
  explicit MediaAsset(QString path) : path_(std::move(path)) {}
  void ensureLoaded() const;

  mutable std::mutex probeMutex_;
  // Guards everything below; compositions change their tracks under it too.
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  mutable bool loading_ = false;
  mutable MediaError loadError_;
  mutable std::vector<AssetTrackPtr> tracks_;
  mutable MediaTime duration_ = MediaTime::zero();
  mutable bool playable_ = false;
  mutable bool protected_ = false;
  mutable QStringList metadataFormats_;
  mutable QHash<QString, QString> metadata_;
  mutable bool fragments_ = false;
  mutable QString formatName_;

 private:
  void probe() const;
  QString path_;
};

// Sorted list of the asset keys this layer knows.
QStringList mediaAssetKnownKeys();
