// The detector over real files made by ffmpeg, read through the media layer.

#include "ShotChangesFixture.h"
#include "analysis/QBShotChangeDetector.h"
#include "state/AppState.h"
#include "cloud/OpenFileController.h"
#include "state/StateResets.h"
#include "platform/media/MediaComposition.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/VideoFrameReader.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace shotchange;

namespace {

// 750 frames at 25 fps: cuts at 95, 160, 270 and 533; frame 400 alone white (a flash, not a cut);
// a crossfade over frames 611-618 (each step a moderate change, weaker than a cut).
QStringList shotSource() {
  // Six solid-colour inputs are added in order, and the filter graph refers to them by index, [0]
  // to [4] and [5]. Reordering, adding or removing a part therefore means changing the graph, the
  // cut list and the expected frame total together.
  QStringList args;
  const struct {
    const char* colour;
    const char* seconds;
  } parts[] = {{"0x203070", "3.8"}, {"0x806020", "2.6"}, {"0x207040", "4.4"},
               {"0x702050", "10.52"}, {"0x101010", "3.4"}, {"0xF0E080", "5.6"}};
  for (const auto& part : parts)
    args << "-f" << "lavfi" << "-i"
         << QStringLiteral("color=c=%1:s=320x180:r=25:d=%2").arg(part.colour, part.seconds);
  // Parts 0 to 4 are joined with hard cuts and last 24.72 s, or 618 frames. Part 5 is faded in
  // over the tail of that: offset 24.4 s × 25 = frame 610, and 0.32 s × 25 = 8 frames. The result
  // lasts 24.4 + 5.6 = 30 s, or 750 frames. Both branches are set to a 1/25 time base because
  // xfade refuses inputs whose time bases differ.
  args << "-filter_complex"
       << "[0][1][2][3][4]concat=n=5:v=1:a=0,drawbox=c=white:t=fill:enable='eq(n\\,400)',settb=1/25[a];"
          "[5]settb=1/25[b];[a][b]xfade=transition=fade:duration=0.32:offset=24.4"
       << "-frames:v" << "750";
  return args;
}
// Each number is the first frame of a new shot, a running sum of the part lengths at 25 fps: 3.8 s
// gives 95, then +65 = 160, +110 = 270 and +263 = 533. The next boundary, 618, is hidden by the
// crossfade and so is not listed.
const std::vector<qint64> kShotCuts{95, 160, 270, 533};

// The faststart flag moves the MP4 index in front of the picture data, so a copy cut short still
// lists all 750 frames. The damaged-file test depends on that.
QString shotsH264(bool withoutBFrames = false) {
  QStringList args = shotSource();
  args << "-c:v" << "libx264" << "-pix_fmt" << "yuv420p" << "-g" << "250" << "-movflags" << "+faststart";
  // Without B-frames the packets are stored in display order, so packet n holds frame n. The two
  // variants need different file names because one test uses both.
  if (withoutBFrames) args << "-bf" << "0";
  return mediafixtures::generate(withoutBFrames ? "shots-h264-nob.mp4" : "shots-h264.mp4", args);
}
// A key frame every second and none elsewhere (no extra one at a cut).
QString shotsH264EverySecond() {
  // Key frames fall on multiples of 25, so none of the cuts lies on one: 95 is between 75 and 100,
  // and 533 between 525 and 550. Turning off scene-cut detection and setting the minimum interval
  // equal to the maximum is what keeps the spacing regular.
  return mediafixtures::generate("shots-h264-gop25.mp4",
                                 shotSource() << "-c:v" << "libx264" << "-pix_fmt" << "yuv420p" << "-g" << "25"
                                              << "-keyint_min" << "25" << "-sc_threshold" << "0" << "-movflags"
                                              << "+faststart");
}
// Profile 2 is the standard ProRes 422 flavour, which is tagged "apcn"; another profile would
// break the subtype check. Every frame is coded on its own. There is no faststart here, and the
// damaged-file test needs it that way.
QString shotsProRes() {
  return mediafixtures::generate("shots-prores.mov",
                                 shotSource() << "-c:v" << "prores_ks" << "-profile:v" << "2" << "-pix_fmt"
                                              << "yuv422p10le");
}
// Each frame is a complete JPEG picture, so no frame needs another to decode. The 320 by 180 size
// also matters to the reduced-decode test, which expects a particular level for it.
QString shotsMjpeg() {
  return mediafixtures::generate("shots-mjpeg.mov",
                                 shotSource() << "-c:v" << "mjpeg" << "-q:v" << "3" << "-pix_fmt" << "yuvj420p");
}

// A copy of `path` cut after `bytes` bytes, in this program's scratch folder.
QString truncatedCopy(const QString& path, qint64 bytes, const QString& name) {
  // Failures come back as an empty string, which the callers check before using the path.
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return {};
  const QString out = mediafixtures::folder() + "/" + name;
  QFile file(out);
  // A source shorter than the requested length yields fewer bytes, so the comparison fails and no
  // path is returned. The output is flushed and closed when the QFile goes out of scope, before
  // the caller opens the copy.
  if (!file.open(QIODevice::WriteOnly) || file.write(in.read(bytes)) != bytes) return {};
  return out;
}

// Counts the stored samples the path choice reads.
class CountingMedia : public ShotChangeMedia {
 public:
  // The wrapper forwards its overrides to the inner media and steps in only for the sample scan.
  // It deliberately has to leave keyFramesNear alone: the base class then answers instead of the
  // wrapped media, and the slice comparison test relies on that difference.
  explicit CountingMedia(std::shared_ptr<ShotChangeMedia> inner) : inner_(std::move(inner)) {}
  // Atomic, so that a scan running on another thread can add to it while the test reads it.
  std::atomic<int> sampleReads{0};

