/*
 * Turns audio tracks into blocks of samples and writes samples out as a compressed file. Both
 * readers decode through AudioTrackDecoder and follow one status path: Unknown until startReading,
 * Reading while blocks come, then Completed, Failed or Cancelled. The mixing reader lets each
 * track's tap pull its own input during a block, then sums the results. The writer passes samples
 * through an optional resampler into a queue, cuts the queue into encoder frames and muxes the
 * packets. Its finishWriting has to run last, because samples are still held in the resampler, the
 * queue and the encoder until then.
 */
#include "platform/media/AudioReaders.h"

#include "platform/media/internal/AudioMixing.h"
#include "platform/media/internal/AudioTrackDecoder.h"
#include "platform/media/internal/FFmpeg.h"
#include "platform/media/internal/FailureInjection.h"
#include "platform/system/PrivateFiles.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>

using media_internal::Allocation;
using media_internal::allocationFails;
using media_internal::AudioTrackDecoder;

namespace {
// Counted in frames, not values: a stereo block holds 4096 x 2 = 8192 samples.
constexpr int64_t kTrackReaderBlock = 4096;
}  // namespace

// ---------------------------------------------------------------------------------------------
// AudioTrackReader

struct AudioTrackReader::Impl {
  // Null until startReading succeeds, so the read methods check for the Reading status before they
  // touch it.
  std::unique_ptr<AudioTrackDecoder> decoder;
};

AudioTrackReader::AudioTrackReader(MediaAssetPtr asset, AssetTrackPtr track)
    : d_(std::make_unique<Impl>()), asset_(std::move(asset)), track_(std::move(track)) {}
AudioTrackReader::~AudioTrackReader() = default;

int AudioTrackReader::channels() const { return track_ ? static_cast<int>(track_->channelCount) : 0; }
int AudioTrackReader::sampleRate() const { return track_ ? static_cast<int>(track_->sampleRate) : 0; }

// Works once per reader: any status but Unknown is refused, so a finished, failed or running
// reader cannot be started again.
bool AudioTrackReader::startReading() {
  if (status_ != MediaReaderStatus::Unknown) return false;
  if (!asset_ || !track_ || track_->mediaType != MediaType::Audio || track_->channelCount == 0 || track_->sampleRate <= 0) {
    // The asset's own load error is preferred, since it tells the caller more than the general
    // message.
    error_ = asset_ && asset_->loadError().isError()
                 ? asset_->loadError()
                 : MediaError::make(MediaError::Unknown, QStringLiteral("The reader has no audio track to read"));
    status_ = MediaReaderStatus::Failed;
    return false;
  }
  d_->decoder = std::make_unique<AudioTrackDecoder>(*track_, static_cast<int>(track_->sampleRate));
  if (range_.isValid() && range_.duration.isNumeric()) {
    d_->decoder->seek(range_.start);
    // A range that reaches past the track is cut to the decoder's own end, so the end can only
    // move earlier.
    d_->decoder->setEndFrame(std::min(d_->decoder->endFrame(), d_->decoder->frameForTime(range_.end())));
  }
  status_ = MediaReaderStatus::Reading;
  return true;
}

MediaReaderStatus AudioTrackReader::status() const {
  // cancelReading may come from another thread and only sets the atomic flag. status_ itself is
  // written by the reading thread alone, so a cancellation is reported here at once and stored by
  // the next read.
  if (cancelled_ && status_ == MediaReaderStatus::Reading) return MediaReaderStatus::Cancelled;
  return status_;
}

int64_t AudioTrackReader::readNextBlock(int16_t* out, int64_t maxFrames) {
  if (status() != MediaReaderStatus::Reading) {
    if (cancelled_ && status_ == MediaReaderStatus::Reading) status_ = MediaReaderStatus::Cancelled;
    return 0;
  }
  auto& dec = *d_->decoder;
  const int64_t n = maxFrames > 0 ? dec.read(out, maxFrames) : 0;
  // The error is checked before the frame count, so a block in which the decoder reports an error
  // is dropped whole, even if some frames of it were decoded.
  if (dec.error().isError()) {
    error_ = dec.error();
    status_ = MediaReaderStatus::Failed;
    return 0;
  }
  // Zero frames mean the end only when some were asked for; a call with maxFrames of 0 leaves the
  // reader in the Reading state.
  if (n == 0 && maxFrames > 0) status_ = MediaReaderStatus::Completed;
  return n;
}

