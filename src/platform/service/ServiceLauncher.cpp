#include "ServiceLauncher.h"

#include "NetworkServiceTransport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcLauncher, "nivora.service.launcher")

namespace service {

ServiceLauncher::ServiceLauncher(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
  if (options_.program.isEmpty()) options_.program = defaultProgram();
}

ServiceLauncher::~ServiceLauncher() {
  // The child ends with the application (it also watches its parent).
  if (child_ && child_->state() != QProcess::NotRunning) {
    child_->disconnect(this);  // an end asked for here is no news
    child_->terminate();
    if (!child_->waitForFinished(5000)) child_->kill();
    child_->waitForFinished(5000);
  }
}

QString ServiceLauncher::defaultProgram() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("nivora-service"));
}

namespace {

// The scheme, host and port of an address: the server it names.
QUrl serverOf(const QUrl& address) { return address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment); }

}  // namespace

QString ServiceLauncher::serviceFolder(const QString& dataFolder) {
  return QDir(dataFolder).filePath(QStringLiteral("service"));
}

TranscriptionServiceEndpoint ServiceLauncher::endpoint(const QString& dataFolder) {
  QFile file(QDir(serviceFolder(dataFolder)).filePath(QStringLiteral("endpoint.json")));
  if (!file.open(QIODevice::ReadOnly) || file.size() > 4096) return {};
  const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
  const QUrl api(object.value(QStringLiteral("api")).toString());
  const QUrl bucket(object.value(QStringLiteral("bucket")).toString());
  for (const QUrl& address : {api, bucket}) {
    if (address.scheme() != QStringLiteral("http") || !NetworkServiceTransport::isAllowedAddress(address)) return {};
  }
  if (serverOf(api) != serverOf(bucket)) return {};
  return {api, bucket};
}

void ServiceLauncher::checkHealth(const QUrl& api, std::function<void(bool)> answered) {
  auto* transport = new NetworkServiceTransport({serverOf(api), 5000, 1024}, this);
  ServiceRequest request;
  request.path = QStringLiteral("/health");
  transport->send(request, [transport, answered = std::move(answered)](const ServiceResponse& response) {
    transport->deleteLater();
    answered(response.answered() && response.status == 200);
  });
}

void ServiceLauncher::ensureRunning(Done done) {
  waiting_.push_back(std::move(done));
  if (waiting_.size() > 1) return;  // a check or start is under way
  const TranscriptionServiceEndpoint found = endpoint(options_.dataFolder);
  if (!found.isValid()) return startChild();
  checkHealth(found.api, [this, found](bool healthy) {
    if (healthy) return finish(found);
    startChild();
  });
}

void ServiceLauncher::startChild() {
  if (child_ && child_->state() != QProcess::NotRunning) {
    child_->kill();
    child_->waitForFinished(5000);
  }
  child_ = std::make_unique<QProcess>();
  output_.clear();
  child_->setProcessChannelMode(QProcess::SeparateChannels);
  connect(child_.get(), &QProcess::readyReadStandardOutput, this, [this] {
    output_ += child_->readAllStandardOutput();
    const int at = output_.indexOf("listening on ");
    const int end = output_.indexOf('\n', at);
    if (at < 0 || end < 0) return;
    // The program writes its endpoint file before it says where it listens; the file counts only
    // when it names that server.
    const QUrl base(QString::fromUtf8(output_.mid(at + 13, end - at - 13)).trimmed());
    const TranscriptionServiceEndpoint written = endpoint(options_.dataFolder);
    finish(written.isValid() && serverOf(written.api) == base ? written : TranscriptionServiceEndpoint{});
  });
  connect(child_.get(), &QProcess::finished, this, [this] {
    qCWarning(lcLauncher) << "the transcription service ended:" << child_->readAllStandardError().trimmed();
    // A second instance that lost the race for the lock: the first one answers.
    finish(endpoint(options_.dataFolder));
  });
  connect(child_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) finish({});
  });
  // Bound to this child: a later start has its own time limit.
  QTimer::singleShot(options_.startTimeoutMs, child_.get(), [this] { finish({}); });
  child_->start(options_.program, {QStringLiteral("--data-dir"), options_.dataFolder, QStringLiteral("--port"),
                                   QStringLiteral("0"), QStringLiteral("--project-id"), options_.projectId,
                                   QStringLiteral("--exit-with-parent")});
}

void ServiceLauncher::finish(const TranscriptionServiceEndpoint& found) {
  std::vector<Done> waiting;
  waiting.swap(waiting_);
  for (Done& done : waiting)
    if (done) done(found);
}

}  // namespace service
