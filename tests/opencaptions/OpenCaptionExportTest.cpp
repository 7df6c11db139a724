// The open-caption exporter: its snapshot and caption pictures, the PNG sequence and the two
// movies over small files made by ffmpeg, checked with ffprobe and by decoding frames.
#include "OpenLayoutFixture.h"

#include "platform/media/MediaFixtures.h"
#include "support/TestSupport.h"
#include "opencaptions/OpenCaptionFrameBlend.h"
#include "opencaptions/OpenCaptionPngSequence.h"
#include "opencaptions/QBOpenCaptionRenderer.h"
#include "opencaptions/QBOpenCaptionTiming.h"
#include "opencaptions/QBOpenCaptionVideoExporter.h"
#include "platform/media/FrameBufferPool.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaComposition.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QProcess>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <mutex>
#include <numeric>
#include <sys/resource.h>
#include <thread>

using Kind = QBOpenCaptionExportKind;

namespace {

// --- Pure parts ---

TEST(OpenCaptionPngNamesTest, IndexesArePaddedToTheDigitsOfTheFrameCount) {
  struct Case {
    int64_t frames;
    int64_t index;
    const char* name;
  };
  const Case cases[] = {{1, 0, "Clip.0.png"},       {9, 8, "Clip.8.png"},         {10, 0, "Clip.00.png"},
                        {10, 9, "Clip.09.png"},     {1500, 0, "Clip.0000.png"},   {1500, 1499, "Clip.1499.png"},
                        {100, 99, "Clip.099.png"},  {999, 5, "Clip.005.png"},     {1000, 5, "Clip.0005.png"}};
  for (const Case& c : cases) {
    EXPECT_EQ(OpenCaptionPngSequence::fileName(QStringLiteral("Clip"), c.index,
                                               OpenCaptionPngSequence::digitCount(c.frames)),
              QString::fromLatin1(c.name))
        << c.frames << " frames, index " << c.index;
  }
  // At most max(2, processors) batches at once.
  EXPECT_EQ(OpenCaptionPngSequence::batchLimit(1), 2);
  EXPECT_EQ(OpenCaptionPngSequence::batchLimit(2), 2);
  EXPECT_EQ(OpenCaptionPngSequence::batchLimit(8), 8);
}

QBOpenCaptionImage solidImage(QSize size, QPoint origin, QRgb premultiplied) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(premultiplied);
  return {image, origin};
}

// The Y'CbCr of an RGB colour (0 to 255) in BT.709 video range, at a bit depth: what a decoder
// turns back into that colour.
struct Ycc {
  double y, cb, cr;
};
Ycc bt709(double r, double g, double b, int bits) {
  const double scale = bits == 10 ? 4 : 1;
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return {scale * (16 + 219 * luma / 255), scale * (128 + 224 * (b - luma) / 1.8556 / 255),
          scale * (128 + 224 * (r - luma) / 1.5748 / 255)};
}

TEST(OpenCaptionFrameBlendTest, CaptionsOnlyPlanesHoldThePremultipliedColourAndTransparentBlackElsewhere) {
  const int w = 6, h = 4;
  std::vector<uint16_t> y(w * h), u(w * h), v(w * h), a(w * h);
  const OpenCaptionFrameBlend::Yuva444Planes planes{y.data(), u.data(), v.data(), a.data(), w * 2, w * 2,
                                                    w * 2,    w * 2,    w,        h};
  OpenCaptionFrameBlend::clear(planes, QRect(0, 0, w, h));
  // Red at half opacity, 2 × 2 pixels at frame (1, 0) y up: the bottom rows, columns 1 and 2.
  OpenCaptionFrameBlend::write(solidImage({2, 2}, {1, 0}, qRgba(128, 0, 0, 128)), planes);
  const Ycc red = bt709(128, 0, 0, 10);
  const Ycc black = bt709(0, 0, 0, 10);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      const bool inside = row >= 2 && col >= 1 && col <= 2;
      const size_t i = size_t(row * w + col);
      const Ycc want = inside ? red : black;
      EXPECT_NEAR(y[i], want.y, 1) << row << "," << col;
      EXPECT_NEAR(u[i], want.cb, 1) << row << "," << col;
      EXPECT_NEAR(v[i], want.cr, 1) << row << "," << col;
      EXPECT_NEAR(a[i], inside ? 128 * 1023 / 255.0 : 0, 1) << row << "," << col;
    }
  }
  // Clearing the caption's extent leaves the frame transparent again.
  OpenCaptionFrameBlend::clear(planes, OpenCaptionFrameBlend::topDownExtent(
                                           solidImage({2, 2}, {1, 0}, 0), w, h));
  EXPECT_EQ(a[size_t(3 * w + 1)], 0);
  EXPECT_EQ(y[size_t(3 * w + 1)], 64);
}

