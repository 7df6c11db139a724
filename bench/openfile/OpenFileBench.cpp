// Opening a file: from loadFile to the end of the transcript load chain, with a fresh database
// client each time (nothing cached), over an SQLite store holding the seeded two-hour transcript of
// the caption benchmarks (18,000 words, 300 ranges) with 2,000 caption pages, 20 words overrides
// and 150 shot changes; and to the transcript table's first screen painted.
#include "../BenchMain.h"
#include "../BenchSpin.h"
#include "CaptionTranscriptGenerator.h"

#include "state/AppState.h"
#include "state/TextMetrics.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/CloudController.h"
#include "cloud/OpenFileController.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <set>

using namespace clouddb;

namespace {

// With the generator's 18,000 words this gives 9 words a page, without remainder; another count
// that doesn't divide evenly would leave the last words on no page.
constexpr int kPages = 2000;
constexpr int kOverrides = 20;
constexpr int kShotChanges = 150;
// Names the transcript node that Store writes and is also the uuid of the file that Reader::load
// opens, so both sides must use this one constant.
const QString kFile = QStringLiteral("BENCHFILE");

// Runs with a limit of two minutes and returns false once it has passed; the callers below treat
// that as fatal, so a stalled load ends the program instead of giving a figure.
bool spinUntil(const std::function<bool()>& done) { return benchsupport::spinUntil(done, 120000); }

// Builds the whole transcript node as one nested value, with its objects keyed by uuid or by a
// made-up id. The seed is fixed, so every Store holds the same content and runs can be compared.
Value transcriptRecord() {
  const GeneratedTranscript t = generateTranscript(20240611, TranscriptShape{});
  Value::Object words;
  for (const QBWordPtr& w : t.words) {
    words.emplace(w->uuid(), Value(Value::Object{{"name", Value(w->name())},
                                                {"start", Value(w->start())},
                                                {"end", Value(w->end())},
                                                {"status", Value(1)}}));
  }
  Value::Object speakers;
  Value::Object ranges;
  for (const QBSpeakerRangePtr& r : t.ranges) {
    const QBSpeakerPtr& s = r->speaker();
    // A speaker with several ranges comes up here again under the same uuid with the same values,
    // so it makes no difference which of the entries is kept.
    speakers.emplace(s->uuid(), Value(Value::Object{{"name", Value(s->name())}, {"color", Value("blue")}}));
    ranges.emplace(r->uuid(), Value(Value::Object{{"speaker", Value(s->uuid())}, {"start", Value(r->start())}}));
  }
  // Pages of two lines over consecutive words, every word in one page.
  Value::Object pages;
  const size_t perPage = t.words.size() / kPages;
  for (int p = 0; p < kPages; ++p) {
    Value::Object lines;
    for (int l = 0; l < 2; ++l) {
      Value::Object wordUUIDs;
      const size_t first = size_t(p) * perPage + size_t(l) * perPage / 2;
      const size_t end = l == 0 ? first + perPage / 2 : size_t(p + 1) * perPage;
      // The value is the word's position within its line, counted from 0 again on each line.
      for (size_t i = first; i < end && i < t.words.size(); ++i) wordUUIDs.emplace(t.words[i]->uuid(), Value(qint64(i - first)));
      lines.emplace(QStringLiteral("p%1l%2").arg(p).arg(l),
                    Value(Value::Object{{"order", Value(l)}, {"word_uuids", Value(std::move(wordUUIDs))}}));
    }
    // Page times are frames at 25 a second, rounded down: a first word at 10,020 ms starts its
    // page at frame 250. The end is a fixed 60 frames (2.4 s) later and doesn't depend on the
    // page's last word.
    const qint64 startMs = t.words[size_t(p) * perPage]->start();
    pages.emplace(QStringLiteral("page%1").arg(p),
                  Value(Value::Object{{"start_frame", Value(startMs * 25 / 1000)},
                                      {"end_frame", Value(startMs * 25 / 1000 + 60)},
                                      {"lines", Value(std::move(lines))}}));
  }
  Value::Object overrides;
  for (int o = 0; o < kOverrides; ++o) {
    // Spreads the overrides evenly over the pages: 0, 100, 200 and so on up to 1900.
    const int page = o * (kPages / kOverrides);
    Value::Object overridden;
    // Takes the first three words of the page, which all lie on its first line as long as that
    // line holds at least three (4 with 9 words a page).
    for (size_t i = 0; i < 3; ++i) overridden.emplace(t.words[size_t(page) * perPage + i]->uuid(), Value(qint64(i)));
    overrides.emplace(QStringLiteral("o%1").arg(o),
                      Value(Value::Object{{"overridden_word_uuids", Value(std::move(overridden))},
                                          {"page_uuids", Value(Value::Object{{QStringLiteral("page%1").arg(page), Value(0)}})}}));
  }
  Value::Object shots;
  // The step between keys is constant, so all of them differ: 17, 4338, 8659 and so on.
  for (int s = 0; s < kShotChanges; ++s) shots.emplace(QString::number(qint64(s) * 4321 + 17), Value(true));
  return Value(Value::Object{{"words", Value(std::move(words))},
                             {"speakers", Value(std::move(speakers))},
                             {"speaker_ranges", Value(std::move(ranges))},
                             {"captions", Value(Value::Object{{"pages", Value(std::move(pages))},
                                                              {"words_overrides", Value(std::move(overrides))}})},
                             {"shot_changes", Value(std::move(shots))}});
}

// Writes the transcript once into an SQLite file in a temporary directory. The directory is
// declared before the store so that it outlives this object's hold on the store and is removed
// last.
struct Store {
  QTemporaryDir dir;
  std::shared_ptr<SqliteStore> store;
  Store() {
    store = std::make_shared<SqliteStore>(dir.path() + "/bench.sqlite");
    Database writer(store, QStringLiteral("writer"));
    writer.setPrincipal(Principal::service());
    bool done = false;
    // The callback sets a local by reference, so the constructor must not return before it has
    // run; the wait below sees to that, or ends the program.
    writer.reference("transcripts/" + kFile).setValue(transcriptRecord(), [&](const Error& e, const Reference&) {
      if (e) qFatal("write failed: %s", qPrintable(e.message));
      done = true;
    });
    if (!spinUntil([&] { return done; })) qFatal("the transcript was not written");
  }
};

// A fresh client, state and controllers: nothing read before is cached.
struct Reader {
  // The order of these members matters: the controllers are built from references to the ones
  // above them, and destruction runs the other way, so the OpenFileController goes first, while
  // everything it was given still exists.
  Database db;
  AppState ad;
  UndoManager undo;
  QBCaptionsManager captions;
  SpeakersController speakers{ad, undo, captions};
  CaptionEditingController captionEditing{ad, captions};
  TranscriptController transcript{ad};
  // As in the application, opening keeps the transcript synced, so the chain reads the client's copy.
  CloudController cloud{ad};
  std::unique_ptr<OpenFileController> open;
  // Set by the controller's signal and never reset, so a Reader serves for a single load.
  bool complete = false;

