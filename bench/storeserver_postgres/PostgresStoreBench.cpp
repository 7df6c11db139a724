// The JSON-tree database on the PostgreSQL store, in a throwaway cluster this program starts and
// stops: a two-hour transcript of 18,000 words written in one update and read back with one
// single read, and one write observed through a second store on the same database (as a second
// server process would see it).
#include "../BenchSpin.h"
#include "platform/clouddb/Database.h"
#include "storeserver/PostgresStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <memory>

using namespace clouddb;
using benchsupport::spinUntil;
using storeserver::PostgresStore;
using storeserver::PostgresStoreOptions;

namespace {

constexpr int kWords = 18000;

QString conninfo() {
  QFile state(QStringLiteral(NIVORA_POSTGRES_CLUSTER_STATE));
  if (!state.open(QIODevice::ReadOnly)) qFatal("no cluster");
  return QStringLiteral("host='%1' dbname=postgres user=nivora").arg(QString::fromLocal8Bit(state.readAll()).trimmed());
}

std::map<QString, Value> transcriptWords() {
  std::map<QString, Value> words;
  qint64 t = 0;
  for (int i = 0; i < kWords; ++i) {
    Value::Object w;
    w.emplace("name", Value(QStringLiteral("word%1").arg(i % 500)));
    w.emplace("start", Value(t));
    w.emplace("end", Value(t + 320));
    w.emplace("status", Value(0));
    if (i % 40 == 0) w.emplace("new_paragraph", Value(true));
    words.emplace(QUuid::createUuid().toString(QUuid::Id128).toUpper(), Value(std::move(w)));
    t += 400;
  }
  return words;
}

std::shared_ptr<PostgresStore> makeStore() {
  PostgresStoreOptions options;
  options.conninfo = conninfo();
  return std::make_shared<PostgresStore>(options);
}

std::unique_ptr<Database> client(const std::shared_ptr<Store>& store, const QString& name) {
  auto db = std::make_unique<Database>(store, name);
  db->setPrincipal(Principal::service());
  db->rootReference();
  spinUntil([&] { return db->isConnected(); });
  return db;
}

void writeWords(Database& db, const QString& file, const std::map<QString, Value>& words) {
  bool done = false;
  db.reference("transcripts/" + file + "/words").updateChildValues(words, [&](const Error& e, const Reference&) {
    if (e) qFatal("write failed");
    done = true;
  });
  spinUntil([&] { return done; });
}

// The whole transcript in one update, until the store acknowledged it.
void BM_WriteTranscript(benchmark::State& state) {
  auto store = makeStore();
  auto db = client(store, "writer");
  const auto words = transcriptWords();
  for (auto _ : state) writeWords(*db, "WRITEFILE", words);
}
BENCHMARK(BM_WriteTranscript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One single read of the whole transcript by a client that follows nothing.
void BM_ReadTranscript(benchmark::State& state) {
  auto store = makeStore();
  {
    auto writer = client(store, "writer");
    writeWords(*writer, "READFILE", transcriptWords());
  }
  auto db = client(store, "reader");
  for (auto _ : state) {
    bool read = false;
    db->reference("transcripts/READFILE").readOnce([&](const Snapshot& s) {
      if (s.value().child("words").childCount() != kWords) qFatal("short read");
      read = true;
    });
    spinUntil([&] { return read; });
  }
}
BENCHMARK(BM_ReadTranscript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One value written through one store until an observer on a second store has it.
void BM_RoundTripBetweenStores(benchmark::State& state) {
  auto first = makeStore();
  auto second = makeStore();
  auto writer = client(first, "writer");
  auto observer = client(second, "observer");
  qint64 seen = -1;
  observer->reference("status/counter").observeEvent(EventType::Value, [&](const Snapshot& s) { seen = s.value().toInt(-1); });
  spinUntil([&] { return seen == -1 || seen >= 0; });
  qint64 next = 0;
  for (auto _ : state) {
    ++next;
    writer->reference("status/counter").setValue(next);
    spinUntil([&] { return seen == next; });
  }
}
BENCHMARK(BM_RoundTripBetweenStores)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString script = QStringLiteral(NIVORA_POSTGRES_CLUSTER_SCRIPT);
  const QString state = QStringLiteral(NIVORA_POSTGRES_CLUSTER_STATE);
  if (QProcess::execute(script, {"start", state}) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QProcess::execute(script, {"stop", state});
  return 0;
}
