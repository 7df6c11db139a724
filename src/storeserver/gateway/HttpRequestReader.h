#pragma once

#include <QByteArray>

namespace storeserver {

// One HTTP/1.1 request read from a connection that serves only it: a POST with a Content-Length
// and a body of bounded size. Anything else is refused with a status before more is read, so a
// client cannot make the server hold more than the header and body limits.
class HttpRequestReader {
 public:
  enum class State { Reading, Done, Refused };

  HttpRequestReader(int maxHeaderBytes, int maxBodyBytes) : maxHeader_(maxHeaderBytes), maxBody_(maxBodyBytes) {}

  // Takes the next bytes of the connection; bytes after a complete request are ignored.
  State feed(const QByteArray& bytes);
  State state() const { return state_; }
  // Whether any byte came, and whether the whole head did.
  bool started() const { return started_; }
  bool headRead() const { return headRead_; }

  // When refused: the status to answer with (400, 405, 411, 413, 431, 501, 505).
  int refusal() const { return refusal_; }
  const QByteArray& method() const { return method_; }
  // The request target's path (no query).
  const QByteArray& path() const { return path_; }
  const QByteArray& body() const { return body_; }

 private:
  State refuse(int status);
  State parseHead(const QByteArray& head);

  int maxHeader_;
  int maxBody_;
  State state_ = State::Reading;
  int refusal_ = 0;
  QByteArray buffer_;
  bool started_ = false;
  bool headRead_ = false;
  qint64 contentLength_ = -1;
  QByteArray method_;
  QByteArray path_;
  QByteArray body_;
};

}  // namespace storeserver