std::optional<AudioSampleBuffer> AudioTrackReader::copyNextSampleBuffer() {
  if (status() != MediaReaderStatus::Reading) {
    if (cancelled_ && status_ == MediaReaderStatus::Reading) status_ = MediaReaderStatus::Cancelled;
    return std::nullopt;
  }
  AudioSampleBuffer buf;
  buf.channels = d_->decoder->channels();
  buf.sampleRate = d_->decoder->outputRate();
  // Taken before the read, because it stamps the first frame of the block and the read moves the
  // decoder on.
  const int64_t start = d_->decoder->positionFrames();
  buf.int16Samples.resize(static_cast<size_t>(kTrackReaderBlock * buf.channels));
  const int64_t n = readNextBlock(buf.int16Samples.data(), kTrackReaderBlock);
  // Empty at the end, on a failure and on a cancellation alike; readNextBlock has already set the
  // status that tells them apart.
  if (n == 0) return std::nullopt;
  buf.frames = n;
  // The last block is usually short, so the vector is cut to the frames that were read.
  buf.int16Samples.resize(static_cast<size_t>(n * buf.channels));
  buf.presentationTime = MediaTime::make(start, buf.sampleRate);
  buf.duration = MediaTime::make(n, buf.sampleRate);
  return buf;
}

// ---------------------------------------------------------------------------------------------
// AudioMixReader

// One track of the mix. Its tap pulls the decoded samples straight into the tap's own input
// buffer: a block is decoded (and converted to float) once and copied nowhere else.
struct AudioMixReader::TrackState : AudioTapSource {
  // Made for the mix's output rate, so frame counts in this struct are in output frames whatever
  // the rate of the track.
  std::unique_ptr<AudioTrackDecoder> decoder;
  std::unique_ptr<AudioTapInstance> tap;
  int channels = 0;
  int rate = 0;
  std::vector<float> input;   // decoded samples of a track without a tap, or for a per-channel buffer list
  std::vector<float> output;  // the tap's output
  int64_t blockFrames = 0;    // frames of the current block
  int64_t pulled = 0;         // of them decoded so far

  // Decodes up to `frames` frames of the current block into `out`; frames past the track's end or a
  // failure are silence. Returns the frames given.
  int64_t pull(float* out, int64_t frames) {
    const int64_t n = std::min(frames, blockFrames - pulled);
    if (n <= 0) return 0;
    const int64_t got = decoder->read(out, n);
    if (got < n) std::fill(out + got * channels, out + n * channels, 0.0f);
    pulled += n;
    return n;
  }
  // Decodes what the tap did not take of the block (it renders nothing when its format cannot be
  // mixed), so that the decoder stays in step with the block.
  void pullRest() {
    if (pulled >= blockFrames) return;
    // Only a place to decode into: the samples are not used, but reading them moves the decoder to
    // the start of the next block.
    input.resize(static_cast<size_t>(blockFrames * channels));
    pull(input.data(), blockFrames - pulled);
  }

  // Called by the tap while process() runs, possibly several times per block. Each call continues
  // where the last one stopped, and once the block is used up it reports zero frames.
  int getSourceAudio(int64_t frames, AudioBufferList* list, uint32_t* flagsOut, MediaTimeRange* rangeOut,
                     int64_t* framesOut) override {
    const int64_t start = decoder->positionFrames();
    int64_t n = 0;
    if (list && list->numberBuffers == 1) {
      // Frames that fit into an interleaved buffer: for stereo, 32768 bytes / (4 x 2) = 4096.
      const int64_t cap = list->buffers[0].dataByteSize / static_cast<int64_t>(sizeof(float) * channels);
      n = pull(static_cast<float*>(list->buffers[0].data), std::min(frames, cap));
    } else if (list && list->numberBuffers > 1) {
      // With one buffer per channel the samples are decoded interleaved first and then split:
      // sample f of channel b lies at f * channels + b, so frame 3 of the right channel of a
      // stereo track is value 7.
      input.resize(static_cast<size_t>(blockFrames * channels));
      n = pull(input.data(), frames);
      for (uint32_t b = 0; b < list->numberBuffers && static_cast<int>(b) < channels; ++b) {
        auto* dst = static_cast<float*>(list->buffers[b].data);
        const int64_t cap = list->buffers[b].dataByteSize / static_cast<int64_t>(sizeof(float));
        for (int64_t f = 0; f < std::min(n, cap); ++f) dst[f] = input[static_cast<size_t>(f * channels + b)];
      }
    }
    if (rangeOut) *rangeOut = MediaTimeRange::make(MediaTime::make(start, rate), MediaTime::make(n, rate));
    if (flagsOut) *flagsOut = 0;
    if (framesOut) *framesOut = n;
    return 0;
  }
};

