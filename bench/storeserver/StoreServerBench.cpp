// The networked store as a team's computers use it: the gateway program nivora-store in front of
// the PostgreSQL store, in a throwaway cluster this program starts and stops, and database clients
// on the remote store that sign in with ID tokens, each on its own WebSocket, as the application
// does. Files and transcripts are written by the service principal, as the transcription service
// writes them, and owned by the user whose computers then read, write and follow them.
//  - One word's time written on one computer until the user's other computer has its event, both
//    on one gateway, and with the two computers on two gateways in front of the same database.
//  - A two-hour transcript of 18,000 words read with one single read.
//  - 100 computers (two for each of 50 users) each writing 10 times a second for a minute, each
//    write followed by the user's other computer: event latency from the write call to the event,
//    and the write rate achieved.
// Figures are counters in milliseconds; every client runs on this program's main thread, the
// gateway and the database server in their own processes.
#include "platform/auth/IdToken.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/RemoteStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace clouddb;

namespace {

constexpr int kWords = 18000;
constexpr char kAudience[] = "nivora-local";

qint64 nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double toMs(qint64 ns) { return static_cast<double>(ns) / 1e6; }

// The q-th quantile (0..1) by the nearest rank; 0 for no samples.
double quantileMs(std::vector<qint64> samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(samples.size())));
  return toMs(samples[std::clamp<size_t>(rank, 1, samples.size()) - 1]);
}

// Runs the event loop, sleeping while nothing happens (as the application does), until `done`
// holds; false when `timeoutMs` passed first.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
  bool late = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [&] { late = true; });
  deadline.start(timeoutMs);
  while (!done()) {
    if (late) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void require(bool ok, const char* what) {
  if (!ok) qFatal("storeserver bench: %s", what);
}

// The gateway with its keys: the accounts' signing key (whose public half the gateway checks ID
// tokens with) and the service key.
struct Gateway {
  QTemporaryDir dir;
  auth::SigningKeyPair keys = auth::SigningKeyPair::generate();
  QByteArray serviceKey = QUuid::createUuid().toByteArray(QUuid::Id128) + QUuid::createUuid().toByteArray(QUuid::Id128);
  QProcess process;
  QUrl url;

  bool start(const QString& conninfo) {
    const QString publicKeyFile = dir.filePath("accounts.pub");
    const QString serviceKeyFile = dir.filePath("service.key");
    if (!auth::writePublicKeyFile(publicKeyFile, keys.publicKey)) return false;
    QFile key(serviceKeyFile);
    if (!key.open(QIODevice::WriteOnly)) return false;
    key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    key.write(serviceKey + '\n');
    key.close();
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(NIVORA_STORE_PROGRAM),
                  {"--store-conninfo", conninfo, "--accounts-public-key", publicKeyFile, "--audience", kAudience,
                   "--service-key-file", serviceKeyFile});
    // The gateway says where it listens once it is ready.
    QByteArray out;
    while (!out.contains('\n')) {
      if (!process.waitForReadyRead(60000)) return false;
      out += process.readAllStandardOutput();
    }
    const QByteArray marker = "listening on ";
    const qsizetype at = out.indexOf(marker);
    if (at < 0) return false;
    url = QUrl(QString::fromUtf8(out.mid(at + marker.size()).trimmed()));
    return url.isValid();
  }

  void stop() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (process.waitForFinished(30000)) return;
    process.kill();
    process.waitForFinished(30000);
  }
};

Gateway* gateway = nullptr;
Gateway* otherGateway = nullptr;  // a second gateway on the same database, with the same keys

// Users' ids have the accounts' form: 28 letters and digits.
QString uidFor(int n) { return QStringLiteral("benchuser%1").arg(n, 19, 10, QLatin1Char('0')); }

QByteArray idTokenFor(const QString& uid) {
  auth::IdTokenClaims claims;
  claims.issuer = QString::fromLatin1(auth::kIdTokenIssuer);
  claims.audience = QString::fromLatin1(kAudience);
  claims.subject = uid;
  claims.issuedAt = auth::systemClockMs() / 1000;
  claims.expiresAt = claims.issuedAt + auth::kIdTokenLifetimeSeconds;
  claims.email = uid + QStringLiteral("@example.com");
  claims.provider = QStringLiteral("password");
  return auth::signIdToken(claims, gateway->keys.secretKey);
}

