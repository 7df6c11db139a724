/*
 * Runs a transcription service on one data folder: it locks the folder, opens the store, starts
 * the upload server, publishes its addresses and then starts the job runner. start() makes each
 * part after those it depends on, and stop() takes them down again, releasing the lock last.
 * Server threads learn about a file through storedFile(), which queues the question to this
 * object's thread, where readStoredFile() asks the store, and sleeps on the condition in lookups_.
 * Uploads are therefore answered only while that thread handles events.
 */
#include "LocalService.h"

#include "UploadSigning.h"

#include "cloud/MetadataTree.h"
#include "platform/auth/IdToken.h"
#include "platform/auth/LocalAccountStore.h"
#include "platform/clouddb/RemoteStore.h"
#include "platform/clouddb/SqliteStore.h"
#include "platform/media/SpeechAudio.h"
#include "platform/service/ServiceLauncher.h"
#include "platform/system/PrivateFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QPointer>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace localservice {

// Questions of the upload server's threads waiting for the main thread's answers.
struct LocalService::FileLookups {
  // Guards `closed` and also the answer and done flag of each pending question.
  std::mutex mutex;
  // Shared by all waiting threads, so each one rechecks its own flag after waking.
  std::condition_variable answered;
  bool closed = false;
};

namespace {

constexpr auto kUploadKey = "upload.key";

}  // namespace

// lookups_ is shared, not owned outright, so that a late store answer can still lock the mutex
// after this object has gone.
LocalService::LocalService(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), lookups_(std::make_shared<FileLookups>()) {}

// stop() tests each part before using it, so this also serves a start() that failed halfway or
// never ran.
LocalService::~LocalService() { stop(); }

QString LocalService::serviceFolder() const { return service::ServiceLauncher::serviceFolder(options_.dataFolder); }

QString LocalService::apiBase() const { return server_ ? server_->apiBase() : QString(); }

std::optional<QByteArray> LocalService::uploadSecret(QString* problem) {
  const QString path = QDir(serviceFolder()).filePath(QLatin1String(kUploadKey));
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly)) {
    // One byte more than needed is requested, so a file that is too long fails the size test
    // instead of passing on its first part.
    const QByteArray secret = existing.read(UploadSigner::kSecretBytes + 1);
    constexpr auto shared = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (secret.size() == UploadSigner::kSecretBytes && !(existing.permissions() & shared)) {
      return secret;
    }
  }
  // Missing, damaged or readable by others: a new secret (addresses signed with the old one lapse).
  QByteArray secret(UploadSigner::kSecretBytes, Qt::Uninitialized);
  QRandomGenerator::system()->generate(secret.begin(), secret.end());
  // An empty result means the file was written. A key that could not be stored is not used: the
  // next start would draw another one and end the addresses signed with it.
  if (!PrivateFiles::writeFile(path, secret).isEmpty()) {
    *problem = QStringLiteral("cannot write the upload key in %1").arg(serviceFolder());
    return std::nullopt;
  }
  return secret;
}

// Needs a started server_, because both addresses are read from it.
bool LocalService::writeEndpoint(QString* problem) {
  const QJsonObject endpoint{{QStringLiteral("api"), server_->apiBase()}, {QStringLiteral("bucket"), server_->bucketBase()}};
  if (!PrivateFiles::writeFile(QDir(serviceFolder()).filePath(QStringLiteral("endpoint.json")),
                               QJsonDocument(endpoint).toJson(QJsonDocument::Compact))
           .isEmpty()) {
    *problem = QStringLiteral("cannot write the endpoint file in %1").arg(serviceFolder());
    return false;
  }
  return true;
}