TEST(OpenCaptionFrameBlendTest, BurnedInCaptionsBlendLikeRgbCompositionInVideoRange) {
  struct Case {
    const char* what;
    QRgb caption;         // premultiplied
    double r, g, b;       // the frame under it
    double wr, wg, wb;    // the composed colour
  };
  const Case cases[] = {
      {"opaque white over black", qRgba(255, 255, 255, 255), 0, 0, 0, 255, 255, 255},
      {"half red over black", qRgba(128, 0, 0, 128), 0, 0, 0, 128, 0, 0},
      {"half red over grey", qRgba(128, 0, 0, 128), 100, 100, 100, 128 + 50, 50, 50},
      {"transparent over grey", qRgba(0, 0, 0, 0), 100, 100, 100, 100, 100, 100},
  };
  for (const Case& c : cases) {
    const int w = 4, h = 4;
    const Ycc under = bt709(c.r, c.g, c.b, 8);
    std::vector<uint8_t> y(w * h, uint8_t(std::lround(under.y)));
    std::vector<uint8_t> u(w * h / 4, uint8_t(std::lround(under.cb)));
    std::vector<uint8_t> v(w * h / 4, uint8_t(std::lround(under.cr)));
    const OpenCaptionFrameBlend::Yuv420Planes planes{y.data(), u.data(), v.data(), w, w / 2, w / 2, w, h};
    // The caption covers the top-left 2 × 2 block exactly (y up: origin at row 2).
    OpenCaptionFrameBlend::blendOver(solidImage({2, 2}, {0, 2}, c.caption), planes);
    const Ycc want = bt709(c.wr, c.wg, c.wb, 8);
    EXPECT_NEAR(y[0], want.y, 1) << c.what;
    EXPECT_NEAR(u[0], want.cb, 1) << c.what;
    EXPECT_NEAR(v[0], want.cr, 1) << c.what;
    // Outside the caption nothing changes.
    EXPECT_NEAR(y[size_t(3 * w + 3)], under.y, 0.5) << c.what;
    EXPECT_NEAR(u[3], under.cb, 0.5) << c.what;
  }
  // A chroma sample of which the caption covers one pixel in four takes a quarter of its colour.
  const int w = 2, h = 2;
  std::vector<uint8_t> y(4, 16), u(1, 128), v(1, 128);
  OpenCaptionFrameBlend::blendOver(solidImage({1, 1}, {0, 1}, qRgba(255, 0, 0, 255)),
                                   {y.data(), u.data(), v.data(), w, 1, 1, w, h});
  EXPECT_NEAR(v[0], 128 + (bt709(255, 0, 0, 8).cr - 128) / 4, 1);
  EXPECT_NEAR(y[0], bt709(255, 0, 0, 8).y, 1);
  EXPECT_EQ(y[3], 16);
}

// --- The exporter over the layout fixture ---

// ffprobe's view of a file's streams.
QJsonArray probeStreams(const QString& path) {
  const QString json = mediafixtures::runFfprobe(
      {"-v", "error", "-count_frames", "-show_streams", "-of", "json", path});
  return QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("streams")).toArray();
}
QJsonObject streamOfType(const QJsonArray& streams, const QString& type) {
  for (const QJsonValue& s : streams) {
    if (s.toObject().value(QStringLiteral("codec_type")).toString() == type) return s.toObject();
  }
  return {};
}

// One frame of a movie at a time, decoded by ffmpeg into RGBA.
QImage decodedFrame(const QString& movie, double seconds, const QString& name) {
  const QString png = mediafixtures::folder() + "/" + name + ".png";
  if (!mediafixtures::runFfmpeg({"-ss", QString::number(seconds, 'f', 3), "-i", movie, "-frames:v", "1",
                                 "-pix_fmt", "rgba", png}))
    return {};
  return QImage(png).convertToFormat(QImage::Format_RGBA8888);
}

class OpenCaptionExportTest : public OpenLayoutTest {
 protected:
  void SetUp() override {
    OpenLayoutTest::SetUp();
    installText(QStringLiteral("One two three four five six"), 1);
    setFace(QBColor{1, 0, 0, 1});
    style->setShadowColor(QBColor{0, 0, 0, 0});
  }
  void setFace(const QBColor& color) {
    style->setFaceColor(color);
    style->setInactiveFaceColor(color);
    style->setEmphasisFaceColor(color);
  }
  // The fixture's words on pages of two, timed, over `media` (the file's frame clock is the
  // media's generated one).
  void useMedia(const MediaAssetPtr& media) {
    fixture.file->setAsset(media);
    fixture.file->setVideoFrameDuration(QBOpenCaptionVideoExporter::generatedFrameDurationForAsset(*media));
    fitWordsPerLine(2);
    layOut();
    ASSERT_GE(laidOut.size(), 2U);
    state.setCaptionPages(laidOut);
    manager->recalculateCaptionStats();
  }
  void useFile(const QString& path) {
    ASSERT_FALSE(path.isEmpty());
    useMedia(MediaAsset::assetWithPath(path));
  }

