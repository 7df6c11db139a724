#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace service {

// One request to the service's HTTP API, by path below the service's base ("check-existing-user").
struct ServiceRequest {
  QByteArray method = QByteArrayLiteral("GET");
  QString path;
  // Query fields, in order; the transport encodes them.
  std::vector<std::pair<QString, QString>> query;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
};

// What came back: the HTTP status and body, or, when no answer arrived, an error text (then the
// status is 0). A status outside 200-299 is an answer, not an error.
struct ServiceResponse {
  int status = 0;
  QByteArray body;
  QString error;

  bool answered() const { return error.isEmpty(); }
};

// Carries requests to the service. The completion runs on the main thread, on a later turn than
// the call, exactly once.
class ServiceTransport {
 public:
  using Completion = std::function<void(const ServiceResponse& response)>;

  virtual ~ServiceTransport() = default;
  virtual void send(const ServiceRequest& request, Completion completion) = 0;
};

}  // namespace service
