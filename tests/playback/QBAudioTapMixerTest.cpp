/*
 * Feeds known samples through the audio tap of a mixer and checks what comes out, and which peaks
 * the meter then reads. A fake source supplies the input, a tap instance processes it with the
 * mixer's routing and gain, and each rendered block leaves a peak with its item time in that
 * instance's ring. The mixer reads the ring of the instance set as metered. Choices reach a tap
 * when it is prepared or through an update call. The last two tests run real files through readers
 * and a writer.
 */
#include "playback/QBAudioTapMixer.h"

#include "model/QBAudioChannel.h"
#include "platform/media/AudioReaders.h"
#include "platform/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

// Hands out per-channel values (channel i = values[i], or with `ramp` values[i] * rampAt(frame))
// with a controllable item time.
class FakeSource : public AudioTapSource {
 public:
  // One value per channel. Its length is also the frame stride used when writing, so it must equal
  // the channel count of the tap.
  std::vector<float> values;
  double itemTime = 0;  // < 0: no valid time range
  bool ramp = false;
  // Runs through -1, -2/3, -1/3, 0, 1/3, 2/3, 1 and starts again after seven frames. Frame 0
  // already has full magnitude, so even a block of one frame reaches the peak.
  static float rampAt(int64_t frame) { return static_cast<float>(frame % 7 - 3) / 3.0f; }
  int getSourceAudio(int64_t frames, AudioBufferList* list, uint32_t*, MediaTimeRange* rangeOut,
                     int64_t* framesOut) override {
    // Writes interleaved samples into the first buffer only, which must have room for frames times
    // channels floats.
    auto* x = static_cast<float*>(list->buffers[0].data);
    const size_t ch = values.size();
    for (int64_t f = 0; f < frames; ++f)
      for (size_t c = 0; c < ch; ++c) x[f * ch + c] = values[c] * (ramp ? rampAt(f) : 1.0f);
    *rangeOut = itemTime < 0 ? MediaTimeRange{MediaTime::invalid(), MediaTime::invalid()}
                             : MediaTimeRange::make(MediaTime::makeWithSeconds(itemTime, 48000), MediaTime::make(frames, 48000));
    *framesOut = frames;
    return 0;
  }
};

AssetTrackPtr audioTrack(uint32_t channels) {
  auto t = std::make_shared<AssetTrack>();
  t->trackID = 3;
  t->mediaType = MediaType::Audio;
  t->channelCount = channels;
  t->sampleRate = 48000;
  return t;
}

// Makes one channel record per flag. A list shorter than the track's channel count is allowed and
// leaves the remaining inputs unrecorded.
QList<QBAudioChannelPtr> records(const std::vector<bool>& enabled) {
  QList<QBAudioChannelPtr> list;
  for (bool e : enabled) {
    auto c = std::make_shared<QBAudioChannel>();
    c->setEnabled(e);
    list.push_back(c);
  }
  return list;
}

// One playing item's use of a mixer's tap, with a float processing format.
struct Harness {
  QBAudioTapMixerPtr mixer;
  // The instance keeps a pointer to this member. Declaring it before the instance means it is
  // destroyed after it, and a Harness must stay where it was built.
  FakeSource source;
  std::unique_ptr<AudioTapInstance> instance;
  uint32_t channels;

  bool planar;

