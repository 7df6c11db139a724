/*
 * Chooses which audio of a pending file is converted and turns it into one mono file on a worker
 * thread. The choice is made up front as a ConversionSource, so the worker does not go back to the
 * pending file. Each start makes a job shared by the converter, the worker and the block that
 * reports the result; stopping sets a flag in the job, which the worker looks at between steps and
 * blocks. The outcome travels back in the job through the main queue.
 */
#include "AudioConversion.h"

#include "cloud/MediaFileHelpers.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "platform/media/AudioReaders.h"
#include "platform/system/MainQueue.h"
#include "playback/QBAudioTapMixer.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {
constexpr int kRate = 32000;
// One block is 4096 / 32000 = 0.128 seconds of sound, which is also how often the reading loop
// looks for a stop.
constexpr int64_t kBlockFrames = 4096;

ConversionError errorFrom(const MediaError& error, const QString& fallback) {
  return {error.description.isEmpty() ? fallback : error.description, {}, {}};
}
}  // namespace

ConversionError emptyConversionError() {
  return {QStringLiteral("Conversion to audio file failed"),
          QStringLiteral("Please contact %1 support for assistance.").arg(QStringLiteral("Nivora")), {}};
}

ConversionSource conversionSourceForPendingFile(QBFilePending& pending) {
  ConversionSource source;
  if (!pending.audioMix()) pending.setAudioMix(MediaFileHelpers::createAudioMixForMediaFiles(pending.mediaFiles()));
  auto chosen = std::make_shared<AudioMix>();
  for (const QBMediaFilePtr& mediaFile : pending.mediaFiles()) {
    if (!mediaFile) continue;
    for (const QBAudioTrackPtr& track : mediaFile->audioTracks()) {
      if (!track || !track->assetTrack() || !track->audioTapMixer()) continue;
      const auto& channels = track->audioChannels();
      // One enabled channel is enough to take the whole track. A track with no channels is left
      // out, since any_of is false for an empty list.
      if (!std::any_of(channels.begin(), channels.end(), [](const QBAudioChannelPtr& c) { return c && c->enabled(); }))
        continue;
      source.trackIDs.push_back(track->assetTrack()->trackID);
      if (const auto& parameters = track->audioTapMixer()->mixInputParameters()) chosen->inputParameters.push_back(parameters);
    }
  }
  // With no track chosen every track is read as it is: through the file's own mix, whose taps pass
  // only enabled channels, it would come out as silence.
  source.mix = source.trackIDs.empty() ? nullptr : chosen;
  const QList<QBMediaFilePtr>& mediaFiles = pending.mediaFiles();
  // The first media file alone decides the trim, and only for a pending file of type 0.
  source.trimTail = pending.fileType() == 0 && !mediaFiles.isEmpty() && mediaFiles.first() && mediaFiles.first()->isMP3();
  source.fileName = pending.name();
  return source;
}

struct MediaAudioConverter::Job {
  MediaAssetPtr asset;
  ConversionSource source;
  QString outputPath;
  Progress progress;
  // Atomic because the main thread sets it while the worker is reading it. The result fields below
  // need no such care: the worker is done with them before it posts the report.
  std::atomic<bool> cancelled{false};
  // Set once the outcome is known (worker), read on the main thread.
  bool success = false;
  std::optional<ConversionError> error;
};

// One thread makes conversions run in turn: a new one waits until the stopped one before it has
// left run.
MediaAudioConverter::MediaAudioConverter(QObject* parent) : QObject(parent) { worker_.setMaxThreadCount(1); }

MediaAudioConverter::~MediaAudioConverter() {
  // The stop is flagged before waiting, so the wait lasts until the worker's next check and not
  // for the rest of the recording.
  cancel();
  worker_.waitForDone();
}

void MediaAudioConverter::start(const MediaAssetPtr& asset, const ConversionSource& source, const QString& outputPath,
                                Progress progress, Done done) {
  // The earlier job is flagged but not waited for, and its own Done is still called later.
  if (job_) job_->cancelled = true;
  auto job = std::make_shared<Job>();
  job->asset = asset;
  job->source = source;
  job->outputPath = outputPath;
  job->progress = std::move(progress);
  job_ = job;
  QPointer<MediaAudioConverter> self(this);
  worker_.start([job, self, done = std::move(done)] {
    run(job);
    MainQueue::post([job, self, done] {
      // Checked on the main thread, where the report runs: once the converter is gone, Done is not
      // called.
      if (!self) return;
      // A later start may already have put its job here; clearing that one would leave it out of
      // reach of cancel.
      if (self->job_ == job) self->job_.reset();
      if (done) done(job->success, job->error);
    });
  });
}

void MediaAudioConverter::cancel() {
  if (job_) job_->cancelled = true;
}

// True means the worker is idle. The report it posted may still be waiting in the main queue, so
// Done may not have been called yet.
bool MediaAudioConverter::waitForDone(int boundMs) { return worker_.waitForDone(boundMs); }

