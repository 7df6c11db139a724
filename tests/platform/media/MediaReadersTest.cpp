/*
 * Drives the audio readers and the writer over small generated media files and compares the
 * samples that come out with what went in. A reader is given an asset and its tracks, may take a
 * time range, is started once, and then hands out buffers or blocks until it runs dry, when its
 * status tells completion from cancellation or failure. The helpers below drain a reader into one
 * interleaved vector, and the tests check frame counts, tone power or exact values on it. The
 * writer takes the mixer's buffers in the same pull loop, and its file is then probed from
 * outside.
 */
#include "platform/media/AudioReaders.h"
#include "platform/media/MediaComposition.h"

#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>

using namespace mediafixtures;

namespace {

// The value counts thousandths of a second, so at 48 kHz each unit is exactly 48 frames and ranges
// built from it fall on whole samples.
MediaTime ms(int64_t v) { return MediaTime::make(v, 1000); }

// Starts the reader and drains it. The result is interleaved, so its size is frames times
// channels, while the optional count is in frames. EXPECT is used because the ASSERT macros need a
// function returning void; a failed start is reported and the loop still runs.
std::vector<int16_t> readAllInt16(AudioTrackReader& reader, int64_t* frames = nullptr) {
  std::vector<int16_t> all;
  int64_t total = 0;
  EXPECT_TRUE(reader.startReading());
  while (auto buf = reader.copyNextSampleBuffer()) {
    all.insert(all.end(), buf->int16Samples.begin(), buf->int16Samples.end());
    total += buf->frames;
  }
  if (frames) *frames = total;
  return all;
}

// Picks every channels-th sample from index c: with two channels and c = 0, {L0, R0, L1, R1} gives
// {L0, L1}.
std::vector<float> channel(const std::vector<float>& interleaved, int channels, int c) {
  std::vector<float> out;
  for (size_t i = c; i < interleaved.size(); i += channels) out.push_back(interleaved[i]);
  return out;
}

std::vector<float> readAllFloat(AudioMixReader& reader) {
  std::vector<float> all;
  EXPECT_TRUE(reader.startReading());
  while (auto buf = reader.copyNextSampleBuffer()) all.insert(all.end(), buf->floatSamples.begin(), buf->floatSamples.end());
  return all;
}

TEST(AudioTrackReader, SixteenBitSamplesWithTheTracksOwnFormat) {
  auto asset = MediaAsset::assetWithPath(sineWav());
  AudioTrackReader reader(asset, asset->tracksWithMediaType(MediaType::Audio).front());
  int64_t frames = 0;
  auto samples = readAllInt16(reader, &frames);
  EXPECT_EQ(reader.status(), MediaReaderStatus::Completed);
  EXPECT_EQ(reader.channels(), 1);
  EXPECT_EQ(reader.sampleRate(), 48000);
  EXPECT_EQ(frames, 3 * 48000);
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  // An eighth of 32768 is 4096; the margin of 50 leaves room for samples that miss the crest of
  // the wave.
  EXPECT_NEAR(peak, 4096, 50);  // the tone is at an eighth of full scale
}

TEST(AudioTrackReader, TimeRangeIsExactToTheSample) {
  auto asset = MediaAsset::assetWithPath(twoTrackFile());
  auto track = asset->tracksWithMediaType(MediaType::Audio)[1];
  AudioTrackReader whole(asset, track);
  auto all = readAllInt16(whole);
  AudioTrackReader part(asset, track);
  part.setTimeRange({ms(1234), ms(500)});
  int64_t frames = 0;
  auto piece = readAllInt16(part, &frames);
  // 500 ms at 48 frames per ms is 24000 frames. One frame more or less is a failure, and the
  // offset below relies on the same arithmetic.
  ASSERT_EQ(frames, 24000);
  // The range starts at frame 1234 * 48 = 59232. With two interleaved samples per frame, that is
  // index 118464 in the whole read.
  const size_t offset = static_cast<size_t>(1234 * 48) * 2;
  // std::equal walks the full length of the piece, so the whole read must reach at least that far
  // or the comparison would run past its end.
  ASSERT_LE(offset + piece.size(), all.size());
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), all.begin() + static_cast<long>(offset)));
}