  void loadValuesAsynchronously(const QStringList& keys, std::function<void()> completion) override {
    inner_->loadValuesAsynchronously(keys, std::move(completion));
  }
  bool isValueLoaded(const QString& key, std::optional<ShotChangeError>* error) const override {
    return inner_->isValueLoaded(key, error);
  }
  MediaTime duration() const override { return inner_->duration(); }
  std::optional<VideoTrackFacts> firstVideoTrack() const override { return inner_->firstVideoTrack(); }
  std::unique_ptr<SampleScan> startSampleScan() override {
    // The scan holds a reference to the counter inside the CountingMedia, so the media must
    // outlive every scan it hands out.
    struct Counted : SampleScan {
      Counted(std::unique_ptr<SampleScan> s, std::atomic<int>& n) : scan(std::move(s)), reads(n) {}
      bool nextSample(bool* notSync) override {
        const bool more = scan->nextSample(notSync);
        // Only samples actually delivered are counted; the final call that reports the end is not.
        if (more) ++reads;
        return more;
      }
      void cancel() override { scan->cancel(); }
      std::unique_ptr<SampleScan> scan;
      std::atomic<int>& reads;
    };
    auto scan = inner_->startSampleScan();
    // A missing scan stays missing, so the detector sees the same answer as it would from the
    // inner media.
    if (!scan) return nullptr;
    return std::make_unique<Counted>(std::move(scan), sampleReads);
  }
  // Workers get the inner media's own worker object, so nothing they read shows up in sampleReads.
  std::shared_ptr<ShotChangeMedia> workerMedia() override { return inner_->workerMedia(); }
  std::unique_ptr<ExactImageSource> makeExactImageSource() override { return inner_->makeExactImageSource(); }
  FrameReaderStart startFrameReader(const MediaTimeRange& range, int threads) override {
    return inner_->startFrameReader(range, threads);
  }

