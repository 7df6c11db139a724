/*
 * Runs the player, its items, the video output, audio taps and compositions on fixtures whose
 * picture or tone gives away the time. A typical test waits for an item to be ready, puts it into
 * a player with a null audio sink, seeks to a known time, and then plays or copies pictures.
 * Results arrive later through callbacks and signals, so the tests poll with waitUntil instead of
 * sleeping for a fixed time. Where the running clock is measured, the limits come from host clock
 * readings around the call, so a slow machine does not fail the test.
 */
#include "platform/media/AudioOutput.h"
#include "platform/media/DisplayRefreshSource.h"
#include "platform/media/MediaComposition.h"
#include "platform/media/MediaImageGenerator.h"
#include "platform/media/MediaPlayer.h"

#include "MediaFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <atomic>
#include <cmath>

using namespace mediafixtures;

namespace {

// Exact milliseconds as a fraction over 1000. Comparisons below mix this scale with the frame
// scale of 25, so equality has to mean equal time: 480/1000 is 12/25.
MediaTime ms(int64_t v) { return MediaTime::make(v, 1000); }

// A tap that passes the audio through and records what went by: frame count, peak, the item time
// of the latest slice, and (up to its capacity) the samples of the first channel.
struct RecordingTap {
  // Filled by the process callback while the test reads it, hence the atomics. The sample buffer
  // is plain memory: samples are written first and the count stored after them, so a reader loads
  // the count and looks only below it.
  struct Storage {
    std::atomic<int64_t> frames{0};
    std::atomic<float> peak{0};
    // Stays -1 until a slice with a valid time has come.
    std::atomic<double> lastItemTime{-1};
    // Room for 8 s at 48 kHz, allocated up front so that the process callback does not have to.
    std::vector<float> capture = std::vector<float>(48000 * 8);
    std::atomic<size_t> captured{0};
    uint32_t channels = 0;
  };
  // Null until init has run. The tap owns the object and deletes it in finalize, so this pointer
  // must not be used after the tap is gone.
  Storage* storage = nullptr;
  AudioProcessingTapPtr tap;

