// The JSON-tree database on the embedded SQLite store, with a two-hour transcript of 18,000 words:
// writing it in one multi-path update (and how long that holds the main thread), one word written
// into it while it is kept synced, reading it back with one single read, and the round trip of one
// observed write; and, on the in-memory store so that only the client's own cost shows, many
// observers on distinct nodes each followed by one write there, and a files list of many files.
#include "../BenchSpin.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/clouddb/SqliteStore.h"
#include "platform/clouddb/SyncedSaves.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <QElapsedTimer>
#include <ctime>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>
#include <memory>
#include <mutex>

using namespace clouddb;

namespace {

constexpr int kWords = 18000;

using benchsupport::spinUntil;

std::map<QString, Value> transcriptWords() {
  std::map<QString, Value> words;
  qint64 t = 0;
  for (int i = 0; i < kWords; ++i) {
    const QString uuid = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    Value::Object w;
    w.emplace("name", Value(QStringLiteral("word%1").arg(i % 500) + (i % 11 == 10 ? QStringLiteral(".") : QString())));
    w.emplace("start", Value(t));
    w.emplace("end", Value(t + 320));
    w.emplace("status", Value(0));
    if (i % 40 == 0) w.emplace("new_paragraph", Value(true));
    words.emplace(uuid, Value(std::move(w)));
    t += 400;
  }
  return words;
}

struct Fixture {
  QTemporaryDir dir;
  std::shared_ptr<SqliteStore> store;
  Fixture() { store = std::make_shared<SqliteStore>(dir.path() + "/bench.sqlite"); }
  std::unique_ptr<Database> client(const QString& name) {
    auto db = std::make_unique<Database>(store, name);
    db->setPrincipal(Principal::service());
    db->rootReference();
    spinUntil([&] { return db->isConnected(); });
    return db;
  }
};

// The processor time this thread has used, in nanoseconds: waiting for events does not count.
qint64 threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Runs the event loop, sleeping while there is nothing to do, until `done` holds.
void waitIdle(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Returns how long the call itself held the main thread, in nanoseconds.
qint64 writeTranscript(Database& db, const std::map<QString, Value>& words) {
  bool done = false;
  QElapsedTimer call;
  call.start();
  db.reference("transcripts/BENCHFILE/words").updateChildValues(words, [&](const Error& e, const Reference&) {
    if (e) qFatal("write failed: %s", qPrintable(e.message));
    done = true;
  });
  const qint64 callNs = call.nsecsElapsed();
  spinUntil([&] { return done; });
  return callNs;
}

// Arguments: whether the client keeps a local cache (as the application does, which saves every
// queued write), and whether it keeps the transcript synced (the store then reports the change too).
void BM_WriteTranscriptInOneUpdate(benchmark::State& state) {
  Fixture f;
  const bool persisted = state.range(0) != 0;
  const bool synced = state.range(1) != 0;
  // The local cache lives in the data folder: a scratch one.
  const QByteArray dataDir = qgetenv("NIVORA_DATA_DIR");
  qputenv("NIVORA_DATA_DIR", f.dir.path().toUtf8());
  auto db = std::make_unique<Database>(f.store, "writer");
  db->setPersistenceEnabled(persisted);
  db->setPrincipal(Principal::service());
  db->rootReference();
  spinUntil([&] { return db->isConnected(); });
  if (synced) {
    Reference transcript = db->reference("transcripts/BENCHFILE");
    transcript.keepSynced(true);
    bool read = false;
    transcript.readOnce([&](const Snapshot&) { read = true; });
    spinUntil([&] { return read; });
  }
  const auto words = transcriptWords();
  double callNs = 0;
  double busyNs = 0;
  for (auto _ : state) {
    auto handed = words;  // the caller's own copy, handed over
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    const qint64 cpu = threadCpuNs();
    QElapsedTimer call;
    call.start();
    db->reference("transcripts/BENCHFILE/words").updateChildValues(std::move(handed), [&](const Error& e, const Reference&) {
      if (e) qFatal("write failed: %s", qPrintable(e.message));
      done = true;
    });
    callNs += static_cast<double>(call.nsecsElapsed());
    waitIdle([&] { return done; });
    // Everything the main thread did for the write: the call, the store's report of the change
    // and the acknowledgement (the loop sleeps while the store works).
    busyNs += static_cast<double>(threadCpuNs() - cpu);
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["words"] = kWords;
  state.counters["call_ms"] = callNs / n / 1e6;
  state.counters["main_thread_ms"] = busyNs / n / 1e6;
  db.reset();
  qputenv("NIVORA_DATA_DIR", dataDir);
}

// One word's text written into a transcript the client keeps synced, from the call until the
// writer's own observer of that word has the new text (the local event).
void BM_OneWordIntoSyncedTranscript(benchmark::State& state) {
  Fixture f;
  auto db = f.client("editor");
  const auto words = transcriptWords();
  writeTranscript(*db, words);
  Reference transcript = db->reference("transcripts/BENCHFILE");
  transcript.keepSynced(true);
  const QString uuid = std::next(words.begin(), kWords / 2)->first;
  Reference name = transcript.child("words/" + uuid + "/name");
  QString seen;
  qint64 seenNs = 0;
  QElapsedTimer clock;
  clock.start();
  name.observeEvent(EventType::Value, [&](const Snapshot& s) {
    seen = s.stringValue();
    seenNs = clock.nsecsElapsed();
  });
  if (!spinUntil([&] { return !seen.isEmpty(); })) qFatal("the word was not read");
  double localNs = 0;
  int round = 0;
  for (auto _ : state) {
    const QString text = QStringLiteral("edited%1").arg(++round);
    bool acked = false;
    const qint64 start = clock.nsecsElapsed();
    name.setValue(Value(text), [&](const Error&, const Reference&) { acked = true; });
    spinUntil([&] { return seen == text; });
    localNs += static_cast<double>(seenNs - start);
    state.SetIterationTime(static_cast<double>(seenNs - start) / 1e9);
    spinUntil([&] { return acked; });
  }
  state.counters["words"] = kWords;
  state.counters["local_event_ms"] = localNs / static_cast<double>(state.iterations()) / 1e6;
}

// The same with the client's local cache (as the application runs), while the save of the whole
// synced transcript that the first write started is still running: held at its start until every
// word is written, so each call lands during it.
void BM_OneWordWhileTranscriptSaves(benchmark::State& state) {
  Fixture f;
  const QByteArray dataDir = qgetenv("NIVORA_DATA_DIR");
  qputenv("NIVORA_DATA_DIR", f.dir.path().toUtf8());
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> started{0};
  SyncedSaves::setStartHook([&] {
    started += 1;
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return release; });
  });
  auto db = std::make_unique<Database>(f.store, "saving");
  db->setPersistenceEnabled(true);
  db->setPrincipal(Principal::service());
  db->rootReference();
  spinUntil([&] { return db->isConnected(); });
  Reference transcript = db->reference("transcripts/BENCHFILE");
  transcript.keepSynced(true);
  const auto words = transcriptWords();
  writeTranscript(*db, words);
  if (!spinUntil([&] { return started > 0; })) qFatal("the synced transcript was not saved");
  const QString uuid = std::next(words.begin(), kWords / 2)->first;
  Reference name = transcript.child("words/" + uuid + "/name");
  QString seen;
  qint64 seenNs = 0;
  QElapsedTimer clock;
  clock.start();
  name.observeEvent(EventType::Value, [&](const Snapshot& s) {
    seen = s.stringValue();
    seenNs = clock.nsecsElapsed();
  });
  if (!spinUntil([&] { return !seen.isEmpty(); })) qFatal("the word was not read");
  double localNs = 0;
  double callNs = 0;
  double callCpuNs = 0;
  int round = 0;
  for (auto _ : state) {
    const QString text = QStringLiteral("edited%1").arg(++round);
    bool acked = false;
    const qint64 start = clock.nsecsElapsed();
    const qint64 cpuStart = threadCpuNs();
    name.setValue(Value(text), [&](const Error&, const Reference&) { acked = true; });
    // The main thread's own time in the call (on a loaded machine, the wall time also counts the
    // turns other threads take from it).
    callCpuNs += static_cast<double>(threadCpuNs() - cpuStart);
    callNs += static_cast<double>(clock.nsecsElapsed() - start);  // with the queued write's save
    spinUntil([&] { return seen == text; });
    localNs += static_cast<double>(seenNs - start);
    state.SetIterationTime(static_cast<double>(seenNs - start) / 1e9);
    spinUntil([&] { return acked; });
  }
  state.counters["words"] = kWords;
  state.counters["local_event_ms"] = localNs / static_cast<double>(state.iterations()) / 1e6;
  state.counters["call_ms"] = callNs / static_cast<double>(state.iterations()) / 1e6;
  state.counters["call_cpu_ms"] = callCpuNs / static_cast<double>(state.iterations()) / 1e6;
  state.counters["saves_started"] = started.load();
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  cv.notify_all();
  db.reset();  // waits for the saves
  SyncedSaves::setStartHook({});
  qputenv("NIVORA_DATA_DIR", dataDir);
}

void BM_ReadTranscriptWithOneSingleRead(benchmark::State& state) {
  Fixture f;
  {
    auto writer = f.client("writer");
    writeTranscript(*writer, transcriptWords());
  }
  // The first read after the big write pays once for bringing the file into memory.
  f.store->valueAt({"transcripts", "BENCHFILE"});
  int count = 0;
  for (auto _ : state) {
    // A fresh client each time, so the read comes from the store and not from a cache.
    auto db = f.client("reader");
    bool done = false;
    qint64 elapsedNs = 0;
    QElapsedTimer timer;
    timer.start();
    db->reference("transcripts/BENCHFILE").readOnce([&](const Snapshot& s) {
      count = s.childSnapshot("words").childrenCount();
      elapsedNs = timer.nsecsElapsed();  // the data is in hand
      done = true;
    });
    spinUntil([&] { return done; });
    state.SetIterationTime(elapsedNs / 1e9);
  }
  if (count != kWords) state.SkipWithError("wrong word count");
  state.counters["words"] = count;
}

// The store's part of that read alone: the SQL range scan and building the tree, on this thread.
void BM_StoreReadOfTranscript(benchmark::State& state) {
  Fixture f;
  {
    auto writer = f.client("writer");
    writeTranscript(*writer, transcriptWords());
  }
  int count = 0;
  for (auto _ : state) {
    const Value v = f.store->valueAt({"transcripts", "BENCHFILE"});
    count = v.child("words").childCount();
  }
  state.counters["words"] = count;
}

// One write to an observed node: the writer's own observer fires at once (local view), the store
// commits and acknowledges, and a second client in this process sees the change.
void BM_ObservedRoundTrip(benchmark::State& state) {
  Fixture f;
  auto db = f.client("writer");
  auto other = f.client("other");
  qint64 seen = -1;
  qint64 seenByOther = -1;
  Reference node = db->reference("files/BENCHFILE/updated");
  node.observeEvent(EventType::Value, [&](const Snapshot& s) { seen = s.intValue(-1); });
  other->reference("files/BENCHFILE/updated").observeEvent(EventType::Value, [&](const Snapshot& s) { seenByOther = s.intValue(-1); });
  spinUntil([&] { return seen == -1 && seenByOther == -1; });
  spinUntil([] { return false; }, 100);
  double localNs = 0;
  double ackNs = 0;
  double otherNs = 0;
  qint64 value = 0;
  for (auto _ : state) {
    ++value;
    bool acked = false;
    QElapsedTimer timer;
    timer.start();
    node.setValue(Value(value), [&](const Error&, const Reference&) { acked = true; });
    spinUntil([&] { return seen == value; });
    localNs += timer.nsecsElapsed();
    spinUntil([&] { return acked; });
    ackNs += timer.nsecsElapsed();
    spinUntil([&] { return seenByOther == value; });
    otherNs += timer.nsecsElapsed();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["own_event_ms"] = localNs / n / 1e6;
  state.counters["acknowledged_ms"] = ackNs / n / 1e6;
  state.counters["other_client_ms"] = otherNs / n / 1e6;
}

qint64 nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Run as a child process: writes its clock to "bench/latency" every 100 ms, `count` times.
int writeChild(const QString& file, int count) {
  auto store = std::make_shared<SqliteStore>(file);
  Database db(store, "child");
  db.setPrincipal(Principal::service());
  db.rootReference();
  spinUntil([&] { return db.isConnected(); });
  std::printf("ready\n");
  std::fflush(stdout);
  spinUntil([] { return false; }, 500);
  for (int i = 0; i < count; ++i) {
    bool done = false;
    db.reference("bench/latency").setValue(Value(nowUs()), [&](const Error&, const Reference&) { done = true; });
    spinUntil([&] { return done; });
    spinUntil([] { return false; }, 100);
  }
  return 0;
}

// A change made by another process, until this process's observer has it (store poll included).
void BM_ChangeFromAnotherProcess(benchmark::State& state) {
  constexpr int kWrites = 30;
  Fixture f;
  auto db = f.client("watcher");
  std::vector<double> latenciesMs;
  db->reference("bench/latency").observeEvent(EventType::Value, [&](const Snapshot& s) {
    if (s.exists()) latenciesMs.push_back((nowUs() - s.intValue()) / 1000.0);
  });
  for (auto _ : state) {
    latenciesMs.clear();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--write-child", f.store->file(), QString::number(kWrites)});
    spinUntil([&] { return child.canReadLine(); });
    spinUntil([&] { return latenciesMs.size() >= size_t(kWrites) || child.state() == QProcess::NotRunning; });
    child.waitForFinished();
    spinUntil([] { return false; }, 200);
    if (latenciesMs.empty()) {
      state.SkipWithError("no change arrived");
      return;
    }
    double sum = 0;
    double worst = 0;
    for (double l : latenciesMs) {
      sum += l;
      worst = std::max(worst, l);
    }
    state.SetIterationTime(sum / latenciesMs.size() / 1000.0);
    state.counters["worst_ms"] = worst;
    state.counters["changes"] = static_cast<double>(latenciesMs.size());
  }
}

// `state.range(0)` value observers on distinct "files/<f>/status" nodes (as the files list adds
// per file), until each has its first value, then one write to each node until every observer has
// seen it. The client's cost per observer must not grow with the number of observers. On the
// in-memory store, or (`state.range(1)`) on the embedded store, whose connection then follows one
// listen per node and looks for the ones each committed change concerns.
void BM_ManyObserversOneWriteEach(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  std::shared_ptr<Store> store;
  std::function<void(const Value&)> reset;
  if (state.range(1) != 0) {
    auto sqlite = std::make_shared<SqliteStore>(dir.path() + "/bench.sqlite");
    reset = [sqlite](const Value& files) { sqlite->setValueAt({"files"}, files); };
    store = sqlite;
  } else {
    auto memory = std::make_shared<MemoryStore>();
    reset = [memory](const Value& files) { memory->setValueAt({"files"}, files); };
    store = memory;
  }
  Value::Object files;
  for (int i = 0; i < count; ++i) {
    files[QStringLiteral("F%1").arg(i, 6, 10, QLatin1Char('0'))] = Value(Value::Object{{"status", Value(10)}});
  }
  double observeNs = 0;
  double writeNs = 0;
  for (auto _ : state) {
    // The store keeps what the previous round wrote: the nodes start over.
    reset(Value(files));
    Database db(store, "bench");
    db.setPrincipal(Principal::service());
    db.rootReference();
    spinUntil([&] { return db.isConnected(); });
    std::vector<qint64> seen(static_cast<size_t>(count), -1);
    std::vector<Reference> nodes;
    nodes.reserve(static_cast<size_t>(count));
    QElapsedTimer timer;
    timer.start();
    int first = 0;
    for (int i = 0; i < count; ++i) {
      nodes.push_back(db.reference(QStringLiteral("files/F%1/status").arg(i, 6, 10, QLatin1Char('0'))));
      nodes.back().observeEvent(EventType::Value, [&seen, &first, i](const Snapshot& s) {
        if (seen[static_cast<size_t>(i)] == -1) ++first;
        seen[static_cast<size_t>(i)] = s.intValue(-1);
      });
    }
    if (!spinUntil([&] { return first == count; })) qFatal("observers were not primed");
    const qint64 observed = timer.nsecsElapsed();
    int acked = 0;
    for (int i = 0; i < count; ++i) {
      nodes[static_cast<size_t>(i)].setValue(Value(20 + (i % 3)), [&](const Error& e, const Reference&) {
        if (e) qFatal("write failed: %s", qPrintable(e.message));
        ++acked;
      });
    }
    if (!spinUntil([&] {
          if (acked < count) return false;
          for (int i = 0; i < count; ++i) {
            if (seen[static_cast<size_t>(i)] != 20 + (i % 3)) return false;
          }
          return true;
        })) {
      qFatal("writes were not seen");
    }
    const qint64 total = timer.nsecsElapsed();
    observeNs += static_cast<double>(observed);
    writeNs += static_cast<double>(total - observed);
    state.SetIterationTime(static_cast<double>(total) / 1e9);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["observe_ms"] = observeNs / n / 1e6;
  state.counters["write_ms"] = writeNs / n / 1e6;
}

// A files list of `state.range(0)` files as the files list reads it: the user's list of file
// ids observed for added children, and each listed file's record kept synced and observed, until
// every record has arrived. Per file the cost must not grow with the number of files.
void BM_ListedFiles(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto store = std::make_shared<MemoryStore>();
  Value::Object list;
  Value::Object records;
  for (int i = 0; i < count; ++i) {
    const QString uuid = QStringLiteral("FILE%1").arg(i, 6, 10, QLatin1Char('0'));
    list[uuid] = Value(true);
    Value::Object record;
    record.emplace("name", Value(QStringLiteral("Interview %1").arg(i)));
    record.emplace("owner", Value("u1"));
    record.emplace("status", Value(3));
    record.emplace("type", Value(0));
    record.emplace("updated", Value(qint64(1700000000000) + i));
    records[uuid] = Value(std::move(record));
  }
  store->setValueAt({"users", "u1", "files"}, Value(list));
  store->setValueAt({"files"}, Value(records));
  for (auto _ : state) {
    Database db(store, "files");
    db.setPrincipal(Principal::service());
    db.rootReference();
    spinUntil([&] { return db.isConnected(); });
    int arrived = 0;
    std::vector<Reference> files;
    files.reserve(static_cast<size_t>(count));
    QElapsedTimer timer;
    timer.start();
    db.reference("users/u1/files").observeEvent(EventType::ChildAdded, [&](const Snapshot& s) {
      Reference file = db.reference("files/" + s.key());
      file.keepSynced(true);
      file.observeEvent(EventType::Value, [&arrived](const Snapshot& record) {
        if (record.exists()) ++arrived;
      });
      files.push_back(file);
    });
    if (!spinUntil([&] { return arrived == count; })) qFatal("the records did not arrive");
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
  state.counters["files"] = count;
}

}  // namespace

BENCHMARK(BM_ManyObserversOneWriteEach)
    ->ArgNames({"observers", "embedded"})
    ->ArgsProduct({{500, 2000, 8000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ListedFiles)->Arg(1000)->Arg(4000)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneWordIntoSyncedTranscript)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_OneWordWhileTranscriptSaves)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_ChangeFromAnotherProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteTranscriptInOneUpdate)->ArgNames({"persisted", "synced"})->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadTranscriptWithOneSingleRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StoreReadOfTranscript)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ObservedRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc >= 4 && QByteArray(argv[1]) == "--write-child") return writeChild(QString::fromLocal8Bit(argv[2]), atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