  struct Outcome {
    int completions = 0;
    bool success = false;
    QBOpenCaptionExportError error;
  };
  // Runs an export to `path` and waits for its completion.
  Outcome run(Kind kind, const QString& path, QBOpenCaptionVideoExporter::Progress progress = {}) {
    Outcome outcome;
    exporter = std::make_unique<QBOpenCaptionVideoExporter>(*manager);
    if (refuse) exporter->setFrameRefusalForTesting(refuse);
    if (frameObserver) exporter->setFrameObserverForTesting(frameObserver);
    if (cancelOnProgress) {
      progress = [this](double) { exporter->cancel(); };
    }
    exporter->exportKind(kind, path, std::move(progress), [&outcome](bool success, const QBOpenCaptionExportError& e) {
      ++outcome.completions;
      outcome.success = success;
      outcome.error = e;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return outcome.completions > 0; }, 120000));
    exporter->waitUntilDone();
    QCoreApplication::processEvents();
    return outcome;
  }
  QString out(const QString& name) const { return dir.filePath(name); }
  // Only the export's own result lies in the folder: no partial sibling was left.
  QStringList leftovers() const {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(
        QStringLiteral("partial"));
  }

  // On the export thread: until the main thread has cancelled (bounded, so a fault fails the test
  // instead of hanging it).
  void waitForCancel() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!exporter->isCancelled() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  }

  std::unique_ptr<QBOpenCaptionVideoExporter> exporter;
  std::function<bool(int64_t)> refuse;
  QBOpenCaptionVideoExporter::FrameObserver frameObserver;
  bool cancelOnProgress = false;
};

// 3 s of grey 320 × 180 at 25 fps (H.264) with a mono AAC tone.
QString greyClip() {
  return mediafixtures::generate(
      QStringLiteral("export-grey.mp4"),
      {"-f", "lavfi", "-i", "color=gray:s=320x180:r=25:d=3", "-f", "lavfi", "-i",
       "sine=frequency=440:sample_rate=48000:duration=3", "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p",
       "-c:a", "aac", "-ac", "1", "-shortest"});
}

MediaAssetPtr syntheticVideo(QSizeF naturalSize) {
  auto composition = MediaComposition::composition();
  composition->addMutableTrack(MediaType::Video)->naturalSize = naturalSize;
  return composition;
}

TEST_F(OpenCaptionExportTest, SnapshotFailuresCompleteAtOnceAndTouchNoFile) {
  const QString path = out(QStringLiteral("kept.mp4"));
  {
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("before");
  }
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"no pages", [this] { useMedia(syntheticVideo({640, 360})); state.setCaptionPages(std::nullopt); }, 3,
       "This file has no captions to export."},
      {"a video one pixel wide", [this] { useMedia(syntheticVideo({1, 360})); }, 2,
       "This file's video track has no usable frame size."},
      {"no video track",
       [this] {
         useMedia(syntheticVideo({640, 360}));
         auto audioOnly = MediaComposition::composition();
         audioOnly->addMutableTrack(MediaType::Audio);
         fixture.file->setAsset(audioOnly);
       },
       2, "This file has no video track to export."},
  };
  for (const Case& c : cases) {
    c.arrange();
    for (const Kind kind : {Kind::BurnedIn, Kind::CaptionsOnly, Kind::PngSequence}) {
      int completions = 0;
      QBOpenCaptionExportError error;
      QBOpenCaptionVideoExporter snapshotOnly(*manager);
      snapshotOnly.exportKind(kind, path, {}, [&](bool success, const QBOpenCaptionExportError& e) {
        EXPECT_FALSE(success);
        ++completions;
        error = e;
      });
      // Called before exportKind returned.
      EXPECT_EQ(completions, 1) << c.what;
      EXPECT_TRUE(error.is(c.code)) << c.what << ": " << error.code;
      EXPECT_EQ(error.description, QString::fromUtf8(c.text)) << c.what;
    }
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("before")) << c.what;
  }
}