TEST(AudioTrackReader, FailsOnUnreadableMediaAndStopsWhenCancelled) {
  auto missing = MediaAsset::assetWithPath(folder() + "/nothing-here.wav");
  // The missing file has no track to offer, so the reader gets null. Construction must still
  // succeed; the failure is reported by startReading, the status and the error.
  AudioTrackReader bad(missing, nullptr);
  EXPECT_FALSE(bad.startReading());
  EXPECT_EQ(bad.status(), MediaReaderStatus::Failed);
  EXPECT_TRUE(bad.error().isError());

  auto asset = MediaAsset::assetWithPath(sineWav());
  AudioTrackReader reader(asset, asset->tracksWithMediaType(MediaType::Audio).front());
  ASSERT_TRUE(reader.startReading());
  // One buffer is taken first so that the cancel lands in the middle of the file. The end that
  // follows must then read as Cancelled, not as Completed.
  ASSERT_TRUE(reader.copyNextSampleBuffer().has_value());
  reader.cancelReading();
  EXPECT_FALSE(reader.copyNextSampleBuffer().has_value());
  EXPECT_EQ(reader.status(), MediaReaderStatus::Cancelled);
}

TEST(AudioTrackReader, CompositionTrackWithScaledSegmentAndGap) {
  auto source = MediaAsset::assetWithPath(sineWav());
  auto comp = MediaComposition::composition();
  auto t = comp->addMutableTrack(MediaType::Audio);
  // One second of tone placed at 500 ms leaves a gap in front of it and ends at 1500 ms. Scaling
  // that second to 2000 ms moves the end to 2500 ms, which is 120000 frames at 48 kHz.
  ASSERT_TRUE(comp->insertTimeRange(t, {ms(0), ms(1000)}, source->tracks().front(), ms(500)));
  comp->scaleTimeRange(t, {ms(500), ms(1000)}, ms(2000));
  EXPECT_EQ(comp->duration(), ms(2500));
  AudioTrackReader reader(comp, t);
  int64_t frames = 0;
  auto samples = readAllInt16(reader, &frames);
  EXPECT_EQ(frames, 2500 * 48);
  // The first half second is silence; the stretched tone drops an octave to 220 Hz.
  std::vector<float> head, body;
  // The sample index is also the frame index here, because the sine source is mono; 24000 frames
  // are the 500 ms gap.
  for (size_t i = 0; i < samples.size(); ++i) (i < 24000 ? head : body).push_back(samples[i] / 32768.0f);
  EXPECT_EQ(*std::max_element(head.begin(), head.end()), 0.0f);
  // Comparing the two powers with each other keeps the check independent of the tone's level.
  // Played at half speed, 440 Hz becomes 220 Hz, so hardly anything may remain at the old pitch.
  EXPECT_GT(tonePower(body, 48000, 220), 100 * tonePower(body, 48000, 440));
}