  RecordingTap() {
    AudioProcessingTapCallbacks cb;
    // init writes the storage pointer back through this address, so the recorder must not move
    // before then.
    cb.clientInfo = this;
    cb.init = [](AudioTapInstance*, void* client, void** out) {
      auto* self = static_cast<RecordingTap*>(client);
      self->storage = new Storage();
      *out = self->storage;
    };
    cb.finalize = [](AudioTapInstance* t) { delete static_cast<Storage*>(t->storage()); };
    cb.prepare = [](AudioTapInstance* t, int64_t, const AudioStreamFormat& f) {
      // The process callback needs the channel count to walk the interleaved samples, so it is
      // stored here first.
      static_cast<Storage*>(t->storage())->channels = f.channelsPerFrame;
    };
    // Works through the tap's own storage and not through the RecordingTap, which may be destroyed
    // while a player still holds the tap.
    cb.process = [](AudioTapInstance* t, int64_t frames, uint32_t, AudioBufferList* list, int64_t* framesOut, uint32_t*) {
      auto* s = static_cast<Storage*>(t->storage());
      MediaTimeRange range;
      uint32_t flags = 0;
      // Pulls the source audio into the list, which is left unchanged afterwards; that is what
      // passes the sound through.
      t->getSourceAudio(frames, list, &flags, &range, framesOut);
      // The first buffer is read as interleaved floats: channel c of frame f is at f * channels +
      // c, so 512 stereo frames are 1024 values.
      const auto* x = static_cast<const float*>(list->buffers[0].data);
      float peak = s->peak.load();
      for (int64_t i = 0; i < frames * s->channels; ++i) peak = std::max(peak, std::fabs(x[i]));
      s->peak.store(peak);
      s->frames.fetch_add(frames);
      // Audio without a valid time still counts in the frame total and the peak, but is not
      // captured.
      if (range.start.isValid()) {
        s->lastItemTime.store(range.start.seconds());
        size_t at = s->captured.load();
        // Takes the first channel and stops when the buffer is full at 384000 samples; the totals
        // above keep growing after that.
        for (int64_t f = 0; f < frames && at < s->capture.size(); ++f) s->capture[at++] = x[f * s->channels];
        s->captured.store(at);
      }
    };
    tap = AudioProcessingTap::create(cb, AudioTapCreationFlag::PreEffects);
  }
};

// Returns once the status has left Unknown, which includes Failed, so callers that depend on
// success check further. The mix is set before the wait, so the item has its taps from the start.
MediaPlayerItemPtr readyItem(const QString& path, AudioMixPtr mix = nullptr) {
  auto item = MediaPlayerItem::playerItemWithAsset(MediaAsset::assetWithPath(path));
  item->setAudioMix(std::move(mix));
  EXPECT_TRUE(testsupport::waitUntil([&] { return item->status() != MediaPlayerItem::Status::Unknown; }));
  return item;
}

// Seeks with zero tolerance and waits up to 10 s. True means that the completion came and reported
// a finished seek; a seek replaced by a later one gives false, as does a timeout. The optional
// output holds the completion's own value, false if none came.
bool seekAndWait(MediaPlayer& player, MediaTime t, bool* finished = nullptr) {
  bool done = false, result = false;
  player.seekToTime(t, MediaTime::zero(), MediaTime::zero(), [&](bool f) {
    done = true;
    result = f;
  });
  const bool ok = testsupport::waitUntil([&] { return done; }, 10000);
  if (finished) *finished = result;
  return ok && result;
}

TEST(MediaPlayerItem, StatusReadyOrFailed) {
  auto good = readyItem(pattern25());
  EXPECT_EQ(good->status(), MediaPlayerItem::Status::ReadyToPlay);
  // AAC codes sound in blocks of 1024 samples, about 21 ms at 48 kHz, so the length need not be
  // exactly 4 s.
  EXPECT_NEAR(good->duration().seconds(), 4.0, 0.05);
  EXPECT_TRUE(good->hasVideo());
  const QString junk = folder() + "/junk.mp4";
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A thousand equal letters form no container, so opening has to fail although the file exists.
  f.write(QByteArray(1000, 'j'));
  f.close();
  auto bad = MediaPlayerItem::playerItemWithAsset(MediaAsset::assetWithPath(junk));
  // Connected before the wait so that the change is not missed. One signal in all means the item
  // went straight from Unknown to Failed.
  QSignalSpy spy(bad.get(), &MediaPlayerItem::statusChanged);
  ASSERT_TRUE(testsupport::waitUntil([&] { return bad->status() != MediaPlayerItem::Status::Unknown; }));
  EXPECT_EQ(bad->status(), MediaPlayerItem::Status::Failed);
  EXPECT_TRUE(bad->error().isError());
  EXPECT_EQ(spy.count(), 1);
}

TEST(MediaPlayer, ExactSeeksLandOnTheFrameThatHoldsTheTarget) {
  // The second argument selects the null audio sink, so no sound device is needed.
  MediaPlayer player(nullptr, true);
  EXPECT_TRUE(player.usesNullAudioSink());
  auto item = readyItem(pattern25());
  auto output = std::make_shared<PlayerItemVideoOutput>();
  item->addOutput(output);
  player.replaceCurrentItemWithPlayerItem(item);
  // The order mixes jumps back and forth with special places: the last millisecond of the clip
  // (frame 99), a key frame (1000 ms) and a time inside a frame (2019 / 40 = 50.475, so frame 50).
  for (int targetMs : {1520, 40, 3999, 1000, 2019, 0}) {
    SCOPED_TRACE(targetMs);
    ASSERT_TRUE(seekAndWait(player, ms(targetMs)));
    // The clock keeps the requested time and not the frame's start: after a seek to 2019 ms it
    // reads 2019 ms, while the picture shown is the one of 2000 ms.
    EXPECT_EQ(player.currentTime(), ms(targetMs));
    MediaTime shown;
    auto frame = output->copyPixelBufferForItemTime(player.currentTime(), &shown);
    ASSERT_TRUE(frame.has_value());
    const int n = targetMs / 40;
    EXPECT_EQ(shown, MediaTime::make(n, 25));
    EXPECT_NEAR(qRed(frame->image.pixel(32, 32)), patternLevel(n), 4);
    // Copying uses the picture up: the same time must not report it as new again.
    EXPECT_FALSE(output->hasNewPixelBufferForItemTime(player.currentTime()));
  }
}

TEST(MediaPlayer, StepsToPicturesDecodedAheadAndBackShowTheirOwnFrames) {
  MediaPlayer player(nullptr, true);
  auto item = readyItem(pattern25());
  auto output = std::make_shared<PlayerItemVideoOutput>();
  item->addOutput(output);
  player.replaceCurrentItemWithPlayerItem(item);
  ASSERT_TRUE(seekAndWait(player, MediaTime::make(25, 25)));
  // Takes the first picture, so that a new one reported in the loop belongs to a later frame.
  ASSERT_TRUE(output->copyPixelBufferForItemTime(player.currentTime()).has_value());
  // Forward a frame at a time, each already decoded ahead when the step comes; back to one that is
  // not any more; a few frames past those decoded ahead; at once to the next; far on.
  const std::pair<int, bool> steps[] = {{26, true}, {27, true}, {28, true}, {29, true}, {30, true}, {31, true},
                                        {32, true}, {33, true}, {27, false}, {28, true}, {40, false},
                                        {41, false}, {80, false}};
  // The flag tells whether the frame is expected to be decoded before the seek to it is made.
  // Levels wrap on the way: frame 31 has 248, frame 32 has 0.
  for (const auto& [n, decodedAhead] : steps) {
    SCOPED_TRACE(n);
    const MediaTime t = MediaTime::make(n, 25);
    // Waiting here makes sure the step meets a picture already decoded; an earlier seek could take
    // the other route and leave this one untested. Frames marked false are sought at once.
    if (decodedAhead) ASSERT_TRUE(testsupport::waitUntil([&] { return output->hasNewPixelBufferForItemTime(t); }));
    ASSERT_TRUE(seekAndWait(player, t));
    MediaTime shown;
    auto frame = output->copyPixelBufferForItemTime(player.currentTime(), &shown);
    ASSERT_TRUE(frame.has_value());
    // A picture left over from the previous step would show up here with its own time, and in its
    // grey level below.
    EXPECT_EQ(shown, t);
    EXPECT_NEAR(qRed(frame->image.pixel(32, 32)), patternLevel(n), 4);
  }
}

TEST(MediaPlayer, SeekTargetsAreClampedAndSupersededSeeksReportNo) {
  MediaPlayer player(nullptr, true);
  player.replaceCurrentItemWithPlayerItem(readyItem(sineWav()));
  // The clip lasts 3 s, so -2 s becomes 0 and 60 s becomes 3 s. A clamped seek still counts as
  // finished.
  ASSERT_TRUE(seekAndWait(player, ms(-2000)));
  EXPECT_EQ(player.currentTime(), MediaTime::zero());
  ASSERT_TRUE(seekAndWait(player, ms(60000)));
  EXPECT_NEAR(player.currentTime().seconds(), 3.0, 1e-6);

  // Records the order of the completions as well as their results. The three seeks are made back
  // to back, with no wait between them, so that the later ones overtake the earlier.
  std::vector<std::pair<int, bool>> completions;
  player.seekToTime(ms(500), MediaTime::zero(), MediaTime::zero(), [&](bool f) { completions.push_back({1, f}); });
  player.seekToTime(ms(700), MediaTime::zero(), MediaTime::zero(), [&](bool f) { completions.push_back({2, f}); });
  player.seekToTime(ms(900), MediaTime::zero(), MediaTime::zero(), [&](bool f) { completions.push_back({3, f}); });
  ASSERT_TRUE(testsupport::waitUntil([&] { return completions.size() == 3; }));
  // A replaced seek still gets its completion, with false, and before that of the seek that wins.
  EXPECT_EQ(completions[0], std::make_pair(1, false));
  EXPECT_EQ(completions[1], std::make_pair(2, false));
  EXPECT_EQ(completions[2], std::make_pair(3, true));
  EXPECT_EQ(player.currentTime(), ms(900));
}

TEST(MediaPlayer, HeadlessPlaybackAdvancesTheClockAndRunsTheTaps) {
  RecordingTap recorder;
  auto mix = std::make_shared<AudioMix>();
  auto asset = MediaAsset::assetWithPath(pattern25());
  // The track ID is read from a second asset of the same file; the mix refers to the track by that
  // number and not by object.
  auto params = AudioMixInputParameters::audioMixInputParametersWithTrackID(asset->tracksWithMediaType(MediaType::Audio)[0]->trackID);
  params->audioTapProcessor = recorder.tap;
  mix->inputParameters.push_back(params);
  MediaPlayer player(nullptr, true);
  auto item = readyItem(pattern25(), mix);
  auto output = std::make_shared<PlayerItemVideoOutput>();
  item->addOutput(output);
  // Connected before play so that the one rate change is counted.
  QSignalSpy rateSpy(&player, &MediaPlayer::rateChanged);
  player.replaceCurrentItemWithPlayerItem(item);
  ASSERT_TRUE(seekAndWait(player, ms(0)));
  // The clock starts somewhere inside play(); reading the host clock on both sides of each
  // reading bounds the elapsed time however long this thread is kept off the processor.
  const double beforePlay = HostClock::now();
  player.play();
  const double afterPlay = HostClock::now();
  EXPECT_EQ(player.rate(), 1.0f);
  EXPECT_EQ(rateSpy.count(), 1);
  // Two seconds in, with the audio path past its first second.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    // The pointer is tested first because init may not have run yet. 48000 frames are one second
    // of sound.
    return player.currentTime().seconds() >= 1.9 && recorder.storage && recorder.storage->frames.load() > 48000;
  }));
  const double beforeRead = HostClock::now();
  const double t = player.currentTime().seconds();
  const double afterRead = HostClock::now();
  EXPECT_GE(t, 1.9);
  // The clock started no later than afterPlay and was read no earlier than beforeRead. With play
  // between 10.000 and 10.002 and the reading between 11.950 and 11.951, the time must lie from
  // 1.943 to 1.956, slack included. The limit of 4 s is there because the clock stops at the end
  // of the clip.
  EXPECT_GE(t, std::min(4.0, beforeRead - afterPlay) - 0.005);
  EXPECT_LE(t, std::min(4.0, afterRead - beforePlay) + 0.005);
  ASSERT_NE(recorder.storage, nullptr);
  EXPECT_GT(recorder.storage->frames.load(), 48000);
  // The fixture's tone: an eighth of full scale, spread over two channels by ffmpeg's upmix.
  EXPECT_GT(recorder.storage->peak.load(), 0.06);
  // Full amplitude, 0.125, and an equal-power split, 0.125 * 0.707 = 0.088, both fit between the
  // limits; silence or doubled sound does not.
  EXPECT_LT(recorder.storage->peak.load(), 0.15);
  // The taps hear the audio of the clock's time. The audio thread may be behind when the machine
  // is busy; it catches up.
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return std::fabs(recorder.storage->lastItemTime.load() - player.currentTime().seconds()) < 0.3; }, 10000))
      << recorder.storage->lastItemTime.load() << " " << player.currentTime().seconds();
  EXPECT_GT(player.audioOutput()->framesRendered(), 48000);
  // The video output follows the same clock: its item time for a host time lies between the
  // player's readings just before and just after.
  const double before = player.currentTime().seconds();
  const double videoTime = output->itemTimeForHostTime(HostClock::now()).seconds();
  const double after = player.currentTime().seconds();
  // The small margin covers rounding between time values and seconds.
  EXPECT_GE(videoTime, before - 1e-5);
  EXPECT_LE(videoTime, after + 1e-5);
  // Its picture is the one of the clock's time, once the decoder has caught up.
  EXPECT_TRUE(testsupport::waitUntil(
      [&] {
        // Asks again at each poll with the current host time, since the clock moves on while the
        // decoder catches up. 0.2 s is five frames. At the end of the clip it still holds: frame
        // 99 starts at 3.96 s and the clock stands at 4 s.
        auto frame = output->copyPixelBufferForItemTime(output->itemTimeForHostTime(HostClock::now()));
        return frame.has_value() && std::fabs(frame->time.seconds() - player.currentTime().seconds()) < 0.2;
      },
      10000));
  player.pause();
  // Read after the pause, when the clock no longer moves, so the comparisons below can be exact.
  const MediaTime paused = player.currentTime();
  // A stopped clock gives the same time for any host time, now or later.
  EXPECT_EQ(output->itemTimeForHostTime(HostClock::now() + 0.2), paused);
  EXPECT_EQ(player.currentTime(), paused);
}