TEST_F(OpenCaptionExportTest, PagesAreFoundByTheirTimingExtentsAndPicturesReusedWhileTheStateHolds) {
  useMedia(syntheticVideo({640, 360}));
  // A page without a timing is found over its own frames.
  laidOut.back()->setOpenTiming(nullptr);
  QBOpenCaptionVideoExporter exporter(*manager);
  QBOpenCaptionExportError error;
  ASSERT_TRUE(exporter.prepareSnapshotForKind(Kind::PngSequence, &error)) << error.description.toStdString();
  EXPECT_EQ(exporter.frameSize(), QSize(640, 360));
  EXPECT_EQ(exporter.bakeCount(), int64_t(laidOut.size()));

  const MediaTime frame = fixture.file->videoFrameDuration();
  const int64_t lastFrame = laidOut.back()->endFrame() + 30;
  for (int64_t f = 0; f < lastFrame; ++f) {
    QString expected;
    for (const QBCaptionPagePtr& page : laidOut) {
      const bool timed = bool(page->openTiming());
      const int64_t start = timed ? page->openTiming()->extentStartFrame : page->startFrame();
      const int64_t end = timed ? page->openTiming()->extentEndFrame : page->endFrame();
      if (f >= start && f < end) {
        expected = page->uuid();
        break;
      }
    }
    // The middle of the frame, so that the frame clock's rounding is not what is tested.
    const MediaTime time = MediaTime::add(MediaTime::multiply(frame, f), MediaTime::make(frame.value, frame.timescale * 2));
    const QBOpenCaptionVideoExporter::Page* page = exporter.captionPageAtTime(time);
    EXPECT_EQ(page ? page->uuid : QString(), expected) << "frame " << f;
    EXPECT_EQ(exporter.frameForTime(time), f);
  }
  // A timed page's extent reaches beyond its own frames (its show starts before its first word).
  const QBOpenCaptionPageTiming& timing = *laidOut.front()->openTiming();
  ASSERT_LT(timing.extentStartFrame, timing.restStartFrame + 1);

  // A timed page's state changes with every millisecond of its span (its words' elapsed times), so
  // only the same instant gives the same picture; an untimed page's state holds still over its
  // frames, and its picture is then the very same object.
  const auto atFrame = [&](int64_t f) { return exporter.captionImageAtTime(MediaTime::multiply(frame, f)); };
  const auto atMs = [&](int64_t ms) { return exporter.captionImageAtTime(MediaTime::make(ms, 1000)); };
  const QBOpenCaptionPageTiming& second = *laidOut[1]->openTiming();
  const QBOpenCaptionImagePtr timed = atMs(second.showEndMs + 1);
  ASSERT_TRUE(timed);
  EXPECT_EQ(atMs(second.showEndMs + 1), timed);
  EXPECT_NE(atMs(second.showEndMs + 2), timed);
  const QBCaptionPage& untimed = *laidOut.back();
  const QBOpenCaptionImagePtr resting = atFrame(untimed.startFrame());
  ASSERT_TRUE(resting);
  EXPECT_EQ(atFrame(untimed.startFrame() + 1), resting);
  EXPECT_EQ(atFrame(untimed.endFrame() - 1), resting);
  // Outside every page there is none, and the cache is cleared: the same state composes anew.
  EXPECT_FALSE(atFrame(untimed.endFrame() + 50));
  const QBOpenCaptionImagePtr again = atFrame(untimed.startFrame());
  ASSERT_TRUE(again);
  EXPECT_NE(again, resting);
  EXPECT_EQ(again->image, resting->image);
  // Times without a usable frame clock give no frame.
  EXPECT_EQ(exporter.frameForTime(MediaTime::invalid()), std::numeric_limits<int64_t>::max());
}

TEST_F(OpenCaptionExportTest, APngSequenceHasOneTransparentPictureForEveryFrameWithoutACaption) {
  const QString media = greyClip();
  useFile(media);
  const QString folder = out(QStringLiteral("Clip"));
  const Outcome outcome = run(Kind::PngSequence, folder);
  ASSERT_TRUE(outcome.success) << outcome.error.description.toStdString();
  EXPECT_EQ(outcome.completions, 1);
  const int64_t n = exporter->generatedFrameCount();
  EXPECT_EQ(n, 75);
  const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), n);
  EXPECT_EQ(files.front(), QStringLiteral("Clip.00.png"));
  EXPECT_EQ(files.back(), QStringLiteral("Clip.74.png"));
  EXPECT_TRUE(leftovers().isEmpty());

  // Frames at a page's rest show the red text (straight alpha: red stays 255 at any coverage);
  // frames after the last page are transparent and share one encoded picture.
  const QBOpenCaptionPageTiming& timing = *laidOut.front()->openTiming();
  const int64_t rest = (timing.showEndFrame + timing.hideStartFrame) / 2;
  const QImage shown(QDir(folder).filePath(files.at(int(rest))));
  ASSERT_EQ(shown.size(), QSize(320, 180));
  bool red = false;
  for (int yy = 0; yy < shown.height() && !red; ++yy) {
    for (int xx = 0; xx < shown.width() && !red; ++xx) {
      const QRgb p = shown.pixel(xx, yy);
      red = qAlpha(p) == 255 && qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 0;
    }
  }
  EXPECT_TRUE(red);
  const int64_t after = laidOut.back()->openTiming()->extentEndFrame + 1;
  ASSERT_LT(after, n - 1);
  QSet<QByteArray> emptyFrames;
  for (int64_t i = after; i < n; ++i) {
    QFile f(QDir(folder).filePath(files.at(int(i))));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    emptyFrames.insert(f.readAll());
  }
  EXPECT_EQ(emptyFrames.size(), 1);
  const QImage empty = QImage::fromData(*emptyFrames.begin());
  EXPECT_EQ(empty.pixel(10, 10), qRgba(0, 0, 0, 0));
}

