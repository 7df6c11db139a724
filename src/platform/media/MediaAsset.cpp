/*
 * Probes a media file through FFmpeg once, on first use, and serves the results from memory
 * afterwards. Each getter calls ensureLoaded, which runs probe at most once under probeMutex_;
 * probe gathers its findings in local variables and publishes them under mutex_, where the getters
 * then read them. The asynchronous load takes the same path on a pool thread, and the status query
 * only looks at the flags without starting a probe. The helpers at the top turn stream parameters,
 * side data and raw container bytes into track fields. The segment methods map times between a
 * track and its source file.
 */
#include "platform/media/MediaAsset.h"

#include "platform/media/internal/FFmpeg.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Two fields for every interlaced order, one for progressive or unknown.
int fieldCountOfOrder(AVFieldOrder order) {
  switch (order) {
    case AV_FIELD_TT:
    case AV_FIELD_BB:
    case AV_FIELD_TB:
    case AV_FIELD_BT:
      return 2;
    default:
      return 1;
  }
}

// The standard-definition DV family a stream belongs to, told apart by its lines and chroma
// sampling; empty for anything else (high-definition DV included).
QString dvFormatName(const AVCodecParameters& par) {
  // The width check comes first, so a DV stream 1280 or 1440 wide gets no name whatever its chroma
  // sampling.
  if (par.codec_id != AV_CODEC_ID_DVVIDEO || par.width != 720) return {};
  const bool ntsc = par.height == 480;
  if (!ntsc && par.height != 576) return {};
  switch (AVPixelFormat(par.format)) {
    case AV_PIX_FMT_YUV411P:
      return ntsc ? QStringLiteral("DVC25 NTSC") : QStringLiteral("DVC25 ProPAL");
    case AV_PIX_FMT_YUV420P:
      // 4:2:0 sampling is named only with 576 lines; with 480 lines the result is a null string,
      // as for an unknown format.
      return ntsc ? QString() : QStringLiteral("DVC25 PAL");
    case AV_PIX_FMT_YUV422P:
      return ntsc ? QStringLiteral("DVCPRO50 NTSC") : QStringLiteral("DVCPRO50 PAL");
    default:
      return {};
  }
}


// Snaps the stored rotation to the nearest quarter turn. A matrix angle of -90 gives lround(1.0) *
// 90 = 90 clockwise, and -88 gives lround(0.98) * 90, also 90. `size` is the stored picture size,
// before turning.
MediaTransform transformFromDisplayMatrix(const AVStream* st, QSizeF size) {
  size_t sideSize = 0;
  const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &sideSize);
  // The matrix is nine 32-bit integers, so fewer than 36 bytes could not be read in full and count
  // as no rotation.
  if (!matrix || sideSize < 9 * sizeof(int32_t)) return MediaTransform::identity();
  const double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  // FFmpeg returns NaN for a matrix it can derive no angle from; lround of NaN has no defined
  // result, so this test must come before the rounding.
  if (std::isnan(ccw)) return MediaTransform::identity();
  // The display matrix states a counterclockwise angle; pictures turn clockwise by its negation.
  return MediaTransform::rotationClockwise(static_cast<int>(std::lround(-ccw / 90.0)) * 90, size);
}

// A 'tmcd' sample description as FFmpeg keeps it in the stream's extradata: reserved 4 bytes,
// big-endian flags at 4, time scale at 8, frame duration at 12, whole frames a second at 16, then
// optionally a 'name' box (its size at 18, the text's length at 26, the text at 30).
void readTimecodeDescription(const AVStream* st, AssetTrack& track) {
  const AVCodecParameters* par = st->codecpar;
  const uint8_t* data = par->extradata;
  const qint64 size = par->extradata ? qint64(par->extradata_size) : 0;
  // The last fixed field read is the byte at offset 16, hence at least 17 bytes. A shorter
  // description leaves the track's defaults in place.
  if (size >= 17) {
    track.timecodeFlags = AV_RB32(data + 4);
    const int32_t timescale = int32_t(AV_RB32(data + 8));
    const int32_t frameDuration = int32_t(AV_RB32(data + 12));
    // Both values were cast to signed, so one above 0x7fffffff turns negative and is refused here
    // along with zero. A time scale of 30000 with a frame duration of 1001 gives 1001/30000 s.
    if (timescale > 0 && frameDuration > 0) track.timecodeFrameDuration = MediaTime::make(frameDuration, timescale);
    track.timecodeFrameQuanta = data[16];
  }
  // A reel name FFmpeg has already put in the metadata wins; the 'name' box is parsed only without
  // one.
  if (const AVDictionaryEntry* reel = av_dict_get(st->metadata, "reel_name", nullptr, 0)) {
    track.timecodeSourceName = QString::fromUtf8(reel->value);
  } else if (size >= 30 && AV_RB32(data + 22) == MKBETAG('n', 'a', 'm', 'e')) {
    const qint64 length = AV_RB16(data + 26);
    const qint64 boxSize = AV_RB32(data + 18);
    // The 12 bytes are the box's size, type, text length and language code ahead of the text (18 +
    // 12 = 30). A 5-byte name therefore needs at least 35 bytes of extradata and a box size of at
    // least 17; the text must fit both.
    if (length > 0 && 30 + length <= size && 12 + length <= boxSize)
      track.timecodeSourceName = QString::fromUtf8(reinterpret_cast<const char*>(data + 30), length);
  }
}