bool LocalService::readStoreSettings(const QString& file, Options& options, QString* problem) {
  QFile f(file);
  if (!f.exists()) return true;
  constexpr qint64 kMaximumSize = 64 * 1024;
  // The size is tested before readAll(), so a large file named by mistake is never loaded.
  if (!f.open(QIODevice::ReadOnly) || f.size() > kMaximumSize) {
    *problem = QStringLiteral("cannot read the store settings %1").arg(file);
    return false;
  }
  // Text that does not parse gives a null document, which the same test refuses.
  const QJsonDocument document = QJsonDocument::fromJson(f.readAll());
  if (!document.isObject()) {
    *problem = QStringLiteral("the store settings %1 are not a JSON object").arg(file);
    return false;
  }
  const QJsonObject object = document.object();
  // Each key is paired with the option it sets, and values are stored as they are read: when a
  // later key is refused, the earlier ones have already changed `options`.
  for (const auto& [key, target] : {std::pair{QStringLiteral("serviceKeyFile"), &options.serviceKeyFile},
                                    std::pair{QStringLiteral("caCertificateFile"), &options.caCertificateFile},
                                    std::pair{QStringLiteral("accountsPublicKeyFile"), &options.accountsPublicKeyFile}}) {
    const QJsonValue value = object.value(key);
    // Undefined means the key is absent, which keeps the option. A JSON null is neither undefined
    // nor a string, so it is refused.
    if (value.isUndefined()) continue;
    if (!value.isString()) {
      *problem = QStringLiteral("the store settings' \"%1\" must be a file name").arg(key);
      return false;
    }
    *target = value.toString();
  }
  const QJsonValue url = object.value(QStringLiteral("storeUrl"));
  if (!url.isUndefined()) {
    options.storeUrl = QUrl(url.toString(), QUrl::StrictMode);
    // A value that is not a string turns into an empty address above, so its type is tested here
    // as well.
    if (!url.isString() || !clouddb::RemoteStore::isAllowedAddress(options.storeUrl)) {
      *problem = QStringLiteral("the store settings' \"storeUrl\" must be a wss:// address (ws:// on this computer only)");
      return false;
    }
  }
  return true;
}

std::shared_ptr<clouddb::Store> LocalService::openStore(QString* problem) const {
  if (options_.storeUrl.isEmpty())
    return std::make_shared<clouddb::SqliteStore>(QDir(options_.dataFolder).filePath(QStringLiteral("database.sqlite")));
  // Tested here too, since options can reach the constructor without passing through
  // readStoreSettings().
  if (!clouddb::RemoteStore::isAllowedAddress(options_.storeUrl)) {
    *problem = QStringLiteral("the store must be reached over wss:// (ws:// on this computer only)");
    return nullptr;
  }
  // Without its key the service could act only as nobody: it would take no job at all.
  const std::optional<QByteArray> key = clouddb::readServiceKeyFile(options_.serviceKeyFile, problem);
  if (!key) return nullptr;
  clouddb::RemoteStoreOptions remote;
  remote.url = options_.storeUrl;
  remote.serviceKey = *key;
  remote.caCertificateFile = options_.caCertificateFile;
  return std::make_shared<clouddb::RemoteStore>(remote);
}

