/*
 * Checks that a launcher starts the service for a data folder, that a second launcher on the same
 * folder gets the same endpoint, and that a program which cannot start yields an invalid one. The
 * launchers share nothing but the folder, and the first must outlive the second's lookup because
 * the service ends with it.
 */
#include "platform/service/ServiceLauncher.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <httplib.h>

using service::ServiceLauncher;
using service::TranscriptionServiceEndpoint;
using testsupport::waitUntil;

namespace {

// Turns the callback into a return value: nullopt means no answer came within the wait, while an
// answer reporting failure is an endpoint that is not valid.
std::optional<TranscriptionServiceEndpoint> ensure(ServiceLauncher& launcher) {
  std::optional<TranscriptionServiceEndpoint> found;
  launcher.ensureRunning([&](const TranscriptionServiceEndpoint& endpoint) { found = endpoint; });
  EXPECT_TRUE(waitUntil([&] { return found.has_value(); }));
  return found;
}

}  // namespace

TEST(ServiceLauncher, StartsTheServiceOnceAndFindsARunningOne) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_FALSE(ServiceLauncher::endpoint(dir.path()).isValid());
  {
    ServiceLauncher first({dir.path(), QStringLiteral(NIVORA_SERVICE_PROGRAM), QString(), 30000});
    const std::optional<TranscriptionServiceEndpoint> base = ensure(first);
    ASSERT_TRUE(base && base->isValid());
    EXPECT_EQ(base->api.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(base->api.path(), QStringLiteral("/api"));
    EXPECT_EQ(base->bucket.path(), QStringLiteral("/bucket"));
    EXPECT_EQ(base->bucket.port(), base->api.port());
    EXPECT_EQ(ServiceLauncher::endpoint(dir.path()), *base);
    httplib::Client client("127.0.0.1", base->api.port());
    const httplib::Result health = client.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);

    // Another launcher (a second window, the next file-processor run) finds the running service.
    ServiceLauncher second({dir.path(), QStringLiteral("/nonexistent/nivora-service"), QString(), 30000});
    // This launcher's program path does not exist, so an equal endpoint can only come from the
    // service already running, not from a second start.
    EXPECT_EQ(ensure(second), base);
  }
  // Its child ended with the first launcher: a launcher whose program cannot start reports none.
  ServiceLauncher broken({dir.path(), QStringLiteral("/nonexistent/nivora-service"), QString(), 30000});
  const std::optional<TranscriptionServiceEndpoint> none = ensure(broken);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->isValid());
}