// Whether an ISO file's 'moov' box holds an 'mvex' box. Our own walk of the box headers, read by
// position from the descriptor FFmpeg reads (so the file checked is the one probed), every size
// checked against its parent with 64-bit offsets; anything malformed ends it with false.
bool hasMovieExtendsBox(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  // pread leaves the descriptor's file position alone, which matters because FFmpeg reads through
  // the same descriptor. An interrupted call is repeated; another error counts as zero bytes,
  // which ends the walk.
  const auto read = [fd](qint64 at, uint8_t* out, size_t size) {
    ssize_t n;
    do n = ::pread(fd, out, size, off_t(at));
    while (n < 0 && errno == EINTR);
    return n < 0 ? size_t(0) : size_t(n);
  };
  // Walks the sibling boxes in [begin, end) and returns the content range, without the header, of
  // the first one of the wanted type. It does not descend, so a nested box takes a second call on
  // its parent's range.
  auto find = [&read](qint64 begin, qint64 end, const char* wanted) -> std::optional<std::pair<qint64, qint64>> {
    qint64 pos = begin;
    while (pos + 8 <= end) {
      uint8_t h[16] = {};
      const size_t got = read(pos, h, sizeof h);
      // Sixteen bytes are requested to cover a long header, but a small box at the end of the file
      // may yield only eight, which is enough for the short form.
      if (got < 8) return std::nullopt;
      uint64_t size = AV_RB32(h);
      qint64 headerSize = 8;
      // A size field of 1 means the real size follows as 64 bits, making the header 16 bytes long;
      // 0 means the box runs to the end of its parent.
      if (size == 1) {
        if (got < 16) return std::nullopt;
        size = AV_RB64(h + 8);
        headerSize = 16;
      } else if (size == 0) {
        size = uint64_t(end - pos);
      }
      // The lower bound guarantees that `pos` moves forward, so the loop ends; the upper bound
      // keeps the box inside its parent and makes the casts to qint64 below fit.
      if (size < uint64_t(headerSize) || size > uint64_t(end - pos)) return std::nullopt;
      if (std::memcmp(h + 4, wanted, 4) == 0) return std::make_pair(pos + headerSize, pos + qint64(size));
      pos += qint64(size);
    }
    return std::nullopt;
  };
  const auto moov = find(0, qint64(st.st_size), "moov");
  return moov && find(moov->first, moov->second, "mvex").has_value();
}

}  // namespace

// Scales the offset into the segment by source length over target length. With a target of 4 s
// from 10 s and a source of 8 s from 2 s, target time 11 s has offset 1 s and ratio 2, giving 4 s.
// The result is not clamped, so a time outside the segment extrapolates.
MediaTime MediaTrackSegment::sourceTimeForTargetTime(MediaTime targetTime) const {
  const MediaTime offset = MediaTime::subtract(targetTime, targetRange.start);
  // Equal lengths need no scaling and skip the floating-point step; a zero target length must take
  // this path too, since the ratio would divide by it.
  if (MediaTime::compare(sourceRange.duration, targetRange.duration) == 0 || targetRange.duration.value == 0)
    return MediaTime::add(sourceRange.start, offset);
  const double ratio = sourceRange.duration.seconds() / targetRange.duration.seconds();
  return MediaTime::add(sourceRange.start, MediaTime::multiplyByFloat64(offset, ratio));
}

