/*
 * Sends each request through one QNetworkAccessManager and reports the outcome to its completion.
 * The address is built and checked first, and a refused one is answered with an error before any
 * request is made. Otherwise the body is gathered under a size cap as it arrives, and the finished
 * handler alone calls the completion: with the HTTP status and body, or with status 0 and an error
 * text.
 */
#include "NetworkServiceTransport.h"

#include "platform/system/MainQueue.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace service {

NetworkServiceTransport::NetworkServiceTransport(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), manager_(new QNetworkAccessManager(this)) {
  manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  // No cookie is kept between requests: the jar is replaced by one that is never read.
  manager_->setCookieJar(new QNetworkCookieJar(manager_));
}

NetworkServiceTransport::~NetworkServiceTransport() = default;

QUrl NetworkServiceTransport::requestUrl(const QUrl& base, const ServiceRequest& request) {
  QUrl url = base;
  QString path = url.path();
  // The slash keeps the last part of the base: /v1 and items give /v1/items.
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  url.setPath(path + request.path);
  QByteArray query;
  for (const auto& [name, value] : request.query) {
    if (!query.isEmpty()) query += '&';
    // Encoding name and value apart keeps separators inside them as data: a&b becomes a%26b.
    query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  // The null string removes the query altogether, so no bare question mark is left.
  url.setQuery(query.isEmpty() ? QString() : QString::fromLatin1(query), QUrl::StrictMode);
  return url;
}

bool NetworkServiceTransport::isAllowedAddress(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  // Only a literal address parses here; no name is looked up, so any host name but localhost is
  // refused over http.
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

void NetworkServiceTransport::send(const ServiceRequest& request, Completion completion) {
  const QUrl url = requestUrl(options_.base, request);
  if (!isAllowedAddress(url)) {
    MainQueue::post(this, [completion = std::move(completion)] {
      completion(ServiceResponse{0, QByteArray(), QStringLiteral("The service address must use https.")});
    });
    return;
  }
  QNetworkRequest networkRequest(url);
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  // The limit applies to a stretch without any data, not to the whole transfer. Running out aborts
  // the reply with OperationCanceledError, which the finished handler reports as a time-out.
  networkRequest.setTransferTimeout(options_.timeoutMs);
  for (const auto& [name, value] : request.headers) networkRequest.setRawHeader(name, value);

  QNetworkReply* reply = manager_->sendCustomRequest(networkRequest, request.method, request.body);
  // Certificate errors are never ignored: the reply ends with its error.
  struct Progress {
    QByteArray body;
    bool tooLarge = false;
  };
  auto progress = std::make_shared<Progress>();
  const qint64 cap = options_.maxBodyBytes;
  connect(reply, &QNetworkReply::readyRead, reply, [reply, progress, cap] {
    if (progress->tooLarge) return;
    // Checked before reading, so the gathered body cannot pass the cap: with a cap of 1024 and
    // 1000 bytes held, 24 more fit and 25 abort.
    if (progress->body.size() + reply->bytesAvailable() > cap) {
      // Set before abort(), which itself leads to finished(); otherwise that handler would take
      // the cancelled reply for a time-out.
      progress->tooLarge = true;
      reply->abort();
      return;
    }
    progress->body += reply->readAll();
  });
  connect(reply, &QNetworkReply::finished, this, [reply, progress, cap, completion = std::move(completion)] {
    reply->deleteLater();
    // Bytes may still be waiting that the readyRead handler has not counted.
    if (!progress->tooLarge && progress->body.size() + reply->bytesAvailable() > cap) progress->tooLarge = true;
    if (progress->tooLarge) {
      completion(ServiceResponse{0, QByteArray(), QStringLiteral("The service's answer is too large.")});
      return;
    }
    const QVariant statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 also sets reply->error(), but it has a status and so passes as an answer. A cancelled
    // reply fails even with a status, because its body may be incomplete.
    if (!statusCode.isValid() || reply->error() == QNetworkReply::OperationCanceledError) {
      const QString why = reply->error() == QNetworkReply::OperationCanceledError
                              ? QStringLiteral("The service did not answer in time.")
                              // Qt's own text names the URL, whose query may carry an address.
                              : QStringLiteral("The service could not be reached (network error %1).")
                                    .arg(int(reply->error()));
      completion(ServiceResponse{0, QByteArray(), why});
      return;
    }
    progress->body += reply->readAll();
    completion(ServiceResponse{statusCode.toInt(), progress->body, QString()});
  });
}

}  // namespace service

#include "moc_NetworkServiceTransport.cpp"
