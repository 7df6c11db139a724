#include "HttpConnections.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace localservice {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}

// Waits for `events` on `fd` for at most `timeoutMs`; false on time-out or error.
bool waitFor(int fd, short events, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// Sockets are non-blocking: every wait is a poll with its own limit. A read that finds nothing after
// all (a wake-up without data) waits again.
bool interrupted() { return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK; }

bool sendAll(int fd, const char* data, size_t size, int idleMs) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent > 0) {
      data += sent;
      size -= size_t(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(fd, POLLOUT, idleMs)) return false;
    } else {
      return false;
    }
  }
  return true;
}

void addressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  char text[INET_ADDRSTRLEN] = {};
  if (got != 0 || address.sin_family != AF_INET || !::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) {
    ip.clear();
    port = 0;
    return;
  }
  ip = text;
  port = ntohs(address.sin_port);
}

// A connection's bytes: what has been received and not yet parsed comes first.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, std::string& buffer, const HttpLimits& limits) : fd_(fd), buffer_(buffer), limits_(limits) {}

  bool is_readable() const override {
    return !buffer_.empty() || waitFor(fd_, POLLIN, int(limits_.readIdle.count()));
  }
  bool is_writable() const override { return waitFor(fd_, POLLOUT, int(limits_.writeIdle.count())); }

  ssize_t read(char* ptr, size_t size) override {
    if (!buffer_.empty()) {
      const size_t count = std::min(size, buffer_.size());
      std::copy_n(buffer_.data(), count, ptr);
      buffer_.erase(0, count);
      return ssize_t(count);
    }
    for (;;) {
      if (!waitFor(fd_, POLLIN, int(limits_.readIdle.count()))) return -1;
      const ssize_t got = ::recv(fd_, ptr, size, 0);
      if (got >= 0 || !interrupted()) return got;
    }
  }
  ssize_t write(const char* ptr, size_t size) override {
    return sendAll(fd_, ptr, size, int(limits_.writeIdle.count())) ? ssize_t(size) : -1;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  int fd_;
  std::string& buffer_;
  const HttpLimits& limits_;
};

enum class HeadResult { Complete, Closed, TimedOut, TooLarge };

// Receives until `buffer` holds a whole request head (its length in `*headBytes`).
HeadResult receiveHead(int fd, std::string& buffer, const HttpLimits& limits, Clock::time_point deadline,
                       size_t* headBytes) {
  char chunk[4096];
  for (;;) {
    // Lines may end with a bare line feed; the head ends at the first empty line either way.
    for (size_t at = buffer.find('\n'); at != std::string::npos; at = buffer.find('\n', at + 1)) {
      const size_t next = at + 1;
      size_t end = 0;
      if (next < buffer.size() && buffer[next] == '\n') end = next + 1;
      if (next + 1 < buffer.size() && buffer[next] == '\r' && buffer[next + 1] == '\n') end = next + 2;
      if (end == 0) continue;
      if (end > limits.maxHeadBytes) return HeadResult::TooLarge;
      *headBytes = end;
      return HeadResult::Complete;
    }
    if (buffer.size() > limits.maxHeadBytes) return HeadResult::TooLarge;
    const int left = millisecondsLeft(deadline);
    if (left == 0 || !waitFor(fd, POLLIN, left)) return HeadResult::TimedOut;
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && interrupted()) continue;
    if (got <= 0) return HeadResult::Closed;
    buffer.append(chunk, size_t(got));
  }
}

struct Framing {
  int refusal = 0;  // a status to answer at once, or 0
  const char* why = "";
  bool hasBody = false;
};

