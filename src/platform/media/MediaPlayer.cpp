/*
 * Plays an asset by decoding ahead on one thread per item and handing the results to two
 * consumers. Audio goes through a lock-free ring per track to the output's callback, pictures
 * through a mutex-guarded queue to the video outputs. ItemTimebase is the clock that the picture
 * side and the end check go by. A seek or tempo change raises a generation number; chunks of older
 * generations are dropped, and the clock holds until the decode thread reports that generation
 * done. The audio output must be stopped before an item's render state or taps are replaced.
 */
#include "platform/media/MediaPlayer.h"

#include "platform/media/AudioOutput.h"
#include "platform/media/internal/AudioMixing.h"
#include "platform/media/internal/AudioTrackDecoder.h"
#include "platform/media/internal/FFmpeg.h"
#include "platform/media/internal/VideoTrackDecoder.h"
#include "platform/system/MainQueue.h"
#include "platform/system/OwnedThread.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

using media_internal::AudioTrackDecoder;
using media_internal::VideoTrackDecoder;

// ---------------------------------------------------------------------------------------------
// ItemTimebase

double ItemTimebase::timeForHostTime(double host) const {
  std::lock_guard lock(mutex_);
  // Runs on from the last anchor: anchored at item time 10 s when the host clock read 100, at rate
  // 2, host time 103 gives 16 s.
  const double t = anchorItem_ + (host - anchorHost_) * rate_;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  return std::clamp(t, 0.0, std::max(0.0, duration_));
}
double ItemTimebase::time() const { return timeForHostTime(HostClock::now()); }
double ItemTimebase::rate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}
// Sets a new anchor at the present host time, so earlier running is forgotten. Rate 0 holds the
// clock at `itemTime`.
void ItemTimebase::setTimeAndRate(double itemTime, double rate) {
  std::lock_guard lock(mutex_);
  anchorItem_ = itemTime;
  anchorHost_ = HostClock::now();
  rate_ = rate;
}
void ItemTimebase::setDuration(double seconds) {
  std::lock_guard lock(mutex_);
  duration_ = seconds;
}
double ItemTimebase::duration() const {
  std::lock_guard lock(mutex_);
  return duration_;
}

// ---------------------------------------------------------------------------------------------
// Render state of one item: a decode thread fills one ring of float audio per track (through
// atempo at rates other than 1) and a short queue of pictures; the audio thread empties the rings
// through the tracks' taps.

namespace {
// A power of two, so that `index % kRingSlots` stays continuous when the 32-bit indices wrap
// around.
constexpr int kRingSlots = 32;
constexpr int64_t kChunkFrames = 1024;
// Limits the pictures decoded ahead, and also how many picture lengths seekNearby() will decode
// forward.
constexpr size_t kVideoQueue = 8;
constexpr int kRate = AudioOutput::kSampleRate;

// Keeps the pitch at rates other than 1.
class Tempo {
 public:
  // Leaves no graph at rate 1 or after a failure; active() is then false and produce() passes the
  // decoded audio through unchanged. A new graph also drops samples that the old one still held
  // from before a seek.
  bool setUp(int channels, double rate) {
    graph_.reset();
    src_ = sink_ = nullptr;
    rate_ = rate;
    if (rate == 1.0) return true;
    const ff::FilterLibrary& lib = ff::filterLibrary();
    if (!lib.isLoaded()) return false;
    graph_.reset(lib.graphAlloc());
    if (!graph_) return false;
    char args[256];
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    char layoutName[64] = {};
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    av_channel_layout_uninit(&layout);
    // A time base of one output frame lets process() use a plain frame count as the time stamp.
    std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=flt:channel_layout=%s", kRate, kRate,
                  layoutName);
    AVFilterContext* tempo = nullptr;
    char tempoArgs[32];
    std::snprintf(tempoArgs, sizeof tempoArgs, "tempo=%.6f", rate);
    // Builds the chain source, atempo, sink. The graph must be configured last, once the filters
    // are linked.
    if (lib.graphCreateFilter(&src_, lib.getByName("abuffer"), "in", args, nullptr, graph_.get()) < 0 ||
        lib.graphCreateFilter(&tempo, lib.getByName("atempo"), "tempo", tempoArgs, nullptr, graph_.get()) < 0 ||
        lib.graphCreateFilter(&sink_, lib.getByName("abuffersink"), "out", nullptr, nullptr, graph_.get()) < 0 ||
        lib.link(src_, 0, tempo, 0) < 0 || lib.link(tempo, 0, sink_, 0) < 0 ||
        lib.graphConfig(graph_.get(), nullptr) < 0) {
      graph_.reset();
      return false;
    }
    channels_ = channels;
    return true;
  }
  bool active() const { return graph_ != nullptr; }
  // Feeds `frames` frames and appends whatever comes out to `out`.
  void process(const float* in, int64_t frames, std::vector<float>& out) {
    ff::FramePtr f = ff::makeFrame();
    f->format = AV_SAMPLE_FMT_FLT;
    f->sample_rate = kRate;
    av_channel_layout_default(&f->ch_layout, channels_);
    f->nb_samples = static_cast<int>(frames);
    f->pts = pts_;
    pts_ += frames;
    if (av_frame_get_buffer(f.get(), 0) < 0) return;
    // The format is interleaved, so one plane holds the samples of all channels.
    std::memcpy(f->data[0], in, static_cast<size_t>(frames * channels_) * sizeof(float));
    const ff::FilterLibrary& lib = ff::filterLibrary();
    if (lib.bufferSourceAddFrame(src_, f.get()) < 0) return;
    ff::FramePtr o = ff::makeFrame();
    // atempo buffers internally, so one input may yield no output, or several frames. At rate 2,
    // 1024 frames in become about 512 out over time.
    while (lib.bufferSinkGetFrame(sink_, o.get()) >= 0) {
      const auto* d = reinterpret_cast<const float*>(o->data[0]);
      out.insert(out.end(), d, d + o->nb_samples * channels_);
      av_frame_unref(o.get());
    }
  }