// The inverse mapping, with the zero check on the source length because that is now the divisor.
// In the example above, source time 4 s has offset 2 s and ratio 0.5, which leads back to 11 s.
MediaTime MediaTrackSegment::targetTimeForSourceTime(MediaTime sourceTime) const {
  const MediaTime offset = MediaTime::subtract(sourceTime, sourceRange.start);
  if (MediaTime::compare(sourceRange.duration, targetRange.duration) == 0 || sourceRange.duration.value == 0)
    return MediaTime::add(targetRange.start, offset);
  const double ratio = targetRange.duration.seconds() / sourceRange.duration.seconds();
  return MediaTime::add(targetRange.start, MediaTime::multiplyByFloat64(offset, ratio));
}

QStringList mediaAssetKnownKeys() {
  return {QStringLiteral("availableMetadataFormats"), QStringLiteral("duration"), QStringLiteral("hasProtectedContent"),
          QStringLiteral("playable"), QStringLiteral("tracks")};
}

// The constructor is protected, so make_shared cannot reach it. Shared ownership is required:
// loading and probing both call shared_from_this.
MediaAssetPtr MediaAsset::assetWithPath(const QString& path) { return MediaAssetPtr(new MediaAsset(path)); }

MediaAsset::~MediaAsset() = default;

void MediaAsset::loadValuesAsynchronously(const QStringList& keys, std::function<void()> completion) {
  Q_UNUSED(keys);  // every key comes from the same probe
  {
    std::lock_guard lock(mutex_);
    // Set before the job is queued, so a status query right after this call already answers
    // Loading.
    if (!loaded_) loading_ = true;
  }
  // The job holds its own reference, which keeps the asset alive until the probe and the
  // completion have run.
  auto self = shared_from_this();
  QThreadPool::globalInstance()->start([self, completion = std::move(completion)] {
    // Returns at once when the file was probed before. The completion runs after a failed probe as
    // well, so callers must check the status or loadError.
    self->ensureLoaded();
    if (completion) completion();
  });
}

// Never starts a probe. An unknown key fails even before loading, and a load error fails all known
// keys alike; `error` is written only when the answer is Failed.
MediaAsset::KeyStatus MediaAsset::statusOfValueForKey(const QString& key, MediaError* error) const {
  std::lock_guard lock(mutex_);
  if (!mediaAssetKnownKeys().contains(key)) {
    if (error) *error = MediaError::make(MediaError::Unknown, QStringLiteral("Unknown key %1").arg(key));
    return KeyStatus::Failed;
  }
  if (!loaded_) return loading_ ? KeyStatus::Loading : KeyStatus::Unknown;
  if (loadError_.isError()) {
    if (error) *error = loadError_;
    return KeyStatus::Failed;
  }
  return KeyStatus::Loaded;
}

void MediaAsset::ensureLoaded() const {
  // One probe at a time; the state lock is not held while the file is read, so status queries
  // from the main thread never wait for the disk.
  std::lock_guard probeLock(probeMutex_);
  {
    // Checked after probeMutex_ is taken, so a caller that waited for another thread's probe finds
    // the result here and does not read the file again.
    std::lock_guard lock(mutex_);
    if (loaded_) return;
  }
  probe();
}