  Harness(QBAudioTapMixerPtr m, uint32_t ch, bool isFloat = true, bool planarBuffers = false)
      : mixer(std::move(m)), channels(ch), planar(planarBuffers) {
    // Several harnesses can be built on one mixer; each makes its own instance on the shared
    // processor.
    instance = std::make_unique<AudioTapInstance>(mixer->mixInputParameters()->audioTapProcessor, &source);
    AudioStreamFormat fmt;
    fmt.sampleRate = 48000;
    fmt.channelsPerFrame = ch;
    fmt.isFloat = isFloat;
    fmt.bitsPerChannel = isFloat ? 32 : 16;
    fmt.isNonInterleaved = planar;
    // 512 is the largest block this instance accepts, and preparing is also when it takes over the
    // mixer's stored choices.
    instance->prepare(512, fmt);
    // The newest harness takes over the meter. A test with two of them must set the one it wants
    // to read.
    mixer->mixInputParameters()->audioTapProcessor->setMeteredInstance(instance.get());
    source.values.assign(ch, 0.0f);
  }
  // Renders `frames` frames of the given per-channel input and returns the first output frame.
  std::vector<float> render(std::vector<float> input, int64_t frames = 64, double itemTime = 0) {
    // This helper hands over one interleaved buffer whatever the harness was prepared for, so it
    // suits the harnesses that are not planar.
    source.values = std::move(input);
    source.itemTime = itemTime;
    std::vector<float> out(static_cast<size_t>(frames * channels), 0.0f);
    AudioBufferList list;
    list.numberBuffers = 1;
    // The size is in bytes for all channels together: 64 stereo frames are 64 * 2 * 4 = 512 bytes.
    list.buffers[0] = {channels, static_cast<uint32_t>(out.size() * sizeof(float)), out.data()};
    int64_t framesOut = 0;
    instance->process(frames, &list, &framesOut);
    return {out.begin(), out.begin() + channels};
  }
  // Renders `frames` frames into interleaved or per-channel buffers, as prepared, and returns every
  // output frame interleaved.
  std::vector<float> renderAll(std::vector<float> input, int64_t frames) {
    source.values = std::move(input);
    // No expected output comes near -9, so a sample the tap failed to write shows up in the
    // comparison.
    std::vector<float> out(static_cast<size_t>(frames * channels), -9.0f);
    AudioBufferList list;
    if (planar) {
      list.numberBuffers = channels;
      // All channels share one block of memory, one after another: with 67 frames, channel 1
      // starts at sample 67.
      for (uint32_t c = 0; c < channels; ++c)
        list.buffers[c] = {1, static_cast<uint32_t>(frames * sizeof(float)), out.data() + c * frames};
    } else {
      list.numberBuffers = 1;
      list.buffers[0] = {channels, static_cast<uint32_t>(out.size() * sizeof(float)), out.data()};
    }
    int64_t framesOut = 0;
    instance->process(frames, &list, &framesOut);
    if (!planar) return out;
    // Both layouts come back in the same order, so callers can use f * channels + c for either.
    std::vector<float> interleaved(out.size());
    for (int64_t f = 0; f < frames; ++f)
      for (uint32_t c = 0; c < channels; ++c) interleaved[f * channels + c] = out[c * frames + f];
    return interleaved;
  }
};