 private:
  std::shared_ptr<ShotChangeMedia> inner_;
};

// Collects what the callbacks deliver. Completions are counted rather than flagged so that a
// repeated callback can be noticed, and frames is optional so that "no list" differs from "an
// empty list".
struct Outcome {
  int completions = 0;
  std::optional<std::vector<qint64>> frames;
  std::optional<ShotChangeError> error;
  std::vector<double> progress;
  std::vector<int> phases;
};

// Turns the asynchronous run into a blocking call. The callbacks write into the local outcome by
// reference, and the local shared_ptr keeps the detector alive, so both have to stay in scope
// until the completion has arrived.
Outcome detect(AppState& state, const std::shared_ptr<ShotChangeMedia>& media) {
  Outcome outcome;
  auto detector = std::make_shared<QBShotChangeDetector>(state);
  detector->detectShotChangesInMedia(
      media, [&](double v) { outcome.progress.push_back(v); },
      [&](int phase, int64_t) { outcome.phases.push_back(phase); },
      [&](const std::optional<std::vector<qint64>>& frames, const std::optional<ShotChangeError>& error) {
        ++outcome.completions;
        outcome.frames = frames;
        outcome.error = error;
      });
  EXPECT_TRUE(testsupport::waitUntil([&] { return outcome.completions > 0; }, 300000));
  return outcome;
}

Outcome detectFile(AppState& state, const QString& path) {
  return detect(state, makeShotChangeMedia(MediaAsset::assetWithPath(path)));
}

// Runs one picture sequence through three codecs and expects identical cuts. The sample count
// shows how the decoding path was chosen: in H.264 the first stored sample is a key frame and the
// second is not, so two reads settle it, while ProRes and Motion JPEG are expected to need none.
TEST(ShotChangeMedia, EveryEncodingGivesTheFourCutsThroughItsOwnPath) {
  struct Case {
    const char* name;
    QString path;
    QString subtype;
    int sampleReads;
  } cases[] = {
      {"H.264", shotsH264(), "avc1", 2},
      {"ProRes 422", shotsProRes(), "apcn", 0},
      {"Motion JPEG", shotsMjpeg(), "jpeg", 0},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.path.isEmpty()) << c.name;
    AppState state;
    auto media = std::make_shared<CountingMedia>(makeShotChangeMedia(MediaAsset::assetWithPath(c.path)));
    const Outcome outcome = detect(state, media);
    EXPECT_EQ(outcome.completions, 1) << c.name;
    // The message is evaluated only when the expectation fails, that is, when there is an error to
    // dereference. The same pattern is used in the tests below.
    EXPECT_FALSE(outcome.error) << c.name << ": " << outcome.error->message.toStdString();
    // Comparing the optional with a plain list also fails when no list was delivered. The next
    // check makes sure the same list reached the application state, not just the callback.
    EXPECT_EQ(outcome.frames, kShotCuts) << c.name;
    EXPECT_EQ(state.shotChangeFrames(), kShotCuts) << c.name;
    EXPECT_EQ(media->firstVideoTrack()->mediaSubtype, c.subtype) << c.name;
    EXPECT_EQ(media->sampleReads.load(), c.sampleReads) << c.name;
    ASSERT_FALSE(outcome.progress.empty()) << c.name;
    // Equal neighbours pass, so progress may repeat a value but must not go back.
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end())) << c.name;
    EXPECT_EQ(outcome.progress.back(), 1.0) << c.name;
    ASSERT_FALSE(outcome.phases.empty()) << c.name;
    EXPECT_EQ(outcome.phases.front(), 0) << c.name;
    EXPECT_EQ(outcome.phases.back(), 1) << c.name;
  }
}

// The workers' slices start at key frames (from the stored samples); the cuts are the ones found
// with slices that start anywhere, each worker then decoding from the key frame before its start
// (the counting media knows no key frames).
TEST(ShotChangeMedia, SlicesCutAtKeyFramesFindTheSameCuts) {
  // The three layouts differ in what a slice start can rely on: irregular key frames with
  // B-frames, stored order equal to display order, and regular key frames that never coincide with
  // a cut.
  const struct {
    const char* name;
    QString path;
  } cases[] = {
      {"a key frame every 250 frames and at cuts", shotsH264()},
      {"without B-frames", shotsH264(true)},
      {"a key frame every second", shotsH264EverySecond()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.path.isEmpty());
    // Each run gets its own state, so the second cannot pick up frames stored by the first.
    AppState atKeyFramesState;
    AppState anywhereState;
    const Outcome atKeyFrames = detectFile(atKeyFramesState, c.path);
    const Outcome anywhere =
        detect(anywhereState, std::make_shared<CountingMedia>(makeShotChangeMedia(MediaAsset::assetWithPath(c.path))));
    EXPECT_FALSE(atKeyFrames.error);
    EXPECT_FALSE(anywhere.error);
    EXPECT_EQ(atKeyFrames.frames, anywhere.frames);
    // Agreement alone would also hold if both runs were wrong in the same way, so the list is
    // pinned to the known cuts too.
    EXPECT_EQ(atKeyFrames.frames, kShotCuts);
  }
}