// Only stores its arguments; decoders and taps are made in startReading. An output channel count
// other than 1 becomes 2.
AudioMixReader::AudioMixReader(MediaAssetPtr asset, std::vector<AssetTrackPtr> tracks, AudioMixPtr mix,
                               int sampleRate, int outputChannels)
    : asset_(std::move(asset)), tracks_(std::move(tracks)), mix_(std::move(mix)), rate_(sampleRate),
      outChannels_(outputChannels == 1 ? 1 : 2) {}

// The taps are unprepared while the track states still exist, since each tap was given a plain
// pointer to its state as the source of its audio.
AudioMixReader::~AudioMixReader() {
  for (auto& s : states_)
    if (s->tap) s->tap->unprepare();
}

MediaReaderStatus AudioMixReader::status() const {
  if (cancelled_ && status_ == MediaReaderStatus::Reading) return MediaReaderStatus::Cancelled;
  return status_;
}

bool AudioMixReader::startReading() {
  if (status_ != MediaReaderStatus::Unknown) return false;
  if (!asset_ || asset_->loadError().isError()) {
    error_ = asset_ ? asset_->loadError() : MediaError::make(MediaError::Unknown, QStringLiteral("No asset"));
    status_ = MediaReaderStatus::Failed;
    return false;
  }
  MediaTime end = asset_->duration();
  MediaTime start = MediaTime::zero();
  if (range_.isValid() && range_.duration.isNumeric()) {
    start = range_.start;
    // The range can shorten the asset but not extend it.
    end = MediaTime::minimum(end, range_.end());
  }
  // The position and the end are kept as frame numbers at the output rate, shared by the tracks,
  // so that blocks add up without rounding drift.
  position_ = AudioTrackDecoder::frameAtRate(start, rate_);
  end_ = AudioTrackDecoder::frameAtRate(end, rate_);
  for (const auto& track : tracks_) {
    if (!track || track->mediaType != MediaType::Audio || track->channelCount == 0) continue;
    auto st = std::make_unique<TrackState>();
    st->channels = static_cast<int>(track->channelCount);
    st->rate = rate_;
    st->decoder = std::make_unique<AudioTrackDecoder>(*track, rate_);
    st->decoder->seekToFrame(position_);
    auto params = mix_ ? mix_->inputParametersForTrackID(track->trackID) : nullptr;
    if (params && params->audioTapProcessor) {
      // The state's address stays valid after the move into states_ below: the vector holds
      // pointers, so its growth does not move the states themselves.
      st->tap = media_internal::makePreparedTapInstance(params->audioTapProcessor, st.get(), rate_, st->channels, block_);
      st->output.resize(static_cast<size_t>(block_ * st->channels));
    } else {
      st->input.resize(static_cast<size_t>(block_ * st->channels));
    }
    states_.push_back(std::move(st));
  }
  if (states_.size() > 1) stereo_.resize(static_cast<size_t>(block_) * 2);
  // At most one entry per track is added in a block, so filling the list later never allocates.
  sources_.reserve(states_.size());
  status_ = MediaReaderStatus::Reading;
  return true;
}

