#include "localservice/HttpConnections.h"

#include "platform/system/OwnedThread.h"
#include "support/TestSupport.h"
#include "RawClient.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace localservice;
using testsupport::waitUntil;

namespace {

const QString kConnection = QStringLiteral("service connection");

int connectionThreadsRunning() { return int(runningOwnedThreads().count(kConnection)); }

class HttpConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    routes.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    // Holds its thread until the test lets it go, as a handler busy with long work would.
    routes.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex);
      entered = true;
      released.wait_for(lock, std::chrono::seconds(60), [this] { return letGo; });
      res.set_content("done", "text/plain");
    });
  }
  void TearDown() override { letGoOfHandler(); }

  std::unique_ptr<HttpConnections> start(HttpLimits limits = {}) {
    auto connections = std::make_unique<HttpConnections>(routes, limits);
    port = connections->bind("127.0.0.1", 0);
    if (port > 0) connections->start();
    return connections;
  }

  void letGoOfHandler() {
    {
      std::lock_guard lock(mutex);
      letGo = true;
    }
    released.notify_all();
  }

  bool handlerEntered() {
    std::lock_guard lock(mutex);
    return entered;
  }

  HttpRoutes routes;
  int port = -1;
  std::mutex mutex;
  std::condition_variable released;
  bool entered = false;
  bool letGo = false;
};

// The thread of each connection that has ended is joined when the next one arrives, so a server
// that has answered many requests holds no more threads than it has open connections.
TEST_F(HttpConnectionsTest, ThreadsOfEndedConnectionsAreJoinedAsNewOnesArrive) {
  const std::unique_ptr<HttpConnections> connections = start();
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  for (int i = 0; i < 20; ++i) {
    const httplib::Result res = client.Get("/health");
    ASSERT_TRUE(res && res->status == 200) << "request " << i;
  }
  ASSERT_TRUE(waitUntil([] { return connectionThreadsRunning() == 0; }));

  RawClient idle(port);
  ASSERT_TRUE(idle.connected());
  ASSERT_TRUE(waitUntil([] { return connectionThreadsRunning() == 1; }));
  EXPECT_EQ(connections->threadsHeld(), 1u) << "the twenty ended connections' threads are joined";

  connections->stop();
  EXPECT_EQ(connections->threadsHeld(), 0u);
  EXPECT_TRUE(runningOwnedThreads().isEmpty()) << runningOwnedThreads().join(u", ").toStdString();
}

// A handler that does not end keeps the stop waiting no longer than its bound; its thread stays
// owned and is joined, once the handler returns, when the connections go.
TEST_F(HttpConnectionsTest, AStopWaitsForAHandlerNoLongerThanItsBound) {
  HttpLimits limits;
  limits.stopWait = std::chrono::milliseconds(300);
  std::unique_ptr<HttpConnections> connections = start(limits);
  ASSERT_GT(port, 0);
  RawClient busy(port);
  ASSERT_TRUE(busy.connected());
  ASSERT_TRUE(busy.send("GET /held HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  ASSERT_TRUE(waitUntil([this] { return handlerEntered(); }));

  const auto started = std::chrono::steady_clock::now();
  connections->stop();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, limits.stopWait);
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(runningOwnedThreads(), QStringList{kConnection}) << "still inside its handler";
  EXPECT_EQ(connections->threadsHeld(), 1u);

  letGoOfHandler();
  connections.reset();
  EXPECT_TRUE(runningOwnedThreads().isEmpty()) << runningOwnedThreads().join(u", ").toStdString();
}

}  // namespace