TEST(ShotChangeMedia, TheKeyFrameNearestATimeIsReadFromTheStoredSamples) {
  auto media = makeShotChangeMedia(MediaAsset::assetWithPath(shotsH264EverySecond()));
  bool loaded = false;
  // The tracks and duration are loaded before key frames are asked for, as loading is
  // asynchronous.
  media->loadValuesAsynchronously({"tracks", "duration"}, [&] { loaded = true; });
  ASSERT_TRUE(testsupport::waitUntil([&] { return loaded; }));
  const std::vector<MediaTime> times{MediaTime::make(13, 10), MediaTime::make(17, 10), MediaTime::make(5, 1),
                                     MediaTime::zero(), MediaTime::make(299, 10)};
  // Key frames sit on whole seconds, so 1.3 s rounds down to 1 and 1.7 s up to 2. For 29.9 s the
  // answer is 29, not 30: the last key frame is frame 725, and the video ends at frame 750.
  const std::vector<double> expected{1, 2, 5, 0, 29};
  const auto found = media->keyFramesNear(times);
  ASSERT_EQ(found.size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) {
    ASSERT_TRUE(found[i]) << i;
    // One frame lasts 0.04 s, so this tolerance cannot hide a neighbouring frame.
    EXPECT_NEAR(found[i]->seconds(), expected[i], 0.001) << i;
  }
}

// The callback reports an empty list, but the state receives a marker value. That keeps "searched,
// nothing found" apart from the plain empty list that a failed run leaves behind.
TEST(ShotChangeMedia, FilesWithoutCutsGetTheMarker) {
  const QString singleShot = mediafixtures::generate(
      "single-shot.mp4", {"-f", "lavfi", "-i", "color=c=0x5080a0:s=320x180:r=25:d=4", "-c:v", "libx264", "-pix_fmt",
                          "yuv420p"});
  for (const QString& path : {singleShot, mediafixtures::sineWav()}) {
    ASSERT_FALSE(path.isEmpty());
    AppState state;
    const Outcome outcome = detectFile(state, path);
    EXPECT_FALSE(outcome.error) << path.toStdString();
    EXPECT_EQ(outcome.frames, std::vector<qint64>{}) << path.toStdString();
    EXPECT_EQ(state.shotChangeFrames(), std::vector<qint64>{QBShotChangeDetector::kNoShotChangesMarker});
  }
}