int64_t AudioMixReader::readNextBlock(float* out, int64_t maxFrames) {
  if (status() != MediaReaderStatus::Reading) {
    if (cancelled_ && status_ == MediaReaderStatus::Reading) status_ = MediaReaderStatus::Cancelled;
    return 0;
  }
  // A block is limited by the caller's buffer, by the size the track buffers were made for, and by
  // the end of the range. With 10000 frames in all, blocks of 4096 leave 1808 for the third.
  const int64_t n = std::min({maxFrames, block_, end_ - position_});
  if (n <= 0) {
    status_ = MediaReaderStatus::Completed;
    return 0;
  }
  sources_.clear();
  for (auto& stPtr : states_) {
    TrackState& st = *stPtr;
    // Starts a new block for this track. This has to precede process(), since pull() measures
    // requests against these two values.
    st.blockFrames = n;
    st.pulled = 0;
    const float* src = nullptr;  // null: the track adds nothing to this block
    if (st.tap) {
      AudioBufferList list;
      list.numberBuffers = 1;
      list.buffers[0] = {static_cast<uint32_t>(st.channels), static_cast<uint32_t>(n * st.channels * sizeof(float)), st.output.data()};
      int64_t framesOut = 0;
      st.tap->process(n, &list, &framesOut);
      st.pullRest();
      if (framesOut > 0) src = st.output.data();  // a tap that renders nothing leaves its buffer as it was
    } else {
      st.pull(st.input.data(), n);
      src = st.input.data();
    }
    // A track that cannot be read at all fails the read, and so does a failure of the decoder
    // itself at any point, so that no read ends as a success with audio missing.
    if (st.decoder->failed() || (st.decoder->error().isError() && !st.decoder->decodedAnything())) {
      error_ = st.decoder->error();
      status_ = MediaReaderStatus::Failed;
      return 0;
    }
    // Without this option a source that stops early plays on as the silence pull() fills in.
    if (failOnIncompleteSource_ && st.decoder->sourceIncomplete()) {
      const QString reason = st.decoder->incompleteReason();
      error_ = MediaError::make(MediaError::DecodeFailed,
                                reason.isEmpty() ? QStringLiteral("The media file ends before the end of its audio.")
                                                 : QStringLiteral("The media file could not be read to its end: %1").arg(reason));
      status_ = MediaReaderStatus::Failed;
      return 0;
    }
    // Points into the track's own buffer, so the entry holds only until the next block overwrites
    // it; the list is cleared at the start of each block.
    if (src) sources_.push_back({src, st.channels});
  }
  // One track goes straight to the output; more are summed to stereo first, the first one written
  // rather than added to a cleared block.
  if (sources_.empty()) {
    std::fill(out, out + n * outChannels_, 0.0f);
  } else if (sources_.size() == 1) {
    media_internal::writeTrackToOutput(out, outChannels_, sources_[0].samples, sources_[0].channels, n);
  } else {
    float* mix = stereo_.data();
    for (size_t i = 0; i < sources_.size(); ++i)
      media_internal::addToStereoMix(mix, sources_[i].samples, sources_[i].channels, n, /*assign*/ i == 0);
    media_internal::writeTrackToOutput(out, outChannels_, mix, 2, n);
  }
  // Moved on only after the whole block succeeded; a failed block leaves the position at its
  // start.
  position_ += n;
  return n;
}

std::optional<AudioSampleBuffer> AudioMixReader::copyNextSampleBuffer() {
  AudioSampleBuffer buf;
  buf.channels = outChannels_;
  buf.sampleRate = rate_;
  buf.floatSamples.resize(static_cast<size_t>(block_ * outChannels_));
  const int64_t start = position_;
  const int64_t n = readNextBlock(buf.floatSamples.data(), block_);
  if (n == 0) return std::nullopt;
  buf.frames = n;
  buf.floatSamples.resize(static_cast<size_t>(n * outChannels_));
  buf.presentationTime = MediaTime::make(start, rate_);
  buf.duration = MediaTime::make(n, rate_);
  return buf;
}

// ---------------------------------------------------------------------------------------------
// AudioFileWriter