 private:
  ff::GraphPtr graph_;
  AVFilterContext* src_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  int channels_ = 0;
  double rate_ = 1;
  int64_t pts_ = 0;
};
}  // namespace

// State shared by three threads. The main thread files requests, the decode thread in run() serves
// them, and the audio thread reads the rings. The audio thread must not wait, so what it needs
// from the others is in atomics and in ring slots handed over by index.
struct MediaPlayerItem::Render {
  struct Chunk {
    // The request this chunk was decoded for; pull() discards a chunk whose number is not the
    // wanted one.
    uint32_t gen = 0;
    double itemTime = 0;
    // Item seconds that one output frame covers: rate / kRate, so twice as much at rate 2 as at
    // rate 1.
    double perFrame = 0;
    int64_t frames = 0;
    std::vector<float> data;
  };

  struct Track : AudioTapSource {
    Render* owner = nullptr;
    int channels = 0;
    int32_t trackID = 0;
    std::unique_ptr<AudioTrackDecoder> decoder;
    Tempo tempo;
    Chunk ring[kRingSlots];
    // Running counts, reduced modulo kRingSlots just for access; their difference is the number of
    // filled slots. The decode thread alone advances writeIdx and the audio thread alone advances
    // readIdx, which is why no lock is needed.
    std::atomic<uint32_t> writeIdx{0}, readIdx{0};
    int64_t readOffset = 0;  // audio thread only
    std::unique_ptr<AudioTapInstance> tap;
    std::vector<float> scratch, tapOut;  // audio thread only
    // decode thread only
    std::vector<float> decoded, tempoOut;
    // Item time of the next frame to go into the ring: set by a seek, then advanced by what is
    // written.
    double outTime = 0;
    bool atEnd = false;