// A failure after the lock is taken leaves the lock and the parts made so far in place until
// stop() or the destructor runs.
LocalService::StartResult LocalService::start(QString* problem) {
  {
    // An earlier stop() left the lookups closed; unless reopened, storedFile() would answer
    // nothing to every question.
    std::lock_guard lock(lookups_->mutex);
    lookups_->closed = false;
  }
  if (!PrivateFiles::makeFolder(serviceFolder())) {
    *problem = QStringLiteral("cannot make %1").arg(serviceFolder());
    return StartResult::Failed;
  }
  // Held for the process's life: the system lets it go however the process ends, so a killed
  // service's lock is taken over by the next start.
  lockFd_ = PrivateFiles::openFile(QDir(serviceFolder()).filePath(QStringLiteral("lock")), O_RDWR);
  // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK, where a plain LOCK_EX would
  // block until the other service ended.
  if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before releaseLock(), whose close() may overwrite it.
    const bool held = lockFd_ >= 0 && errno == EWOULDBLOCK;
    releaseLock();
    if (held) return StartResult::AlreadyRunning;
    *problem = QStringLiteral("cannot lock %1").arg(serviceFolder());
    return StartResult::Failed;
  }
  // The folder of an earlier version, or one restored with looser modes, is the user's alone again.
  // An upload key that others could read is not trusted: a new one replaces it below.
  const QString uploadKey = QDir(serviceFolder()).filePath(QLatin1String(kUploadKey));
  // Must come before uploadSecret(): the modes are already tightened by now, so its own permission
  // test would accept a key that had been open to others.
  if (PrivateFiles::makeTreePrivate(serviceFolder()).wereOpen.contains(uploadKey)) QFile::remove(uploadKey);

  // The store first: a service that cannot reach it serves no upload either.
  std::shared_ptr<clouddb::Store> store = openStore(problem);
  if (!store) return StartResult::Failed;
  const std::optional<QByteArray> secret = uploadSecret(problem);
  if (!secret) return StartResult::Failed;
  UploadServerOptions serverOptions;
  serverOptions.bucketFolder = QDir(serviceFolder()).filePath(QStringLiteral("bucket"));
  serverOptions.secret = *secret;
  const QString publicKeyFile =
      !options_.accountsPublicKeyFile.isEmpty()
          ? options_.accountsPublicKeyFile
          : QDir(options_.dataFolder).filePath(QStringLiteral("Auth/") + auth::LocalAccountStore::publicKeyFileName());
  const std::optional<QByteArray> publicKey = auth::readPublicKeyFile(publicKeyFile);
  // Without the accounts' key (no account made yet) no upload request is accepted.
  serverOptions.verifier = publicKey ? auth::makeIdTokenVerifier(*publicKey, options_.projectId)
                                     : clouddb::IdTokenVerifier([](const QByteArray&) { return std::optional<QString>(); });
  // The store's client before the server: the server asks it about each upload.
  database_ = std::make_unique<clouddb::Database>(store, QStringLiteral("service"));
  // Set before the server and the runner exist, so neither can use the client without the service
  // role.
  database_->setPrincipal(clouddb::Principal::service());
  serverOptions.uploadersFolder = QDir(serviceFolder()).filePath(QStringLiteral("uploaders"));
  // Called on the server's threads and holds a bare `this`, so the server has to end before this
  // object does.
  serverOptions.storedFile = [this](const QString& fileKey) { return storedFile(fileKey); };
  server_ = std::make_unique<UploadServer>(serverOptions);
  if (!server_->start(options_.port)) {
    *problem = QStringLiteral("cannot listen on 127.0.0.1 port %1").arg(options_.port);
    return StartResult::Failed;
  }
  if (!writeEndpoint(problem)) return StartResult::Failed;

  // Not waited for, so a slow store does not delay the start.
  setRootStatus(QStringLiteral("normal"), false);
  // Made last because it works with the store client, the recogniser and the server's address and
  // bucket folder.
  runner_ = std::make_unique<JobRunner>(*database_, recognizer_, server_->bucketBase(), serverOptions.bucketFolder,
                                        uploadedAudioLoader());
  runner_->start();
  return StartResult::Started;
}