// What the head says of the body that follows it.
Framing framingOf(const QByteArray& head) {
  Framing framing;
  const auto refuse = [&framing](int status, const char* why) {
    framing.refusal = status;
    framing.why = why;
    return framing;
  };
  QList<QByteArray> lines = head.split('\n');
  for (QByteArray& line : lines) {
    if (line.endsWith('\r')) line.chop(1);
  }
  if (lines.isEmpty()) return refuse(400, "The request is malformed.");
  const QByteArray method = lines.front().left(lines.front().indexOf(' '));
  QByteArray length;
  bool hasLength = false;
  bool chunked = false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    if (line.isEmpty()) continue;
    if (line.startsWith(' ') || line.startsWith('\t')) return refuse(400, "Folded header lines are not accepted.");
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return refuse(400, "The request is malformed.");
    const QByteArray name = line.left(colon).toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
      // Digits only: no sign, no list, no blank; at most 18 of them, so the number fits.
      const bool digits = !value.isEmpty() && value.size() <= 18 &&
                          std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits) return refuse(400, "The Content-Length is not valid.");
      if (hasLength && value.toLongLong() != length.toLongLong()) return refuse(400, "The Content-Length is not valid.");
      hasLength = true;
      length = value;
    } else if (name == "transfer-encoding") {
      if (value.toLower() != "chunked" || chunked) return refuse(400, "Only chunked transfer coding is accepted.");
      chunked = true;
    }
  }
  if (hasLength && chunked) return refuse(400, "A request has a Content-Length or chunked transfer coding, not both.");
  const bool bodyMethod = method == "PUT" || method == "POST" || method == "PATCH";
  if (bodyMethod && !hasLength && !chunked) return refuse(411, "A Content-Length is needed.");
  framing.hasBody = chunked || (hasLength && length.toLongLong() > 0);
  return framing;
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 411:
      return "Length Required";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

// An answer the routes never see, with a JSON error body; the connection closes after it.
void answerAndClose(int fd, int status, const char* why, int idleMs) {
  const std::string body = std::string("{\"error\":\"") + why + "\"}";
  const std::string text = "HTTP/1.1 " + std::to_string(status) + ' ' + reasonPhrase(status) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
  sendAll(fd, text.data(), text.size(), idleMs);
}

// Ends the sending side and reads what the client still sends, for a short while, so that closing
// with unread bytes does not reset the connection before the client has read its answer.
void lingeringClose(int fd) {
  ::shutdown(fd, SHUT_WR);
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  char sink[16 * 1024];
  size_t drained = 0;
  while (drained < 1024 * 1024) {
    const int left = millisecondsLeft(deadline);
    if (left == 0 || !waitFor(fd, POLLIN, left)) break;
    const ssize_t got = ::recv(fd, sink, sizeof sink, 0);
    if (got < 0 && interrupted()) continue;
    if (got <= 0) break;
    drained += size_t(got);
  }
  ::close(fd);
}

}  // namespace

HttpConnections::HttpConnections(HttpRoutes& routes, HttpLimits limits) : routes_(routes), limits_(limits) {
  routes_.set_keep_alive_max_count(size_t(std::max(1, limits_.maxRequestsPerConnection)));
  routes_.set_keep_alive_timeout(std::max<time_t>(1, time_t(limits_.headDeadline.count() / 1000)));
}