    // Audio thread: takes up to `frames` frames of the wanted generation from the ring.
    int64_t pull(float* out, int64_t frames, MediaTimeRange* range) {
      // Read once per call, so the whole block is filled from one generation.
      const uint32_t wanted = owner->wantedGen.load(std::memory_order_acquire);
      int64_t done = 0;
      bool timed = false;
      while (done < frames) {
        const uint32_t r = readIdx.load(std::memory_order_relaxed);
        // The acquire pairs with the release in produce(), so the chunk's contents are visible
        // before they are read.
        if (r == writeIdx.load(std::memory_order_acquire)) break;
        Chunk& c = ring[r % kRingSlots];
        if (c.gen != wanted) {
          // The offset belonged to the dropped chunk; kept, it would cut the start of the next
          // one.
          readOffset = 0;
          readIdx.store(r + 1, std::memory_order_release);
          continue;
        }
        if (!timed && range) {
          // Item time of the first frame delivered, counted from the chunk's start by the frames
          // already used up.
          range->start = MediaTime::makeWithSeconds(c.itemTime + static_cast<double>(readOffset) * c.perFrame, 1000000);
          timed = true;
        }
        // A request may span chunks: 1500 frames from full chunks take 1024 from the first and 476
        // from the second, and readOffset stays at 476 for the next call.
        const int64_t n = std::min(frames - done, c.frames - readOffset);
        std::memcpy(out + done * channels, c.data.data() + readOffset * channels, static_cast<size_t>(n * channels) * sizeof(float));
        done += n;
        readOffset += n;
        if (readOffset >= c.frames) {
          readOffset = 0;
          // Gives the slot back to the decode thread, so it must come after the copy.
          readIdx.store(r + 1, std::memory_order_release);
        }
      }
      // A ring that has run dry gives silence for the rest of the block.
      if (done < frames) std::memset(out + done * channels, 0, static_cast<size_t>((frames - done) * channels) * sizeof(float));
      if (range) {
        // The duration counts output frames, silence included, and is not scaled by the rate. When
        // no chunk was found, the range is marked invalid.
        if (timed) range->duration = MediaTime::make(frames, kRate);
        else *range = MediaTimeRange{MediaTime::invalid(), MediaTime::invalid()};
      }
      return done;
    }
    // Empties old generations while nothing plays. Without this a full ring would stay full during
    // a seek or pause, and produce() would find no room for the new audio. It stops at the first
    // wanted chunk, which is kept for the start of playback.
    void skipStale() {
      const uint32_t wanted = owner->wantedGen.load(std::memory_order_acquire);
      for (;;) {
        const uint32_t r = readIdx.load(std::memory_order_relaxed);
        if (r == writeIdx.load(std::memory_order_acquire) || ring[r % kRingSlots].gen == wanted) return;
        readOffset = 0;
        readIdx.store(r + 1, std::memory_order_release);
      }
    }
    int getSourceAudio(int64_t frames, AudioBufferList* list, uint32_t* flagsOut, MediaTimeRange* rangeOut,
                       int64_t* framesOut) override {
      if (flagsOut) *flagsOut = 0;
      // The tracks' audio is interleaved, so exactly one buffer is expected.
      if (!list || list->numberBuffers != 1) return -50;
      auto* out = static_cast<float*>(list->buffers[0].data);
      const int64_t cap = list->buffers[0].dataByteSize / static_cast<int64_t>(sizeof(float) * channels);
      const int64_t n = std::min(frames, cap);
      pull(out, n, rangeOut);
      // Reports the frames written with silence included, not the smaller count that pull() may
      // return.
      if (framesOut) *framesOut = n;
      return 0;
    }
    // Decode thread: one chunk or more into the ring when there is room. Returns whether it worked.
    bool produce(uint32_t gen, double rate) {
      const uint32_t w = writeIdx.load(std::memory_order_relaxed);
      // Starts only with at least four free slots, because slowed audio grows: at rate 0.5, 1024
      // decoded frames become about 2048, which fill two chunks.
      if (atEnd || w - readIdx.load(std::memory_order_acquire) > kRingSlots - 4) return false;
      decoded.resize(static_cast<size_t>(kChunkFrames * channels));
      const int64_t n = decoder->read(decoded.data(), kChunkFrames);
      // A read that yields nothing, for whatever reason, ends the track until the next seek clears
      // atEnd.
      if (n <= 0) {
        atEnd = true;
        return false;
      }
      const float* src = decoded.data();
      int64_t frames = n;
      if (tempo.active()) {
        tempoOut.clear();
        tempo.process(decoded.data(), n, tempoOut);
        src = tempoOut.data();
        frames = static_cast<int64_t>(tempoOut.size()) / channels;
      }
      int64_t offset = 0;
      uint32_t idx = w;
      while (offset < frames) {
        if (idx - readIdx.load(std::memory_order_acquire) >= kRingSlots) break;  // no room: drop the rest
        Chunk& c = ring[idx % kRingSlots];
        const int64_t m = std::min(kChunkFrames, frames - offset);
        c.gen = gen;
        c.itemTime = outTime;
        c.perFrame = rate / kRate;
        c.frames = m;
        c.data.resize(static_cast<size_t>(kChunkFrames * channels));
        std::memcpy(c.data.data(), src + offset * channels, static_cast<size_t>(m * channels) * sizeof(float));
        // At rate 2, 1024 output frames move the item time on by 2048 / kRate seconds.
        outTime += static_cast<double>(m) * rate / kRate;
        offset += m;
        ++idx;
        // Publishes the chunk once it is filled. Doing so per chunk lets the audio thread start on
        // the first while the next is being written.
        writeIdx.store(idx, std::memory_order_release);
      }
      // Counts as work even if the tempo filter put nothing out, because the decoder has moved on.
      return true;
    }
  };

  std::vector<std::unique_ptr<Track>> tracks;
  std::unique_ptr<VideoTrackDecoder> video;
  // Copy of requestGen for the audio thread, which may not take the mutex.
  std::atomic<uint32_t> wantedGen{0};
  // False during a seek as well as in a pause; renderAudio() then leaves the wanted audio in the
  // rings.
  std::atomic<bool> playing{false};
  std::atomic<bool> muted{false};
  // Points into the item, whose destructor joins the decode thread before its members go away.
  ItemTimebase* timebase = nullptr;

  std::mutex mutex;  // guards what follows (never taken on the audio thread)
  std::condition_variable wake;
  // Raised by seek(). The first request is 1, so run() can use 0 for "no new request".
  uint32_t requestGen = 0;
  MediaTime requestTime = MediaTime::zero();
  double requestRate = 1.0;
  bool quit = false;
  // Pictures decoded ahead, in the order the decoder gave them; the front is the oldest.
  std::deque<VideoFrame> frames;
  // The picture last taken from the queue, offered when the asked time lies before the queue's
  // front. A served seek clears it, so that the old position is not shown again.
  std::optional<VideoFrame> shown;
  bool videoAtEnd = false;
  OwnedThread thread;

  static bool holds(const VideoFrame& f, MediaTime t) {
    return media_internal::DecodedVideoFrame{{}, f.time, f.duration}.holds(t);
  }

