// The JSON-tree database on the PostgreSQL store, in a throwaway cluster this program starts and
// stops: a two-hour transcript of 18,000 words written in one update and read back with one
// single read, and one write observed through a second store on the same database (as a second
// server process would see it). Each run of a benchmark (each repetition) writes a file of its own.
#include "../BenchSpin.h"
#include "platform/clouddb/Database.h"
#include "storeserver/PostgresStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace clouddb;
using benchsupport::spinUntil;
using storeserver::PostgresStore;
using storeserver::PostgresStoreOptions;

namespace {

constexpr int kWords = 18000;

// The throwaway cluster is stopped however the program ends: a normal return, an exit from inside
// the benchmark library, a failed check (qFatal aborts) or a signal that ends it.
namespace cluster {

std::string script;
std::string state;
std::atomic<bool> running{false};

// Only what a signal handler may call: fork, exec and wait.
void stop() {
  if (!running.exchange(false)) return;
  const pid_t pid = fork();
  if (pid == 0) {
    execl(script.c_str(), script.c_str(), "stop", state.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void stopAndEnd(int signal) {
  stop();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool start(const QString& scriptPath, const QString& statePath) {
  script = scriptPath.toStdString();
  state = statePath.toStdString();
  // The script stops what it started when it fails.
  if (QProcess::execute(scriptPath, {"start", statePath}) != 0) return false;
  running = true;
  std::atexit(stop);
  for (int signal : {SIGABRT, SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(signal, stopAndEnd);
  return true;
}

}  // namespace cluster

// A file name of its own for each run of a benchmark: a repetition that wrote into the file of
// the one before would read twice the words.
QString freshFile(const char* prefix) {
  static int runs = 0;
  return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(++runs);
}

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
  const QString file = freshFile("WRITEFILE");
  for (auto _ : state) writeWords(*db, file, words);
}
BENCHMARK(BM_WriteTranscript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One single read of the whole transcript by a client that follows nothing.
void BM_ReadTranscript(benchmark::State& state) {
  auto store = makeStore();
  const QString file = freshFile("READFILE");
  {
    auto writer = client(store, "writer");
    writeWords(*writer, file, transcriptWords());
  }
  auto db = client(store, "reader");
  for (auto _ : state) {
    bool read = false;
    db->reference("transcripts/" + file).readOnce([&](const Snapshot& s) {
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
  if (!cluster::start(QStringLiteral(NIVORA_POSTGRES_CLUSTER_SCRIPT), QStringLiteral(NIVORA_POSTGRES_CLUSTER_STATE))) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  cluster::stop();
  return 0;
}