HttpConnections::~HttpConnections() {
  stop();
  // A connection still inside a route handler after the stop's wait is joined here.
  threads_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

int HttpConnections::bind(const std::string& host, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  if (port < 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return -1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  listenFd_ = fd;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) return -1;
  return ntohs(address.sin_port);
}

void HttpConnections::start() {
  if (listenFd_ < 0 || wakeFd_ < 0 || acceptor_.joinable()) return;
  stopping_ = false;
  acceptor_ = OwnedThread(QStringLiteral("service acceptor"), [this] { acceptLoop(); });
}

void HttpConnections::stop() {
  if (acceptor_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    acceptor_.join();
    std::unique_lock lock(mutex_);
    // Wakes every connection thread waiting on its socket; each then ends and closes it.
    for (const auto& [fd, connection] : connections_) ::shutdown(fd, SHUT_RDWR);
    if (!allEnded_.wait_for(lock, limits_.stopWait, [this] { return active_ == 0; })) {
      qWarning("The service stops with %d connections still inside a request.", active_);
    }
  }
  reapEnded();
}

std::size_t HttpConnections::threadsHeld() {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void HttpConnections::reapEnded() {
  std::vector<OwnedThread> ended;
  {
    std::lock_guard lock(mutex_);
    for (const std::uint64_t id : ended_) {
      const auto found = threads_.find(id);
      if (found == threads_.end()) continue;
      ended.push_back(std::move(found->second));
      threads_.erase(found);
    }
    ended_.clear();
  }
  // Joined outside the lock: a body that has reported its end only returns, but takes the lock
  // to report it.
  for (OwnedThread& thread : ended) thread.join();
}

void HttpConnections::acceptLoop() {
  for (;;) {
    pollfd polled[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(polled, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (polled[1].revents != 0) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // Out of descriptors or memory: the pending connection stays queued; try again shortly
      // rather than spin (a stop still ends the wait).
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) ::poll(&polled[1], 1, 100);
      continue;
    }
    // The threads of the connections that have ended go as each new one comes, so they never pile up.
    reapEnded();
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    if (active_ >= limits_.maxConnections && !makeRoom()) {
      answerAndClose(fd, 503, "The service is busy; try again shortly.", 0);
      ::close(fd);
      continue;
    }
    const std::uint64_t id = nextThreadId_++;
    // Listed before its thread starts, and started under the lock: the body reports its end under
    // the lock too, so the list holds it by then.
    const auto slot = threads_.try_emplace(id).first;
    try {
      slot->second = OwnedThread(QStringLiteral("service connection"), [this, fd, id] {
        serve(fd);
        std::lock_guard ending(mutex_);
        ended_.push_back(id);
        --active_;
        allEnded_.notify_all();
      });
      ++active_;
      connections_[fd] = {true, Clock::now()};
    } catch (const std::system_error&) {
      threads_.erase(slot);
      ::close(fd);
    }
  }
}

bool HttpConnections::makeRoom() {
  auto oldest = connections_.end();
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->second.awaitingHead && (oldest == connections_.end() || it->second.since < oldest->second.since)) oldest = it;
  }
  if (oldest == connections_.end()) return false;
  // Its thread wakes, finds the connection closed and ends; until then it still counts.
  ::shutdown(oldest->first, SHUT_RDWR);
  oldest->second.awaitingHead = false;
  return true;
}

void HttpConnections::setAwaitingHead(int fd, bool awaiting) {
  std::lock_guard lock(mutex_);
  const auto found = connections_.find(fd);
  if (found == connections_.end()) return;
  found->second.awaitingHead = awaiting;
  found->second.since = Clock::now();
}

void HttpConnections::serve(int fd) {
  std::string buffer;
  const int writeIdleMs = int(limits_.writeIdle.count());
  for (int served = 0; served < limits_.maxRequestsPerConnection; ++served) {
    size_t headBytes = 0;
    if (served > 0) setAwaitingHead(fd, true);
    const HeadResult head = receiveHead(fd, buffer, limits_, Clock::now() + limits_.headDeadline, &headBytes);
    if (head == HeadResult::TooLarge) answerAndClose(fd, 431, "The request head is too large.", writeIdleMs);
    if (head != HeadResult::Complete) break;
    setAwaitingHead(fd, false);
    const Framing framing = framingOf(QByteArray::fromRawData(buffer.data(), qsizetype(headBytes)));
    if (framing.refusal != 0) {
      answerAndClose(fd, framing.refusal, framing.why, writeIdleMs);
      break;
    }
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      stopping = stopping_;
    }
    const bool closeAfter = framing.hasBody || stopping || served + 1 == limits_.maxRequestsPerConnection;
    ConnectionStream stream(fd, buffer, limits_);
    bool closed = false;
    const bool answered = routes_.serve(stream, closeAfter, closed);
    if (!answered || closeAfter || closed) break;
  }
  {
    std::lock_guard lock(mutex_);
    connections_.erase(fd);
  }
  lingeringClose(fd);
}

}  // namespace localservice
