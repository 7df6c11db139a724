// The open-caption exporter against the ffmpeg command doing the same job, side by side in one
// run: a 60 s 1920 x 1080 25 fps H.264 + AAC clip (made when the benchmark starts) with a Basic
// Lines caption every 2 s. Each comparison runs three rounds, alternating which goes first, and
// reports the medians, their ratio and the core count. The PNG sequence has no counterpart; its
// frames per second are reported.

#include "OpenCaptionBenchFile.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "opencaptions/QBOpenCaptionVideoExporter.h"
#include "platform/media/MediaAsset.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>

using openbench::OpenCaptionFile;

namespace {

constexpr int kSeconds = 60;
constexpr int kRounds = 3;

QString clockText(int64_t ms) {
  return QStringLiteral("%1:%2:%3,%4")
      .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
      .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

bool runFfmpeg(const QStringList& args) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-hide_banner", "-loglevel", "error"} + args);
  return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// The clip, its captions as words and as SRT, and an open file over them.
struct Workload {
  Workload() {
    media = dir.filePath(QStringLiteral("clip.mp4"));
    ok = runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=%1").arg(kSeconds),
                    "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kSeconds),
                    "-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac",
                    "-b:a", "128k", "-shortest", media});
    // One caption of three words every 2 s, 1.5 s long.
    auto range = std::make_shared<QBSpeakerRange>();
    range->setUuid(QStringLiteral("r0"));
    range->setStart(0);
    transcript.ranges.push_back(range);
    QString srt;
    for (int k = 0; k < kSeconds / 2; ++k) {
      const int64_t t = int64_t(k) * 2000;
      const QStringList names{QStringLiteral("Caption"), QStringLiteral("number"), QStringLiteral("%1.").arg(k + 1)};
      for (int i = 0; i < names.size(); ++i) {
        auto word = std::make_shared<QBWord>();
        word->setUuid(QStringLiteral("w%1-%2").arg(k).arg(i));
        word->setName(names[i]);
        word->setNameCaption(names[i]);
        word->setStart(t + i * 500);
        word->setEnd(t + i * 500 + 500);
        transcript.words.push_back(word);
      }
      srt += QStringLiteral("%1\n%2 --> %3\n%4\n\n").arg(k + 1).arg(clockText(t), clockText(t + 1500), names.join(' '));
    }
    transcript.durationMs = kSeconds * 1000;
    captions = dir.filePath(QStringLiteral("captions.srt"));
    QFile file(captions);
    ok = ok && file.open(QIODevice::WriteOnly) && file.write(srt.toUtf8()) == srt.toUtf8().size();
  }

  QTemporaryDir dir;
  QString media;
  QString captions;
  GeneratedTranscript transcript;
  bool ok = false;
};

Workload& workload() {
  static Workload w;
  return w;
}

int64_t captionedFrames = -1;