// Each row gives the channel records, the downmix choice and one input frame with the output it
// must produce. Sound goes to the first two outputs at most; further ones must be silent.
TEST(QBAudioTapMixerRouting, TableOfLayouts) {
  struct Case {
    const char* name;
    uint32_t channels;
    std::vector<bool> enabled;
    bool mono;
    std::vector<float> in;
    std::vector<float> out;
  };
  // In mono each enabled input gets an equal share: for 5.1 with three enabled, (.1 + .3 + .5) / 3
  // = .3. Unrecorded inputs count as enabled. With two disabled records and four inputs the share
  // is 1/2, so (.3 + .5) / 2 = .4. With one enabled record the share is 1, so .1 + .3 + .5 = .9.
  const std::vector<Case> cases = {
      {"stereo straight", 2, {true, true}, false, {0.2f, 0.4f}, {0.2f, 0.4f}},
      {"stereo mono", 2, {true, true}, true, {0.2f, 0.4f}, {0.3f, 0.3f}},
      {"stereo mono, right disabled", 2, {true, false}, true, {0.2f, 0.4f}, {0.2f, 0.2f}},
      {"stereo straight, left disabled", 2, {false, true}, false, {0.2f, 0.4f}, {0.0f, 0.4f}},
      {"mono track straight", 1, {true}, false, {0.5f}, {0.5f}},
      {"mono track downmix", 1, {true}, true, {0.5f}, {0.5f}},
      {"mono track disabled", 1, {false}, true, {0.5f}, {0.0f}},
      {"5.1 straight", 6, {true, true, true, true, true, true}, false, {.1f, .2f, .3f, .4f, .5f, .6f}, {.1f, .2f, 0, 0, 0, 0}},
      {"5.1 mono, three enabled", 6, {true, false, true, false, true, false}, true, {.1f, .2f, .3f, .4f, .5f, .6f},
       {.3f, .3f, 0, 0, 0, 0}},
      {"unrecorded inputs, none enabled", 4, {false, false}, true, {.1f, .2f, .3f, .5f}, {.4f, .4f, 0, 0}},
      {"unrecorded inputs, one enabled", 4, {true, false}, true, {.1f, .2f, .3f, .5f}, {.9f, .9f, 0, 0}},
      {"unrecorded inputs straight", 3, {}, false, {.1f, .2f, .3f}, {.1f, .2f, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mixer = QBAudioTapMixer::initWithAudioAssetTrack(audioTrack(c.channels), records(c.enabled));
    // Downmix is on in a new mixer, so the straight rows depend on the update call below.
    EXPECT_TRUE(mixer->monoDownmix());
    mixer->updateMonoDownmix(c.mono);
    Harness h(mixer, c.channels);
    auto out = h.render(c.in);
    ASSERT_EQ(out.size(), c.out.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.out[i], 1e-6) << "output " << i;
  }
}

// Every frame of a block (not only the first, and whatever the block's length) gets the routing, in
// both buffer layouts, and the peak is that of everything written.
TEST(QBAudioTapMixerRouting, EveryFrameInBothBufferLayouts) {
  struct Case {
    const char* name;
    uint32_t channels;
    bool mono;
    int64_t gainDb;
    std::vector<float> in;
    std::vector<float> firstFrame;  // the output for the input values themselves
  };
  // Decibels to linear factor: 10^(6/20) is about 1.995.
  const float g6 = std::pow(10.0f, 6.0f / 20.0f);
  const std::vector<Case> cases = {
      {"mono track", 1, true, 0, {0.5f}, {0.5f}},
      {"mono track +6 dB", 1, false, 6, {-0.25f}, {-0.25f * g6}},
      {"stereo mono", 2, true, 0, {0.2f, 0.6f}, {0.4f, 0.4f}},
      {"stereo straight +6 dB", 2, false, 6, {0.2f, -0.4f}, {0.2f * g6, -0.4f * g6}},
      {"5.1 mono", 6, true, 0, {.1f, .2f, .3f, .4f, .5f, .6f}, {.35f, .35f, 0, 0, 0, 0}},
      {"5.1 straight", 6, false, 0, {.1f, .2f, .3f, .4f, .5f, .6f}, {.1f, .2f, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    for (bool planar : {false, true}) {
      // One frame, an odd length that no group of 2, 4 or 8 divides, and the full prepared size:
      // leftover frames at the end of a block must be routed like the others.
      for (int64_t frames : {int64_t{1}, int64_t{67}, int64_t{512}}) {
        SCOPED_TRACE(std::string(c.name) + (planar ? ", planar, " : ", interleaved, ") + std::to_string(frames) + " frames");
        // A new mixer and tap for every combination, so the peak read at the end comes from this
        // one block.
        auto mixer = QBAudioTapMixer::initWithAudioAssetTrack(audioTrack(c.channels), records(std::vector<bool>(c.channels, true)));
        mixer->updateMonoDownmix(c.mono);
        mixer->updateGainDb(c.gainDb);
        Harness h(mixer, c.channels, true, planar);
        h.source.ramp = true;
        const auto out = h.renderAll(c.in, frames);
        float peak = 0;
        for (int64_t f = 0; f < frames; ++f) {
          for (uint32_t ch = 0; ch < c.channels; ++ch) {
            // Routing and gain only multiply and add, so scaling the input by the ramp scales the
            // output by the same factor.
            const float expected = c.firstFrame[ch] * FakeSource::rampAt(f);
            ASSERT_NEAR(out[f * c.channels + ch], expected, 1e-5) << "frame " << f << " channel " << ch;
            peak = std::max(peak, std::fabs(expected));
          }
        }
        EXPECT_NEAR(mixer->outputPeakUpToItemTime(1), peak, 1e-5);
      }
    }
  }
}

TEST(QBAudioTapMixerRouting, FullChannelVolume) {
  // The share is 1 divided by the number of enabled records. When none is enabled, it is 1 divided
  // by the inputs without a record: 5 - 2 = 3 gives 1/3, and 2 - 2 = 0 gives 0 instead of a
  // division by zero.
  EXPECT_FLOAT_EQ(QBAudioTapMixer::fullChannelVolumeFromChannelData(records({true, true, true}), 3), 1.0f / 3);
  EXPECT_FLOAT_EQ(QBAudioTapMixer::fullChannelVolumeFromChannelData(records({true, false}), 2), 1.0f);
  EXPECT_FLOAT_EQ(QBAudioTapMixer::fullChannelVolumeFromChannelData(records({false, false}), 5), 1.0f / 3);
  EXPECT_FLOAT_EQ(QBAudioTapMixer::fullChannelVolumeFromChannelData(records({false, false}), 2), 0.0f);
}

// Changes the mixer while one prepared tap goes on rendering the same input, so each difference in
// output comes from the call just before it.
TEST(QBAudioTapMixerRouting, LiveChangesReachThePlayingTap) {
  auto channels = records({true, true});
  auto mixer = QBAudioTapMixer::initWithAudioAssetTrack(audioTrack(2), channels);
  Harness h(mixer, 2);
  // Both channels are enabled, so each side gets (0.2 + 0.4) / 2.
  EXPECT_NEAR(h.render({0.2f, 0.4f})[0], 0.3f, 1e-6);
  // Turning downmix off restores the straight routes and clears the cross routes.
  mixer->updateMonoDownmix(false);
  auto out = h.render({0.2f, 0.4f});
  EXPECT_NEAR(out[0], 0.2f, 1e-6);
  EXPECT_NEAR(out[1], 0.4f, 1e-6);
  // A disabled channel is silent with or without downmix.
  channels[1]->setEnabled(false);
  // The tap is already prepared, so the edited record alone would not change what it plays; this
  // call carries the change over.
  mixer->updateInputChannel(1, false);
  out = h.render({0.2f, 0.4f});
  EXPECT_NEAR(out[1], 0.0f, 1e-6);
  mixer->updateMonoDownmix(true);
  out = h.render({0.2f, 0.4f});
  // With one channel left its share is 1 and not 1/2, so its full 0.2 goes to both sides.
  EXPECT_NEAR(out[0], 0.2f, 1e-6);
  EXPECT_NEAR(out[1], 0.2f, 1e-6);
  // The plain setters only store.
  mixer->setMonoDownmix(false);
  mixer->setGainDb(6);
  // Had the stored choices reached this tap, the right side would be silent, because its channel
  // is disabled and downmix is off.
  EXPECT_NEAR(h.render({0.2f, 0.4f})[1], 0.2f, 1e-6);
  EXPECT_FALSE(mixer->monoDownmix());
  EXPECT_EQ(mixer->gainDb(), 6);
}

// What the plain setters store and what records say without an update call reach the next
// preparation, on the main thread or on a reader's own thread, and leave prepared taps alone.
TEST(QBAudioTapMixerRouting, StoredChoicesReachATapPreparedLater) {
  auto channels = records({true, true});
  auto mixer = QBAudioTapMixer::initWithAudioAssetTrack(audioTrack(2), channels);
  // Prepared before any setter is called, so it holds the mono routing at 0 dB until an update
  // call arrives.
  Harness playing(mixer, 2);
  mixer->setMonoDownmix(false);
  mixer->setGainDb(6);
  const float gain = 1.9953f;
  auto out = playing.render({0.2f, 0.4f});
  EXPECT_NEAR(out[0], 0.3f, 1e-6);  // still the mono routing without gain
  EXPECT_NEAR(out[1], 0.3f, 1e-6);

  // A second tap on the same mixer, prepared after the setters, starts with straight routing and
  // the 6 dB gain.
  Harness later(mixer, 2);
  out = later.render({0.2f, 0.4f});
  EXPECT_NEAR(out[0], 0.2f * gain, 1e-4);
  EXPECT_NEAR(out[1], 0.4f * gain, 1e-4);

  // A record edited without an update call.
  channels[1]->setEnabled(false);
  // Preparing reads the channel records again, so the disabled right channel is silent here
  // although nothing was announced.
  Harness afterEdit(mixer, 2);
  out = afterEdit.render({0.2f, 0.4f});
  EXPECT_NEAR(out[0], 0.2f * gain, 1e-4);
  EXPECT_NEAR(out[1], 0.0f, 1e-6);

  // A reader preparing on its own thread takes the choices the setters stored.
  mixer->setGainDb(0);
  std::vector<float> offThread;
  // Source and instance live and end inside the thread. The instance is not set as metered, so the
  // meter stays with the harness built last.
  std::thread reader([&] {
    FakeSource source;
    source.values = {0.2f, 0.4f};
    AudioStreamFormat fmt;
    fmt.sampleRate = 48000;
    fmt.channelsPerFrame = 2;
    AudioTapInstance instance(mixer->mixInputParameters()->audioTapProcessor, &source);
    instance.prepare(512, fmt);
    // Filled with -1, so the 0 expected on the right must have been written by the tap.
    offThread.assign(2 * 16, -1.0f);
    AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {2, static_cast<uint32_t>(offThread.size() * sizeof(float)), offThread.data()};
    int64_t framesOut = 0;
    instance.process(16, &list, &framesOut);
  });
  // The samples may be read only after the join, which ends the thread and makes its writes
  // visible here.
  reader.join();
  EXPECT_NEAR(offThread[0], 0.2f, 1e-6);
  EXPECT_NEAR(offThread[1], 0.0f, 1e-6);

  // An update call reaches every prepared tap.
  mixer->updateMonoDownmix(true);
  // The update brings over more than the downmix flag. The two later taps lose their 6 dB, since 0
  // dB is stored by now, and the first one learns that the right channel is disabled. All three
  // therefore give 0.2 on both sides.
  for (Harness* h : {&playing, &later, &afterEdit}) {
    out = h->render({0.2f, 0.4f});
    EXPECT_NEAR(out[0], 0.2f, 1e-6);
    EXPECT_NEAR(out[1], 0.2f, 1e-6);
  }
}

TEST(QBAudioTapMixerGain, MasterVolumeFromWholeDecibels) {
  // Each factor is 10^(dB / 20): 12 dB gives 3.981, and -12 dB its inverse, 0.2512.
  const std::vector<std::pair<int64_t, float>> cases = {{0, 1.0f}, {6, 1.9953f}, {-6, 0.50119f}, {12, 3.981f}, {-12, 0.2512f}};
  auto mixer = QBAudioTapMixer::initWithAudioAssetTrack(audioTrack(2), records({true, true}));
  // With straight routing the first output is the left input times the gain, without any share of
  // the right one.
  mixer->updateMonoDownmix(false);
  Harness h(mixer, 2);
  for (auto [db, volume] : cases) {
    SCOPED_TRACE(db);
    mixer->updateGainDb(db);
    EXPECT_EQ(mixer->gainDb(), db);
    EXPECT_NEAR(mixer->currentRouting(2).masterVolume, volume, 5e-4);
    EXPECT_NEAR(h.render({0.25f, 0.1f})[0], 0.25f * volume, 2e-4);
  }
}

// Goes through the life of ring slots with one mono tap: nothing written, read once, unknown time,
// too early, much too early and overwritten. The order matters, because each step relies on the
// reads before it having used up the earlier slots.
TEST(QBAudioTapMixerPeaks, RingCases) {
  auto mixer = QBAudioTapMixer::initWithAudioAssetTrack(audioTrack(1), records({true}));
  Harness h(mixer, 1);
  // Nothing new: 0, index unchanged.
  EXPECT_EQ(mixer->outputPeakUpToItemTime(10), 0.0f);
  EXPECT_EQ(mixer->meteredStorage()->readIndex, 0u);

  // Peaks are linear magnitudes of the output.
  h.render({-0.5f}, 64, 1.0);
  h.render({0.25f}, 64, 1.1);
  // One read takes all slots that are due and returns the largest magnitude, here 0.5 from the
  // negative block.
  EXPECT_FLOAT_EQ(mixer->outputPeakUpToItemTime(1.2), 0.5f);
  // Slots count once: the same question asked again finds nothing new.
  EXPECT_EQ(mixer->outputPeakUpToItemTime(1.2), 0.0f);

  // An unknown item time counts for any asked time of 0 or more.
  h.render({0.3f}, 64, -1);
  EXPECT_FLOAT_EQ(mixer->outputPeakUpToItemTime(0), 0.3f);

  // At most 1 s ahead: kept for the next call; more than 1 s ahead: dropped.
  h.render({0.4f}, 64, 5.5);  // 0.5 s after 5.0
  EXPECT_EQ(mixer->outputPeakUpToItemTime(5.0), 0.0f);
  // The slot held back by the read at 5.0 is delivered once its own time is asked for.
  EXPECT_FLOAT_EQ(mixer->outputPeakUpToItemTime(5.5), 0.4f);
  h.render({0.6f}, 64, 7.0);  // 2 s after 5.0
  h.render({0.1f}, 64, 5.0);
  // The slot at 7.0 comes first in the ring. Dropping it, not waiting for it, lets the 0.1 behind
  // it count in the same read.
  EXPECT_FLOAT_EQ(mixer->outputPeakUpToItemTime(5.0), 0.1f);
  EXPECT_EQ(mixer->outputPeakUpToItemTime(9.0), 0.0f);  // the dropped slot does not come back

  // 300 slots without a read: only the newest 256 count.
  for (int i = 0; i < 300; ++i) h.render({i < 44 ? 0.9f : 0.2f}, 16, 20.0);
  // The newest 256 of 300 blocks are numbers 44 to 299, all at 0.2. The 44 louder ones before them
  // were overwritten and must not show.
  EXPECT_FLOAT_EQ(mixer->outputPeakUpToItemTime(20.0), 0.2f);
}

TEST(QBAudioTapMixerPeaks, PositiveGainGoesAboveFullScale) {
  auto mixer = QBAudioTapMixer::initWithAudioAssetTrack(audioTrack(1), records({true}));
  mixer->updateGainDb(6);
  Harness h(mixer, 1);
  h.render({0.9f}, 64, 0.0);
  // The meter is not cut off at 1: 0.9 * 1.9953 is about 1.8, which lets it show an overload.
  EXPECT_NEAR(mixer->outputPeakUpToItemTime(0), 0.9f * 1.9953f, 1e-3);
}

// Prepares the tap for 16-bit integers, although the mix works on floats. The output must be
// silent and the ring untouched.
TEST(QBAudioTapMixerPeaks, FormatsTheMixCannotHandleGiveSilenceAndNoPeaks) {
  auto mixer = QBAudioTapMixer::initWithAudioAssetTrack(audioTrack(2), records({true, true}));
  Harness h(mixer, 2, /*isFloat*/ false);
  auto out = h.render({0.5f, 0.5f});
  EXPECT_EQ(out[0], 0.0f);
  // The write counter shows that no slot was written at all, whereas a slot holding a peak of 0
  // would read the same on the meter.
  EXPECT_EQ(mixer->meteredStorage()->writeCounter.load(), 0u);
  EXPECT_EQ(mixer->outputPeakUpToItemTime(100), 0.0f);
}

// The audio callback may not log (logging locks and allocates): a failed render is logged by the
// main thread's next meter read, and that slice gets no peak.
QStringList g_warnings;
// Qt takes a plain function pointer as handler, so the captured texts go into a global list; other
// message types are dropped.
void captureWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg) g_warnings << text;
}

TEST(QBAudioTapMixerPeaks, AFailedRenderIsLoggedOffTheAudioThread) {
  auto mixer = QBAudioTapMixer::initWithAudioAssetTrack(audioTrack(1), records({true}));
  Harness h(mixer, 1);
  g_warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
  // 1024 frames against the 512 prepared makes the render fail inside the callback.
  h.render({0.5f}, 1024, 0);  // more frames than the tap was prepared for
  // Copied before the meter read, because that read is what writes the warning.
  const QStringList duringRender = g_warnings;
  const float peak = mixer->outputPeakUpToItemTime(100);
  // Restored before the checks, so the messages of this test's end and of later tests go to the
  // handler they had before.
  qInstallMessageHandler(previous);
  EXPECT_TRUE(duringRender.isEmpty());
  EXPECT_EQ(g_warnings, QStringList{"AudioUnitRender(): -50"});
  EXPECT_EQ(peak, 0.0f);
  // The failed block must not take a slot, so the counter stays at 0.
  EXPECT_EQ(mixer->meteredStorage()->writeCounter.load(), 0u);
}

TEST(QBAudioTapMixerPeaks, EachItemHasItsOwnRingAndOnlyTheMeteredOneFeedsTheMeter) {
  auto mixer = QBAudioTapMixer::initWithAudioAssetTrack(audioTrack(1), records({true}));
  Harness main(mixer, 1);
  Harness selection(mixer, 1);
  // Building the second harness moved the meter to it, so it is set back to the main one here.
  mixer->mixInputParameters()->audioTapProcessor->setMeteredInstance(main.instance.get());
  selection.render({0.8f}, 64, 0);
  main.render({0.1f}, 64, 0);
  // Both blocks are due at time 1. Reading 0.8 would mean the other item's ring was used or the
  // two were shared.
  EXPECT_FLOAT_EQ(mixer->outputPeakUpToItemTime(1), 0.1f);
  // Without a metered item the meter reads 0.
  main.instance.reset();
  // With the metered instance gone the reading is 0. The unread 0.8 of the remaining instance must
  // not take its place.
  EXPECT_EQ(mixer->outputPeakUpToItemTime(1), 0.0f);
}

// Reads a real file with two audio tracks through one mixer each and mixes them to mono. The 440
// and 1000 Hz powers then tell which track came through.
TEST(QBAudioTapMixerConversion, FloatReaderWithOnlyTrackTwoEnabledCarriesOnlyItsTone) {
  auto asset = MediaAsset::assetWithPath(mediafixtures::twoTrackFile());
  auto audio = asset->tracksWithMediaType(MediaType::Audio);
  ASSERT_EQ(audio.size(), 2u);
  auto mix = std::make_shared<AudioMix>();
  std::vector<QBAudioTapMixerPtr> mixers;
  for (size_t i = 0; i < audio.size(); ++i) {
    // Both channel records follow the track's index, so the first track is fully off and the
    // second fully on. The vector keeps every mixer alive until the reading is done.
    mixers.push_back(QBAudioTapMixer::initWithAudioAssetTrack(audio[i], records({i == 1, i == 1})));
    mix->inputParameters.push_back(mixers.back()->mixInputParameters());
  }
  AudioMixReader reader(asset, audio, mix, 48000, 1);
  ASSERT_TRUE(reader.startReading());
  std::vector<float> mono;
  while (auto buf = reader.copyNextSampleBuffer()) mono.insert(mono.end(), buf->floatSamples.begin(), buf->floatSamples.end());
  // The loop also ends when a read fails, so the status has to show that the whole file was read.
  ASSERT_EQ(reader.status(), MediaReaderStatus::Completed);
  const double p440 = mediafixtures::tonePower(mono, 48000, 440), p1000 = mediafixtures::tonePower(mono, 48000, 1000);
  EXPECT_GT(p1000, 1e-4);
  // A factor of 1e-4 in power means the 440 Hz tone lies at least 40 dB below the other.
  EXPECT_LT(p440, p1000 * 1e-4);
}

}  // namespace

namespace {

// Takes the same choice of tracks through the whole conversion: read and mix, write a new file,
// then open that file and measure its tones.
TEST(QBAudioTapMixerConversion, ConvertedFileCarriesOnlyTheEnabledTrack) {
  auto asset = MediaAsset::assetWithPath(mediafixtures::twoTrackFile());
  auto audio = asset->tracksWithMediaType(MediaType::Audio);
  auto mix = std::make_shared<AudioMix>();
  std::vector<QBAudioTapMixerPtr> mixers;
  for (size_t i = 0; i < audio.size(); ++i) {
    mixers.push_back(QBAudioTapMixer::initWithAudioAssetTrack(audio[i], records({i == 1, i == 1})));
    mix->inputParameters.push_back(mixers.back()->mixInputParameters());
  }
  // Only the tracks with an enabled channel are read, through their mixers.
  AudioMixReader reader(asset, {audio[1]}, mix);
  const QString out = mediafixtures::folder() + "/track2.m4a";
  AudioFileWriter writer;
  ASSERT_TRUE(writer.startWriting(out));
  ASSERT_TRUE(reader.startReading());
  while (auto buf = reader.copyNextSampleBuffer())
    ASSERT_TRUE(writer.appendSamples(buf->floatSamples.data(), buf->frames, buf->channels, buf->sampleRate));
  // The file must be finished before it is opened below.
  ASSERT_TRUE(writer.finishWriting());

  auto converted = MediaAsset::assetWithPath(out);
  auto track = converted->tracksWithMediaType(MediaType::Audio);
  ASSERT_EQ(track.size(), 1u);
  // The reader was given no rate or channel count, and the written track is expected to be mono at
  // 32000 Hz.
  EXPECT_EQ(track[0]->channelCount, 1u);
  EXPECT_EQ(track[0]->sampleRate, 32000);
  AudioTrackReader check(converted, track[0]);
  ASSERT_TRUE(check.startReading());
  std::vector<float> mono;
  // Dividing by 32768 brings 16-bit samples into the range from -1 up to just below 1.
  while (auto buf = check.copyNextSampleBuffer())
    for (int16_t s : buf->int16Samples) mono.push_back(s / 32768.0f);
  // 80000 samples at 32000 Hz are 2.5 s, so a file cut short fails here before its tones are
  // measured.
  ASSERT_GT(mono.size(), 80000u);
  const double p1000 = mediafixtures::tonePower(mono, 32000, 1000), p440 = mediafixtures::tonePower(mono, 32000, 440);
  EXPECT_GT(p1000, 1e-4);
  // The limit is ten times looser than in the float test, as these samples went through an encoded
  // file.
  EXPECT_LT(p440, p1000 * 1e-3);
}

}  // namespace