TEST_F(OpenCaptionExportTest, BurnedInMoviesKeepTheSourceFramesAndAudioWithTheCaptionOverThePicture) {
  const QString media = greyClip();
  useFile(media);
  const QString movie = out(QStringLiteral("burned.mp4"));
  const Outcome outcome = run(Kind::BurnedIn, movie);
  ASSERT_TRUE(outcome.success) << outcome.error.description.toStdString();
  EXPECT_TRUE(leftovers().isEmpty());

  const QJsonArray streams = probeStreams(movie);
  const QJsonObject video = streamOfType(streams, QStringLiteral("video"));
  const QJsonObject source = streamOfType(probeStreams(media), QStringLiteral("video"));
  EXPECT_EQ(video.value("codec_name").toString(), QStringLiteral("h264"));
  EXPECT_EQ(video.value("profile").toString(), QStringLiteral("High"));
  EXPECT_EQ(video.value("pix_fmt").toString(), QStringLiteral("yuv420p"));
  EXPECT_EQ(video.value("color_primaries").toString(), QStringLiteral("bt709"));
  EXPECT_EQ(video.value("color_transfer").toString(), QStringLiteral("bt709"));
  EXPECT_EQ(video.value("color_space").toString(), QStringLiteral("bt709"));
  EXPECT_EQ(video.value("r_frame_rate").toString(), QStringLiteral("25/1"));
  EXPECT_EQ(video.value("nb_read_frames").toString(), source.value("nb_read_frames").toString());
  EXPECT_EQ(exporter->framesWritten(), source.value("nb_read_frames").toString().toLongLong());
  const auto seconds = [](const QString& file) {
    return mediafixtures::runFfprobe({"-v", "error", "-select_streams", "v", "-show_entries", "stream=duration",
                                      "-of", "default=nw=1:nk=1", file})
        .trimmed()
        .toDouble();
  };
  EXPECT_NEAR(seconds(movie), seconds(media), 1 / 25.0);
  // The AAC track is copied as it was.
  const auto audioDigest = [](const QString& file) {
    return mediafixtures::runFfprobe({"-v", "error", "-select_streams", "a", "-show_data_hash", "MD5",
                                      "-show_entries", "packet=pts,data_hash", "-of", "csv", file});
  };
  EXPECT_FALSE(audioDigest(media).isEmpty());
  EXPECT_EQ(audioDigest(movie), audioDigest(media));

  // At a page's rest the caption's red shows inside the page's block over the grey, and only
  // there; after the last page everything is grey.
  const QBOpenCaptionPageTiming& timing = *laidOut.front()->openTiming();
  const double restSeconds = (timing.showEndMs + timing.hideStartMs) / 2000.0;
  const QImage withCaption = decodedFrame(movie, restSeconds, QStringLiteral("burned-rest"));
  const QImage plain = decodedFrame(movie, 2.9, QStringLiteral("burned-after"));
  ASSERT_FALSE(withCaption.isNull());
  ASSERT_FALSE(plain.isNull());
  const QBOpenCaptionPageBakePtr bake = exporter->bakeForPageUUID(laidOut.front()->uuid());
  ASSERT_TRUE(bake);
  const QRectF block = QBOpenCaptionRenderer::blockRectForBake(*bake, *exporter->openTemplate());
  // Top-down, with room for the encoder's ringing around sharp edges.
  const QRect inked = QRectF(block.x(), withCaption.height() - block.bottom(), block.width(), block.height())
                          .toAlignedRect()
                          .adjusted(-4, -4, 4, 4);
  int reddish = 0;
  for (int yy = 0; yy < withCaption.height(); ++yy) {
    for (int xx = 0; xx < withCaption.width(); ++xx) {
      const QRgb p = withCaption.pixel(xx, yy);
      if (inked.contains(xx, yy)) {
        if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) ++reddish;
      } else {
        EXPECT_NEAR(qGreen(p), 128, 6) << "outside the block at " << xx << "," << yy;
      }
      EXPECT_NEAR(qGreen(plain.pixel(xx, yy)), 128, 6) << xx << "," << yy;
    }
  }
  EXPECT_GT(reddish, 20);
}