  // Serves a seek from the pictures decoded ahead or, when the target lies a few pictures past
  // them, by decoding on from where the decoder stands; false when neither applies (the decoder
  // then seeks from a key frame).
  bool seekNearby(MediaTime target) {
    MediaTime last;
    MediaTime reach;
    {
      std::lock_guard lock(mutex);
      const auto holding = std::find_if(frames.begin(), frames.end(), [&](const VideoFrame& f) { return holds(f, target); });
      if (holding != frames.end()) {
        frames.erase(frames.begin(), holding);
        shown.reset();
        return true;
      }
      if (frames.empty() || videoAtEnd) return false;
      last = frames.back().time;
      // With eight pictures of 40 ms from 1.00 s to 1.28 s, reach is 1.60 s: a seek to 1.48 s
      // decodes on, while one to 1.60 s goes back to a key frame.
      reach = MediaTime::add(last, MediaTime::multiply(frames.back().duration, int32_t(kVideoQueue)));
    }
    if (MediaTime::compare(target, last) <= 0 || MediaTime::compare(target, reach) >= 0) return false;
    // Decodes without the lock, so that picture lookups need not wait. Other threads may take
    // pictures off the queue meanwhile, which is why last and reach were copied.
    while (auto f = video->next()) {
      VideoFrame frame{std::move(f->image), f->time, f->duration};
      if (MediaTime::compare(frame.time, target) > 0) return false;  // a gap in the time stamps
      if (!holds(frame, target)) continue;
      std::lock_guard lock(mutex);
      frames.clear();
      shown.reset();
      frames.push_back(std::move(frame));
      return true;
    }
    return false;
  }

  // Each pass serves the newest request first, then moves each track and the video one step ahead,
  // and sleeps when there was nothing to do. The decoders are used from this thread alone, so they
  // need no lock.
  void run(std::weak_ptr<MediaPlayerItem> weakItem) {
    uint32_t served = 0;
    double rate = 1.0;
    for (;;) {
      uint32_t gen = 0;
      MediaTime target;
      {
        std::unique_lock lock(mutex);
        if (quit) return;
        // Just the latest request is read: seeks to 5, 6 and 7 s filed during one pass cost a
        // single seek to 7 s.
        if (requestGen != served) {
          gen = requestGen;
          target = requestTime;
          rate = requestRate;
        }
      }
      if (gen != 0) {
        for (auto& t : tracks) {
          t->decoder->seek(target);
          t->tempo.setUp(t->channels, rate);
          t->outTime = target.seconds();
          t->atEnd = false;
        }
        // A step of a frame or a few (while paused) needs no decode from the key frame.
        if (video && !seekNearby(target)) {
          // Decoded before the lock is taken; the queue is then swapped in one go, so a reader
          // sees either the old pictures or the new one.
          std::optional<VideoFrame> first;
          if (video->seek(target, MediaTime::zero())) {
            if (auto f = video->next()) first = VideoFrame{std::move(f->image), f->time, f->duration};
          }
          std::lock_guard lock(mutex);
          frames.clear();
          shown.reset();
          videoAtEnd = !first;
          if (first) frames.push_back(std::move(*first));
        }
        served = gen;
        // The first chunk of every track before the completion, so that audio starts with it.
        for (auto& t : tracks) t->produce(gen, rate);
        // Posted to the main queue with a weak pointer, because the item may be gone by then. The
        // number lets seekFinished() ignore a request that has since been replaced.
        MainQueue::post([weakItem, gen] {
          if (auto item = weakItem.lock()) item->seekFinished(gen);
        });
        continue;
      }
      bool worked = false;
      // produce() stands on the left of || so that it runs for each track even after one has
      // worked.
      for (auto& t : tracks) worked = t->produce(served, rate) || worked;
      if (video) {
        bool room = false;
        {
          std::lock_guard lock(mutex);
          // Pictures whose time has passed make room, whether or not anybody looked at them.
          const MediaTime now = MediaTime::makeWithSeconds(timebase->time(), 600000);
          // The front is over once the next picture is due. With 1.00, 1.04 and 1.08 s queued and
          // the clock at 1.05 s, 1.00 becomes `shown` and 1.04 the front. One picture stays queued
          // in any case.
          while (frames.size() >= 2 && MediaTime::compare(frames[1].time, now) <= 0) {
            shown = std::move(frames.front());
            frames.pop_front();
          }
          room = !videoAtEnd && frames.size() < kVideoQueue;
        }
        if (room) {
          // The slow decode runs outside the lock; this is safe for the count, as no other thread
          // adds pictures.
          auto f = video->next();
          std::lock_guard lock(mutex);
          // Kept even when a seek has come meanwhile: the decoder has gone past this picture, and a
          // seek served from the pictures decoded ahead needs them without a gap (any other seek
          // clears them).
          if (f) frames.push_back(VideoFrame{std::move(f->image), f->time, f->duration});
          else videoAtEnd = true;
          worked = true;
        }
      }
      if (!worked) {
        std::unique_lock lock(mutex);
        // Requests and quitting wake the thread at once. Nothing signals that a ring slot came
        // free or a picture became old, so the timeout makes it look again.
        wake.wait_for(lock, std::chrono::milliseconds(5), [&] { return quit || requestGen != served; });
      }
    }
  }
};