struct AudioFileWriter::Impl {
  AVFormatContext* out = nullptr;
  ff::CodecPtr enc;
  // Belongs to the format context and is freed with it.
  AVStream* stream = nullptr;
  ff::SwrPtr swr;
  // The input rate swr was made for; a change of rate calls for a new resampler.
  int swrInRate = 0;
  AVAudioFifo* fifo = nullptr;
  // Counted in samples at the output rate, which is also the encoder's time base of 1/32000 s: a
  // frame of 1024 samples moves it on by 1024, or 32 ms.
  int64_t nextPts = 0;
  int64_t packets = 0;
  // Working buffer for the mix to mono, kept between calls to reuse its memory.
  std::vector<float> mono;
  bool headerWritten = false;
  ~Impl() {
    if (fifo) av_audio_fifo_free(fifo);
    if (out) {
      // Freeing the format context does not close its file, so that comes first. avio_closep also
      // nulls the pointer, so a file already closed by finishWriting or cancelWriting is not
      // closed twice.
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }
};

AudioFileWriter::AudioFileWriter() : d_(std::make_unique<Impl>()) {}
AudioFileWriter::~AudioFileWriter() = default;

namespace {
constexpr int kOutRate = 32000;
constexpr int64_t kOutBitRate = 64000;
}  // namespace

// Sets up the encoder, stream and queue before it creates the file, so a failure in those steps
// leaves nothing on disk. Each failure goes through the lambda, which records the error, sets the
// Failed status and copies the error to the caller if wanted.
bool AudioFileWriter::startWriting(const QString& path, MediaError* errorOut) {
  auto fail = [&](QString why, MediaError::Code code = MediaError::EncodeFailed) {
    error_ = MediaError::make(code, std::move(why));
    status_ = MediaReaderStatus::Failed;
    if (errorOut) *errorOut = error_;
    return false;
  };
  path_ = path;
  const QByteArray local = path.toUtf8();
  // The container is picked by its format name, so the extension of the path does not decide it.
  if (avformat_alloc_output_context2(&d_->out, nullptr, "ipod", local.constData()) < 0 || !d_->out)
    return fail(QStringLiteral("Cannot make an MPEG-4 audio file"));
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return fail(QStringLiteral("No AAC encoder"));
  d_->enc = ff::allocCodecContext(codec);
  if (!d_->enc) return fail(QStringLiteral("Cannot allocate the AAC encoder"));
  AVCodecContext* c = d_->enc.get();
  c->sample_rate = kOutRate;
  c->bit_rate = kOutBitRate;
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&c->ch_layout, 1);
  c->time_base = AVRational{1, kOutRate};
  // Has to be set before the encoder is opened: such a container wants the codec's setup data in
  // its header, and the encoder then puts it into its extradata, which
  // avcodec_parameters_from_context copies to the stream.
  if (d_->out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int err = avcodec_open2(c, codec, nullptr);
  if (err < 0) return fail(QStringLiteral("Cannot open the AAC encoder: %1").arg(ff::errorText(err)));
  d_->stream = avformat_new_stream(d_->out, nullptr);
  if (!d_->stream) return fail(QStringLiteral("Cannot add the audio stream"));
  d_->stream->time_base = c->time_base;
  err = avcodec_parameters_from_context(d_->stream->codecpar, c);
  if (err < 0) return fail(QStringLiteral("Cannot describe the audio stream: %1").arg(ff::errorText(err)));
  // Made after avcodec_open2, which sets frame_size. The room for four frames, 4096 samples at a
  // frame size of 1024, is only a start, as the queue grows when written.
  d_->fifo = allocationFails(Allocation::AudioFifo) ? nullptr : av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, c->frame_size * 4);
  if (!d_->fifo) return fail(QStringLiteral("Cannot allocate the sample queue"));
  // FFmpeg creates its files with the umask's mode and keeps the mode of one that exists.
  if (ownerOnly_ && !PrivateFiles::makeFile(path))
    return fail(QStringLiteral("Cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))),
                MediaError::Unknown);
  err = avio_open(&d_->out->pb, local.constData(), AVIO_FLAG_WRITE);
  if (err < 0) {
    if (ownerOnly_) QFile::remove(path);  // the empty file made for it above
    return fail(QStringLiteral("Cannot create %1: %2").arg(path, ff::errorText(err)), MediaError::Unknown);
  }
  err = avformat_write_header(d_->out, nullptr);
  if (err < 0) return fail(QStringLiteral("Cannot write the file header: %1").arg(ff::errorText(err)));
  d_->headerWritten = true;
  status_ = MediaReaderStatus::Reading;
  return true;
}

namespace {
// Sends a frame (or the end, with null) to the encoder and writes what comes out, counting the
// packets written into `packets`.
int encodeAndWrite(AVCodecContext* c, AVFormatContext* out, AVStream* st, AVFrame* frame, int64_t& packets) {
  int err = avcodec_send_frame(c, frame);
  if (err < 0) return err;
  ff::PacketPtr pkt = ff::makePacket();
  for (;;) {
    err = avcodec_receive_packet(c, pkt.get());
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 0;
    if (err < 0) return err;
    // The muxer may choose another time base for the stream when it writes the header, so the
    // encoder's times are converted for each packet.
    av_packet_rescale_ts(pkt.get(), c->time_base, st->time_base);
    pkt->stream_index = st->index;
    err = av_interleaved_write_frame(out, pkt.get());
    if (err < 0) return err;
    ++packets;
  }
}

// Cuts the queue into frames of the size the encoder takes. With 2500 samples queued and a frame
// size of 1024, two frames go out and 452 samples wait for the next call; with `all` they go out
// as a short frame. Only the last frame may be short, so `all` is for the end of the file.
int drainFifo(AVAudioFifo* fifo, AVCodecContext* c, AVFormatContext* out, AVStream* st, int64_t& nextPts, bool all,
              int64_t& packets) {
  while (av_audio_fifo_size(fifo) >= c->frame_size || (all && av_audio_fifo_size(fifo) > 0)) {
    const int n = std::min(av_audio_fifo_size(fifo), c->frame_size);
    // A new frame for each turn, because the encoder may keep a reference to the one it was sent.
    ff::FramePtr frame = ff::makeFrame();
    if (!frame) return AVERROR(ENOMEM);
    frame->nb_samples = n;
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    int err = av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    if (err < 0) return err;
    err = av_frame_get_buffer(frame.get(), 0);
    if (err < 0) return err;
    if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), n) != n) return AVERROR_BUG;
    frame->pts = nextPts;
    nextPts += n;
    err = encodeAndWrite(c, out, st, frame.get(), packets);
    if (err < 0) return err;
  }
  return 0;
}