TEST_F(OpenCaptionExportTest, CaptionsOnlyMoviesAreProResWithPremultipliedAlphaOnTheGeneratedClock) {
  const QString media = mediafixtures::generate(
      QStringLiteral("export-2997.mov"),
      {"-f", "lavfi", "-i", "color=gray:s=320x180:r=30000/1001:d=2", "-f", "lavfi", "-i",
       "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
       "-timecode", "01:00:00;00", "-shortest"});
  useFile(media);
  setFace(QBColor{1, 0, 0, 0.5});
  const QString movie = out(QStringLiteral("alpha.mov"));
  const Outcome outcome = run(Kind::CaptionsOnly, movie);
  ASSERT_TRUE(outcome.success) << outcome.error.description.toStdString();
  const QJsonArray streams = probeStreams(movie);
  const QJsonObject video = streamOfType(streams, QStringLiteral("video"));
  EXPECT_EQ(video.value("codec_name").toString(), QStringLiteral("prores"));
  EXPECT_EQ(video.value("profile").toString(), QStringLiteral("4444"));
  EXPECT_TRUE(video.value("pix_fmt").toString().startsWith(QStringLiteral("yuva444p")));
  EXPECT_EQ(video.value("r_frame_rate").toString(), QStringLiteral("30000/1001"));
  EXPECT_EQ(video.value("color_primaries").toString(), QStringLiteral("bt709"));
  EXPECT_EQ(video.value("nb_read_frames").toString().toLongLong(), exporter->generatedFrameCount());
  EXPECT_TRUE(streamOfType(streams, QStringLiteral("audio")).isEmpty());
  // The container's colour atom: primaries, transfer and matrix all 1.
  QFile file(movie);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const qsizetype colr = bytes.indexOf("colrnclc");
  ASSERT_GE(colr, 0);
  EXPECT_EQ(bytes.mid(colr + 8, 6), QByteArray::fromHex("000100010001"));

  // Red text at half opacity decodes premultiplied: about (128, 0, 0, 128) in the letters' cores.
  const QBOpenCaptionPageTiming& timing = *laidOut.front()->openTiming();
  const QImage frame = decodedFrame(movie, (timing.showEndMs + timing.hideStartMs) / 2000.0, QStringLiteral("alpha"));
  ASSERT_FALSE(frame.isNull());
  int halfRed = 0;
  for (int yy = 0; yy < frame.height(); ++yy) {
    for (int xx = 0; xx < frame.width(); ++xx) {
      const QRgb p = frame.pixel(xx, yy);
      EXPECT_LE(qRed(p), qAlpha(p) + 3) << "premultiplied at " << xx << "," << yy;
      if (std::abs(qAlpha(p) - 128) <= 3 && std::abs(qRed(p) - 128) <= 4 && qGreen(p) <= 4 && qBlue(p) <= 4) ++halfRed;
    }
  }
  EXPECT_GT(halfRed, 20);

  // Burned into the same 29.97 source (which has a drop-frame timecode track): every source frame
  // on its own clock, and no timecode track written.
  const QString burned = out(QStringLiteral("burned-2997.mp4"));
  ASSERT_TRUE(run(Kind::BurnedIn, burned).success);
  const QJsonArray burnedStreams = probeStreams(burned);
  const QJsonObject burnedVideo = streamOfType(burnedStreams, QStringLiteral("video"));
  const QJsonObject source = streamOfType(probeStreams(media), QStringLiteral("video"));
  EXPECT_EQ(burnedVideo.value("r_frame_rate").toString(), QStringLiteral("30000/1001"));
  EXPECT_EQ(burnedVideo.value("nb_read_frames").toString(), source.value("nb_read_frames").toString());
  EXPECT_EQ(burnedStreams.size(), 2);
  EXPECT_TRUE(streamOfType(burnedStreams, QStringLiteral("data")).isEmpty());
}