// ---------------------------------------------------------------------------------------------
// MediaPlayerItem

MediaPlayerItemPtr MediaPlayerItem::playerItemWithAsset(MediaAssetPtr asset) {
  auto item = MediaPlayerItemPtr(new MediaPlayerItem(std::move(asset)));
  // Needs shared_from_this(), which works only once a shared_ptr owns the item, so it cannot be
  // done in the constructor.
  item->load();
  return item;
}

MediaPlayerItem::MediaPlayerItem(MediaAssetPtr asset) : asset_(std::move(asset)) {}

MediaPlayerItem::~MediaPlayerItem() {
  if (render_) {
    {
      std::lock_guard lock(render_->mutex);
      // Set under the mutex, so that the decode thread cannot miss it between its check and its
      // wait. The join must precede the release of render_, which run() uses through a raw
      // pointer.
      render_->quit = true;
    }
    render_->wake.notify_all();
    render_->thread.join();
  }
  if (pendingSeekCompletion_) {
    auto completion = std::move(pendingSeekCompletion_);
    MainQueue::post([completion] { completion(false); });
  }
}

void MediaPlayerItem::load() {
  if (!asset_) {
    status_ = Status::Failed;
    error_ = MediaError::make(MediaError::Unknown, QStringLiteral("No asset"));
    return;
  }
  // Weak, so that a load still under way does not keep a dropped item alive.
  std::weak_ptr<MediaPlayerItem> weak = shared_from_this();
  asset_->loadValuesAsynchronously({"tracks", "duration", "playable"}, [weak] {
    MainQueue::post([weak] {
      if (auto item = weak.lock()) item->becomeReady();
    });
  });
}

// Builds the render state on the main queue. Tracks, taps and the video decoder must be in place
// before the thread starts, because run() reads them without a lock.
void MediaPlayerItem::becomeReady() {
  if (status_ != Status::Unknown) return;
  if (asset_->loadError().isError()) {
    error_ = asset_->loadError();
    status_ = Status::Failed;
    emit statusChanged();
    return;
  }
  render_ = std::make_unique<Render>();
  render_->timebase = &timebase_;
  for (const auto& track : asset_->tracksWithMediaType(MediaType::Audio)) {
    if (track->channelCount == 0 || track->channelCount > AudioBufferList::kMaxBuffers) continue;
    auto t = std::make_unique<Render::Track>();
    t->owner = render_.get();
    t->channels = static_cast<int>(track->channelCount);
    t->decoder = std::make_unique<AudioTrackDecoder>(*track, kRate);
    // Sized for the largest block up front, so that the audio thread need not allocate.
    t->scratch.resize(static_cast<size_t>(AudioOutput::kMaxFramesPerRender * t->channels));
    t->tapOut.resize(t->scratch.size());
    for (auto& c : t->ring) c.data.resize(static_cast<size_t>(kChunkFrames * t->channels));
    t->trackID = track->trackID;
    render_->tracks.push_back(std::move(t));
  }
  makeTapInstances();
  const auto videos = asset_->tracksWithMediaType(MediaType::Video);
  if (!videos.empty() && videos.front()->isDecodable) {
    QSize size = videos.front()->naturalSize.toSize();
    // Pictures wider than 1920 are decoded smaller, within 1920x1080: 3840x1600 becomes 1920x800.
    if (size.width() > 1920) size = size.scaled(QSize(1920, 1080), Qt::KeepAspectRatio);
    render_->video = std::make_unique<VideoTrackDecoder>(*videos.front(), size);
  }
  timebase_.setDuration(asset_->duration().seconds());
  timebase_.setTimeAndRate(0, 0);
  std::weak_ptr<MediaPlayerItem> weak = shared_from_this();
  render_->thread = OwnedThread(QStringLiteral("player video"), [r = render_.get(), weak] { r->run(weak); });
  // Must come before the seek below, which would otherwise be put aside again as too early.
  status_ = Status::ReadyToPlay;
  if (seekBeforeReady_) {
    auto [t, completion] = std::move(*seekBeforeReady_);
    seekBeforeReady_.reset();
    // The end was not known when the seek was asked for.
    seek(MediaTime::minimum(t, asset_->duration()), std::move(completion));
  } else {
    // Even without a request, a seek to the start gets the first picture and audio decoded.
    seek(MediaTime::zero(), {});
  }
  emit statusChanged();
}

MediaTime MediaPlayerItem::duration() const {
  // Invalid until the item is ready, which also tells seekToTime() that it cannot limit a target
  // yet.
  return status_ == Status::ReadyToPlay ? asset_->duration() : MediaTime::invalid();
}

