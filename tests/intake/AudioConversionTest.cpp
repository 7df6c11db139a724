// The conversion on generated media, checked with ffprobe and by the tones that come out.
#include "ImportFixtures.h"
#include "app/state/AppState.h"
#include "cloud/MediaFileHelpers.h"
#include "intake/AudioConversion.h"
#include "intake/IntakeController.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "platform/media/internal/FailureInjection.h"
#include "support/FileModes.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

using namespace intakefixtures;
using testsupport::waitUntil;

namespace {

// Each test encodes its own media with generate, wraps it as a pending file with pendingFor and
// runs it through the converter with convert, which blocks until the completion callback has
// arrived. The result is then judged from outside, by what ffprobe reports and by the power of
// known tones in the decoded sound. The fixture's conversions write to one output path, so a test
// has to measure a result before it starts the next conversion. Later tests break the source, fail
// an allocation or cancel midway, and check how the conversion ends.
struct Probe {
  QString codec;
  int sampleRate = 0;
  int channels = 0;
  double bitRate = 0;
  double duration = 0;
};

// The first audio stream of the file as ffprobe sees it.
Probe ffprobe(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                      "stream=codec_name,sample_rate,channels,bit_rate:format=duration", "-of", "json", path});
  EXPECT_TRUE(p.waitForFinished(60000));
  // Output that cannot be parsed gives an empty object and so a Probe of empty and zero values,
  // which then fails the callers' comparisons.
  const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  const QJsonObject stream = root.value("streams").toArray().at(0).toObject();
  // ffprobe writes sample_rate, bit_rate and duration as JSON strings but channels as a number.
  // Calling toInt directly on a string value would give 0, hence the detour through toString.
  return {stream.value("codec_name").toString(), stream.value("sample_rate").toString().toInt(),
          stream.value("channels").toInt(), stream.value("bit_rate").toString().toDouble(),
          root.value("format").toObject().value("duration").toString().toDouble()};
}

// The power of `frequency` in the file's sound (decoded to 32 kHz mono), by the Goertzel filter.
double tonePower(const QString& path, double frequency) {
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "f32le", "-ac", "1", "-ar", "32000", "-"});
  EXPECT_TRUE(p.waitForFinished(60000));
  const QByteArray raw = p.readAllStandardOutput();
  const auto* samples = reinterpret_cast<const float*>(raw.constData());
  const qsizetype n = raw.size() / qsizetype(sizeof(float));
  // For 440 Hz this is 2·cos(2π·440/32000), about 1.9925. The 32000 must match the -ar argument
  // above, or the filter listens at another frequency.
  const double coefficient = 2 * std::cos(2 * M_PI * frequency / 32000);
  double s1 = 0, s2 = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const double s0 = samples[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude is divided by the sample count once, so a steady tone's value still
  // grows with the length of the file. Compare results only within one file. No samples at all
  // counts as zero power.
  return n > 0 ? (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / double(n) : 0;
}

// One AAC frame of 1024 samples at 32 kHz lasts 0.032 s. It is the tolerance for output durations,
// since AAC codes sound in whole frames.
constexpr double kAacFrame = 1024.0 / 32000;

class AudioConversionTest : public MediaFiles {
 protected:
  // The injected failure lives outside the fixture, so it is cleared here even when a test stopped
  // early at an ASSERT. Otherwise it could reach into the next test.
  void TearDown() override { media_internal::clearAllocationFailure(); }

  // The output path goes last, where ffmpeg expects it. A skip or fatal failure inside a helper
  // only leaves that helper, so each test checks IsSkipped and HasFatalFailure after generating.
  QString generate(const QString& name, const QStringList& args) {
    const QString path = dir.filePath(name);
    encode(args + QStringList{path});
    return path;
  }
  // A pending file as the import makes it: one media file, every channel enabled.
  QBFilePendingPtr pendingFor(const QString& path) {
    auto pending = std::make_shared<QBFilePending>();
    const MediaAssetPtr asset = MediaAsset::assetWithPath(path);
    pending->setAsset(asset);
    const QBMediaFilePtr mediaFile = intake.createMediaFileFromAsset(asset);
    pending->setMediaFiles({mediaFile});
    MediaFileHelpers::getMediaFilesOnlineStatus(pending->mediaFiles());
    // 1 stands for a file with video and 0 for sound alone. The MP3 test relies on this
    // difference.
    pending->setFileType(mediaFile->hasVideo() ? 1 : 0);
    pending->setName(QFileInfo(path).completeBaseName());
    return pending;
  }
  // done tells a conversion that ended in failure from one whose callback never came. Both have
  // success false, and a cancelled one has no error either.
  struct Result {
    bool done = false;
    bool success = false;
    std::optional<ConversionError> error;
  };
  Result convert(const QBFilePendingPtr& pending, AudioConverter::Progress progress = {}) {
    const ConversionSource source = conversionSourceForPendingFile(*pending);
    Result result;
    // The callback writes into the local result by reference, so this function has to stay in its
    // frame until done is set.
    converter.start(pending->asset(), source, output(), std::move(progress),
                    [&](bool success, const std::optional<ConversionError>& error) { result = {true, success, error}; });
    EXPECT_TRUE(waitUntil([&] { return result.done; }, 120000));
    return result;
  }
  QString output() const { return dir.filePath("out.m4a"); }

  AppState ad;
  // Members are built in the order they are declared, so the AppState handed over here must stay
  // above this line.
  IntakeController intake{ad};
  MediaAudioConverter converter;
};

}  // namespace