TEST(MediaPlayer, FasterRatesKeepThePitch) {
  // Sound that is simply played faster would move the tone from 440 Hz to 660 or 880 Hz; the end
  // of the test looks for exactly that.
  for (float rate : {1.5f, 2.0f}) {
    SCOPED_TRACE(rate);
    RecordingTap recorder;
    auto asset = MediaAsset::assetWithPath(sineWav());
    auto mix = std::make_shared<AudioMix>();
    auto params = AudioMixInputParameters::audioMixInputParametersWithTrackID(asset->tracks()[0]->trackID);
    params->audioTapProcessor = recorder.tap;
    mix->inputParameters.push_back(params);
    MediaPlayer player(nullptr, true);
    auto item = readyItem(sineWav(), mix);
    player.replaceCurrentItemWithPlayerItem(item);
    ASSERT_TRUE(seekAndWait(player, ms(0)));
    // Setting a rate also starts playback, so there is no call to play here.
    player.setRate(rate);
    // A new tempo decodes again from the current time; the clock runs once that is done.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !item->isSeeking(); }));
    // Reading the host clock on both sides of each reading bounds the elapsed time however long
    // this thread is kept off the processor; the clock stops at the end (3 s).
    const double h0 = HostClock::now();
    const double start = player.currentTime().seconds();
    const double h1 = HostClock::now();
    // A second at the new rate, or the end.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return player.currentTime().seconds() >= std::min(3.0, start + rate * 1.0); }));
    const double h2 = HostClock::now();
    const double end = player.currentTime().seconds();
    const double h3 = HostClock::now();
    // h2 - h1 is the shortest time that can have passed between the two readings and h3 - h0 the
    // longest. At rate 2 from 0.1 s, a shortest time of 0.5 s demands at least 1.095 s.
    EXPECT_GE(end, std::min(3.0, start + rate * (h2 - h1)) - 0.005) << start;
    EXPECT_LE(end, std::min(3.0, start + rate * (h3 - h0)) + 0.005) << start;
    player.pause();
    // The count is loaded once, after the pause, and the samples below it are then copied.
    const size_t n = recorder.storage->captured.load();
    ASSERT_GT(n, 24000u);
    // Leaves out the first 4800 samples, 0.1 s, where the tempo change may still be settling. The
    // check above leaves at least 19201 samples to measure.
    std::vector<float> x(recorder.storage->capture.begin() + 4800, recorder.storage->capture.begin() + static_cast<long>(n));
    const double at440 = tonePower(x, 48000, 440), shifted = tonePower(x, 48000, 440 * rate);
    EXPECT_GT(at440, 20 * shifted) << at440 << " " << shifted;
  }
}