// Runs with probeMutex_ held and mutex_ free; it locks mutex_ itself, and that mutex is not
// recursive. The fields are mutable so that const getters can trigger it.
void MediaAsset::probe() const {
  MediaError error;
  ff::FormatPtr fmt = ff::openInput(path_, &error);
  if (!fmt) {
    std::lock_guard lock(mutex_);
    loadError_ = error;
    // A failure counts as loaded too: the error is kept, later calls do not retry, and the getters
    // return their empty defaults.
    loaded_ = true;
    loading_ = false;
    return;
  }
  std::vector<AssetTrackPtr> tracks;
  bool isProtected = false;
  QStringList metadataFormats;
  auto self = std::const_pointer_cast<MediaAsset>(shared_from_this());
  MediaTime longest = MediaTime::zero();
  bool anyDecodable = false;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* st = fmt->streams[i];
    const AVCodecParameters* par = st->codecpar;
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;  // cover art is not a video track
    auto track = std::make_shared<AssetTrack>();
    // IDs follow the stream index, not the position in the list. With cover art as stream 1 of
    // three, the tracks get IDs 1 and 3.
    track->trackID = static_cast<int32_t>(i) + 1;
    track->asset = self;
    track->codecName = QString::fromUtf8(avcodec_get_name(par->codec_id));
    track->isDecodable = avcodec_find_decoder(par->codec_id) != nullptr;
    switch (par->codec_type) {
      case AVMEDIA_TYPE_VIDEO: {
        track->mediaType = MediaType::Video;
        track->naturalSize = QSizeF(par->width, par->height);
        track->preferredTransform = transformFromDisplayMatrix(st, track->naturalSize);
        track->encodedDimensions = QSize(par->width, par->height);
        track->fieldCount = fieldCountOfOrder(par->field_order);
        const AVRational aspect = av_guess_sample_aspect_ratio(fmt.get(), const_cast<AVStream*>(st), nullptr);
        if (aspect.num > 0 && aspect.den > 0) track->pixelAspectRatio = av_q2d(aspect);
        track->formatName = dvFormatName(*par);
        // The average rate is preferred, with the base rate as fallback. A rate of 30000/1001 is
        // inverted to a frame duration of 1001/30000 s.
        AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) {
          track->nominalFrameRate = static_cast<float>(av_q2d(rate));
          track->minFrameDuration = MediaTime::make(rate.den, rate.num);
        }
        if (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0)
          track->shortestFrameDuration = MediaTime::make(st->r_frame_rate.den, st->r_frame_rate.num);
        if (par->codec_tag != 0) {
          char code[5] = {};
          // The tag holds its first character in the lowest byte, so shifting by 0, 8, 16 and 24
          // bits yields the code in reading order.
          for (int k = 0; k < 4; ++k) code[k] = char((par->codec_tag >> (8 * k)) & 0xff);
          track->mediaSubtype = QString::fromLatin1(code, 4);
        }
        break;
      }
      case AVMEDIA_TYPE_AUDIO: {
        track->mediaType = MediaType::Audio;
        track->channelCount = static_cast<uint32_t>(std::max(0, par->ch_layout.nb_channels));
        track->sampleRate = par->sample_rate;
        // The mask shares a union with other layout data and is meaningful only in native order;
        // otherwise it stays 0.
        if (par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) track->channelLayoutMask = par->ch_layout.u.mask;
        char desc[128] = {};
        if (av_channel_layout_describe(&par->ch_layout, desc, sizeof desc) > 0)
          track->channelLayoutName = QString::fromUtf8(desc);
        // A file's header can name a sample format with a size no decoder takes (PCM of 0 bits):
        // FFmpeg then knows no codec, and the container's own tag tells what the format was.
        AVCodecID named = par->codec_id;
        if (named == AV_CODEC_ID_NONE && fmt->iformat->codec_tag)
          named = av_codec_get_id(fmt->iformat->codec_tag, par->codec_tag);
        track->hasFixedSampleSize = av_get_bits_per_sample(named) > 0;
        track->bitsPerSample =
            par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample : av_get_bits_per_sample(par->codec_id);
        break;
      }
      case AVMEDIA_TYPE_DATA:
        if (par->codec_tag == MKTAG('t', 'm', 'c', 'd') || par->codec_tag == MKTAG('t', 'c', '6', '4')) {
          track->mediaType = MediaType::Timecode;
          track->mediaSubtype = par->codec_tag == MKTAG('t', 'm', 'c', 'd') ? QStringLiteral("tmcd") : QStringLiteral("tc64");
          readTimecodeDescription(st, *track);
        } else {
          track->mediaType = MediaType::Other;
        }
        break;
      default: track->mediaType = MediaType::Other; break;
    }
    MediaTime start = ff::toMediaTime(st->start_time, st->time_base);
    if (!start.isNumeric() || start.value < 0) start = MediaTime::zero();
    MediaTime duration = ff::toMediaTime(st->duration, st->time_base);
    // Falls back from the stream's duration to the container's, counted in microseconds (12500000
    // is 12.5 s), and finally to zero.
    if (!duration.isNumeric() && fmt->duration != AV_NOPTS_VALUE)
      duration = MediaTime::make(fmt->duration, AV_TIME_BASE);
    if (!duration.isNumeric()) duration = MediaTime::zero();
    // Media times start at the first sample: an edit list's leading offset is not part of the track.
    track->timeRange = MediaTimeRange::make(MediaTime::zero(), duration);
    // A file's track is one segment with equal source and target ranges, so the time mapping is a
    // plain offset.
    MediaTrackSegment segment;
    segment.sourcePath = path_;
    segment.sourceStreamIndex = static_cast<int>(i);
    segment.sourceRange = track->timeRange;
    segment.targetRange = track->timeRange;
    track->segments.push_back(segment);
    // Timecode and other tracks neither lengthen the asset nor make it playable.
    if (track->mediaType == MediaType::Video || track->mediaType == MediaType::Audio) {
      longest = MediaTime::maximum(longest, duration);
      anyDecodable = anyDecodable || track->isDecodable;
    }
    size_t sideSize = 0;
    // Only the presence of the data counts, and one such stream marks the whole asset as
    // protected.
    if (av_stream_get_side_data(st, AV_PKT_DATA_ENCRYPTION_INIT_INFO, &sideSize)) isProtected = true;
    tracks.push_back(std::move(track));
  }
  if (fmt->metadata && av_dict_count(fmt->metadata) > 0)
    metadataFormats << QString::fromUtf8(fmt->iformat->name).section(QLatin1Char(','), 0, 0);
  QHash<QString, QString> metadata;
  for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(fmt->metadata, "", e, AV_DICT_IGNORE_SUFFIX));) {
    const QString key = QString::fromUtf8(e->key).toLower();
    // Lower-casing can make two tags collide, such as "Title" and "title"; the first one met is
    // kept.
    if (!metadata.contains(key)) metadata.insert(key, QString::fromUtf8(e->value));
  }
  // Reads the disk, so it comes before mutex_ is taken, and needs `fmt` still open for its
  // descriptor.
  const bool fragments = hasMovieExtendsBox(ff::inputDescriptor(fmt.get()));
  const QString formatName = QString::fromUtf8(fmt->iformat->name);
  // Everything is published in one locked section, so no reader sees loaded_ set beside
  // half-filled fields.
  std::lock_guard lock(mutex_);
  fragments_ = fragments;
  formatName_ = formatName;
  tracks_ = std::move(tracks);
  duration_ = longest;
  protected_ = isProtected;
  playable_ = anyDecodable && !isProtected;
  metadataFormats_ = std::move(metadataFormats);
  metadata_ = std::move(metadata);
  loaded_ = true;
  loading_ = false;
}

