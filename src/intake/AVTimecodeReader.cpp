/*
 * Finds where a media file's timecode begins and records it on an opened or a pending file. A read
 * moves from the asset's first timecode track to its description, then to the first sample that
 * decodes, whose frame count times the frame duration gives the start. The steps run in the
 * asset's load callback and leave their findings in members; a block posted to the main queue then
 * stores them and takes the reader out of the application's set. That hand-over is the last use of
 * the members by the reading steps, so storing needs no lock.
 */
#include "intake/AVTimecodeReader.h"

#include "app/state/AppState.h"
#include "cloud/DatabaseReference.h"
#include "cloud/MetadataTree.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBTimeConversions.h"
#include "platform/clouddb/Value.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/StoredSampleReader.h"
#include "platform/system/MainQueue.h"

#include <QtDebug>
#include <QtEndian>
#include <algorithm>

namespace timecodetrack {

// The size checks ask for a minimum, so longer data passes and the bytes after the number are
// ignored.
std::optional<Sample> decodeSample(const Description& description, const QByteArray& data) {
  Sample sample;
  const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
  if (description.mediaSubtype == u"tc64") {
    if (data.size() < 8) return std::nullopt;
    sample.frameCount = qFromBigEndian<qint64>(bytes);
  } else if (description.mediaSubtype == u"tmcd") {
    if (data.size() < 4) return std::nullopt;
    // Reading as a signed 32-bit value before widening keeps the sign: the bytes FF FF FF FF give
    // frame -1, not 4294967295.
    sample.frameCount = qFromBigEndian<qint32>(bytes);
  } else {
    // With no SMPTE time and frame 0, a valid frame duration still gives a start of zero, while
    // firstTimecodeSample_ stays empty.
    return sample;
  }
  sample.smpte = smpteTimeFromFrameCount(sample.frameCount, description.frameQuanta, description.flags);
  // The count is taken back from the SMPTE time, so the two fields of the result agree with each
  // other.
  sample.frameCount = frameCountFromSMPTETime(description.frameQuanta, description.flags, *sample.smpte);
  return sample;
}

// The timescale is kept and the value alone is multiplied, so no rounding occurs: frame 100 at
// 1001/30000 gives 100100/30000.
MediaTime startForFrameCount(int64_t frameCount, const MediaTime& frameDuration) {
  if (!frameDuration.isNumeric() || frameDuration.value <= 0) return MediaTime::invalid();
  int64_t value = 0;
  if (__builtin_mul_overflow(frameCount, frameDuration.value, &value)) return MediaTime::invalid();
  return MediaTime::make(value, frameDuration.timescale);
}

}  // namespace timecodetrack

AVTimecodeReader::AVTimecodeReader(AppState& ad, QBFilePtr file)
    : ad_(ad), file_(std::move(file)), sourceAsset_(file_ ? file_->asset() : nullptr) {}

AVTimecodeReader::AVTimecodeReader(AppState& ad, QBFilePendingPtr pending)
    : ad_(ad), filePending_(std::move(pending)), sourceAsset_(filePending_ ? filePending_->asset() : nullptr) {}

void AVTimecodeReader::readTimecodeSamples() {
  // Each posted or asynchronous block holds this pointer, which keeps the reader alive until the
  // last one has run. The reader must therefore already be owned by a shared_ptr when this is
  // called.
  auto self = shared_from_this();
  if (!sourceAsset_) {
    MainQueue::post(&ad_, [self] { self->removeFromReaders(); });
    return;
  }
  sourceAsset_->loadValuesAsynchronously({QStringLiteral("tracks"), QStringLiteral("duration")}, [self] {
    const MediaAsset& asset = *self->sourceAsset_;
    MediaError error;
    const bool loaded = asset.statusOfValueForKey(QStringLiteral("tracks"), &error) == MediaAsset::KeyStatus::Loaded &&
                        asset.statusOfValueForKey(QStringLiteral("duration"), &error) == MediaAsset::KeyStatus::Loaded;
    // The order matters: setting up fills description_ and timecodeTrackID_, which the reading
    // step depends on, and the first failure skips the rest.
    if (!loaded || !self->setUpReaderReturningError(&error) || !self->startReadingAndOutputReturningError(&error)) {
      self->readingDidFinishSuccessfully(false, error);
      return;
    }
    self->readingDidFinishSuccessfully(true, {});
  });
}

bool AVTimecodeReader::setUpReaderReturningError(MediaError* error) {
  if (sourceAsset_->loadError().isError()) {
    *error = sourceAsset_->loadError();
    return false;
  }
  const auto tracks = sourceAsset_->tracksWithMediaType(MediaType::Timecode);
  // A file without a timecode track is no error: description_ stays empty and the read goes on to
  // succeed. Of several tracks the first is used.
  if (!tracks.empty()) {
    const AssetTrack& track = *tracks.front();
    timecodeTrackID_ = track.trackID;
    description_ = timecodetrack::Description{track.mediaSubtype, track.timecodeFlags, track.timecodeFrameDuration,
                                              track.timecodeFrameQuanta, track.timecodeSourceName};
  }
  return true;
}

