/*
 * Reads one audio track block by block as 16-bit samples and reduces it to levels per channel. The
 * constructor takes what the run needs from the media file's records; generate picks the source,
 * reads it and fills a Result; run posts that Result to the manager on the main thread. The shared
 * control block carries a cancel request, which generate polls.
 */
#include "playback/QBGenerateWaveform.h"

#include "model/QBAudioTrack.h"
#include "model/QBMediaFile.h"
#include "platform/media/MediaComposition.h"
#include "platform/system/MainQueue.h"
#include "playback/QBWaveformManager.h"
#include "playback/WaveformLevels.h"

#include <cmath>

namespace {
// Frames read per block: a reader buffer the run owns and reuses.
constexpr int64_t kBlockFrames = 8192;
// An MP3 decoder pads its last frame: the last 50 ms are not read.
const MediaTime kMP3Tail = MediaTime::make(50, 1000);
}  // namespace

QBGenerateWaveform::QBGenerateWaveform(QBMediaFilePtr mFile, qint64 trackIndex, bool isPendingFile,
                                       QBWaveformManager* manager)
    : mFile_(std::move(mFile)), trackIndex_(trackIndex), isPendingFile_(isPendingFile), manager_(manager) {
  if (!mFile_) return;
  asset_ = mFile_->asset();
  isMP3_ = mFile_->isMP3();
  const auto& tracks = mFile_->audioTracks();
  // An index out of range or a null track leaves the source fields empty, and generate then
  // reports Missing.
  if (trackIndex_ >= 0 && trackIndex_ < tracks.size() && tracks[trackIndex_]) {
    const QBAudioTrackPtr& track = tracks[trackIndex_];
    assetTrack_ = track->assetTrack();
    composition_ = track->composition();
    compositeAssetTrackID_ = track->compositeAssetTrackID();
  }
}

QBGenerateWaveform::~QBGenerateWaveform() = default;

QBGenerateWaveform::Result QBGenerateWaveform::generate() {
  Result result;
  if (isCancelled()) {
    result.status = MediaReaderStatus::Cancelled;
    return result;
  }
  // The source: the composed track alone, or the asset's track.
  MediaAssetPtr source;
  AssetTrackPtr sourceTrack;
  float tailSeconds = 0;
  std::unique_ptr<AudioTrackReader> reader;
  if (composition_) {
    // Tracks are removed from a copy, so the media file's composition keeps them. If the other
    // tracks ran longer, the copy gets shorter: 10 s down to 7.5 s leaves tailSeconds at 2.5.
    auto copy = composition_->copy();
    const MediaTime d1 = copy->duration();
    const auto tracks = copy->tracks();
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it)
      if ((*it)->trackID != compositeAssetTrackID_) copy->removeTrack(*it);
    const MediaTime d2 = copy->duration();
    if (MediaTime::compare(d2, d1) < 0) tailSeconds = static_cast<float>(MediaTime::subtract(d1, d2).seconds());
    source = copy;
    sourceTrack = copy->trackWithTrackID(compositeAssetTrackID_);
    if (sourceTrack) reader = std::make_unique<AudioTrackReader>(source, sourceTrack);
  } else if (asset_) {
    source = asset_;
    sourceTrack = assetTrack_;
    if (sourceTrack) {
      reader = std::make_unique<AudioTrackReader>(source, sourceTrack);
      // A 3 s MP3 is read from 0 to 2.95 s.
      if (isMP3_) reader->setTimeRange(MediaTimeRange::make(MediaTime::zero(), MediaTime::subtract(asset_->duration(), kMP3Tail)));
    }
  }
  if (!reader) {
    result.source = Result::Source::Missing;
    return result;
  }
  // The format of the track as described; the reader keeps the track's own rate.
  const int channels = sourceTrack->mediaType == MediaType::Audio ? static_cast<int>(sourceTrack->channelCount) : 0;
  const int rate = static_cast<int>(sourceTrack->sampleRate);
  waveform::LevelAccumulator levels(channels, rate);
  if (reader->startReading()) {
    std::vector<int16_t> block(static_cast<size_t>(kBlockFrames * std::max(1, reader->channels())));
    // Cancelling is noticed between blocks, so at most one more block is read after the request.
    while (!isCancelled()) {
      const int64_t frames = reader->readNextBlock(block.data(), kBlockFrames);
      if (frames == 0) break;
      levels.addFrames(block.data(), frames);
    }
    if (isCancelled()) reader->cancelReading();
  }
  // A cancel wins over the reader's own status. A reader that failed to start also ends up here,
  // with no levels added.
  result.status = isCancelled() ? MediaReaderStatus::Cancelled : reader->status();
  result.error = reader->error();
  // Pads the levels to the full composition's length at 50 a second: a tail of 2.5 s adds 125, and
  // a part level is dropped. A failed or cancelled run gets no padding.
  if (tailSeconds > 0 && result.status == MediaReaderStatus::Completed)
    levels.appendSilence(static_cast<int64_t>(std::trunc(tailSeconds * 50.0f)));
  result.values = levels.values();
  result.maxima = levels.maxima();
  return result;
}

void QBGenerateWaveform::run() {
  Result result = generate();
  // The records are the main thread's: the manager fills them there, in the order runs end.
  QPointer<QBWaveformManager> manager = manager_;
  // The lambda holds its own copies because the pool may delete this runnable once run returns.
  auto shared = std::make_shared<Result>(std::move(result));
  MainQueue::post([manager, shared, mFile = mFile_, trackIndex = trackIndex_, pending = isPendingFile_,
                   control = control_] {
    if (manager) manager->finishGeneration(mFile, trackIndex, pending, *control, std::move(*shared));
  });
}