// Converts `frames` mono float samples (none: the converter's held-back tail) and queues the result
// for the encoder. Returns 0 or a negative error; nothing converted is ever dropped silently.
int convertIntoFifo(SwrContext* swr, AVAudioFifo* fifo, const float* samples, int frames) {
  // The estimate counts samples the resampler still holds as well as the new ones, with a little
  // room added.
  const int maxOut = swr_get_out_samples(swr, frames) + 32;
  if (maxOut <= 0) return maxOut < 0 ? maxOut : 0;
  std::vector<float> converted(static_cast<size_t>(maxOut));
  uint8_t* outPtr = reinterpret_cast<uint8_t*>(converted.data());
  const uint8_t* inPtr = reinterpret_cast<const uint8_t*>(samples);
  const int got = ff::convertSamples(swr, &outPtr, maxOut, samples ? &inPtr : nullptr, samples ? frames : 0);
  // Zero is no error: the resampler may keep a short input until more arrives.
  if (got <= 0) return got;
  void* planes[1] = {converted.data()};
  // The queue grows as it is written; a write that cannot grow it takes nothing.
  const int written = allocationFails(Allocation::AudioFifoWrite) ? AVERROR(ENOMEM) : av_audio_fifo_write(fifo, planes, got);
  if (written < 0) return written;
  return written == got ? 0 : AVERROR(ENOMEM);
}
}  // namespace