TEST(MediaPlayer, PlayedToEndStopsAtTheEnd) {
  MediaPlayer player(nullptr, true);
  auto item = readyItem(sineWav());
  player.replaceCurrentItemWithPlayerItem(item);
  // Connected before playback starts, so the single end signal cannot slip by.
  QSignalSpy endSpy(item.get(), &MediaPlayerItem::didPlayToEndTime);
  // Starting at 2.7 s leaves just 0.3 s to play.
  ASSERT_TRUE(seekAndWait(player, ms(2700)));
  player.play();
  ASSERT_TRUE(testsupport::waitUntil([&] { return endSpy.count() == 1; }));
  // The player sets its own rate to 0 at the end; nothing here pauses it.
  EXPECT_EQ(player.rate(), 0.0f);
  EXPECT_NEAR(player.currentTime().seconds(), 3.0, 1e-3);
  player.setMuted(true);
  EXPECT_TRUE(player.isMuted());
}

TEST(DisplayRefreshSource, CallsBackWithNowAndNext) {
  int calls = 0;
  double lastNow = 0, lastNext = 0;
  // Declared after the variables its callback writes to, so it is destroyed before them.
  DisplayRefreshSource source([&](double now, double next) {
    ++calls;
    lastNow = now;
    lastNext = next;
  });
  const double started = HostClock::now();
  source.start();
  EXPECT_TRUE(source.isRunning());
  EXPECT_TRUE(testsupport::waitUntil([&] { return calls >= 5; }));
  source.stop();
  const double stopped = HostClock::now();
  EXPECT_GE(calls, 5);
  // The next time is one refresh period after now, for instance 16.7 ms at 60 Hz.
  EXPECT_NEAR(lastNext - lastNow, 1.0 / source.refreshRate(), 1e-9);
  // "now" is on the host clock.
  EXPECT_GE(lastNow, started - 0.02);
  // The slack of 20 ms is a little more than one period at 60 Hz.
  EXPECT_LE(lastNow, stopped + 0.02);
}

}  // namespace