std::unique_ptr<Database> openClient(RemoteStoreOptions options, const QString& name, const Gateway* via = nullptr) {
  options.url = (via ? via : gateway)->url;
  return std::make_unique<Database>(std::make_shared<RemoteStore>(options), name);
}

// One computer of `uid`, signed in (not yet waited for).
std::unique_ptr<Database> computer(const QString& uid, const QString& name, const Gateway* via = nullptr) {
  auto db = openClient({}, name, via);
  db->setIdToken(idTokenFor(uid));
  db->rootReference();
  return db;
}

std::unique_ptr<Database> serviceClient() {
  RemoteStoreOptions options;
  options.serviceKey = gateway->serviceKey;
  auto db = openClient(options, QStringLiteral("service"));
  db->setPrincipal(Principal::service());
  db->rootReference();
  require(waitFor([&] { return db->isConnected(); }), "the service did not connect");
  return db;
}

Value word(int i) {
  Value::Object w;
  w.emplace("name", Value(QStringLiteral("word%1").arg(i % 500) + (i % 11 == 10 ? QStringLiteral(".") : QString())));
  w.emplace("start", Value(qint64(i) * 400));
  w.emplace("end", Value(qint64(i) * 400 + 320));
  w.emplace("status", Value(0));
  if (i % 40 == 0) w.emplace("new_paragraph", Value(true));
  return Value(std::move(w));
}

// The words of a transcript, keyed by "W<i>" for the few words a bench follows, by uuid otherwise.
std::map<QString, Value> transcriptWords(int count, bool namedKeys) {
  std::map<QString, Value> words;
  for (int i = 0; i < count; ++i) {
    const QString key = namedKeys ? QStringLiteral("W%1").arg(i) : QUuid::createUuid().toString(QUuid::Id128).toUpper();
    words.emplace(key, word(i));
  }
  return words;
}

// Files owned by users, with their transcripts, written by the service in one update.
void seedFiles(const std::vector<std::pair<QString, QString>>& fileOwners, const std::map<QString, Value>& words) {
  auto service = serviceClient();
  std::map<QString, Value> update;
  for (const auto& [file, owner] : fileOwners) {
    update.emplace("files/" + file + "/owner", Value(owner));
    update.emplace("files/" + file + "/name", Value(file + ".mov"));
    for (const auto& [key, w] : words) update.emplace("transcripts/" + file + "/words/" + key, w);
  }
  bool done = false;
  service->rootReference().updateChildValues(std::move(update), [&](const Error& e, const Reference&) {
    require(!e, "the service could not write the files");
    done = true;
  });
  require(waitFor([&] { return done; }, 300000), "the files were not written");
}

// One word's start written on one computer until the same user's other computer, connected
// through `observerGateway`, has it.
void roundTrip(benchmark::State& state, const QString& file, const Gateway* observerGateway) {
  const QString uid = uidFor(0);
  seedFiles({{file, uid}}, transcriptWords(4, true));
  qint64 seen = -1;  // before the clients, whose observer sets it
  auto writer = computer(uid, QStringLiteral("first"));
  auto observer = computer(uid, QStringLiteral("second"), observerGateway);
  const QString path = "transcripts/" + file + "/words/W1/start";
  observer->reference(path).observeEvent(EventType::Value, [&](const Snapshot& s) { seen = s.intValue(-1); });
  require(waitFor([&] { return seen >= 0 && writer->isConnected(); }), "the computers did not connect");
  const Reference target = writer->reference(path);
  std::vector<qint64> samples;
  qint64 next = 1000000;
  for (auto _ : state) {
    ++next;
    const qint64 start = nowNs();
    target.setValue(Value(next));
    require(waitFor([&] { return seen == next; }), "the observer missed a write");
    const qint64 took = nowNs() - start;
    samples.push_back(took);
    state.SetIterationTime(static_cast<double>(took) / 1e9);
  }
  state.counters["median_ms"] = quantileMs(samples, 0.5);
  state.counters["p99_ms"] = quantileMs(samples, 0.99);
  state.counters["max_ms"] = quantileMs(samples, 1.0);
}