TEST_F(OpenCaptionExportTest, ConvertedAudioIsAacAtItsOwnRateWithOneOrTwoChannels) {
  struct Case {
    const char* name;
    const char* layout;
    int channels;
    int rate;
    int wantChannels;
  };
  const Case cases[] = {{"six.mov", "5.1", 6, 44100, 2}, {"mono.mov", "mono", 1, 48000, 1}};
  for (const Case& c : cases) {
    const QString media = mediafixtures::generate(
        QStringLiteral("export-pcm-%1").arg(QString::fromLatin1(c.name)),
        {"-f", "lavfi", "-i", "color=gray:s=64x36:r=25:d=1", "-f", "lavfi", "-i",
         QStringLiteral("anoisesrc=sample_rate=%1:duration=1:amplitude=0.5").arg(c.rate), "-filter_complex",
         QStringLiteral("[1:a]aformat=channel_layouts=%1[a]").arg(QString::fromLatin1(c.layout)), "-map", "0:v",
         "-map", "[a]", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-shortest"});
    useFile(media);
    const QString movie = out(QStringLiteral("converted-%1.mp4").arg(c.channels));
    const Outcome outcome = run(Kind::BurnedIn, movie);
    ASSERT_TRUE(outcome.success) << c.name << ": " << outcome.error.description.toStdString();
    const QJsonObject audio = streamOfType(probeStreams(movie), QStringLiteral("audio"));
    EXPECT_EQ(audio.value("codec_name").toString(), QStringLiteral("aac")) << c.name;
    EXPECT_EQ(audio.value("channels").toInt(), c.wantChannels) << c.name;
    EXPECT_EQ(audio.value("sample_rate").toString().toInt(), c.rate) << c.name;
    EXPECT_NEAR(audio.value("bit_rate").toString().toDouble(), 256000, 256000 * 0.25) << c.name;
  }
  // No audio gives video only.
  const QString silent = mediafixtures::generate(
      QStringLiteral("export-silent.mp4"),
      {"-f", "lavfi", "-i", "color=gray:s=64x36:r=25:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  useFile(silent);
  const QString movie = out(QStringLiteral("silent.mp4"));
  ASSERT_TRUE(run(Kind::BurnedIn, movie).success);
  const QJsonArray streams = probeStreams(movie);
  EXPECT_EQ(streams.size(), 1);
  EXPECT_FALSE(streamOfType(streams, QStringLiteral("video")).isEmpty());
}

TEST_F(OpenCaptionExportTest, ConvertedAudioWithoutAStatedRateIsWrittenAt48kHz) {
  // PCM at 44.1 kHz whose track states no rate: the encoder runs at 48 kHz and the samples are
  // resampled to it, so the movie keeps the source's length.
  const QString media = mediafixtures::generate(
      QStringLiteral("export-pcm-norate.mov"),
      {"-f", "lavfi", "-i", "color=gray:s=64x36:r=25:d=1", "-f", "lavfi", "-i",
       "sine=frequency=440:sample_rate=44100:duration=1", "-map", "0:v", "-map", "1:a", "-c:v", "libx264",
       "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-shortest"});
  useFile(media);
  const auto audioTracks = fixture.file->asset()->tracksWithMediaType(MediaType::Audio);
  ASSERT_EQ(audioTracks.size(), 1U);
  ASSERT_EQ(audioTracks.front()->sampleRate, 44100);
  audioTracks.front()->sampleRate = 0;
  const QString movie = out(QStringLiteral("norate.mp4"));
  const Outcome outcome = run(Kind::BurnedIn, movie);
  ASSERT_TRUE(outcome.success) << outcome.error.description.toStdString();
  const QJsonObject audio = streamOfType(probeStreams(movie), QStringLiteral("audio"));
  EXPECT_EQ(audio.value("codec_name").toString(), QStringLiteral("aac"));
  EXPECT_EQ(audio.value("sample_rate").toString().toInt(), 48000);
  EXPECT_EQ(audio.value("channels").toInt(), 1);
  EXPECT_NEAR(audio.value("duration").toString().toDouble(), 1.0, 0.1);
}

TEST_F(OpenCaptionExportTest, ARotatedSourceIsWrittenUprightWithoutATurn) {
  useFile(mediafixtures::rotatedClip());
  const QString movie = out(QStringLiteral("upright.mp4"));
  const Outcome outcome = run(Kind::BurnedIn, movie);
  ASSERT_TRUE(outcome.success) << outcome.error.description.toStdString();
  const QJsonObject video = streamOfType(probeStreams(movie), QStringLiteral("video"));
  EXPECT_EQ(exporter->frameSize(), QSize(180, 320));
  EXPECT_EQ(video.value("width").toInt(), 180);
  EXPECT_EQ(video.value("height").toInt(), 320);
  EXPECT_FALSE(video.contains(QStringLiteral("side_data_list")));
  // The fixture's display matrix turns it three quarters clockwise: its red top half is on the
  // left, as the thumbnails show it.
  const QImage frame = decodedFrame(movie, 0.5, QStringLiteral("upright"));
  ASSERT_EQ(frame.size(), QSize(180, 320));
  EXPECT_GT(qRed(frame.pixel(10, 20)), 200);
  EXPECT_GT(qBlue(frame.pixel(170, 20)), 200);
  EXPECT_LT(qBlue(frame.pixel(10, 300)), 60);
}

// What the pipeline reported, from whichever export thread.
struct PipelineRecord {
  std::mutex lock;
  int inFlight = 0;
  int mostInFlight = 0;
  std::vector<int64_t> written;

  QBOpenCaptionVideoExporter::FrameObserver observer() {
    return [this](QBOpenCaptionVideoExporter::FrameStep step, int64_t index) {
      std::lock_guard<std::mutex> guard(lock);
      switch (step) {
        case QBOpenCaptionVideoExporter::FrameStep::Entered:
          mostInFlight = std::max(mostInFlight, ++inFlight);
          break;
        case QBOpenCaptionVideoExporter::FrameStep::Written:
          written.push_back(index);
          break;
        case QBOpenCaptionVideoExporter::FrameStep::Left:
          --inFlight;
          break;
      }
    };
  }
};

TEST_F(OpenCaptionExportTest, FramesInFlightAreBoundedAndWrittenInOrderOnPooledBuffers) {
  useFile(greyClip());
  struct Case {
    Kind kind;
    const char* name;
    int mostInFlight;  // the bound, reached
  };
  const Case cases[] = {
      // Decoded pictures wait for their caption and their turn on a pool, four at a time.
      {Kind::BurnedIn, "f.mp4", 4},
      // One reused picture, one frame at a time.
      {Kind::CaptionsOnly, "f.mov", 1},
  };
  for (const Case& c : cases) {
    PipelineRecord record;
    frameObserver = record.observer();
    const Outcome outcome = run(c.kind, out(QString::fromLatin1(c.name)));
    ASSERT_TRUE(outcome.success) << c.name << ": " << outcome.error.description.toStdString();
    EXPECT_EQ(record.mostInFlight, c.mostInFlight) << c.name;
    EXPECT_EQ(record.inFlight, 0) << c.name;
    std::vector<int64_t> inOrder(size_t(exporter->framesWritten()));
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(record.written, inOrder) << c.name;
    EXPECT_EQ(int64_t(record.written.size()), c.kind == Kind::BurnedIn ? 75 : exporter->generatedFrameCount());
    // The pictures came from the pool, and all went back to it.
    ASSERT_TRUE(exporter->picturePool()) << c.name;
    EXPECT_GE(exporter->picturePool()->buffersMade(), 1) << c.name;
    EXPECT_EQ(exporter->picturePool()->buffersOut(), 0) << c.name;
  }

  // The PNG batches: never more unfinished than the workers' permits, every frame written once.
  PipelineRecord record;
  frameObserver = record.observer();
  ASSERT_TRUE(run(Kind::PngSequence, out(QStringLiteral("F"))).success);
  EXPECT_GE(record.mostInFlight, 1);
  EXPECT_LE(record.mostInFlight, OpenCaptionPngSequence::batchLimit(QThread::idealThreadCount()));
  EXPECT_EQ(record.inFlight, 0);
  std::sort(record.written.begin(), record.written.end());
  std::vector<int64_t> every(size_t(exporter->generatedFrameCount()));
  std::iota(every.begin(), every.end(), 0);
  EXPECT_EQ(record.written, every);
  frameObserver = nullptr;
}

TEST_F(OpenCaptionExportTest, FailuresAndCancellingLeaveNothingBehindAndCompleteOnce) {
  const QString media = greyClip();
  useFile(media);
  struct Case {
    Kind kind;
    const char* name;
  };
  const Case kinds[] = {{Kind::BurnedIn, "c.mp4"}, {Kind::CaptionsOnly, "c.mov"}, {Kind::PngSequence, "c"}};
  // The movies take their pictures from a pool (the sequence has no frame pictures).
  const auto expectPicturesBack = [this](Kind kind, const char* name) {
    if (kind == Kind::PngSequence) return;
    ASSERT_TRUE(exporter->picturePool()) << name;
    EXPECT_EQ(exporter->picturePool()->buffersOut(), 0) << name;
  };
  for (const Case& c : kinds) {
    const QString path = out(QString::fromLatin1(c.name));
    // Cancelled from the progress callback: the last frame waits until the cancel has come.
    cancelOnProgress = true;
    refuse = [this](int64_t index) {
      if (index == 74) waitForCancel();
      return false;
    };
    Outcome outcome = run(c.kind, path, {});
    cancelOnProgress = false;
    refuse = nullptr;
    EXPECT_FALSE(outcome.success) << c.name;
    EXPECT_EQ(outcome.completions, 1) << c.name;
    EXPECT_TRUE(outcome.error.is(1)) << c.name << ": " << outcome.error.description.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
    EXPECT_TRUE(leftovers().isEmpty()) << c.name;
    // Every pooled picture went back, those in flight when the export stopped included.
    expectPicturesBack(c.kind, c.name);

    // A frame refused in the middle.
    refuse = [](int64_t index) { return index == 30; };
    outcome = run(c.kind, path);
    refuse = nullptr;
    EXPECT_FALSE(outcome.success) << c.name;
    EXPECT_EQ(outcome.completions, 1) << c.name;
    EXPECT_TRUE(outcome.error.is(5)) << c.name << ": " << outcome.error.description.toStdString();
    EXPECT_EQ(outcome.error.description, QStringLiteral("A caption frame could not be written."));
    EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
    EXPECT_TRUE(leftovers().isEmpty()) << c.name;
    expectPicturesBack(c.kind, c.name);
  }
  // Without generated frames the captions-only movie and the sequence have nothing to write.
  useMedia(syntheticVideo({640, 360}));
  for (const Kind kind : {Kind::CaptionsOnly, Kind::PngSequence}) {
    const Outcome outcome = run(kind, out(QStringLiteral("empty")));
    EXPECT_TRUE(outcome.error.is(4)) << int(kind);
    EXPECT_EQ(outcome.error.description, QStringLiteral("This file has no frames to export."));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("empty"))));
  }
  EXPECT_TRUE(leftovers().isEmpty());
}

// A file that cannot be written in the middle of a sequence: the export program runs with a file
// size limit (1 KB) that the pictures with a caption exceed (root ignores permission bits, not
// this limit).
TEST(OpenCaptionExportProgramTest, AWriteErrorMidSequenceEndsWithThatErrorAndLeavesNoFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fixture = dir.filePath(QStringLiteral("fixture.json"));
  {
    QFile file(fixture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"file": {"caption_type": "open", "frame_rate": 25}, "settings": {"max_lines_per_page": 1},
                  "words": [{"name": "Late", "start": 1200, "end": 1700}, {"name": "words", "start": 1700, "end": 2200}]})");
  }
  const QString media = greyClip();
  ASSERT_FALSE(media.isEmpty());
  QProcess tool;
  tool.setChildProcessModifier([] {
    // Past the limit a write fails with EFBIG instead of the process being killed.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FONTCONFIG_FILE"), QStringLiteral(NIVORA_TEST_FONTS_CONF));
  tool.setProcessEnvironment(env);
  const QString folder = dir.filePath(QStringLiteral("Clip"));
  tool.start(QStringLiteral(NIVORA_OPEN_CAPTION_EXPORT_TOOL),
             {media, fixture, folder, QStringLiteral("--kind"), QStringLiteral("png")});
  ASSERT_TRUE(tool.waitForFinished(300000));
  const QString errors = QString::fromUtf8(tool.readAllStandardError());
  EXPECT_EQ(tool.exitCode(), 1) << errors.toStdString();
  EXPECT_TRUE(errors.contains(QStringLiteral("export failed: FileErrorDomain"))) << errors.toStdString();
  EXPECT_TRUE(errors.contains(QStringLiteral("FAILED"))) << errors.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(
      QStringLiteral("partial")).isEmpty());
}

}  // namespace