// Samples pass through to the queue, and as many whole frames as it then holds are encoded at
// once, so less than one frame stays queued between calls. An empty append succeeds and changes
// nothing; an error ends the writer, and later calls return false.
bool AudioFileWriter::appendSamples(const float* samples, int64_t frames, int channels, int sampleRate) {
  if (status_ != MediaReaderStatus::Reading) return false;
  if (frames <= 0) return true;
  auto fail = [this](const QString& why) {
    error_ = MediaError::make(MediaError::EncodeFailed, why);
    status_ = MediaReaderStatus::Failed;
    return false;
  };
  auto encodingFailed = [&](int err) { return fail(QStringLiteral("Encoding failed: %1").arg(ff::errorText(err))); };
  // Mono at the output rate needs neither a mix nor a resampler: it goes to the encoder's queue as
  // it is (unless a resampler already holds samples of an earlier rate, whose tail must come first).
  if (channels <= 1 && sampleRate == kOutRate && !d_->swr) {
    void* planes[1] = {const_cast<float*>(samples)};
    const int written = allocationFails(Allocation::AudioFifoWrite) ? AVERROR(ENOMEM)
                                                                     : av_audio_fifo_write(d_->fifo, planes, static_cast<int>(frames));
    int err = written < 0 ? written : (written == frames ? 0 : AVERROR(ENOMEM));
    if (err >= 0) err = drainFifo(d_->fifo, d_->enc.get(), d_->out, d_->stream, d_->nextPts, false, d_->packets);
    return err < 0 ? encodingFailed(err) : true;
  }
  auto& mono = d_->mono;
  mono.resize(static_cast<size_t>(frames));
  if (channels <= 1) {
    std::memcpy(mono.data(), samples, static_cast<size_t>(frames) * sizeof(float));
  } else {
    // Mono is the mean of the two sides, never one side alone.
    for (int64_t f = 0; f < frames; ++f) mono[static_cast<size_t>(f)] = (samples[f * channels] + samples[f * channels + 1]) * 0.5f;
  }
  if (!d_->swr || d_->swrInRate != sampleRate) {
    AVChannelLayout m{};
    av_channel_layout_default(&m, 1);
    d_->swr = ff::makeResampler(m, AV_SAMPLE_FMT_FLTP, kOutRate, m, AV_SAMPLE_FMT_FLT, sampleRate);
    if (!d_->swr) return fail(QStringLiteral("Cannot resample to 32 kHz"));
    d_->swrInRate = sampleRate;
  }
  // At 48000 Hz, 4096 frames become about 2731 samples at 32000 Hz.
  int err = convertIntoFifo(d_->swr.get(), d_->fifo, mono.data(), static_cast<int>(frames));
  if (err >= 0) err = drainFifo(d_->fifo, d_->enc.get(), d_->out, d_->stream, d_->nextPts, false, d_->packets);
  return err < 0 ? encodingFailed(err) : true;
}

// Empties the stages in the order the samples pass them: the resampler's tail into the queue, the
// queue with its short last frame into the encoder, the encoder's held packets into the file, then
// the trailer. Another order would lose audio, and after an error the remaining steps are skipped.
bool AudioFileWriter::finishWriting() {
  if (status_ != MediaReaderStatus::Reading) return false;
  int err = d_->swr ? convertIntoFifo(d_->swr.get(), d_->fifo, nullptr, 0) : 0;
  if (err >= 0) err = drainFifo(d_->fifo, d_->enc.get(), d_->out, d_->stream, d_->nextPts, true, d_->packets);
  if (err >= 0) err = encodeAndWrite(d_->enc.get(), d_->out, d_->stream, nullptr, d_->packets);
  if (err >= 0) err = av_write_trailer(d_->out);
  if (err < 0) {
    error_ = MediaError::make(MediaError::EncodeFailed, QStringLiteral("Finishing the file failed: %1").arg(ff::errorText(err)));
    status_ = MediaReaderStatus::Failed;
    return false;
  }
  avio_closep(&d_->out->pb);
  status_ = MediaReaderStatus::Completed;
  return true;
}

int64_t AudioFileWriter::packetsWritten() const { return d_->packets; }

// Acts only while writing, so a finished file is never removed. The file is closed before it is
// deleted.
void AudioFileWriter::cancelWriting() {
  if (status_ != MediaReaderStatus::Reading) return;
  if (d_->out && d_->out->pb) avio_closep(&d_->out->pb);
  QFile::remove(path_);
  status_ = MediaReaderStatus::Cancelled;
}