void BM_RoundTrip(benchmark::State& state) { roundTrip(state, QStringLiteral("ROUNDTRIP"), gateway); }
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1000);

// The same with the other computer on another gateway: the change reaches it through the
// database's notification to the second gateway.
void BM_RoundTripBetweenGateways(benchmark::State& state) {
  roundTrip(state, QStringLiteral("BETWEENGATEWAYS"), otherGateway);
}
BENCHMARK(BM_RoundTripBetweenGateways)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1000);

// The whole transcript with one single read by its owner's computer, which follows nothing.
void BM_ReadTranscript(benchmark::State& state) {
  const QString uid = uidFor(1);
  seedFiles({{"READFILE", uid}}, transcriptWords(kWords, false));
  auto reader = computer(uid, QStringLiteral("reader"));
  require(waitFor([&] { return reader->isConnected(); }), "the reader did not connect");
  const Reference transcript = reader->reference("transcripts/READFILE");
  std::vector<qint64> samples;
  for (auto _ : state) {
    bool read = false;
    const qint64 start = nowNs();
    transcript.readOnce(
        [&](const Snapshot& s) {
          require(s.childSnapshot("words").childrenCount() == kWords, "the read was short");
          read = true;
        },
        [](const Error&) { require(false, "the read was refused"); });
    require(waitFor([&] { return read; }, 120000), "the read did not finish");
    const qint64 took = nowNs() - start;
    samples.push_back(took);
    state.SetIterationTime(static_cast<double>(took) / 1e9);
  }
  state.counters["median_ms"] = quantileMs(samples, 0.5);
  state.counters["max_ms"] = quantileMs(samples, 1.0);
}
BENCHMARK(BM_ReadTranscript)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Many computers writing at a steady rate, each write followed by the user's other computer.
void BM_SustainedWrites(benchmark::State& state) {
  constexpr int kUsers = 50;
  constexpr int kComputersPerUser = 2;
  constexpr int kComputers = kUsers * kComputersPerUser;
  constexpr int kPeriodMs = 100;  // 10 writes a second
  const int seconds = static_cast<int>(state.range(0));

  struct Computer {
    std::unique_ptr<Database> db;
    Reference mine;                           // the word this computer retimes
    std::unordered_map<qint64, qint64> sent;  // write number -> when the write was called
    qint64 next = 0;
    bool following = false;
    QTimer timer;
  };
  std::vector<std::pair<QString, QString>> files;
  for (int u = 0; u < kUsers; ++u) files.emplace_back(QStringLiteral("SUSTAINED%1").arg(u), uidFor(100 + u));
  seedFiles(files, transcriptWords(kComputersPerUser, true));

  // Declared before the computers, whose closing may still call completions that count here.
  bool running = false;
  std::vector<qint64> latencies;
  latencies.reserve(static_cast<size_t>(kComputers) * 10 * static_cast<size_t>(seconds) + 1024);
  qint64 acknowledged = 0;
  qint64 failed = 0;
  qint64 unknown = 0;  // events of a value no write of the bench made
  std::vector<std::unique_ptr<Computer>> computers;
  for (int c = 0; c < kComputers; ++c) {
    auto added = std::make_unique<Computer>();
    const auto& [file, uid] = files[static_cast<size_t>(c / kComputersPerUser)];
    added->db = computer(uid, QStringLiteral("computer%1").arg(c));
    added->mine = added->db->reference(QStringLiteral("transcripts/%1/words/W%2/start").arg(file).arg(c % kComputersPerUser));
    computers.push_back(std::move(added));
  }

  for (int c = 0; c < kComputers; ++c) {
    // Each computer follows the word its user's other computer retimes.
    const int partnerIndex = c % kComputersPerUser == 0 ? c + 1 : c - 1;
    Computer* self = computers[static_cast<size_t>(c)].get();
    Computer* partner = computers[static_cast<size_t>(partnerIndex)].get();
    self->db->reference(partner->mine.pathText()).observeEvent(EventType::Value, [self, partner, &latencies, &unknown](const Snapshot& s) {
      const qint64 at = nowNs();
      self->following = true;
      const qint64 n = s.intValue(-1);
      auto it = partner->sent.find(n);
      if (it != partner->sent.end()) {
        latencies.push_back(at - it->second);
        partner->sent.erase(it);
      } else if (n >= 1000) {
        ++unknown;
      }
    });
  }
  require(waitFor([&] {
            return std::all_of(computers.begin(), computers.end(),
                               [](const auto& c) { return c->following && c->db->isConnected(); });
          }),
          "the computers did not connect");

  for (auto _ : state) {
    running = true;
    for (int c = 0; c < kComputers; ++c) {
      Computer* self = computers[static_cast<size_t>(c)].get();
      self->timer.setTimerType(Qt::PreciseTimer);
      self->timer.setInterval(kPeriodMs);
      QObject::connect(&self->timer, &QTimer::timeout, [self, &running, &failed, &acknowledged] {
        if (!running) return;
        const qint64 n = 1000 + ++self->next;
        self->sent.emplace(n, nowNs());
        self->mine.setValue(Value(n), [&failed, &acknowledged](const Error& e, const Reference&) { e ? ++failed : ++acknowledged; });
      });
      // The computers' writes spread evenly over each period.
      QTimer::singleShot(c * kPeriodMs / kComputers, &self->timer, [self] { self->timer.start(); });
    }
    const qint64 start = nowNs();
    bool over = false;
    QTimer::singleShot(seconds * 1000, [&] { over = true; });
    require(waitFor([&] { return over; }, seconds * 1000 + 60000), "the run did not end");
    running = false;
    const qint64 acknowledgedInTime = acknowledged;
    const double elapsedS = static_cast<double>(nowNs() - start) / 1e9;
    for (auto& c : computers) c->timer.stop();
    // What was written in time is still seen late or never: waited for a while, then counted.
    qint64 called = 0;
    for (auto& c : computers) called += c->next;
    waitFor([&] {
      return acknowledged + failed == called &&
             std::all_of(computers.begin(), computers.end(), [](const auto& c) { return c->sent.empty(); });
    }, 10000);
    state.SetIterationTime(elapsedS);
    qint64 unseen = 0;
    for (auto& c : computers) unseen += static_cast<qint64>(c->sent.size());
    state.counters["p50_ms"] = quantileMs(latencies, 0.5);
    state.counters["p99_ms"] = quantileMs(latencies, 0.99);
    state.counters["max_ms"] = quantileMs(latencies, 1.0);
    state.counters["writes_per_s"] = static_cast<double>(acknowledgedInTime) / elapsedS;
    state.counters["writes_called"] = static_cast<double>(called);
    state.counters["events"] = static_cast<double>(latencies.size());
    state.counters["unseen"] = static_cast<double>(unseen);
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["unknown"] = static_cast<double>(unknown);
  }
}
BENCHMARK(BM_SustainedWrites)->Arg(60)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString script = QStringLiteral(NIVORA_POSTGRES_CLUSTER_SCRIPT);
  const QString state = QStringLiteral(NIVORA_POSTGRES_CLUSTER_STATE);
  if (QProcess::execute(script, {"start", state}) != 0) return 1;
  int status = 0;
  {
    QFile folder(state);
    Gateway server;
    Gateway other;
    other.keys = server.keys;
    other.serviceKey = server.serviceKey;
    gateway = &server;
    otherGateway = &other;
    const QString conninfo = folder.open(QIODevice::ReadOnly)
        ? QStringLiteral("host='%1' dbname=postgres user=nivora").arg(QString::fromLocal8Bit(folder.readAll()).trimmed())
        : QString();
    if (!conninfo.isEmpty() && server.start(conninfo) && other.start(conninfo)) {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    } else {
      std::fprintf(stderr, "storeserver bench: the gateways did not start\n");
      status = 1;
    }
    other.stop();
    server.stop();
    gateway = nullptr;
    otherGateway = nullptr;
  }
  QProcess::execute(script, {"stop", state});
  return status;
}