// The block read hands over 16-bit audio exactly as stored, whatever the block sizes, and converts
// float audio once: scaled by 32768, rounded half away from zero, clipped to the 16-bit range.
TEST(AudioTrackReader, BlockReadIntoTheCallersBuffer) {
  std::vector<int16_t> stored;
  // 7919 shares no factor with 65536, so all 44100 values differ: the first is -32768, the second
  // -24849. A dropped, repeated or swapped sample therefore shows up in the comparison.
  for (int i = 0; i < 44100; ++i) stored.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
  const std::vector<float> floats = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f, 0.5f / 32768, -0.5f / 32768,
                                     1.5f / 32768, 100.0f / 32768, -0.25f};
  // 1.0 scales to 32768, one past the range, and clips to 32767, while -1.0 fits exactly as
  // -32768. The entry 0.5f / 32768 scales to 0.5 and must give 1; rounding half to even would give
  // 0.
  const std::vector<int16_t> fromFloats = {0, 16384, -16384, 32767, -32768, 32767, -32768, 1, -1, 2, 100, -8192};
  struct Case {
    QString path;
    int channels;
    std::vector<int16_t> expected;
  };
  const Case cases[] = {
      {writeWav("blocks16.wav", 44100, 2, stored), 2, stored},
      {writeFloatWav("blocksf.wav", 48000, 1, floats), 1, fromFloats},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    auto asset = MediaAsset::assetWithPath(c.path);
    AudioTrackReader reader(asset, asset->tracksWithMediaType(MediaType::Audio).front());
    ASSERT_TRUE(reader.startReading());
    ASSERT_EQ(reader.channels(), c.channels);
    std::vector<int16_t> got;
    // Room for the largest request, 1024 frames, in stereo. The non-zero fill makes frames that
    // are counted but not written stand out in the result.
    std::vector<int16_t> block(1024 * 2, 0x5555);
    // The stereo case has 22050 frames: 1, 1000 and 7 leave 21042, read as twenty full blocks and
    // a last one of 562. The 12-frame float case already runs short at the request for 1000, and
    // the later requests return 0.
    for (int64_t want : {1, 1000, 7, 1024}) {
      for (;;) {
        const int64_t n = reader.readNextBlock(block.data(), want);
        ASSERT_LE(n, want);
        // The count is in frames, so it is multiplied by the channels; copying the whole block
        // would add leftovers from earlier reads.
        got.insert(got.end(), block.begin(), block.begin() + n * c.channels);
        if (n < want) break;
        if (want != 1024) break;  // one block of each odd size, then the rest in whole blocks
      }
    }
    // Reading past the end is allowed and keeps returning 0, and it leaves the status at
    // Completed.
    EXPECT_EQ(reader.readNextBlock(block.data(), 1024), 0);
    EXPECT_EQ(reader.status(), MediaReaderStatus::Completed);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(AudioMixReader, ChosenTracksOnly) {
  auto asset = MediaAsset::assetWithPath(twoTrackFile());
  auto audio = asset->tracksWithMediaType(MediaType::Audio);
  struct Case {
    std::vector<AssetTrackPtr> tracks;
    bool has440, has1000;
  };
  // The first track carries 440 Hz and the second 1000 Hz. Each row states both expectations, so a
  // track that leaks into a mix it was not chosen for fails as surely as one that is missing.
  for (const auto& c : std::vector<Case>{{{audio[1]}, false, true}, {{audio[0]}, true, false}, {audio, true, true}}) {
    AudioMixReader reader(asset, c.tracks, std::make_shared<AudioMix>());
    auto stereo = readAllFloat(reader);
    EXPECT_EQ(reader.status(), MediaReaderStatus::Completed);
    ASSERT_EQ(stereo.size(), 3u * 48000 * 2);
    auto left = channel(stereo, 2, 0);
    const double p440 = tonePower(left, 48000, 440), p1000 = tonePower(left, 48000, 1000);
    EXPECT_EQ(p440 > 1e-4, c.has440) << p440;
    EXPECT_EQ(p1000 > 1e-4, c.has1000) << p1000;
  }
}

TEST(AudioMixReader, MonoIsTheMeanOfBothSides) {
  auto asset = MediaAsset::assetWithPath(twoTrackFile());
  auto audio = asset->tracksWithMediaType(MediaType::Audio);
  AudioMixReader stereoReader(asset, {audio[0]}, nullptr, 48000, 2);
  auto stereo = readAllFloat(stereoReader);
  AudioMixReader monoReader(asset, {audio[0]}, nullptr, 48000, 1);
  auto mono = readAllFloat(monoReader);
  ASSERT_EQ(mono.size() * 2, stereo.size());
  // The stride of 997 samples the file at spread-out points of the wave instead of comparing every
  // frame. Frame i of the mono read matches the pair at 2i and 2i + 1.
  for (size_t i = 0; i < mono.size(); i += 997) EXPECT_FLOAT_EQ(mono[i], (stereo[2 * i] + stereo[2 * i + 1]) / 2);
}

// A continuous tone read at 48 kHz stays continuous where the source's frames meet, from the start
// and after a seek: time stamps that do not fall on a whole output sample (44.1 kHz sources,
// Matroska's whole milliseconds) must not put silence in or drop samples.
TEST(AudioMixReader, ContinuousToneHasNoBreaksWhereSourceFramesMeet) {
  struct Case {
    const char* name;
    QString path;
    int64_t startMs;
    double maxResidual;  // the tone's own noise stays well below; a lost or added sample does not
  };
  const std::vector<Case> cases{
      {"44.1 kHz WAV", sine44kWav(), 0, 2e-3},
      {"44.1 kHz WAV after a seek", sine44kWav(), 1234, 2e-3},
      {"Matroska AAC", sineMkv(), 0, 5e-3},
      {"Matroska AAC after a seek", sineMkv(), 1234, 5e-3},
  };
  // From sin(a - b) + sin(a + b) = 2 cos(b) sin(a), where b is the phase step per output sample.
  // At 440 Hz and 48 kHz, k is about 1.9967.
  const double k = 2 * std::cos(2 * M_PI * 440 / 48000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.path.isEmpty());
    auto asset = MediaAsset::assetWithPath(c.path);
    auto tracks = asset->tracksWithMediaType(MediaType::Audio);
    ASSERT_EQ(tracks.size(), 1u);
    AudioMixReader reader(asset, tracks, nullptr, 48000, 1);
    // The length is the asset's duration less the start, so the range runs to the end of the file
    // in both the plain and the seek cases.
    reader.setTimeRange({ms(c.startMs), MediaTime::subtract(asset->duration(), ms(c.startMs))});
    const auto x = readAllFloat(reader);
    ASSERT_GT(x.size(), 48000u);
    // For a pure tone x[n-1] + x[n+1] = k x[n]; the first and last 100 ms hold the codec's ramps.
    double worst = 0;
    size_t worstAt = 0, zeroRun = 0, longestZeroRun = 0;
    // The margin is added to n because x.size() is unsigned, and subtracting from it could wrap
    // around. Starting at 4800 also keeps x[n - 1] valid.
    for (size_t n = 4800; n + 4800 < x.size(); ++n) {
      const double r = std::fabs(x[n - 1] + x[n + 1] - k * x[n]);
      if (r > worst) worst = r, worstAt = n;
      zeroRun = x[n] == 0.0f ? zeroRun + 1 : 0;
      longestZeroRun = std::max(longestZeroRun, zeroRun);
    }
    EXPECT_LT(worst, c.maxResidual) << "at output frame " << worstAt;
    // A tone may cross zero exactly on one sample, but two zeros in a row mean silence was put in.
    EXPECT_LE(longestZeroRun, 1u);
  }
}