// In a 1/15360 time base one frame at 30 fps is 512 ticks, so adding 256 delays it by half a
// frame. Frame 5 moves from 2560 to 2816 while frame 6 stays at 3072, which leaves the 1/60 s gap
// named in the log. Passthrough and the encoder time base keep ffmpeg from rounding the stamps
// away.
TEST(ShotChangeMedia, UnevenlyStampedFramesAreConformedToTheGrid) {
  // 30 fps, every 10th frame (5, 15, ...) stamped half a frame late; a cut at frame 60.
  const QString path = mediafixtures::generate(
      "uneven30.mp4",
      {"-f", "lavfi", "-i",
       "color=c=0x203070:s=320x180:r=30:d=2[a];color=c=0x806020:s=320x180:r=30:d=2[b];[a][b]concat=n=2:v=1:a=0",
       "-vf", "settb=1/15360,setpts='if(eq(mod(N\\,10)\\,5)\\,PTS+256\\,PTS)'", "-fps_mode", "passthrough",
       "-enc_time_base", "1/15360", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(path.isEmpty());
  AppState state;
  // Must exist before the detection starts, or the conforming message would be missed.
  testsupport::LogCapture log;
  const Outcome outcome = detectFile(state, path);
  EXPECT_FALSE(outcome.error) << outcome.error->message.toStdString();
  // The cut is at 2 s × 30 = 60, counted on the regular grid; frame 60 itself is not one of the
  // delayed ones.
  EXPECT_EQ(outcome.frames, std::vector<qint64>{60});
  EXPECT_TRUE(log.contains(QStringLiteral("shot detection conforming variable frame rate file to its nominal frame duration 1/30 "
                                          "(shortest frame 1/60)")))
      << log.lines.join('\n').toStdString();
}

TEST(ShotChangeMedia, DamagedFilesFailWithTheirOwnErrorAndAnEmptyList) {
  // The H.264 file cut where frame 450's packet starts.
  const QString h264 = shotsH264(true);
  ASSERT_FALSE(h264.isEmpty());
  const QStringList packets =
      mediafixtures::runFfprobe({"-select_streams", "v", "-show_entries", "packet=pos", "-of", "csv=p=0", h264})
          .split('\n', Qt::SkipEmptyParts);
  // Guards the index below. Packet 450 is also frame 450 only because this variant has no
  // B-frames.
  ASSERT_GT(packets.size(), 450);
  // Cutting at that packet's byte offset keeps frames 0 to 449 whole. The index at the front still
  // promises 750, hence the expected "first missing frame 450 of 750".
  const QString cutH264 = truncatedCopy(h264, packets[450].trimmed().toLongLong(), "cut-at-450.mp4");
  // The ProRes file keeps its index at the end: cut in the middle, it has none.
  const QString prores = shotsProRes();
  const QString cutProRes = truncatedCopy(prores, QFileInfo(prores).size() / 2, "cut-prores.mov");

  struct Case {
    const char* name;
    QString path;
    QString domain;
    // Set only where the precise error is predictable; otherwise just the domain is compared.
    std::optional<ShotChangeError> exactly;
  } cases[] = {
      {"H.264 cut at frame 450", cutH264, kDetectorErrorDomain, signatureStoreIncompleteError(450, 750)},
      {"ProRes without its index", cutProRes, kMediaErrorDomain, std::nullopt},
      {"undecodable picture data", mediafixtures::corruptVideo(), kMediaErrorDomain, std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.path.isEmpty()) << c.name;
    AppState state;
    // A leftover result is planted first, so the empty list at the end proves that a failed run
    // clears old cuts instead of keeping them.
    state.setShotChangeFrames(std::vector<qint64>{12});
    const Outcome outcome = detectFile(state, c.path);
    EXPECT_EQ(outcome.completions, 1) << c.name;
    ASSERT_TRUE(outcome.error) << c.name;
    EXPECT_EQ(outcome.error->domain, c.domain) << c.name << ": " << outcome.error->message.toStdString();
    if (c.exactly) {
      EXPECT_EQ(*outcome.error, *c.exactly) << outcome.error->message.toStdString();
    }
    EXPECT_EQ(state.shotChangeFrames(), std::vector<qint64>{}) << c.name;
  }
  EXPECT_EQ(signatureStoreIncompleteError(450, 750).message,
            "Simple hard-cut detector signature store is incomplete (first missing frame 450 of 750).");
}

// Checks our reduced frames against an independent reduction by ffmpeg. Both are turned into
// signatures by the same function, so a difference comes from the pixels. FFV1 is lossless, which
// keeps compression noise out, and the second size has another aspect ratio than 64 by 36, so the
// two axes scale by different factors.
TEST(ShotChangeMedia, ReducedFramesMatchAnAreaScaleOfTheWholePicture) {
  for (const char* size : {"1920x1080", "720x576"}) {
    SCOPED_TRACE(size);
    const QString source = mediafixtures::generate(
        QStringLiteral("testsrc2-%1.mkv").arg(size),
        {"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=%1:r=25:d=0.2").arg(size), "-frames:v", "1", "-c:v", "ffv1",
         "-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"});
    ASSERT_FALSE(source.isEmpty());
    const QString reference = mediafixtures::folder() + QStringLiteral("/reference-%1.rgb").arg(size);
    ASSERT_TRUE(mediafixtures::runFfmpeg({"-i", source, "-vf", "scale=64:36:flags=area:in_color_matrix=bt709",
                                          "-pix_fmt", "rgb24", "-f", "rawvideo", reference}));
    QFile file(reference);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray rgb = file.readAll();
    ASSERT_EQ(rgb.size(), 64 * 36 * 3);
    // Filled with 255 so that the alpha byte, first of each four, is opaque. The loop copies red,
    // green and blue behind it: pixel 1 takes bytes 3 to 5 of the RGB data and puts them at 5 to
    // 7.
    std::vector<uint8_t> argb(64 * 36 * 4, 255);
    for (int i = 0; i < 64 * 36; ++i)
      for (int k = 0; k < 3; ++k) argb[size_t(i) * 4 + 1 + size_t(k)] = uint8_t(rgb[i * 3 + k]);
    Signature expected{};
    // The buffer description takes height before width, the reverse of QSize; the row length is 64
    // × 4 = 256 bytes.
    ASSERT_TRUE(fillSignatureFromARGBBuffer(&expected, {argb.data(), 36, 64, 64 * 4}));

    auto asset = MediaAsset::assetWithPath(source);
    const auto tracks = asset->tracksWithMediaType(MediaType::Video);
    ASSERT_EQ(tracks.size(), 1u);
    VideoFrameReader reader(*tracks.front(), QSize(64, 36));
    ReducedVideoFrame frame;
    ASSERT_TRUE(reader.startReading(MediaTimeRange{}));
    ASSERT_TRUE(reader.next(&frame)) << reader.error().description.toStdString();
    Signature ours{};
    ASSERT_TRUE(fillSignatureFromARGBBuffer(&ours, {frame.pixels.data(), frame.height, frame.width, frame.bytesPerRow()}));
    for (int i = 0; i < kSignatureValueCount; ++i) EXPECT_NEAR(ours[size_t(i)], expected[size_t(i)], 0.01) << i;
  }
}

TEST(ShotChangeMedia, JpegDecodesAtTheSmallestSizeThatCoversTheSignature) {
  const QString path = shotsMjpeg();
  ASSERT_FALSE(path.isEmpty());
  auto asset = MediaAsset::assetWithPath(path);
  VideoFrameReader reader(*asset->tracksWithMediaType(MediaType::Video).front(), QSize(64, 36));
  ReducedVideoFrame frame;
  ASSERT_TRUE(reader.startReading(MediaTimeRange{}));
  ASSERT_TRUE(reader.next(&frame));
  // Each level halves both sides. Level 3 would give a picture only 40 wide, less than the 64
  // needed, and level 1 would decode 160 by 90, more than necessary.
  EXPECT_EQ(reader.reducedDecodeLevel(), 2);  // 320 x 180 decoded as 80 x 45
}

// Three pages over the ProRes fixture's 30 seconds, with reading speeds and move flags left stale;
// no line limit, so the move flags are all cleared when they are recomputed.
const char* kProResPages = R"({
  "file": {"frame_rate": 25},
  "settings": {"max_characters_per_line": 0, "min_gap_frames": 2, "shot_change_boundary_frames": 3,
               "min_caption_duration_seconds": 1, "max_caption_duration_seconds": 7},
  "words": [{"name": "one", "start": 800, "end": 1600}, {"name": "two", "start": 4000, "end": 5000},
            {"name": "three", "start": 12000, "end": 15000}],
  "pages": [{"lines": [[0, 0]], "start_frame": 20, "end_frame": 80},
            {"lines": [[1, 1]], "start_frame": 100, "end_frame": 150},
            {"lines": [[2, 2]], "start_frame": 300, "end_frame": 400}]
})";