namespace {

TEST(MediaComposition, PlaysAndGrabsFromItsSegments) {
  auto source = MediaAsset::assetWithPath(pattern25());
  auto comp = MediaComposition::composition();
  // Seconds 1 to 2 of the pattern, at time 0, as the selection playback cuts a span of words.
  ASSERT_TRUE(comp->insertTimeRangeOfAsset({ms(1000), ms(1000)}, source, MediaTime::zero()));
  // The composition's length is that of the inserted second and not the source's 4 s. Source time
  // is composition time plus 1 s.
  EXPECT_EQ(comp->duration(), ms(1000));
  EXPECT_EQ(comp->tracksWithMediaType(MediaType::Video).size(), 1u);
  EXPECT_EQ(comp->tracksWithMediaType(MediaType::Audio).size(), 1u);

  // A composition is accepted wherever an asset is, here by the generator and below by the player
  // item.
  MediaImageGenerator gen(comp);
  gen.setRequestedTimeToleranceBefore(MediaTime::zero());
  gen.setRequestedTimeToleranceAfter(MediaTime::zero());
  MediaTime actual;
  // 0.5 s is source time 1.5 s, and 1.5 / 0.04 = 37.5 falls in frame 37, whose level is 296 mod
  // 256 = 40.
  QImage image = gen.copyImageAtTime(ms(500), &actual, nullptr);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(actual, ms(480));  // source frame 37 starts at 1.48 s
  EXPECT_NEAR(qRed(image.pixel(32, 32)), patternLevel(37), 4);

  MediaPlayer player(nullptr, true);
  auto compItem = MediaPlayerItem::playerItemWithAsset(comp);
  ASSERT_TRUE(testsupport::waitUntil([&] { return compItem->status() == MediaPlayerItem::Status::ReadyToPlay; }));
  auto output = std::make_shared<PlayerItemVideoOutput>();
  compItem->addOutput(output);
  player.replaceCurrentItemWithPlayerItem(compItem);
  ASSERT_TRUE(seekAndWait(player, ms(250)));
  MediaTime shown;
  auto frame = output->copyPixelBufferForItemTime(player.currentTime(), &shown);
  ASSERT_TRUE(frame.has_value());
  // 0.25 s is source time 1.25 s, inside frame 31, which starts at 1.24 s; taking off the 1 s
  // offset gives 240 ms.
  EXPECT_EQ(shown, ms(240));
  EXPECT_NEAR(qRed(frame->image.pixel(32, 32)), patternLevel(31), 4);
  // The end of the composition is the end of playback.
  ASSERT_TRUE(seekAndWait(player, ms(5000)));
  // The seek is clamped to the composition's 1 s, though the source goes on to 4 s.
  EXPECT_EQ(player.currentTime(), ms(1000));
}

}  // namespace

