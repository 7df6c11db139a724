// The files list of 1,000 video files, none with a stored thumbnail and none opened on this
// computer: the list is loaded and shown, and scrolled a row at a time while the thumbnails are
// grabbed from the media the records name. The figure that matters is the longest turn of the main
// thread while the grabs run (the target: none over 16 ms, one frame at 60 Hz); the time until every
// thumbnail has arrived is reported beside it.
#include "../BenchMain.h"
#include "../BenchSpin.h"
#include "cloud/FileRecordsController.h"
#include "cloud/FilesListController.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/QBFilesViewController.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "cloud/SyncedTranscripts.h"
#include "model/QBFile.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace clouddb;

namespace {

// The main thread's own processor time, in ms: a turn's work, without the time a loaded machine
// kept it waiting for a core.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

const int kFiles = qEnvironmentVariableIsSet("NIVORA_BENCH_FILES") ? qEnvironmentVariableIntValue("NIVORA_BENCH_FILES") : 1000;

// A 10-second 1280x720 H.264 movie, made when the benchmark runs.
QString makeClip(const QString& folder) {
  const QString path = folder + QStringLiteral("/clip.mp4");
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc=s=1280x720:r=25:d=10", "-c:v", "libx264", "-g", "50", "-pix_fmt",
                                          "yuv420p", path});
  return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0 ? path : QString();
}

void BM_ScrollWhileThumbnailsAreGrabbed(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("NIVORA_DATA_DIR", dir.path().toUtf8());
  const QString clip = makeClip(dir.path());
  if (clip.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    QDir(dir.path() + QStringLiteral("/Thumbnails")).removeRecursively();
    auto store = std::make_shared<MemoryStore>();
    Value::Object files, listed;
    for (int i = 0; i < kFiles; ++i) {
      const QString uuid = QStringLiteral("F%1").arg(i, 6, 10, QLatin1Char('0'));
      Value::Object media{{"file_00", Value(Value::Object{{"file_path", Value(clip)},
                                                          {"show_video", Value(true)},
                                                          {"has_video", Value(true)}})}};
      files[uuid] = Value(Value::Object{{"name", Value(QStringLiteral("Interview %1").arg(i))},
                                        {"owner", Value("uid")},
                                        {"status", Value(30)},
                                        {"created", Value(qint64(1700000000000) + i)},
                                        {"completed", Value(qint64(1700000100000) + i)},
                                        {"duration", Value(10000)},
                                        {"file_type", Value(1)},
                                        {"media_files", Value(media)}});
      listed[uuid] = Value(true);
    }
    store->setValueAt({"files"}, Value(files));
    store->setValueAt({"users", "uid", "files"}, Value(listed));
    Database db(store, "bench");
    db.setPrincipal(Principal::user("uid"));
    AppState ad;
    ad.setFbRef(db.rootReference());
    ad.setFilesMetadataRef(ad.fbRef().child("files"));
    ad.setUsersMetadataRef(ad.fbRef().child("users"));
    ad.setTranscriptsMetadataRef(ad.fbRef().child("transcripts"));
    ad.setCurrentMode(QBViewingModeFiles);
    ad.setIsConnected(true);
    UserDefaults defaults(dir.path() + "/defaults.ini");
    LocalFileData localData(defaults);
    QBVideoThumbnailManager thumbnails;
    MediaFileHelpers helpers(&ad);
    FileRecordsController records(ad, localData, thumbnails, helpers);
    SyncedTranscripts synced(ad);
    FilesListController list(ad, defaults, records, localData, thumbnails, synced);
    auto* view = new QBFilesViewController(ad, list);
    view->resize(700, 900);
    view->show();
    QCoreApplication::processEvents();
    state.ResumeTiming();

    QElapsedTimer total;
    total.start();
    bool loaded = false;
    QObject::connect(&list, &FilesListController::filesLoaded, [&] { loaded = true; });
    list.loadFiles("uid");
    QElapsedTimer turn;
    turn.start();
    benchsupport::spinUntil([&] { return loaded; });
    const double loadMs = turn.nsecsElapsed() / 1e6;

    // Then a row a turn, down and back up, repainted at once, until every grab is in.
    std::vector<double> turns, work;
    QScrollBar* bar = view->tableView()->verticalScrollBar();
    int direction = 1;
    // One turn of the main thread: its events, then the list a row further, drawn at once.
    const auto scrollOneRow = [&] {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (bar->value() >= bar->maximum()) direction = -1;
      if (bar->value() <= bar->minimum()) direction = 1;
      bar->setValue(bar->value() + direction * QBFilesItemDelegate::kRowHeight);
      view->tableView()->viewport()->repaint();
    };
    while (thumbnails.grabsInFlight() > 0 && total.elapsed() < 600000) {
      turn.restart();
      const double cpu = threadCpuMs();
      scrollOneRow();
      turns.push_back(turn.nsecsElapsed() / 1e6);
      work.push_back(threadCpuMs() - cpu);
    }
    // Where the longest turn came: the first one also shows the loaded list for the first time.
    if (!turns.empty()) {
      state.counters["first_turn_ms"] = turns.front();
      state.counters["longest_later_turn_ms"] =
          turns.size() > 1 ? *std::max_element(turns.begin() + 1, turns.end()) : 0.0;
      state.counters["longest_later_turn_cpu_ms"] =
          work.size() > 1 ? *std::max_element(work.begin() + 1, work.end()) : 0.0;
    }
    std::sort(work.begin(), work.end());
    state.counters["longest_turn_cpu_ms"] = work.empty() ? 0 : work.back();
    state.counters["p99_turn_cpu_ms"] = work.empty() ? 0 : work[std::min(work.size() - 1, work.size() * 99 / 100)];
    state.counters["turns_cpu_over_16ms"] =
        static_cast<double>(std::count_if(work.begin(), work.end(), [](double t) { return t > 16.0; }));
    const double grabsMs = total.nsecsElapsed() / 1e6;
    // The same scrolling once every thumbnail is in: what a turn costs without any grab running.
    std::vector<double> quiet;
    for (int i = 0; i < 2000; ++i) {
      turn.restart();
      scrollOneRow();
      quiet.push_back(turn.nsecsElapsed() / 1e6);
    }
    std::sort(quiet.begin(), quiet.end());
    state.counters["quiet_longest_turn_ms"] = quiet.back();
    state.counters["quiet_p99_turn_ms"] = quiet[quiet.size() * 99 / 100];
    int arrived = 0;
    for (const QBFilePtr& file : ad.files())
      if (thumbnails.getThumbnailForFileUUID(file->uuid())) ++arrived;
    std::sort(turns.begin(), turns.end());
    state.counters["files"] = static_cast<double>(ad.files().size());
    state.counters["thumbnails"] = arrived;
    state.counters["load_ms"] = loadMs;
    state.counters["all_grabbed_ms"] = grabsMs;
    state.counters["turns"] = static_cast<double>(turns.size());
    state.counters["longest_turn_ms"] = turns.empty() ? 0 : turns.back();
    state.counters["p99_turn_ms"] = turns.empty() ? 0 : turns[std::min(turns.size() - 1, turns.size() * 99 / 100)];
    state.counters["turns_over_16ms"] =
        static_cast<double>(std::count_if(turns.begin(), turns.end(), [](double t) { return t > 16.0; }));
    delete view;
  }
}

}  // namespace

BENCHMARK(BM_ScrollWhileThumbnailsAreGrabbed)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QApplication>(argc, argv); }