  Reader(const Store& store, UserDefaults& defaults, int client)
      : db(store.store, QStringLiteral("reader%1").arg(client)), captions(ad, defaults) {
    db.setPrincipal(Principal::service());
    // The references are in the state before the OpenFileController is made and before anything
    // loads. Store writes only under "transcripts", nothing under "files".
    ad.setTranscriptsMetadataRef(db.reference("transcripts"));
    ad.setFilesMetadataRef(db.reference("files"));
    OpenFileController::Services services;
    services.cloud = &cloud;
    services.undoManager = &undo;
    services.captionsManager = &captions;
    services.speakers = &speakers;
    services.captionEditing = &captionEditing;
    services.transcript = &transcript;
    open = std::make_unique<OpenFileController>(ad, services);
    QObject::connect(open.get(), &OpenFileController::loadFileAttemptTransitionRequested, [this] { complete = true; });
    QObject::connect(open.get(), &OpenFileController::loadFailed,
                     [](const QBFilePtr&, const QString& error) { qFatal("load failed: %s", qPrintable(error)); });
  }
  // Starts the load and keeps events running until the transition signal arrives. A failed load
  // doesn't wait for the time limit: the loadFailed handler ends the program at once.
  void load() {
    auto file = std::make_shared<QBFile>();
    file->setUuid(kFile);
    file->setFileType(0);
    open->loadFile(file);
    if (!spinUntil([&] { return complete; })) qFatal("the chain did not complete");
  }
};

void BM_LoadFileToTranscriptComplete(benchmark::State& state) {
  // Static, so the costly write happens once, on the first call, and later calls of this function
  // reuse the file.
  static Store store;
  QTemporaryDir dir;
  UserDefaults defaults(dir.path() + "/defaults.ini");
  size_t words = 0;
  size_t pages = 0;
  int client = 0;
  for (auto _ : state) {
    // Made before the timer starts and destroyed after the time is recorded, so neither building
    // nor tearing down the client and controllers counts.
    Reader reader(store, defaults, ++client);
    QElapsedTimer timer;
    timer.start();
    reader.load();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    // Read while the reader still exists. A load that left no words in the state shows up as 0 in
    // the counters.
    words = reader.ad.words() ? reader.ad.words()->size() : 0;
    pages = reader.ad.captionPages() ? reader.ad.captionPages()->size() : 0;
  }
  state.counters["words"] = double(words);
  state.counters["pages"] = double(pages);
}

// The same, through the transcript table (1440 x 900, offscreen) to its first screen painted.
void BM_LoadFileToTranscriptPainted(benchmark::State& state) {
  // A store of its own, apart from the one in the benchmark above, so client names starting again
  // at "reader1" don't meet earlier ones.
  static Store store;
  QTemporaryDir dir;
  UserDefaults defaults(dir.path() + "/defaults.ini");
  int client = 0;
  double cells = 0;
  for (auto _ : state) {
    Reader reader(store, defaults, ++client);
    reader.ad.setTextSizeDisplay(14);
    TextMetrics::applyDisplay(reader.ad);
    QBTableViewTranscript table;
    table.resize(1440, 900);
    table.setController(&reader.transcript, &reader.ad, &reader.speakers);
    reader.transcript.setTableHost(&table);
    // Connected before the load, so that row count changes during the chain reload the table
    // within the measured time.
    QObject::connect(reader.open.get(), &OpenFileController::transcriptRowCountChanged, &table,
                     &QBTableViewTranscript::reloadData);
    table.show();
    // The window is mapped before the timer starts, which keeps the cost of first showing it out
    // of the figure.
    if (!spinUntil([&] { return table.testAttribute(Qt::WA_Mapped); })) qFatal("the table never showed");
    QElapsedTimer timer;
    timer.start();
    reader.load();
    // Delivers the table's pending repaint now, before the time is taken; left to the event loop,
    // that painting could fall after the measurement.
    QCoreApplication::sendPostedEvents(&table, QEvent::UpdateRequest);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    cells = double(table.rowsWithViews().size());
  }
  state.counters["rows_with_cells"] = cells;
}

// For comparison: the one read of the whole transcript node by a fresh client, which the chain
// starts with, and nothing else.
void BM_ReadTranscriptNodeOnce(benchmark::State& state) {
  static Store store;
  int client = 0;
  for (auto _ : state) {
    // The client is made before the timer starts, so only the read itself is measured, up to its
    // callback; the snapshot's content isn't looked at.
    Database db(store.store, QStringLiteral("plain%1").arg(++client));
    db.setPrincipal(Principal::service());
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    db.reference("transcripts/" + kFile).readOnce([&](const Snapshot&) { done = true; });
    if (!spinUntil([&] { return done; })) qFatal("the read did not complete");
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
}

}  // namespace

// Manual time makes the library use the seconds passed to SetIterationTime instead of timing the
// whole loop body, which includes untimed setup. The fixed count of five keeps that setup from
// being repeated many times over.
BENCHMARK(BM_ReadTranscriptNodeOnce)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadFileToTranscriptComplete)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadFileToTranscriptPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A QApplication is needed, not just a core application, because the painted benchmark creates a
// widget.
int main(int argc, char** argv) { return benchsupport::runBenchmarks<QApplication>(argc, argv); }