// A plain return leaves success false and error empty, which is how a stop is reported; a failure
// goes through `fail` and carries an error.
void MediaAudioConverter::run(const std::shared_ptr<Job>& job) {
  const auto fail = [&](ConversionError error) {
    job->success = false;
    job->error = std::move(error);
  };
  // A file an earlier run left behind never takes the place of this one's.
  QFile::remove(job->outputPath);
  if (job->cancelled) return;
  const MediaAssetPtr& asset = job->asset;
  if (!asset) return fail({QStringLiteral("The media of “%1” could not be opened.").arg(job->source.fileName), {}, {}});
  // Loading the values the conversion needs (on this worker: the asset probes synchronously here).
  MediaError loadError;
  asset->tracks();
  if (asset->statusOfValueForKey(QStringLiteral("tracks"), &loadError) == MediaAsset::KeyStatus::Failed ||
      asset->loadError().isError()) {
    if (job->cancelled) return;
    return fail(errorFrom(asset->loadError().isError() ? asset->loadError() : loadError,
                          QStringLiteral("The media of “%1” could not be read.").arg(job->source.fileName)));
  }
  // A stop while the asset loaded ends the conversion here, silently.
  if (job->cancelled) return;

  MediaTimeRange range = MediaTimeRange::make(MediaTime::zero(), asset->duration());
  // Takes 50/1000 of a second off the end: a 3 second asset is read up to 2.95 seconds.
  if (job->source.trimTail) range.duration = range.duration - MediaTime::make(50, 1000);
  const std::vector<AssetTrackPtr> audioTracks = asset->tracksWithMediaType(MediaType::Audio);
  if (audioTracks.empty())
    return fail({QStringLiteral("“%1” has no audio track.").arg(job->source.fileName),
                 QStringLiteral("The file may have changed since it was added. Remove it and add it again."), {}});
  std::vector<AssetTrackPtr> tracks;
  // The reader gets the tracks in the order they were chosen, and an ID the asset does not have is
  // passed over.
  for (int32_t id : job->source.trackIDs) {
    const auto found = std::find_if(audioTracks.begin(), audioTracks.end(), [id](const AssetTrackPtr& t) { return t && t->trackID == id; });
    if (found != audioTracks.end()) tracks.push_back(*found);
  }
  if (job->source.trackIDs.empty()) tracks = audioTracks;

  AudioMixReader reader(asset, tracks, job->source.mix, kRate, 1);
  reader.setTimeRange(range);
  reader.setFailOnIncompleteSource(true);
  AudioFileWriter writer;
  writer.setOwnerOnly(true);  // written into the data folder, which only its owner reads
  MediaError writeError;
  if (!writer.startWriting(job->outputPath, &writeError))
    return fail(errorFrom(writeError, QStringLiteral("The audio file could not be created.")));
  if (!reader.startReading()) {
    // The writer has already begun its file by now, so it must be cancelled when reading cannot
    // start.
    writer.cancelWriting();
    return fail(errorFrom(reader.error(), QStringLiteral("The audio could not be read.")));
  }
  // A duration that is not a number becomes 0, which turns progress reports off and avoids a
  // division by zero.
  const double rangeSeconds = range.duration.isNumeric() ? range.duration.seconds() : 0;
  std::vector<float> block(static_cast<size_t>(kBlockFrames));
  int64_t framesDone = 0;
  bool appended = true;
  while (!job->cancelled) {
    const int64_t frames = reader.readNextBlock(block.data(), kBlockFrames);
    // The end of the audio and a read failure both leave the loop here; the reader's status tells
    // them apart below.
    if (frames <= 0) break;
    framesDone += frames;
    // With 64000 frames done in an 8 second range this reports 64000 / 32000 / 8 = 0.25.
    if (job->progress && rangeSeconds > 0) job->progress(double(framesDone) / kRate / rangeSeconds);
    appended = writer.appendSamples(block.data(), frames, 1, kRate);
    if (!appended) break;
  }
  // Tested before the failures, so a stopped conversion ends without an error even if reading or
  // writing failed too.
  if (job->cancelled) {
    reader.cancelReading();
    writer.cancelWriting();
    QFile::remove(job->outputPath);
    return;
  }
  if (reader.status() == MediaReaderStatus::Failed) {
    writer.cancelWriting();
    return fail(errorFrom(reader.error(), QStringLiteral("The audio could not be read.")));
  }
  // The file is finished only when every block was appended; a failed append goes straight to the
  // cancel.
  if (!appended || !writer.finishWriting()) {
    writer.cancelWriting();
    return fail(errorFrom(writer.error(), QStringLiteral("The audio file could not be written.")));
  }
  // A stop that came while the file was finished leaves nothing behind either.
  if (job->cancelled) {
    QFile::remove(job->outputPath);
    return;
  }
  // Nothing came out of the source (a track that holds no samples, a range of nothing): a file of
  // headers alone would go up as a recording of silence.
  if (writer.packetsWritten() == 0) {
    QFile::remove(job->outputPath);
    return fail(emptyConversionError());
  }
  job->success = true;
}

#include "moc_AudioConversion.cpp"
