/*
 * Sends converted audio in two separate requests: a small authorised query through a service
 * transport, then a PUT streamed from disk through a QNetworkAccessManager. The caller joins the
 * steps by handing the address from the first answer to the second call. A generation counter
 * decides whether an address answer still counts, a guarded reply pointer tracks the current PUT,
 * and cancelling acts on both.
 */
#include "AudioUpload.h"

#include "platform/service/NetworkServiceTransport.h"
#include "platform/system/MainQueue.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// A stalled upload ends with an error rather than holding the run for ever.
constexpr int kPutTransferTimeoutMs = 120000;
}  // namespace

NetworkAudioUploader::NetworkAudioUploader(QObject* parent) : QObject(parent), manager_(new QNetworkAccessManager(this)) {
  // Redirects are not followed, so a 3xx answer reaches PutResult as its status.
  manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  manager_->setCookieJar(new QNetworkCookieJar(manager_));
}

// A PUT still in flight calls its done from inside this destructor, marked cancelled.
NetworkAudioUploader::~NetworkAudioUploader() { cancel(); }

void NetworkAudioUploader::requestUploadAddress(const QUrl& api, const QString& objectName, const QByteArray& idToken,
                                                AddressDone done) {
  if (!transport_ || transportBase_ != api) {
    transport_ = std::make_unique<service::NetworkServiceTransport>(service::NetworkServiceTransport::Options{api});
    transportBase_ = api;
  }
  service::ServiceRequest request;
  request.path = QStringLiteral("make-upload-request");
  request.query = {{QStringLiteral("file_name"), objectName}};
  request.headers = {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + idToken}};
  // A newer request or cancel() moves the counter on, and the older callback is then dropped: sent
  // as 1, cancelled to 2, the answer for 1 is ignored.
  const quint64 generation = ++requestGeneration_;
  QPointer<NetworkAudioUploader> self(this);
  transport_->send(request, [self, generation, done = std::move(done)](const service::ServiceResponse& response) {
    if (!self || self->requestGeneration_ != generation) return;
    done(response);
  });
}

void NetworkAudioUploader::put(const QUrl& address, const QString& filePath, Progress progress, PutDone done) {
  auto* file = new QFile(filePath);
  if (!file->open(QIODevice::ReadOnly)) {
    delete file;
    // Nothing to send: the body is empty, and the entity tag cannot match.
    file = nullptr;
  }
  QNetworkRequest request(address);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("audio/mp4"));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setTransferTimeout(kPutTransferTimeoutMs);
  QNetworkReply* reply = file ? manager_->put(request, file) : manager_->put(request, QByteArray());
  // The file must stay open while the reply reads from it; as its child it is deleted along with
  // it.
  if (file) file->setParent(reply);
  reply_ = reply;
  connect(reply, &QNetworkReply::uploadProgress, this, [progress](qint64 sent, qint64 total) {
    if (progress) progress(sent, total);
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, done] {
    reply->deleteLater();
    // An earlier PUT that finishes late must not clear the pointer to a newer one.
    if (reply_ == reply) reply_ = nullptr;
    PutResult result;
    if (reply->property("cancelledByUs").toBool()) {
      result.cancelled = true;
    } else {
      // A status is an answer, whatever QtNetwork thinks of it; without one the transport failed.
      result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      // A missing status attribute converts to 0, as with a refused connection; a 403 leaves
      // transportError empty.
      if (result.status == 0) result.transportError = reply->errorString();
      result.entityTag = reply->rawHeader(QByteArrayLiteral("Etag"));
    }
    done(result);
  });
}

void NetworkAudioUploader::cancel() {
  ++requestGeneration_;
  if (!reply_) return;
  // The mark has to be set before abort(), which emits finished at once and runs put()'s handler
  // within this call.
  reply_->setProperty("cancelledByUs", true);
  reply_->abort();
}

#include "moc_AudioUpload.cpp"
