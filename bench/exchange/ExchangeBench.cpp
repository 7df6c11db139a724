// The editor's library arriving at the exchange endpoint: parsed, its 2,000 keyworded clips sorted
// (1,000 with another keyword, 1,000 "QB Processing" clips no file matches), and its one "QB
// Pending" multicam clip of 4 angles × 25 clips of 72 s (two hours, 100 media files) planned, its
// media opened and its composition built, until its row is in the pending list. Waveforms run in the
// background afterwards and are not part of the figure; the shown angle's first frame is.
// The media files are hard links of one generated file, so they cost no disk.
#include "../BenchMain.h"
#include "../BenchSpin.h"

#include "cloud/SecurityBookmark.h"
#include "exchange/ExchangeController.h"
#include "intake/IntakeController.h"
#include "model/QBFilePending.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

constexpr int kAngles = 4;
constexpr int kClipsPerAngle = 25;
constexpr int kClipSeconds = 72 * 4;  // 25 clips of 288 s: two hours per angle
constexpr int kOtherClips = 2000;

QString bookmarkOf(const QString& path) {
  return QString::fromLatin1(securityBookmark::bookmarkDataWithURL(QUrl::fromLocalFile(path)).value_or(QByteArray()).toBase64());
}

struct Library {
  QTemporaryDir dir;
  QByteArray xml;
  Library() {
    const QString source = dir.filePath("source.mp4");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc=s=64x36:r=25:d=%1").arg(kClipSeconds), "-f",
             "lavfi", "-i", QStringLiteral("sine=d=%1:r=16000").arg(kClipSeconds), "-c:v", "libx264", "-preset",
             "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "16k", source});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) qFatal("ffmpeg failed");
    QString resources = QStringLiteral("<format id=\"f1\" frameDuration=\"100/2500s\"/>");
    int id = 0;
    const auto asset = [&](bool video) {
      const QString path = dir.filePath(QStringLiteral("m%1.mp4").arg(++id));
      if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0) qFatal("link failed");
      resources += QStringLiteral("<asset id=\"a%1\" uid=\"U%1\" start=\"0s\" duration=\"%2s\" hasVideo=\"%3\" format=\"f1\">"
                                  "<media-rep kind=\"original-media\"><bookmark>%4</bookmark></media-rep></asset>")
                       .arg(id)
                       .arg(kClipSeconds)
                       .arg(video ? 1 : 0)
                       .arg(bookmarkOf(path));
      return QStringLiteral("a%1").arg(id);
    };
    QString multicam = QStringLiteral("<media id=\"mc\" name=\"Panel\"><multicam format=\"f1\" tcStart=\"0s\">");
    for (int a = 1; a <= kAngles; ++a) {
      multicam += QStringLiteral("<mc-angle name=\"Angle %1\" angleID=\"angle%1\">").arg(a);
      for (int c = 0; c < kClipsPerAngle; ++c) {
        multicam += QStringLiteral("<asset-clip ref=\"%1\" offset=\"%2s\" start=\"0s\" duration=\"%3s\" name=\"A%4C%5\"/>")
                        .arg(asset(a == 1))
                        .arg(c * kClipSeconds)
                        .arg(kClipSeconds)
                        .arg(a)
                        .arg(c);
      }
      multicam += QStringLiteral("</mc-angle>");
    }
    multicam += QStringLiteral("</multicam></media>");
    QString clips;
    for (int i = 0; i < kOtherClips; ++i) {
      clips += QStringLiteral("<asset-clip name=\"Clip %1\" ref=\"%2\" start=\"0s\" duration=\"10s\">"
                              "<keyword start=\"0s\" duration=\"10s\" value=\"%3\"/></asset-clip>")
                   .arg(i)
                   .arg(asset(false))
                   .arg(i % 2 ? QStringLiteral("Interview, B-roll") : QStringLiteral("QB Processing"));
    }
    clips += QStringLiteral("<mc-clip name=\"Panel\" ref=\"mc\" start=\"0s\" duration=\"%1s\"><mc-source angleID=\"angle1\" "
                            "srcEnable=\"all\"/><mc-source angleID=\"angle2\" srcEnable=\"audio\"/>"
                            "<keyword start=\"0s\" duration=\"1s\" value=\"QB Pending\"/></mc-clip>")
                 .arg(kClipsPerAngle * kClipSeconds);
    xml = (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\"><resources>") +
           resources + multicam + QStringLiteral("</resources><library><event name=\"Day 1\">") + clips +
           QStringLiteral("</event></library></fcpxml>"))
              .toUtf8();
  }
};

void BM_LibraryToPendingRow(benchmark::State& state) {
  static Library library;
  QTemporaryDir data;
  UserDefaults defaults(data.filePath("settings.ini"));
  double readingMs = 0;
  for (auto _ : state) {
    AppState ad;
    ad.setCurrentMode(QBViewingModeFiles);
    IntakeController intake(ad);
    intake.setDefaults(&defaults);
    ExchangeController exchange(ad);
    ExchangeController::LibraryDropServices services;
    services.importClips = [&](const std::vector<XmlElementPtr>& clips) {
      std::vector<QBFileDataItem> items;
      for (const XmlElementPtr& clip : clips) items.push_back(QBFileDataItem{std::nullopt, clip});
      intake.addFilesData(items, -1);
    };
    exchange.setLibraryDropServices(services);

    QElapsedTimer timer;
    timer.start();
    if (!exchange.dropFromFCPX(library.xml).isEmpty()) qFatal("the library was refused");
    // The library read and sorted and the clip planned; its media is opened from here on.
    readingMs += double(timer.nsecsElapsed()) / 1e6;
    while (intake.batchesInProgress() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (ad.filesPending().size() != 1 || ad.filesPending()[0]->mediaFiles().size() != kAngles * kClipsPerAngle)
      qFatal("the multicam clip did not reach the pending list");
    if (!benchsupport::spinUntil([&] { return ad.timecodeReaders().empty(); })) qFatal("timecode readers hang");
  }
  state.counters["read_and_sorted_ms"] = readingMs / double(state.iterations());
  state.counters["media_files"] = kAngles * kClipsPerAngle;
  state.counters["other_clips"] = kOtherClips;
  state.counters["library_bytes"] = double(library.xml.size());
}

}  // namespace

BENCHMARK(BM_LibraryToPendingRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