MediaTime MediaPlayerItem::currentTime() const {
  // A seek waiting for the item to become ready already counts as the position.
  if (seekBeforeReady_) return seekBeforeReady_->first;
  return MediaTime::makeWithSeconds(timebase_.time(), 600000);
}

void MediaPlayerItem::setAudioMix(AudioMixPtr mix) {
  audioMix_ = std::move(mix);
  if (!render_) return;  // made with the render state
  // The audio thread uses the taps without a lock, so they must not be replaced while the output
  // runs.
  if (rendering_) emit audioMixChanged();  // the player swaps the taps while its output is stopped
  else makeTapInstances();
}

void MediaPlayerItem::makeTapInstances() {
  if (!render_) return;
  for (auto& t : render_->tracks) {
    t->tap.reset();  // unprepares and finalizes the previous instance
    auto params = audioMix_ ? audioMix_->inputParametersForTrackID(t->trackID) : nullptr;
    if (!params || !params->audioTapProcessor) continue;
    // The track itself is the tap's source: the tap fetches its input from the ring through
    // getSourceAudio().
    t->tap = media_internal::makePreparedTapInstance(params->audioTapProcessor, t.get(), kRate, t->channels,
                                                     AudioOutput::kMaxFramesPerRender);
    if (feedsMeter_) params->audioTapProcessor->setMeteredInstance(t->tap.get());
  }
}

void MediaPlayerItem::addOutput(const PlayerItemVideoOutputPtr& output) {
  if (output) output->item_ = shared_from_this();
}

bool MediaPlayerItem::hasVideo() const { return !asset_->tracksWithMediaType(MediaType::Video).empty(); }

// Has three outcomes: put aside while the item loads, refused with false when there is no render
// state, or filed as a new generation for the decode thread. A completion that is replaced or
// refused is posted rather than called here, so it does not run inside the caller's seek.
void MediaPlayerItem::seek(MediaTime t, std::function<void(bool)> completion) {
  if (pendingSeekCompletion_) {
    // Superseded: the older seek reports that it did not finish.
    auto older = std::move(pendingSeekCompletion_);
    MainQueue::post([older] { older(false); });
  }
  if (status_ == Status::Unknown) {
    if (seekBeforeReady_ && seekBeforeReady_->second) {
      auto older = std::move(seekBeforeReady_->second);
      MainQueue::post([older] { older(false); });
    }
    seekBeforeReady_ = std::make_pair(t, std::move(completion));
    return;
  }
  if (!render_) {
    if (completion) MainQueue::post([completion] { completion(false); });
    return;
  }
  pendingSeekCompletion_ = std::move(completion);
  seekInFlight_ = true;
  // The clock holds at the target until the decoders are there.
  render_->playing.store(false, std::memory_order_release);
  timebase_.setTimeAndRate(t.seconds(), 0);
  {
    std::lock_guard lock(render_->mutex);
    // The request and its number change under one lock, so run() cannot pair a new number with an
    // old target. From the store to wantedGen on, the audio thread discards what was decoded
    // before.
    ++render_->requestGen;
    render_->requestTime = t;
    render_->wantedGen.store(render_->requestGen, std::memory_order_release);
  }
  render_->wake.notify_all();
}

void MediaPlayerItem::seekFinished(uint32_t gen) {
  if (!render_) return;
  MediaTime target;
  {
    std::lock_guard lock(render_->mutex);
    if (gen != render_->requestGen) return;  // a newer request is on its way
    target = render_->requestTime;
  }
  seekInFlight_ = false;
  // The rate is read now, not when the seek began, so a play or pause made meanwhile takes effect
  // here.
  timebase_.setTimeAndRate(target.seconds(), playRate_);
  render_->playing.store(playRate_ > 0, std::memory_order_release);
  if (pendingSeekCompletion_) {
    auto completion = std::move(pendingSeekCompletion_);
    // Cleared before the call, since the completion may itself seek and store a new one. A
    // moved-from std::function is not sure to be empty.
    pendingSeekCompletion_ = {};
    completion(true);
  }
}

bool MediaPlayerItem::isSeeking() const { return seekInFlight_ || seekBeforeReady_.has_value(); }

void MediaPlayerItem::setPlaybackRate(double rate) {
  // Kept even without render state; the end of the first seek applies it.
  playRate_ = rate;
  if (!render_) return;
  bool tempoChange = false;
  MediaTime from;
  {
    std::lock_guard lock(render_->mutex);
    // A pause leaves requestRate alone, so going from 1 to 0 and back to 1 reuses the decoded
    // audio, while going from 1 to 2 must decode again.
    tempoChange = rate > 0 && render_->requestRate != rate;
    if (tempoChange) render_->requestRate = rate;
    from = render_->requestTime;
  }
  if (tempoChange) {
    // The tempo changes from here: decode again from the current time at the new rate. A seek under
    // way keeps its completion.
    if (!seekInFlight_) from = currentTime();
    // Taken out first, or seek() would treat it as superseded and report false.
    auto completion = std::move(pendingSeekCompletion_);
    pendingSeekCompletion_ = {};
    seek(from, std::move(completion));
    return;
  }
  if (seekInFlight_) return;  // the seek's end starts the clock
  // Anchors the clock at its present time, so that the new rate counts from here on.
  timebase_.setTimeAndRate(timebase_.time(), rate);
  render_->playing.store(rate > 0, std::memory_order_release);
}