TEST(AudioFileWriter, WritesMonoAacAt32kHzAnd64kbps) {
  auto asset = MediaAsset::assetWithPath(twoTrackFile());
  AudioMixReader reader(asset, asset->tracksWithMediaType(MediaType::Audio), nullptr);
  const QString out = folder() + "/converted.m4a";
  AudioFileWriter writer;
  ASSERT_TRUE(writer.startWriting(out));
  ASSERT_TRUE(reader.startReading());
  // The mixer's own channel count and rate go along with each buffer, so the change to mono and 32
  // kHz is the writer's work.
  while (auto buf = reader.copyNextSampleBuffer())
    ASSERT_TRUE(writer.appendSamples(buf->floatSamples.data(), buf->frames, buf->channels, buf->sampleRate));
  // The file is probed only after this call, since an MP4-family file is not complete until its
  // index has been written.
  ASSERT_TRUE(writer.finishWriting());
  EXPECT_EQ(writer.status(), MediaReaderStatus::Completed);
  const QString probe = runFfprobe({"-show_entries", "stream=codec_name,sample_rate,channels,bit_rate:format=format_name,duration",
                                    "-of", "default=noprint_wrappers=1", out});
  EXPECT_TRUE(probe.contains("codec_name=aac")) << probe.toStdString();
  EXPECT_TRUE(probe.contains("sample_rate=32000")) << probe.toStdString();
  EXPECT_TRUE(probe.contains("channels=1")) << probe.toStdString();
  EXPECT_TRUE(probe.contains("format_name=mov,mp4,m4a")) << probe.toStdString();
  // Takes the text after the first "bit_rate=" up to the end of that line, so "bit_rate=64000"
  // gives 64000. If the key is absent, toInt gives 0 and the check below fails.
  const int bitRate = probe.section("bit_rate=", 1).section('\n', 0, 0).toInt();
  EXPECT_NEAR(bitRate, 64000, 8000) << probe.toStdString();
  const double duration = probe.section("duration=", 1).section('\n', 0, 0).toDouble();
  EXPECT_NEAR(duration, 3.0, 0.1);
}

TEST(AudioFileWriter, CannotCreateTheFile) {
  AudioFileWriter writer;
  MediaError error;
  EXPECT_FALSE(writer.startWriting(folder() + "/no/such/folder/out.m4a", &error));
  EXPECT_TRUE(error.isError());
  EXPECT_EQ(writer.status(), MediaReaderStatus::Failed);
  // A writer that failed to start must turn the samples away without reading them: the pointer is
  // null although ten frames are announced.
  EXPECT_FALSE(writer.appendSamples(nullptr, 10, 1, 48000));
}

}  // namespace
