// The JSON-tree database on the embedded SQLite store, with a two-hour transcript of 18,000 words:
// writing it in one multi-path update, reading it back with one single read, and the round trip
// of one observed write.
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>
#include <memory>

using namespace clouddb;

namespace {

constexpr int kWords = 18000;

bool spinUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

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

void writeTranscript(Database& db, const std::map<QString, Value>& words) {
  bool done = false;
  db.reference("transcripts/BENCHFILE/words").updateChildValues(words, [&](const Error& e, const Reference&) {
    if (e) qFatal("write failed: %s", qPrintable(e.message));
    done = true;
  });
  spinUntil([&] { return done; });
}

void BM_WriteTranscriptInOneUpdate(benchmark::State& state) {
  Fixture f;
  auto db = f.client("writer");
  const auto words = transcriptWords();
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    writeTranscript(*db, words);
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  state.counters["words"] = kWords;
}

void BM_ReadTranscriptWithOneSingleRead(benchmark::State& state) {
  Fixture f;
  {
    auto writer = f.client("writer");
    writeTranscript(*writer, transcriptWords());
  }
  int count = 0;
  for (auto _ : state) {
    // A fresh client each time, so the read comes from the store and not from a cache.
    auto db = f.client("reader");
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    db->reference("transcripts/BENCHFILE").readOnce([&](const Snapshot& s) {
      count = s.childSnapshot("words").childrenCount();
      done = true;
    });
    spinUntil([&] { return done; });
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  if (count != kWords) state.SkipWithError("wrong word count");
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

}  // namespace

BENCHMARK(BM_WriteTranscriptInOneUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadTranscriptWithOneSingleRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ObservedRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