void MediaPlayerItem::setMuted(bool muted) {
  if (render_) render_->muted.store(muted, std::memory_order_relaxed);
  muted_ = muted;
}

void MediaPlayerItem::setFeedsLevelMeter(bool on) {
  feedsMeter_ = on;
  if (!render_) return;
  for (auto& t : render_->tracks) {
    if (!t->tap) continue;
    AudioProcessingTap* tap = t->tap->tap();
    // Switching off clears the meter only if it still shows this item's instance; another item may
    // have taken it over.
    if (on) tap->setMeteredInstance(t->tap.get());
    else if (tap->meteredInstance() == t->tap.get()) tap->setMeteredInstance(nullptr);
  }
}

// Runs on the audio thread and mixes the tracks by adding to a cleared block. It reads the render
// state through atomics and the rings, without taking Render::mutex.
void MediaPlayerItem::renderAudio(void* context, float* stereo, int64_t frames) {
  auto* r = static_cast<Render*>(context);
  std::memset(stereo, 0, static_cast<size_t>(frames * 2) * sizeof(float));
  if (!r) return;
  const bool playing = r->playing.load(std::memory_order_acquire);
  for (auto& tp : r->tracks) {
    Render::Track& t = *tp;
    if (!playing) {
      t.skipStale();
      continue;
    }
    const float* src = t.scratch.data();
    if (t.tap) {
      AudioBufferList list;
      list.numberBuffers = 1;
      list.buffers[0] = {static_cast<uint32_t>(t.channels), static_cast<uint32_t>(frames * t.channels * sizeof(float)),
                         t.tapOut.data()};
      int64_t framesOut = 0;
      // Has the tap render the block, with the ring as its input.
      t.tap->process(frames, &list, &framesOut);
      if (framesOut == 0) continue;  // the tap rendered nothing: the track is silent in this block
      src = t.tapOut.data();
    } else {
      t.pull(t.scratch.data(), frames, nullptr);
    }
    media_internal::addToStereoMix(stereo, src, t.channels, frames);
  }
  // Muting comes last, so the rings still drain and the taps still run, and sound returns at the
  // right place.
  if (r->muted.load(std::memory_order_relaxed)) std::memset(stereo, 0, static_cast<size_t>(frames * 2) * sizeof(float));
}

std::optional<VideoFrame> MediaPlayerItem::frameForTime(MediaTime t, bool consume) {
  if (!render_ || !render_->video) return std::nullopt;
  std::lock_guard lock(render_->mutex);
  auto& q = render_->frames;
  // Peeking and consuming find the same picture. With 1.00, 1.04 and 1.08 s queued and t at 1.05
  // s, both return 1.04; consuming also drops 1.00 and so makes room for decoding.
  if (consume)
    while (q.size() >= 2 && MediaTime::compare(q[1].time, t) <= 0) q.pop_front();
  if (!q.empty() && MediaTime::compare(q.front().time, t) <= 0) {
    size_t i = 0;
    if (!consume)
      while (i + 1 < q.size() && MediaTime::compare(q[i + 1].time, t) <= 0) ++i;
    if (consume) render_->shown = q.front();
    return q[i];
  }
  // The next picture is not due yet, so the previous one stays. After a seek there may be none.
  return render_->shown;
}

// ---------------------------------------------------------------------------------------------
// PlayerItemVideoOutput

MediaTime PlayerItemVideoOutput::itemTimeForHostTime(double host) const {
  auto item = item_.lock();
  if (!item) return MediaTime::invalid();
  return MediaTime::makeWithSeconds(item->timebase_.timeForHostTime(host), 600000);
}

bool PlayerItemVideoOutput::hasNewPixelBufferForItemTime(MediaTime t) const {
  auto item = item_.lock();
  if (!item) return false;
  // Looks without consuming, so that asking does not change what the copy returns.
  auto f = item->frameForTime(t, false);
  // New means a time other than that of the last copy, so a held picture is reported once.
  return f && !(f->time == lastCopied_ && lastCopied_.isValid());
}

std::optional<VideoFrame> PlayerItemVideoOutput::copyPixelBufferForItemTime(MediaTime t, MediaTime* displayTime) {
  auto item = item_.lock();
  if (!item) return std::nullopt;
  auto f = item->frameForTime(t, true);
  if (f) {
    lastCopied_ = f->time;
    if (displayTime) *displayTime = f->time;
  }
  return f;
}

// ---------------------------------------------------------------------------------------------
// MediaPlayer

