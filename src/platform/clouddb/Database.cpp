/*
 * The app-facing side of the database: ids for new children, snapshots of read data, references to
 * locations and the Database that owns the client. A Reference checks paths and small writes on
 * the calling thread, then hands the work to the shared Client, which it holds weakly, so it does
 * not keep a closed database alive. A path error stays in the reference and passes to those made
 * from it; writes, reads and transactions then refuse with it. Refusals reach callbacks on a later
 * main-queue turn, not inside the call. Persistence settings must precede the first reference,
 * because making one starts the client.
 */
#include "Database.h"

#include "Client.h"
#include "SqliteStore.h"
#include "platform/system/AppPaths.h"
#include "platform/system/MainQueue.h"

#include <QDateTime>
#include <QDebug>
#include <QRandomGenerator>
#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

namespace clouddb {

// ---- auto ids ----

QString makeAutoId() {
  // The 64 characters stand in ascending ASCII order, so comparing two ids as text compares their
  // digits. Reordering them would break the ordering of ids by creation time.
  static const char kAlphabet[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  static std::mutex mutex;
  static qint64 lastTime = -1;
  static int lastRandom[12] = {};
  std::lock_guard<std::mutex> lock(mutex);
  qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (now < lastTime) now = lastTime;  // the clock went back: keep the order
  if (now == lastTime) {
    // Same millisecond: count up so this id sorts after the previous one.
    int i = 11;
    // Adds one with carry, lowest digit last: an ending of 5, 63 becomes 6, 0.
    for (; i >= 0 && lastRandom[i] == 63; --i) lastRandom[i] = 0;
    if (i >= 0) {
      lastRandom[i] += 1;
    } else {
      // The loop has left all twelve digits at 0, so the borrowed millisecond starts from its
      // lowest value. lastTime then runs ahead of the clock, and the check above holds later calls
      // there until the clock catches up.
      now += 1;  // all 64^12 used up within one millisecond: borrow the next one
    }
  } else {
    // Each digit is 0 to 63, an index into the alphabet. Capping the first one at 31 afterwards
    // leaves at least 32 * 64^11 steps before the digits overflow.
    for (int& r : lastRandom) r = static_cast<int>(QRandomGenerator::system()->bounded(64));
    // Leave room to count up within the millisecond.
    lastRandom[0] = std::min(lastRandom[0], 31);
  }
  lastTime = now;
  QString id(20, QLatin1Char('-'));
  qint64 t = now;
  // Writes the time as eight base-64 digits, filled from the right because the remainder is the
  // lowest digit. For t = 67 the last is index 3 ('2') and the one before it index 1 ('0'), with
  // '-' in front as zero.
  for (int i = 7; i >= 0; --i) {
    id[i] = QLatin1Char(kAlphabet[t % 64]);
    t /= 64;
  }
  for (int i = 0; i < 12; ++i) id[8 + i] = QLatin1Char(kAlphabet[lastRandom[i]]);
  return id;
}

// ---- Snapshot ----

Snapshot::Snapshot(std::weak_ptr<Client> client, Path path, Value node)
    : client_(std::move(client)), path_(std::move(path)), node_(std::move(node)) {}

// Used for the children of a node: parent and key stay apart, and the full path is joined only
// when path() is asked for it.
Snapshot::Snapshot(std::weak_ptr<Client> client, Path parent, QString key, Value node)
    : client_(std::move(client)), path_(std::move(parent)), key_(std::move(key)), node_(std::move(node)) {}

// An empty key_ means path_ is already the whole location.
Path Snapshot::path() const { return key_.isEmpty() ? path_ : childPath(path_, key_); }

Reference Snapshot::reference() const { return Reference(client_, path()); }

QString Snapshot::key() const {
  if (!key_.isEmpty()) return key_;
  return path_.isEmpty() ? QString() : path_.last();
}

// The node is kept in its stored form and converted on each call, so a caller that needs the value
// repeatedly should keep the result.
Value Snapshot::value() const { return tree::readForm(node_); }

std::vector<Snapshot> Snapshot::children() const {
  std::vector<Snapshot> out;
  if (!node_.isObject()) return out;
  out.reserve(node_.toObject().size());
  const Path parent = path();
  for (const auto& [k, v] : node_.toObject()) out.emplace_back(client_, parent, k, v);
  return out;
}

bool Snapshot::hasChild(const QString& relativePath) const { return childSnapshot(relativePath).exists(); }

// A malformed path is logged and gives an empty value at this snapshot's own path, so the caller
// gets a snapshot and no error.
Snapshot Snapshot::childSnapshot(const QString& relativePath) const {
  QString error;
  const Path rel = parseRelativePath(relativePath, &error);
  if (!error.isEmpty()) {
    qWarning().noquote() << "clouddb: bad child path" << relativePath << ":" << error;
    return Snapshot(client_, path(), Value());
  }
  return Snapshot(client_, path() + rel, tree::get(node_, rel));
}

// Only the children are converted; the node's own keys stay as stored, and a node that is not an
// object gives an empty result.
Value::Object Snapshot::dictionaryValue() const {
  Value::Object out;
  if (!node_.isObject()) return out;
  for (const auto& [k, v] : node_.toObject()) out.emplace(k, tree::readForm(v));
  return out;
}

Value::Array Snapshot::arrayValue() const {
  const Value v = value();
  return v.isArray() ? v.toArray() : Value::Array();
}

// ---- Reference ----

Reference::Reference(std::weak_ptr<Client> client, Path path, QString error)
    : client_(std::move(client)), path_(std::move(path)), error_(std::move(error)) {}

// A path error is reported ahead of a closed database, so it stays the answer after the client has
// gone.
Error Reference::error() const {
  if (!error_.isEmpty()) return Error(Error::Code::InvalidKey, error_);
  if (client_.expired()) return Error(Error::Code::Aborted, QStringLiteral("The database is closed"));
  return Error();
}

// Starts the client on the way, so whatever operation comes first brings it up. Null once the
// database is gone, which callers must check.
std::shared_ptr<Client> Reference::client() const {
  auto c = client_.lock();
  if (c) c->start();
  return c;
}

Reference Reference::child(const QString& relativePath) const {
  if (!error_.isEmpty()) return *this;
  QString error;
  Path rel;
  if (path_.isEmpty() && relativePath.startsWith(QLatin1String(".info"))) {
    // The client's own state lives under ".info" at the root.
    rel = relativePath.split(QLatin1Char('/'));
    error = pathError(rel, true);
  } else {
    rel = parseRelativePath(relativePath, &error);
  }
  if (!error.isEmpty()) {
    qWarning().noquote() << "clouddb: refused the child path" << relativePath << "of" << ("/" + pathText()) << ":" << error;
    // The result keeps this reference's path, not the refused child's. Code that uses path_ must
    // therefore look at error_ first, or it would act on the parent.
    return Reference(client_, path_, error);
  }
  return Reference(client_, path_ + rel);
}

Reference Reference::childByAutoId() const { return child(makeAutoId()); }

// The root is its own parent. Going up does not clear an earlier error.
Reference Reference::parent() const {
  if (path_.isEmpty()) return *this;
  Path p = path_;
  p.removeLast();
  return Reference(client_, p, error_);
}

Reference Reference::root() const { return Reference(client_, Path(), error_); }

// Refuses a write (or an on-disconnect operation, which is one) at a bad location.
bool Reference::refuse(const Completion& completion, const char* operation) const {
  // Returns true when the operation must stop. The completion is posted with a copy of this
  // reference, since the caller's may be a temporary.
  Error e = error();
  if (!e && isInfoPath(path_)) {
    e = Error(Error::Code::InvalidKey, QStringLiteral("the .info path is read only"));
  }
  if (!e) return false;
  qWarning().noquote() << "clouddb:" << operation << "at" << ("/" + pathText()) << "refused:" << e.message;
  if (completion) {
    Reference self = *this;
    MainQueue::post([completion, e, self] { completion(e, self); });
  }
  return true;
}

void Reference::setValue(const Value& value, Completion completion) const {
  if (refuse(completion, "set")) return;
  QString keyProblem;
  const Value normalized = tree::normalize(value, &keyProblem);
  if (!keyProblem.isEmpty()) {
    // A temporary reference carrying the key problem sends it through the same logging and posting
    // as a bad path; the completion receives that reference.
    Reference(client_, path_, keyProblem).refuse(completion, "set");
    return;
  }
  if (auto c = client()) c->write(WriteBatch{{path_, normalized}}, *this, std::move(completion));
}

namespace {

// The batch of an update of the node at `base`: each relative path checked and each value in its
// stored form, or why the update is refused in `*problem`.
WriteBatch updateBatch(const Path& base, const std::map<QString, Value>& values, QString* problem) {
  WriteBatch batch;
  batch.reserve(values.size());
  bool nested = false;  // some relative path has more than one key
  for (const auto& [relative, value] : values) {
    const Path rel = parseRelativePath(relative, problem);
    if (rel.size() > 1) nested = true;
    Value normalized;
    // Runs only when the path passed, because both checks report through the same string.
    if (problem->isEmpty()) normalized = tree::normalize(value, problem);
    if (!problem->isEmpty()) return {};
    batch.emplace_back(base + rel, normalized);
  }
  // One update names each node once: a path inside another would make the outcome depend on order.
  // Sorted by keys, a path is directly followed by the paths inside it. Distinct single keys (the
  // map's own) never contain each other.
  if (nested) {
    // Sorts pointers, which leaves the batch in the map's order and copies no paths.
    std::vector<const Path*> sorted;
    sorted.reserve(batch.size());
    for (const auto& entry : batch) sorted.push_back(&entry.first);
    std::sort(sorted.begin(), sorted.end(), [](const Path* a, const Path* b) { return *a < *b; });
    for (size_t i = 1; i < sorted.size(); ++i) {
      // With base x, the names "a" and "a/b" become neighbours x/a and x/a/b; the first is a
      // prefix of the second, so the whole update is refused.
      if (isPrefixPath(*sorted[i - 1], *sorted[i])) {
        *problem = QStringLiteral("the update names \"%1\" and a path inside it").arg(clouddb::pathText(*sorted[i - 1]));
        return {};
      }
    }
  }
  return batch;
}

}  // namespace

void Reference::updateChildValues(const std::map<QString, Value>& values, Completion completion) const {
  // The two overloads split at kLargeBatch: 32 entries are written here, 33 are copied and go to
  // the other one. The two conditions must stay exact opposites, or the overloads would call each
  // other endlessly.
  if (values.size() > Client::kLargeBatch) return updateChildValues(std::map<QString, Value>(values), std::move(completion));
  if (refuse(completion, "update")) return;
  // An empty update succeeds without reaching the client, but only after the location has been
  // checked.
  if (values.empty()) {
    if (completion) {
      Reference self = *this;
      MainQueue::post([completion, self] { completion(Error(), self); });
    }
    return;
  }
  QString problem;
  WriteBatch batch = updateBatch(path_, values, &problem);
  if (!problem.isEmpty()) {
    Reference(client_, path_, problem).refuse(completion, "update");
    return;
  }
  if (auto c = client()) c->write(std::move(batch), *this, std::move(completion));
}

void Reference::updateChildValues(std::map<QString, Value>&& values, Completion completion) const {
  if (values.size() <= Client::kLargeBatch) return updateChildValues(std::as_const(values), std::move(completion));
  if (refuse(completion, "update")) return;
  auto c = client();
  if (!c) return;
  // Checking, normalizing and encoding thousands of entries is left to the background thread.
  Reference self = *this;
  // Takes its own copy of the completion, so it must be made before the original is moved into
  // writeLater below.
  auto refused = [self, completion](const QString& problem) { Reference(self.client_, self.path_, problem).refuse(completion, "update"); };
  // The builder owns its path and values because it runs on another thread, after this call may
  // have returned.
  c->writeLater(path_, [base = path_, values = std::move(values)](QString* problem) { return updateBatch(base, values, problem); }, *this,
                std::move(completion), std::move(refused));
}

// Removal is a set of the empty value, so it shares setValue's checks.
void Reference::removeValue(Completion completion) const { setValue(Value(), std::move(completion)); }

ObserverHandle Reference::observeEvent(EventType type, std::function<void(const Snapshot&)> block,
                                       std::function<void(const Error&)> cancel) const {
  // Unlike writes, observing under .info is allowed. A refusal returns 0, which names no observer
  // because handles start at 1.
  Error e = error();
  if (e) {
    qWarning().noquote() << "clouddb: observing" << ("/" + pathText()) << "refused:" << e.message;
    if (cancel) MainQueue::post([cancel, e] { cancel(e); });
    return 0;
  }
  auto c = client();
  return c ? c->addObserver(path_, type, std::move(block), std::move(cancel), false) : 0;
}

void Reference::readOnce(std::function<void(const Snapshot&)> block, std::function<void(const Error&)> cancel) const {
  Error e = error();
  if (e) {
    qWarning().noquote() << "clouddb: reading" << ("/" + pathText()) << "refused:" << e.message;
    if (cancel) MainQueue::post([cancel, e] { cancel(e); });
    return;
  }
  // A single read is a value observer added with `once` set; no handle is returned to the caller.
  if (auto c = client()) c->addObserver(path_, EventType::Value, std::move(block), std::move(cancel), true);
}

void Reference::removeObserver(ObserverHandle handle) const {
  // Locks the client directly, so removing an observer does not start it. The handle alone picks
  // the observer; this reference's path plays no part.
  if (auto c = client_.lock()) c->removeObserver(handle);
}

void Reference::removeAllObservers() const {
  // A refused child still holds its parent's path, so without this check the parent's observers
  // would be removed.
  if (!error_.isEmpty()) return;
  if (auto c = client_.lock()) c->removeAllObservers(path_);
}

void Reference::runTransaction(TransactionUpdate update, TransactionCompletion completion) const {
  // Repeats the checks of refuse(), whose completion type differs: here it gets the error, false
  // for committed and an empty snapshot.
  Error e = error();
  if (!e && isInfoPath(path_)) e = Error(Error::Code::InvalidKey, QStringLiteral("the .info path is read only"));
  if (e) {
    qWarning().noquote() << "clouddb: transaction at" << ("/" + pathText()) << "refused:" << e.message;
    if (completion) {
      MainQueue::post([completion, e] { completion(e, false, Snapshot()); });
    }
    return;
  }
  if (auto c = client()) c->transaction(path_, std::move(update), std::move(completion));
}

void Reference::removeOnDisconnect(Completion completion) const {
  if (refuse(completion, "remove on disconnect")) return;
  if (auto c = client()) c->onDisconnect(path_, true, *this, std::move(completion));
}

void Reference::cancelOnDisconnect(Completion completion) const {
  if (refuse(completion, "cancel on disconnect")) return;
  if (auto c = client()) c->onDisconnect(path_, false, *this, std::move(completion));
}

void Reference::keepSynced(bool synced) const {
  // As in removeAllObservers, this keeps a refused child from switching its parent's syncing.
  if (!error_.isEmpty()) return;
  if (auto c = client()) c->keepSynced(path_, synced);
}

// ---- Database ----

Database::Database(std::shared_ptr<Store> store, const QString& name) : client_(std::make_shared<Client>(std::move(store), name)) {}

// Shuts down explicitly, since a shared pointer held elsewhere could keep the client object alive
// past this point.
Database::~Database() { client_->shutdown(); }

std::shared_ptr<Store> Database::defaultStore() {
  // Held weakly: databases open together share one store, which goes with its last owner, and a
  // later call makes a new one.
  static std::weak_ptr<Store> shared;
  if (auto s = shared.lock()) return s;
  auto s = std::make_shared<SqliteStore>(AppPaths::dataFolder() + QStringLiteral("/database.sqlite"));
  shared = s;
  return s;
}

void Database::setPersistenceEnabled(bool enabled) { client_->persistenceEnabled = enabled; }
bool Database::persistenceEnabled() const { return client_->persistenceEnabled; }
// Sizes under 1 MiB are raised to it: 1000 becomes 1048576.
void Database::setPersistenceCacheSizeBytes(qint64 bytes) { client_->cacheSizeBytes = std::max<qint64>(bytes, 1024 * 1024); }
qint64 Database::persistenceCacheSizeBytes() const { return client_->cacheSizeBytes; }
QString Database::localCacheFolder() const { return client_->cacheFolder(); }

Reference Database::rootReference() {
  client_->start();
  return Reference(client_, Path());
}

// A bad path still returns a reference, with the error inside.
Reference Database::reference(const QString& path) { return path.isEmpty() ? rootReference() : rootReference().child(path); }

void Database::setPrincipal(const Principal& principal) { client_->setPrincipal(principal); }

void Database::setIdToken(const QByteArray& token) { client_->setIdToken(token); }
void Database::goOffline() { client_->goOffline(); }
void Database::goOnline() {
  // Going online also starts the client; goOffline passes its call on without doing so.
  client_->start();
  client_->goOnline();
}
bool Database::isConnected() const { return client_->isConnected(); }
void Database::deleteLocalCache() { client_->deleteLocalCache(); }
int Database::pendingWriteCount() const { return client_->pendingWriteCount(); }

}  // namespace clouddb
