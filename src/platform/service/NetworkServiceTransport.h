#pragma once

#include "ServiceTransport.h"

#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

namespace service {

// Requests to an HTTP service. Only https, or plain http to this computer's loopback address;
// redirects are answers, never followed, so a token in a header never reaches another host; no
// cookies and no cache; certificate errors end the request. A request with no answer after the
// time-out fails, and so does an answer body beyond the cap.
class NetworkServiceTransport final : public QObject, public ServiceTransport {
  Q_OBJECT

 public:
  struct Options {
    QUrl base;  // the service's address; paths go below it
    int timeoutMs = 30000;
    qint64 maxBodyBytes = 1024 * 1024;
  };

  explicit NetworkServiceTransport(Options options, QObject* parent = nullptr);
  ~NetworkServiceTransport() override;

  void send(const ServiceRequest& request, Completion completion) override;

  // The address a request goes to: the base's path, the request's path and its query encoded as
  // URL query values.
  static QUrl requestUrl(const QUrl& base, const ServiceRequest& request);
  // https anywhere; http only to a loopback address.
  static bool isAllowedAddress(const QUrl& url);

 private:
  Options options_;
  QNetworkAccessManager* manager_;
};

}  // namespace service