MediaPlayer::MediaPlayer(QObject* parent, bool nullAudioSink)
    : QObject(parent), output_(AudioOutput::create(nullAudioSink)) {
  // Looks for the end of the item; it runs only while the rate is above zero.
  auto* timer = new QTimer(this);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(15);
  connect(timer, &QTimer::timeout, this, &MediaPlayer::checkEnd);
  endTimer_ = timer;
}

MediaPlayer::~MediaPlayer() {
  // The callback holds a raw pointer to the item's render state, so the output must stop before
  // the item is let go.
  output_->stop();
  if (item_) item_->rendering_ = false;
  item_.reset();
}

bool MediaPlayer::usesNullAudioSink() const { return output_->isNullSink(); }

void MediaPlayer::replaceCurrentItemWithPlayerItem(MediaPlayerItemPtr item) {
  if (item == item_) return;
  // Stopped first, for the callback still works on the old item's render state.
  output_->stop();
  if (item_) {
    item_->rendering_ = false;
    item_->setPlaybackRate(0);
    item_->setFeedsLevelMeter(false);
    disconnect(item_.get(), nullptr, this, nullptr);
  }
  item_ = std::move(item);
  if (item_) {
    // Stored in the item already, then set again in startOutput, because the render state that
    // takes the values may not exist yet.
    item_->setMuted(muted_);
    item_->setFeedsLevelMeter(feedsMeter_);
    item_->setPlaybackRate(rate_);
    // The render state exists once the item is ready; the output starts then.
    auto startOutput = [this] {
      // An item that failed to load has no render state, and the output then stays stopped.
      if (item_ && item_->render_) {
        item_->setMuted(muted_);
        item_->setFeedsLevelMeter(feedsMeter_);
        item_->setPlaybackRate(rate_);
        output_->start(&MediaPlayerItem::renderAudio, item_->render_.get());
        item_->rendering_ = true;
      }
    };
    connect(item_.get(), &MediaPlayerItem::audioMixChanged, this, [this] {
      output_->stop();
      item_->makeTapInstances();
      output_->start(&MediaPlayerItem::renderAudio, item_->render_.get());
    });
    // An item that is ready will not announce it again, so the output starts at once.
    if (item_->status() == MediaPlayerItem::Status::ReadyToPlay) startOutput();
    else connect(item_.get(), &MediaPlayerItem::statusChanged, this, startOutput);
  }
  emit currentItemChanged();
}

void MediaPlayer::play() { setRate(1.0f); }
void MediaPlayer::pause() { setRate(0.0f); }

void MediaPlayer::setRate(float rate) {
  // Written as a negation so that NaN becomes 0 as well as negative rates.
  if (!(rate > 0)) rate = 0;
  if (rate == rate_) return;
  rate_ = rate;
  if (item_) item_->setPlaybackRate(rate);
  if (rate > 0) static_cast<QTimer*>(endTimer_)->start();
  else static_cast<QTimer*>(endTimer_)->stop();
  emit rateChanged();
}

MediaTime MediaPlayer::currentTime() const { return item_ ? item_->currentTime() : MediaTime::zero(); }

void MediaPlayer::seekToTime(MediaTime time, MediaTime, MediaTime, std::function<void(bool)> completion) {
  // Seeks are always exact: landing on the target lies within any tolerance.
  if (!item_) {
    if (completion) MainQueue::post([completion] { completion(false); });
    return;
  }
  MediaTime t = time.isNumeric() ? time : MediaTime::zero();
  if (MediaTime::compare(t, MediaTime::zero()) < 0) t = MediaTime::zero();
  const MediaTime end = item_->duration();
  // Skipped while the duration is unknown; becomeReady() then limits the waiting target.
  if (end.isNumeric() && MediaTime::compare(t, end) > 0) t = end;
  item_->seek(t, std::move(completion));
}

void MediaPlayer::seekToTime(MediaTime time, std::function<void(bool)> completion) {
  seekToTime(time, MediaTime::positiveInfinity(), MediaTime::positiveInfinity(), std::move(completion));
}

void MediaPlayer::setMuted(bool muted) {
  muted_ = muted;
  if (item_) item_->setMuted(muted);
}

void MediaPlayer::setFeedsLevelMeter(bool on) {
  feedsMeter_ = on;
  if (item_) item_->setFeedsLevelMeter(on);
}

void MediaPlayer::checkEnd() {
  if (!item_ || rate_ <= 0 || item_->status() != MediaPlayerItem::Status::ReadyToPlay) return;
  const double duration = item_->timebase()->duration();
  // The timebase stops at the duration, so the end is reached when the two are equal.
  if (item_->timebase()->time() < duration) return;
  // Holds the item, since a slot connected to rateChanged may replace item_ before the end is
  // announced.
  auto item = item_;
  // Stops the timer, so that the end is announced once; the clock is then set exactly to the end.
  setRate(0);
  item->timebase()->setTimeAndRate(duration, 0);
  emit item->didPlayToEndTime();
}

#include "moc_MediaPlayer.cpp"