TEST_F(AudioConversionTest, StereoAudioBecomesMonoAacAt32kHzAnd64kbps) {
  // With this umask a file created with the usual 0666 would end up as 0644. The 0600 checked at
  // the end therefore cannot come from the process's defaults.
  const testsupport::ScopedUmask umask(022);
  // The source differs from the expected output in both rate (48000 against 32000) and channels (2
  // against 1), so neither can pass by being copied through.
  const QString source = generate("stereo.wav", {"-f", "lavfi", "-i", "anoisesrc=d=6:c=pink:r=48000:a=0.3", "-ac", "2"});
  if (IsSkipped() || HasFatalFailure()) return;
  // A file left by an earlier run at the same place does not stand in the way.
  write("out.m4a", "left over");
  int progressCalls = 0;
  double lastFraction = 0;
  const Result result = convert(pendingFor(source), [&](double fraction) {
    ++progressCalls;
    lastFraction = fraction;
  });
  ASSERT_TRUE(result.success) << (result.error ? result.error->description.toStdString() : "");
  const Probe out = ffprobe(output());
  EXPECT_EQ(out.codec, "aac");
  EXPECT_EQ(out.sampleRate, 32000);
  EXPECT_EQ(out.channels, 1);
  // Encoders only approximate a target rate, so anything from 54400 to 73600 bits per second
  // passes.
  EXPECT_NEAR(out.bitRate, 64000, 64000 * 0.15);
  EXPECT_NEAR(out.duration, 6.0, kAacFrame);
  EXPECT_GT(progressCalls, 10);
  EXPECT_DOUBLE_EQ(lastFraction, 1.0);
  EXPECT_EQ(testsupport::modeOf(output()), 0600) << "the converted audio is written for its owner alone";
}

