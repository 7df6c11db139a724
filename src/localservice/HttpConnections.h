#pragma once

#include "HttpLimits.h"

#include "platform/system/OwnedThread.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace localservice {

// The routes of an httplib server, served over connections that HttpConnections accepts.
class HttpRoutes : public httplib::Server {
 public:
  // Parses one request from `stream`, routes it and writes the answer (with "Connection: close"
  // when `closeConnection`); `closed` says whether the client asked to close.
  bool serve(httplib::Stream& stream, bool closeConnection, bool& closed) {
    return process_request(stream, closeConnection, closed, nullptr);
  }
};

// The connections of an HTTP server on one address: accepted on a thread of their own and each
// served on its own thread, so a client that stalls holds its own thread only, and only until its
// deadline. When HttpLimits::maxConnections are open, a new connection takes the place of the
// one that has waited longest for its request head; only when every connection is busy with a
// request is it answered 503. So connections that send nothing, or half a head, never keep a
// client out. Before a request reaches the routes its head has arrived whole, in time and within
// its size, and its framing is plain: a Content-Length of digits only (one value), or chunked
// transfer coding without a length; anything else is answered 400 (or 411 for a body of unknown
// length, 431 for a head too large) and the connection closed. A request with a body ends its
// connection, so unread body bytes never pass for the next request.
//
// Every thread belongs to this object: the threads of connections that have ended are joined as
// the next connection arrives, and `stop` shuts every open socket (which wakes whatever its thread
// waits for) and joins them all.
class HttpConnections {
 public:
  HttpConnections(HttpRoutes& routes, HttpLimits limits);
  ~HttpConnections();
  HttpConnections(const HttpConnections&) = delete;
  HttpConnections& operator=(const HttpConnections&) = delete;

  // Binds `host`:`port` (0: any free port); the bound port, or -1.
  int bind(const std::string& host, int port);
  // Starts accepting on the bound address.
  void start();
  // Stops accepting, ends every connection and waits for their threads, at most
  // HttpLimits::stopWait; a thread still inside a route handler then is joined by the destructor.
  void stop();

  // The connection threads not yet joined: the open connections', and those that ended since the
  // last connection arrived.
  std::size_t threadsHeld();

 private:
  void acceptLoop();
  // Makes room for one more connection (under `mutex_`): false when every connection is busy.
  bool makeRoom();
  void serve(int fd);
  void setAwaitingHead(int fd, bool awaiting);
  // Joins the threads of the connections that have ended.
  void reapEnded();

  HttpRoutes& routes_;
  HttpLimits limits_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  OwnedThread acceptor_;
  std::mutex mutex_;
  std::condition_variable allEnded_;
  struct Connection {
    bool awaitingHead = true;
    std::chrono::steady_clock::time_point since;
  };
  std::map<int, Connection> connections_;  // by socket, until its thread closes it
  int active_ = 0;                         // threads serving a connection
  bool stopping_ = false;
  std::uint64_t nextThreadId_ = 0;
  std::vector<std::uint64_t> ended_;  // threads whose connection has ended, not yet joined
  // Last: destroyed (joined) first, while everything their bodies use is still whole.
  std::map<std::uint64_t, OwnedThread> threads_;
};

}  // namespace localservice