std::vector<AssetTrackPtr> MediaAsset::tracks() const {
  // Must come before the lock, here and in the getters below: a first call runs probe, which takes
  // mutex_ itself and would deadlock.
  ensureLoaded();
  std::lock_guard lock(mutex_);
  // The list is copied, but its elements are shared, so callers see the same AssetTrack objects.
  return tracks_;
}

std::vector<AssetTrackPtr> MediaAsset::tracksWithMediaType(MediaType type) const {
  std::vector<AssetTrackPtr> result;
  for (auto& t : tracks())
    if (t->mediaType == type) result.push_back(t);
  return result;
}

AssetTrackPtr MediaAsset::trackWithTrackID(int32_t trackID) const {
  for (auto& t : tracks())
    if (t->trackID == trackID) return t;
  return nullptr;
}

MediaTime MediaAsset::duration() const {
  ensureLoaded();
  std::lock_guard lock(mutex_);
  // The longest audio or video track's duration; zero when there is none or the probe failed.
  return duration_;
}

bool MediaAsset::isPlayable() const {
  ensureLoaded();
  std::lock_guard lock(mutex_);
  return playable_;
}

bool MediaAsset::hasProtectedContent() const {
  ensureLoaded();
  std::lock_guard lock(mutex_);
  return protected_;
}

QStringList MediaAsset::availableMetadataFormats() const {
  ensureLoaded();
  std::lock_guard lock(mutex_);
  return metadataFormats_;
}

QString MediaAsset::metadataValue(const QString& key) const {
  ensureLoaded();
  std::lock_guard lock(mutex_);
  // Keys were stored in lower case, so the lookup ignores the case of `key`.
  return metadata_.value(key.toLower());
}

bool MediaAsset::hasMetadata() const {
  ensureLoaded();
  std::lock_guard lock(mutex_);
  return !metadata_.isEmpty();
}

MediaError MediaAsset::loadError() const {
  ensureLoaded();
  std::lock_guard lock(mutex_);
  return loadError_;
}

bool MediaAsset::canContainFragments() const {
  ensureLoaded();
  std::lock_guard lock(mutex_);
  return fragments_;
}

QString MediaAsset::formatName() const {
  ensureLoaded();
  std::lock_guard lock(mutex_);
  return formatName_;
}