TEST_F(AudioConversionTest, TheEnabledTracksAreConvertedOrAllWhenNoneIs) {
  const QString source = generate("two-tracks.mp4", {"-f", "lavfi", "-i", "sine=f=440:d=3:sample_rate=48000", "-f", "lavfi",
                                                     "-i", "sine=f=1500:d=3:sample_rate=48000", "-map", "0", "-map", "1",
                                                     "-c:a", "aac"});
  if (IsSkipped() || HasFatalFailure()) return;
  // The two tones mark the tracks: 440 Hz is the first, 1500 Hz the second. Whichever is heard in
  // the output shows which track was converted.
  const struct {
    const char* name;
    bool firstEnabled, secondEnabled;
    bool expect440, expect1500;
  } cases[] = {
      {"only the second track", false, true, false, true},
      {"only the first track", true, false, true, false},
      {"no channel enabled: every track", false, false, true, true},
      {"both", true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pending file for each case starts with every channel enabled, so no flags carry over
    // from the case before.
    const QBFilePendingPtr pending = pendingFor(source);
    const auto& tracks = pending->mediaFiles().first()->audioTracks();
    ASSERT_EQ(tracks.size(), 2);
    for (const auto& channel : tracks[0]->audioChannels()) channel->setEnabled(c.firstEnabled);
    for (const auto& channel : tracks[1]->audioChannels()) channel->setEnabled(c.secondEnabled);
    ASSERT_TRUE(convert(pending).success);
    const double p440 = tonePower(output(), 440), p1500 = tonePower(output(), 1500);
    const double loud = std::max(p440, p1500);
    // A tone counts as present when it has more than a hundredth of the louder one's power, that
    // is, lies less than 20 dB below it. With powers of 5 and 0.001 the limit is 0.05 and only the
    // first is present. In a silent file both are 0 and neither passes, so silence fails every
    // case.
    EXPECT_EQ(p440 > loud / 100, c.expect440) << p440 << " " << p1500;
    EXPECT_EQ(p1500 > loud / 100, c.expect1500) << p440 << " " << p1500;
  }
}

TEST_F(AudioConversionTest, AnMp3AudioFileLosesItsLast50msButNotInsideAVideo) {
  const QString mp3 = generate("tone.mp3", {"-f", "lavfi", "-i", "sine=f=440:d=10:sample_rate=44100", "-c:a", "libmp3lame"});
  const QString video = generate("tone-in-video.mp4", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=10", "-f", "lavfi", "-i",
                                                       "sine=f=440:d=10:sample_rate=44100", "-c:v", "libx264", "-pix_fmt",
                                                       "yuv420p", "-c:a", "libmp3lame", "-shortest"});
  if (IsSkipped() || HasFatalFailure()) return;
  const struct {
    QString path;
    int fileType;
    double trimmed;
  } cases[] = {{mp3, 0, 0.05}, {video, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const QBFilePendingPtr pending = pendingFor(c.path);
    ASSERT_EQ(pending->fileType(), c.fileType);
    // The expected length starts from the duration the asset reports, not from the nominal 10 s,
    // because MP3 encoding can pad the sound a little.
    const double sourceDuration = pending->asset()->duration().seconds();
    ASSERT_NEAR(sourceDuration, 10.0, 0.1);
    ASSERT_TRUE(convert(pending).success);
    // The 0.05 s trim is wider than the 0.032 s tolerance, so a trim missing from the MP3 or
    // wrongly applied to the video would fail here.
    EXPECT_NEAR(ffprobe(output()).duration, sourceDuration - c.trimmed, kAacFrame);
  }
}

TEST_F(AudioConversionTest, FailuresOfTheMediaAndTheWriterEndWithTheirError) {
  const QString tone = generate("tone.wav", {"-f", "lavfi", "-i", "sine=f=440:d=4:sample_rate=48000"});
  const QString faststart = generate("faststart.mp4", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=8", "-f", "lavfi", "-i",
                                                       "anoisesrc=d=8:r=48000", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                                       "-c:a", "aac", "-movflags", "+faststart", "-shortest"});
  if (IsSkipped() || HasFatalFailure()) return;
  // The movie box at the front survives a cut in half: the file opens and fails while it is read.
  QFile whole(faststart);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QString cut = write("cut.mp4", whole.readAll().left(whole.size() / 2));
  // The cases that delete or replace their file work on copies, which leaves tone.wav whole for
  // the writer's case.
  const QString deleted = dir.filePath("deleted.wav");
  ASSERT_TRUE(QFile::copy(tone, deleted));
  const QString changed = dir.filePath("changed.wav");
  ASSERT_TRUE(QFile::copy(tone, changed));

  const struct {
    const char* name;
    QString path;
    // Runs after the pending file is made and before the conversion, so the import still saw the
    // intact file.
    std::function<void(QBFilePending&)> before;
    QString errorContains;
  } cases[] = {
      {"an MPEG-4 file cut in half", cut, {}, "media file"},
      {"a file deleted after its import", deleted, [&](QBFilePending&) { QFile::remove(deleted); }, ""},
      // The file changed since its import: what is there now has no sound.
      {"no audio track any more", changed,
       [&](QBFilePending& p) {
         // QFile::copy refuses to overwrite, so the old file has to go first.
         QFile::remove(changed);
         QFile::copy(videoOnlyMp4(), changed);
         // Only the asset is renewed. The pending file keeps the media file, with its audio track,
         // that was made from the old content.
         p.setAsset(MediaAsset::assetWithPath(changed));
       },
       "“changed” has no audio track."},
      {"the writer's sample queue cannot grow", tone,
       [](QBFilePending&) { media_internal::failAllocation(media_internal::Allocation::AudioFifoWrite, 3); },
       "Encoding failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QBFilePendingPtr pending = pendingFor(c.path);
    if (c.before) c.before(*pending);
    const Result result = convert(pending);
    EXPECT_FALSE(result.success);
    // An ASSERT, because the lines below dereference the error.
    ASSERT_TRUE(result.error);
    EXPECT_FALSE(result.error->description.isEmpty());
    EXPECT_TRUE(result.error->description.contains(c.errorContains)) << result.error->description.toStdString();
    EXPECT_FALSE(QFileInfo::exists(output()) && QFileInfo(output()).size() > 0 && result.success);
  }
}

TEST_F(AudioConversionTest, AFileChangedDuringTheConversion) {
  const QString truncated = generate("truncated.wav", {"-f", "lavfi", "-i", "sine=f=440:d=30:sample_rate=48000"});
  const QString unlinked = generate("unlinked.wav", {"-f", "lavfi", "-i", "sine=f=440:d=30:sample_rate=48000"});
  if (IsSkipped() || HasFatalFailure()) return;
  // Cut to a tenth while it is read: the conversion fails rather than pass off silence as the rest.
  bool cutDone = false;
  Result result = convert(pendingFor(truncated), [&](double) {
    // Progress is reported repeatedly. Without this guard each call would cut the file to a tenth
    // of what was left.
    if (cutDone) return;
    cutDone = true;
    QFile::resize(truncated, QFileInfo(truncated).size() / 10);
  });
  EXPECT_FALSE(result.success);
  ASSERT_TRUE(result.error);
  EXPECT_TRUE(result.error->description.contains("ends before")) << result.error->description.toStdString();

  // Unlinked while it is read: the open file stays readable and converts whole.
  bool removed = false;
  result = convert(pendingFor(unlinked), [&](double) {
    if (!removed) removed = QFile::remove(unlinked);
  });
  // Proves that the file really was removed during the conversion. Without it, a removal that
  // never happened would let the checks below pass for the wrong reason.
  ASSERT_TRUE(removed);
  ASSERT_TRUE(result.success) << (result.error ? result.error->description.toStdString() : "");
  EXPECT_NEAR(ffprobe(output()).duration, 30.0, kAacFrame);
}

TEST_F(AudioConversionTest, ACancelledConversionFailsWithoutAnErrorAndLeavesNoFile) {
  const QString tone = generate("long.wav", {"-f", "lavfi", "-i", "sine=f=440:d=60:sample_rate=48000"});
  if (IsSkipped() || HasFatalFailure()) return;
  // Cancelling is tried at two moments: right after start, and once the first progress call shows
  // that copying has begun.
  for (const bool whileLoading : {true, false}) {
    SCOPED_TRACE(whileLoading ? "while the asset loads" : "while copying");
    // A fresh asset, so that cancelling at once lands before its values are loaded.
    const QBFilePendingPtr pending = pendingFor(tone);
    pending->setAsset(MediaAsset::assetWithPath(tone));
    const ConversionSource source = conversionSourceForPendingFile(*pending);
    Result result;
    // The copy holds at its first block until the cancel is given, so the cancel always lands mid-copy.
    std::atomic<bool> copying{false}, cancelGiven{false};
    converter.start(
        pending->asset(), source, output(),
        [&](double) {
          copying = true;
          // Blocks only while the flag is still false, so calls after the release pass straight
          // through. Progress has to arrive on a thread other than the test's, which is meanwhile
          // waiting for copying and then has to give the cancel.
          cancelGiven.wait(false);
        },
        [&](bool success, const std::optional<ConversionError>& error) { result = {true, success, error}; });
    if (!whileLoading) EXPECT_TRUE(waitUntil([&] { return copying.load(); }));
    converter.cancel();
    // The release comes after cancel(), so the held copy cannot run on before the cancel is given.
    // The flag is set before the notify because a woken waiter checks the value again and would go
    // back to sleep on false.
    cancelGiven = true;
    cancelGiven.notify_all();
    // The callbacks refer to locals of this loop pass, so the conversion must have finished before
    // the pass ends.
    ASSERT_TRUE(waitUntil([&] { return result.done; }, 120000));
    EXPECT_FALSE(result.success);
    // The missing error is what sets a cancel apart from the failures tested above, which all
    // carry one.
    EXPECT_FALSE(result.error);
    EXPECT_FALSE(QFileInfo::exists(output()));
  }
}
