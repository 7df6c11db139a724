#pragma once

#include <chrono>
#include <cstddef>

namespace localservice {

// How long and how many: the bounds HttpConnections keeps every client within.
struct HttpLimits {
  // A request head must arrive whole within this time from the connection's start, or from the
  // previous answer on a kept connection; otherwise the connection is dropped.
  std::chrono::milliseconds headDeadline{5000};
  std::size_t maxHeadBytes = 16 * 1024;
  // The longest wait for the next part of a body, and for room to write an answer.
  std::chrono::milliseconds readIdle{30000};
  std::chrono::milliseconds writeIdle{30000};
  // The longest a stop waits for the connections' threads. Shutting a socket wakes every wait on
  // it at once; what remains is a route handler's own work, which must be bounded and end early
  // when the service stops (the store lookup of an upload, for one).
  std::chrono::milliseconds stopWait{15000};
  // Connections served at once, each on its own thread; more are answered 503 and closed.
  int maxConnections = 256;
  int maxRequestsPerConnection = 5;
};

}  // namespace localservice