// Our export of one kind, in this process; seconds, or a negative number on a failure.
double exportSeconds(QBOpenCaptionExportKind kind, const QString& out) {
  Workload& w = workload();
  OpenCaptionFile file(w.transcript, "open-basic-lines");
  const MediaAssetPtr asset = MediaAsset::assetWithPath(w.media);
  file.open.state.currentFile()->setAsset(asset);
  file.open.state.currentFile()->setVideoFrameDuration(QBOpenCaptionVideoExporter::generatedFrameDurationForAsset(*asset));
  OpenCaptionSide side(file.open.manager);
  file.open.manager.setOpenLayoutEngine(&side);
  // Each caption's three words are laid out on a page of their own.
  std::vector<QBCaptionPagePtr> pages;
  for (size_t i = 0; i + 2 < w.transcript.words.size(); i += 3)
    side.appendCaptionPagesForWords({w.transcript.words.begin() + long(i), w.transcript.words.begin() + long(i) + 3},
                                    QString(), pages);
  file.open.state.setCaptionPages(pages);
  file.open.manager.recalculateCaptionStats();
  // The frames that show a caption, counted outside the timing, so the figures are known to
  // include the drawing.
  {
    QBOpenCaptionVideoExporter probe(file.open.manager);
    if (probe.prepareSnapshotForKind(kind, nullptr)) {
      captionedFrames = 0;
      for (int64_t i = 0; i < probe.generatedFrameCount(); ++i)
        if (probe.captionImageAtTime(MediaTime::multiply(probe.generatedFrameDuration(), i))) ++captionedFrames;
    }
  }

  QElapsedTimer timer;
  timer.start();
  QBOpenCaptionVideoExporter exporter(file.open.manager);
  bool done = false, success = false;
  exporter.exportKind(kind, out, {}, [&](bool ok, const QBOpenCaptionExportError&) {
    done = true;
    success = ok;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const double seconds = timer.nsecsElapsed() / 1e9;
  return success ? seconds : -1;
}

double ffmpegSeconds(const QStringList& args) {
  QElapsedTimer timer;
  timer.start();
  const bool ok = runFfmpeg(args);
  return ok ? timer.nsecsElapsed() / 1e9 : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Rounds of ours and ffmpeg's, alternating which runs first.
void compare(benchmark::State& state, QBOpenCaptionExportKind kind, const QString& ours, const QStringList& theirs) {
  if (!workload().ok) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  for (auto _ : state) {
    std::vector<double> a, b;
    for (int round = 0; round < kRounds; ++round) {
      const auto runOurs = [&] { a.push_back(exportSeconds(kind, ours)); };
      const auto runTheirs = [&] { b.push_back(ffmpegSeconds(theirs)); };
      if (round % 2 == 0) {
        runOurs();
        runTheirs();
      } else {
        runTheirs();
        runOurs();
      }
    }
    if (*std::min_element(a.begin(), a.end()) < 0 || *std::min_element(b.begin(), b.end()) < 0) {
      state.SkipWithError("an export failed");
      return;
    }
    state.SetIterationTime(median(a));
    state.counters["ours_s"] = median(a);
    state.counters["ffmpeg_s"] = median(b);
    state.counters["ratio"] = median(a) / median(b);
    state.counters["cores"] = QThread::idealThreadCount();
    state.counters["captioned_frames"] = double(captionedFrames);
  }
}

// The style ffmpeg's subtitles filter draws in: white sans text near the bottom, no box.
const QString kForceStyle = QStringLiteral("FontName=DejaVu Sans,FontSize=18,Outline=0,Shadow=0,MarginV=40");

void BM_OpenExportBurnedIn(benchmark::State& state) {
  Workload& w = workload();
  const QString bitRate = QString::number(std::llround(1920.0 * 1080 * 25 * 0.1));
  compare(state, QBOpenCaptionExportKind::BurnedIn, w.dir.filePath(QStringLiteral("ours.mp4")),
          {"-i", w.media, "-vf", QStringLiteral("subtitles=%1:force_style='%2'").arg(w.captions, kForceStyle), "-c:v",
           "libx264", "-b:v", bitRate, "-profile:v", "high", "-g", "25", "-c:a", "copy",
           w.dir.filePath(QStringLiteral("theirs.mp4"))});
}

void BM_OpenExportCaptionsOnly(benchmark::State& state) {
  Workload& w = workload();
  compare(state, QBOpenCaptionExportKind::CaptionsOnly, w.dir.filePath(QStringLiteral("ours.mov")),
          {"-f", "lavfi", "-i", QStringLiteral("color=black@0:s=1920x1080:r=25:d=%1,format=rgba").arg(kSeconds), "-vf",
           QStringLiteral("subtitles=%1:alpha=1:force_style='%2'").arg(w.captions, kForceStyle), "-c:v", "prores_ks",
           "-profile:v", "4444", "-pix_fmt", "yuva444p10le", w.dir.filePath(QStringLiteral("theirs.mov"))});
}

void BM_OpenExportPngSequence(benchmark::State& state) {
  if (!workload().ok) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  for (auto _ : state) {
    std::vector<double> runs;
    for (int round = 0; round < kRounds; ++round)
      runs.push_back(exportSeconds(QBOpenCaptionExportKind::PngSequence, workload().dir.filePath(QStringLiteral("Clip"))));
    if (*std::min_element(runs.begin(), runs.end()) < 0) {
      state.SkipWithError("an export failed");
      return;
    }
    state.SetIterationTime(median(runs));
    state.counters["frames_per_s"] = kSeconds * 25 / median(runs);
    state.counters["captioned_frames"] = double(captionedFrames);
    state.counters["cores"] = QThread::idealThreadCount();
  }
}

}  // namespace

BENCHMARK(BM_OpenExportBurnedIn)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenExportCaptionsOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenExportPngSequence)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) { return openbench::runWithFonts(argc, argv); }
