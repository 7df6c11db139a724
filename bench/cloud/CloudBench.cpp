// Building a files list of 1,000 file records (each with two media files of a stereo and a 5.1
// track, caption settings and a timecode) from one read of `files`, as the files list does at sign
// in; and the media-files record converters on a 40-file editor clip.
#include "../BenchMain.h"
#include "../BenchSpin.h"
#include "state/AppState.h"
#include "cloud/DatabaseReference.h"
#include "cloud/FileLibraryInterfaces.h"
#include "cloud/FileRecordsController.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/MetadataTree.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <functional>

using namespace clouddb;

namespace {

// Two benchmarks share the generated media files. One writes the file records into an in-memory
// store once, then in each iteration reads them through a fresh client, turns them into file
// objects and waits for the observers' first values. The other only converts media files to a
// record and back, with no store. The file count comes from NIVORA_BENCH_FILES when that is set;
// it must be at least 1, because the wait looks at the last file of the list.
const int kFiles = qEnvironmentVariableIsSet("NIVORA_BENCH_FILES") ? qEnvironmentVariableIntValue("NIVORA_BENCH_FILES") : 1000;

using benchsupport::spinUntil;

// Gives each file one audio track per entry of channelsPerTrack, the entry being the track's
// channel count: mediaFiles(2, {2, 6}) makes two files, each with a 2-channel and a 6-channel
// track.
QList<QBMediaFilePtr> mediaFiles(int count, QList<int> channelsPerTrack) {
  QList<QBMediaFilePtr> out;
  for (int i = 0; i < count; ++i) {
    auto file = std::make_shared<QBMediaFile>();
    // The last digit of the index is repeated at the end of the name: index 12 gives A12C002.mov.
    file->setFilePath(QStringLiteral("/Volumes/Media/Day 3/A%1C00%2.mov").arg(i).arg(i % 10));
    file->setDuration(MediaTime::make(3600000 + i, 1000));
    // The delay is i frames of 1001/30000 s, so file 30 starts at 30030/30000 = 1.001 s.
    file->setCompositeDelay(MediaTime::make(1001 * i, 30000));
    file->setHasVideo(true);
    file->setShowVideo(i == 0);
    for (int channels : channelsPerTrack) {
      auto track = std::make_shared<QBAudioTrack>();
      for (int c = 0; c < channels; ++c) {
        auto channel = std::make_shared<QBAudioChannel>();
        channel->setIXMLName(QStringLiteral("CH%1").arg(c + 1));
        track->audioChannels().append(channel);
      }
      file->audioTracks().append(track);
    }
    out.append(file);
  }
  return out;
}

// The index only changes the name and the three times; the media value is the same for every
// record. The updated time is never 0, which the files list benchmark relies on to tell that a
// value has arrived.
Value fileRecord(int i, const Value& media) {
  Value::Object record{{"name", Value(QStringLiteral("Interview %1").arg(i))},
                       {"owner", Value("uid")},
                       {"status", Value(20)},
                       {"app_version", Value("4.3.0")},
                       {"created", Value(qint64(1700000000000) + i)},
                       {"completed", Value(qint64(1700000100000) + i)},
                       {"updated", Value(qint64(1700000200000) + i)},
                       {"duration", Value(3600000)},
                       {"language", Value("en-US")},
                       {"file_type", Value(1)},
                       {"media_files", media},
                       {"caption_type", Value("closed")},
                       {"caption_frame_duration", Value("1001/30000s")},
                       {"caption_settings", Value(Value::Object{{"max_characters_per_line", Value(32)},
                                                                {"max_lines_per_page", Value(2)},
                                                                {"min_caption_duration_seconds", Value(1.0)}})},
                       {"timecode", Value(Value::Object{{"start", Value("3600s")},
                                                        {"frame_duration", Value("1001/30000s")}})}};
  return Value(record);
}

void BM_BuildFilesList(benchmark::State& state) {
  QTemporaryDir dir;
  auto store = std::make_shared<MemoryStore>();
  Value::Object files;
  const Value media = metadata::createFirebaseDataFromMediaFiles(mediaFiles(2, {2, 6}));
  // The keys are padded to six digits, so sorting them as text keeps the numeric order: F000010
  // comes after F000009, where F10 would come before F9.
  for (int i = 0; i < kFiles; ++i) files[QStringLiteral("F%1").arg(i, 6, 10, QLatin1Char('0'))] = fileRecord(i, media);
  store->setValueAt({"files"}, Value(files));

  for (auto _ : state) {
    // The client, state and controllers are made anew in each iteration, so no file or observer is
    // carried over. Only the store and the settings folder are kept.
    Database db(store, "bench");
    db.setPrincipal(Principal::service());
    AppState ad;
    UserDefaults defaults(dir.path() + "/defaults.ini");
    LocalFileData localData(defaults);
    QBVideoThumbnailManager thumbnails;
    MediaFileHelpers helpers(&ad);
    BuiltInOpenCaptionTemplateNames names(ad, defaults);
    FileRecordsController controller(ad, localData, thumbnails, helpers);
    controller.setOpenCaptionTemplateNames(&names);

    bool done = false;
    Snapshot list;
    // The snapshot is copied out of the callback, so that the list can be built outside it, on the
    // clock started below.
    db.reference("files").readOnce([&](const Snapshot& s) {
      list = s;
      done = true;
    });
    spinUntil([&] { return done; });
    // Started only once the read has been delivered: the figures leave out the fetch itself.
    QElapsedTimer timer;
    timer.start();
    for (const Snapshot& child : list.children())
      ad.appendFile(controller.createFileFromSnapshot(child, child.key(), makeDatabaseReference(child.reference())));
    const double buildNs = static_cast<double>(timer.nsecsElapsed());
    // The first value of every updated observer arrives on the next turns.
    spinUntil([&] { return ad.files().back()->updated() != 0; });
    state.counters["build_ms"] = buildNs / 1e6;
    // The reported time runs on to the observers' first values, while build_ms stops at the end of
    // the loop above. The counter is overwritten in each iteration, so it shows the last one.
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    state.counters["files"] = static_cast<double>(ad.files().size());
  }
}

void BM_MediaFilesRecordRoundTrip(benchmark::State& state) {
  const auto clip = mediaFiles(40, {2, 8});
  for (auto _ : state) {
    const Value record = metadata::createFirebaseDataFromMediaFiles(clip);
    benchmark::DoNotOptimize(metadata::createMediaFilesFromFirebaseData(record));
  }
}

}  // namespace

BENCHMARK(BM_BuildFilesList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MediaFilesRecordRoundTrip)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