bool AVTimecodeReader::startReadingAndOutputReturningError(MediaError* error) {
  // Cleared first, because outputTimecodeDescriptionForSample fills the start while it is still
  // invalid.
  startTimecode_ = MediaTime::invalid();
  // Without a timecode track there is nothing to read: reading ends at once with no sample.
  if (!description_) return true;
  StoredSampleReader reader(sourceAsset_->path(), timecodeTrackID_);
  if (!reader.isOpen()) {
    *error = reader.error();
    return false;
  }
  // A sample too short to decode is passed over and the next one tried; the first that decodes
  // ends the loop.
  while (const std::optional<QByteArray> sample = reader.nextSample())
    if (outputTimecodeDescriptionForSample(*sample)) break;
  return true;
}

bool AVTimecodeReader::outputTimecodeDescriptionForSample(const QByteArray& sample) {
  const timecodetrack::Description& description = *description_;
  const std::optional<timecodetrack::Sample> decoded = timecodetrack::decodeSample(description, sample);
  if (!decoded) {
    qWarning("Could not get data from block buffer");
    return false;
  }
  frameQuanta_ = description.frameQuanta;
  isDropFrame_ = (description.flags & QBTimecodeFlagDropFrame) != 0;
  // Set before the start is worked out below, which multiplies by this member and not by the
  // description's own value.
  if (description.frameDuration.isValid()) frameDuration_ = description.frameDuration;
  if (!description.sourceName.isEmpty()) sourceName_ = description.sourceName;
  if (decoded->smpte) firstTimecodeSample_ = decoded->smpte;
  if (!startTimecode_.isValid()) startTimecode_ = timecodetrack::startForFrameCount(decoded->frameCount, frameDuration_);
  return true;
}

void AVTimecodeReader::readingDidFinishSuccessfully(bool success, const MediaError& error) {
  auto self = shared_from_this();
  if (!success && error.isError()) qInfo() << "timecode track not read:" << error.description;
  // The records and the database belong to the main thread: what was found is stored there.
  MainQueue::post(&ad_, [self, success] {
    // Success includes a file with no timecode track, so the store methods also run with an
    // invalid start.
    if (success) {
      if (self->file_) self->storeForFile();
      else if (self->filePending_) self->storeForFilePending();
    }
    self->removeFromReaders();
  });
}

void AVTimecodeReader::storeForFile() {
  QBFile& file = *file_;
  const DatabaseReferencePtr& ref = file.fileMetadataRef();
  // Without a database reference the write is skipped, and the file object alone gets the values.
  auto write = [this, &ref](const QString& member, const clouddb::Value& value) {
    if (ref) ref->child(metadata::file::kTimecode).child(member).setValue(value, ad_.saveCompletion());
  };
  if (frameDuration_.isValid()) {
    file.setTimecodeFrameDuration(frameDuration_);
    write(metadata::timecode::kFrameDuration, qbtime::convertToStringTime(frameDuration_));
  }
  // A false flag is not written, so a value already on the file or in its record stays as it was.
  if (isDropFrame_) {
    file.setTimecodeIsDropFrame(true);
    write(metadata::timecode::kDropFrame, true);
  }
  if (!sourceName_.isEmpty()) {
    file.setTimecodeSourceName(sourceName_);
    write(metadata::timecode::kSourceName, sourceName_);
  }
  // Unlike the members above, the start is stored even when invalid: the file then holds the
  // invalid time and the record holds "0s".
  file.setTimecodeStart(startTimecode_);
  write(metadata::timecode::kStart,
        startTimecode_.isNumeric() ? qbtime::convertToStringTime(startTimecode_) : QStringLiteral("0s"));
  if (ref) ref->child(metadata::file::kUpdated).setValue(clouddb::Value::serverTimestamp(), ad_.saveCompletion());
  file.setHasLoadedTimecode(true);
}

// A pending file gets the values in memory, with no database write. Its frame quanta is derived
// from the frame duration, not copied from the track's description.
void AVTimecodeReader::storeForFilePending() {
  QBFilePending& pending = *filePending_;
  if (frameDuration_.isValid()) {
    pending.setTimecodeFrameDuration(frameDuration_);
    pending.setTimecodeFrameQuanta(frameQuantaFromFrameDuration(frameDuration_));
  }
  if (isDropFrame_) pending.setTimecodeIsDropFrame(true);
  if (!sourceName_.isEmpty()) pending.setTimecodeSourceName(sourceName_);
  pending.setTimecodeStart(startTimecode_);
}

// Works on a copy of the set and hands the whole of it back. The set may hold the last reference
// besides the calling block's, which keeps this object valid until the method returns.
void AVTimecodeReader::removeFromReaders() {
  std::vector<TimecodeReaderPtr> readers = ad_.timecodeReaders();
  std::erase_if(readers, [this](const TimecodeReaderPtr& r) { return r.get() == this; });
  ad_.setTimecodeReaders(std::move(readers));
}