class ShotChangesMediaFlowTest : public shotchangestest::ShotChangesFixture {
 protected:
  // The open file plays `path`; its pages carry stale figures; the captions editor is shown.
  void loadWithMedia(const QString& path) {
    // The pages have to be loaded first: the loop below marks the pages this call creates.
    load(kProResPages, std::nullopt);
    fixture_.file->setAsset(MediaAsset::assetWithPath(path));
    ad_.setCurrentMode(QBViewingModeCaptions);
    for (const QBCaptionPagePtr& p : *ad_.captionPages()) {
      // An impossible reading speed and a set move flag act as sentinels; if either survives
      // detection, the figures were not recomputed.
      p->setCps(999);
      p->words().first()->setCanMoveToNextLine(true);
    }
  }
  // Starts detection through the controller and reports whether exactly one new sheet opened and
  // the run finished. If no sheet appears it returns false without waiting.
  bool detect() {
    // Remembers the index of the sheet about to open, since earlier rounds may have left sheets in
    // the list.
    const size_t sheet = host_.sheets.size();
    controller_->detectMissingShotChangesForCaptionedFile();
    return host_.sheets.size() == sheet + 1 &&
           testsupport::waitUntil([&] {
             // Polls the fixture's clock without moving its time forward. The wait ends only when
             // the sheet has an end code and the state has let go of its detector.
             clock_.advance(0);
             return host_.sheets[sheet].endCode.has_value() && !ad_.shotChangeDetector();
           }, 300000);
  }
};