namespace {

TEST(MediaPlayer, SeekBeforeTheItemIsReadyIsKeptAndClamped) {
  MediaPlayer player(nullptr, true);
  // Made without readyItem on purpose of this test: the seeks come while the item is still
  // loading.
  auto item = MediaPlayerItem::playerItemWithAsset(MediaAsset::assetWithPath(sineWav()));
  player.replaceCurrentItemWithPlayerItem(item);
  std::vector<bool> results;
  player.seekToTime(ms(1000), MediaTime::zero(), MediaTime::zero(), [&](bool f) { results.push_back(f); });
  player.seekToTime(ms(9000), MediaTime::zero(), MediaTime::zero(), [&](bool f) { results.push_back(f); });
  ASSERT_TRUE(testsupport::waitUntil([&] { return results.size() == 2; }));
  // The second seek replaces the first even while both are waiting. Its 9 s can be clamped to 3 s
  // only once the length is known.
  EXPECT_EQ(results, (std::vector<bool>{false, true}));
  EXPECT_EQ(player.currentTime(), ms(3000));
}

}  // namespace

namespace {

TEST(MediaPlayer, AnAudioMixGivenWhilePlayingReachesTheTaps) {
  MediaPlayer player(nullptr, true);
  auto item = readyItem(sineWav());
  player.replaceCurrentItemWithPlayerItem(item);
  ASSERT_TRUE(seekAndWait(player, ms(0)));
  player.play();
  // Makes sure that playback is well under way before the mix arrives.
  ASSERT_TRUE(testsupport::waitUntil([&] { return player.currentTime().seconds() > 0.2; }));
  // Destroyed before the player, which may still hold the tap; the running callbacks use the tap's
  // storage and not this object.
  RecordingTap recorder;
  auto mix = std::make_shared<AudioMix>();
  auto params = AudioMixInputParameters::audioMixInputParametersWithTrackID(item->asset()->tracks()[0]->trackID);
  params->audioTapProcessor = recorder.tap;
  mix->inputParameters.push_back(params);
  item->setAudioMix(mix);
  // There is no wait here: the tap has to be initialised by the time setAudioMix returns.
  ASSERT_NE(recorder.storage, nullptr);
  // 4800 frames are 0.1 s at 48 kHz.
  EXPECT_TRUE(testsupport::waitUntil([&] { return recorder.storage->frames.load() > 4800; }));
  // This fixture is mono PCM with no upmix, so the full 0.125 is expected and the limit can be
  // tighter than for the stereo clip.
  EXPECT_GT(recorder.storage->peak.load(), 0.1f);
}

}  // namespace