void LocalService::setRootStatus(const QString& status, bool wait) {
  // Shared with the completion, which may come after this call when not waited for.
  auto done = std::make_shared<bool>(false);
  database_->reference(metadata::kStatus).setValue(status, [done](const clouddb::Error&, const clouddb::Reference&) {
    *done = true;
  });
  // Events are handled while waiting, so a completion delivered through them can set `done`. After
  // 5000 ms the wait is given up, so a silent store cannot block stop() for good.
  const QDeadlineTimer deadline(5000);
  while (wait && !*done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// On the main thread this would sleep the full limit, waiting for a queued call that only the main
// thread can run.
std::optional<StoredFile> LocalService::storedFile(const QString& fileKey) {
  const std::shared_ptr<FileLookups> lookups = lookups_;
  // Written under the lookups' lock by the main thread, read under it here.
  auto answer = std::make_shared<std::optional<StoredFile>>();
  // The answer and its flag live on the heap because the completion may still write them after
  // this call has timed out and returned.
  auto done = std::make_shared<bool>(false);
  {
    std::lock_guard lock(lookups->mutex);
    if (lookups->closed) return std::nullopt;
  }
  // Qt drops a queued call whose receiver is destroyed first; the waiting thread then wakes
  // through `closed` or the time limit.
  QMetaObject::invokeMethod(
      this,
      [this, fileKey, lookups, answer, done] {
        readStoredFile(fileKey, [lookups, answer, done](std::optional<StoredFile> file) {
          std::lock_guard lock(lookups->mutex);
          *answer = std::move(file);
          *done = true;
          lookups->answered.notify_all();
        });
      },
      Qt::QueuedConnection);
  std::unique_lock lock(lookups->mutex);
  // The condition is tested before sleeping, so an answer that came before the wait began is not
  // missed.
  lookups->answered.wait_for(lock, std::chrono::milliseconds(kLookupLimitMs),
                             [&] { return *done || lookups->closed; });
  // An answer that did arrive is returned even if the service is closing. Nothing means no answer,
  // which differs from a StoredFile whose `exists` is false.
  return *done ? *answer : std::nullopt;
}

// Reads the file's record and then its transcript's speakers, and calls `done` after the second
// read.
void LocalService::readStoredFile(const QString& fileKey, std::function<void(std::optional<StoredFile>)> done) {
  if (!database_) return done(std::nullopt);
  // Shared by both reads: an error in either gives nothing, never a half-filled StoredFile.
  const auto failed = [done](const clouddb::Error&) { done(std::nullopt); };
  QPointer<LocalService> self(this);
  database_->reference(metadata::kFiles).child(fileKey).readOnce(
      [self, fileKey, done, failed](const clouddb::Snapshot& snapshot) {
        // The read may complete after this object is destroyed or after stop() has dropped the
        // client, so both are tested.
        if (!self || !self->database_) return done(std::nullopt);
        const clouddb::Value record = snapshot.exists() ? snapshot.value() : clouddb::Value();
        StoredFile file;
        file.exists = record.isObject();
        file.owner = record.child(metadata::file::kOwner).toString();
        file.status = record.child(metadata::file::kStatus).toInt(0);
        file.transcribed = !record.child(metadata::file::kCompleted).isNull() ||
                           record.child(metadata::file::kEmptyTranscript).toBool();
        // The speakers stand for the transcript: small, and written with its words.
        self->database_->reference(metadata::kTranscripts)
            .child(fileKey)
            .child(metadata::transcript::kSpeakers)
            .readOnce(
                [file, done](const clouddb::Snapshot& speakers) mutable {
                  // `file` is the lambda's own copy, hence `mutable`; speakers can only add to the
                  // signs of a transcript found in the record.
                  file.transcribed = file.transcribed || speakers.exists();
                  done(file);
                },
                failed);
      },
      failed);
}

void LocalService::stop() {
  {
    // Every server thread still waiting for the store answers at once; the server then ends
    // before the store's client goes.
    std::lock_guard lock(lookups_->mutex);
    // Changed under the mutex, so a thread between testing the condition and falling asleep cannot
    // miss the wake-up.
    lookups_->closed = true;
    lookups_->answered.notify_all();
  }
  if (server_) server_->stop();
  if (runner_) runner_->stop();
  // Written once the server and the runner have stopped, while the client still exists to carry
  // it.
  if (database_) setRootStatus(QStringLiteral("unavailable"), true);
  // The runner was given the client, and the server's callback reaches it, so both go before
  // database_.
  runner_.reset();
  server_.reset();
  database_.reset();
  // Released last, so no other process can take the folder while parts of this one still use it.
  releaseLock();
}

// Closing the descriptor drops the flock. Resetting it to -1 makes a repeated call harmless, as
// when stop() is followed by the destructor.
void LocalService::releaseLock() {
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}

}  // namespace localservice

#include "moc_LocalService.cpp"