TEST_F(ShotChangesMediaFlowTest, TheProResFilesCutsAreStoredAndTheCaptionFiguresFollow) {
  // Viewing only first: then nothing may have reached the store yet.
  for (const bool viewingOnly : {true, false}) {
    SCOPED_TRACE(viewingOnly ? "viewing only" : "editing");
    loadWithMedia(shotsProRes());
    ad_.setIsViewingOnly(viewingOnly);
    // Cleared along with the reload counter, because the state is shared by both rounds and the
    // checks below must see only this round's effects.
    ad_.setCaptionStats(nullptr);
    timelineReloads_ = 0;
    ASSERT_TRUE(detect());
    const shotchangestest::RecordingHost::Sheet& sheet = host_.sheets.back();
    EXPECT_EQ(sheet.endCode, ShotChangesHost::kSheetEndedByCompletion);
    ASSERT_FALSE(sheet.progress.empty());
    // The sheet counts in percent, whereas the detector's own progress runs to 1.0.
    EXPECT_DOUBLE_EQ(sheet.progress.back(), 100.0);
    EXPECT_EQ(frames(), kShotCuts);
    // When viewing only, the cuts still reach the open file in memory, but the store must stay
    // empty. This holds only while that round runs first.
    EXPECT_EQ(stored(), viewingOnly ? clouddb::Value() : shotchangestest::framesRecord(kShotCuts));
    for (const QBCaptionPagePtr& p : *ad_.captionPages()) {
      EXPECT_NE(p->cps(), 999);
      EXPECT_FALSE(p->words().first()->canMoveToNextLine());
    }
    EXPECT_TRUE(ad_.captionStats());
    EXPECT_EQ(timelineReloads_, 1);
    EXPECT_EQ(host_.failedAlerts, 0);
  }
  EXPECT_EQ(stored(), shotchangestest::framesRecord({95, 160, 270, 533}));
  // One save over both rounds, so the viewing-only round did not write.
  EXPECT_EQ(saves_, 1);
}

TEST_F(ShotChangesMediaFlowTest, UndecodableVideoMarksTheFileOnceUntilItIsLoadedAgain) {
  loadWithMedia(mediafixtures::corruptVideo());
  ASSERT_TRUE(detect());
  // A failed run ends its sheet with the same code as a successful one; the failure shows in the
  // file's flag and the alert instead.
  EXPECT_EQ(host_.sheets.back().endCode, ShotChangesHost::kSheetEndedByCompletion);
  EXPECT_TRUE(ad_.currentFile()->shotChangeDetectionFailed());
  EXPECT_EQ(host_.failedAlerts, 1);
  EXPECT_EQ(frames(), std::vector<qint64>{});
  EXPECT_TRUE(stored().isNull());
  // The file is now marked as failed, so asking again must not open a second sheet. The reset done
  // when a file is opened clears the mark and allows another try.
  controller_->detectMissingShotChangesForCaptionedFile();
  EXPECT_EQ(host_.sheets.size(), 1u);
  StateResets::resetForOpeningFile(ad_, openFileResetServices(undo_, *captions_, [] {}), ad_.currentFile());
  EXPECT_FALSE(fixture_.file->shotChangeDetectionFailed());
}

}  // namespace

TEST(ShotChangeMedia, EveryStretchOfACompositionIsRead) {
  // Two files one after the other: a single shot of 4 s, then one whose own cut lies 2 s in.
  const QString first = mediafixtures::generate(
      "stretch-one.mp4", {"-f", "lavfi", "-i", "color=c=0x5080a0:s=320x180:r=25:d=4", "-c:v", "libx264", "-pix_fmt",
                          "yuv420p"});
  const QString second = mediafixtures::generate(
      "stretch-two.mp4", {"-f", "lavfi", "-i", "color=c=0x806020:s=320x180:r=25:d=2", "-f", "lavfi", "-i",
                          "color=c=0x207040:s=320x180:r=25:d=2", "-filter_complex", "[0][1]concat=n=2:v=1:a=0",
                          "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "250"});
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  const auto composition = MediaComposition::composition();
  for (const auto& [path, at] : {std::pair{first, 0}, std::pair{second, 4}}) {
    const MediaAssetPtr asset = MediaAsset::assetWithPath(path);
    ASSERT_TRUE(asset);
    // The position is in whole seconds, so the second file starts exactly where the 4 s first one
    // ends.
    ASSERT_TRUE(composition->insertTimeRangeOfAsset(MediaTimeRange::make(MediaTime::zero(), asset->duration()), asset,
                                                    MediaTime::make(at, 1)));
  }
  ASSERT_EQ(composition->tracksWithMediaType(MediaType::Video).size(), 1u);
  // Both files must share one video track as two segments; otherwise the test would not exercise
  // reading across a segment boundary.
  ASSERT_EQ(composition->tracksWithMediaType(MediaType::Video)[0]->segments.size(), 2u);
  AppState state;
  const Outcome outcome = detect(state, makeShotChangeMedia(composition->copy()));
  EXPECT_FALSE(outcome.error) << outcome.error->message.toStdString();
  // The change between the files, and the cut inside the second.
  EXPECT_EQ(outcome.frames, (std::vector<qint64>{100, 150}));
}
