#include "QBFileProcessor.h"

#include "platform/system/AppPaths.h"
#include "platform/system/MainQueue.h"

#include <QPointer>

QBFileProcessor::QBFileProcessor(AppState& ad, QObject* parent) : QObject(parent), ad_(ad) {
  queueLabel_ = QStringLiteral("%1 serialization queue").arg(QStringLiteral("QBFileProcessor(0x%1)").arg(quintptr(this), 0, 16));
  outputFolder_ = AppPaths::cacheFolder(QStringLiteral("Temporary Audio Files"));
}

void QBFileProcessor::setTranscriptionService(service::TranscriptionServiceLauncher* launcher, const QUrl& remoteBase) {
  serviceLauncher_ = launcher;
  remoteServiceBase_ = remoteBase;
  transcriptionService_ = {};
}

void QBFileProcessor::ensureTranscriptionService(ServiceReady ready) {
  QPointer<QBFileProcessor> self(this);
  auto report = [self, ready = std::move(ready)](const service::TranscriptionServiceEndpoint& endpoint) {
    if (!self) return;
    self->transcriptionService_ = endpoint;
    if (ready) ready(endpoint);
  };
  if (!remoteServiceBase_.isEmpty()) {
    const auto under = [this](const QString& folder) {
      QUrl address = remoteServiceBase_;
      QString path = address.path();
      if (!path.endsWith(u'/')) path += u'/';
      address.setPath(path + folder);
      return address;
    };
    const service::TranscriptionServiceEndpoint remote{under(QStringLiteral("api")), under(QStringLiteral("bucket"))};
    MainQueue::post(this, [report, remote] { report(remote); });
    return;
  }
  if (!serviceLauncher_) {
    MainQueue::post(this, [report] { report({}); });
    return;
  }
  serviceLauncher_->ensureRunning(std::move(report));
}
