#include "platform/service/ServiceLauncher.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <httplib.h>

using service::ServiceLauncher;
using testsupport::waitUntil;

namespace {

std::optional<QUrl> ensure(ServiceLauncher& launcher) {
  std::optional<QUrl> base;
  launcher.ensureRunning([&](const QUrl& url) { base = url; });
  EXPECT_TRUE(waitUntil([&] { return base.has_value(); }));
  return base;
}

}  // namespace

TEST(ServiceLauncher, StartsTheServiceOnceAndFindsARunningOne) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_TRUE(ServiceLauncher::endpointBase(dir.path()).isEmpty());
  {
    ServiceLauncher first({dir.path(), QStringLiteral(NIVORA_SERVICE_PROGRAM), QString(), 30000});
    const std::optional<QUrl> base = ensure(first);
    ASSERT_TRUE(base && base->isValid());
    EXPECT_EQ(base->host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ServiceLauncher::endpointBase(dir.path()), *base);
    httplib::Client client("127.0.0.1", base->port());
    const httplib::Result health = client.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);

    // Another launcher (a second window, the next file-processor run) finds the running service.
    ServiceLauncher second({dir.path(), QStringLiteral("/nonexistent/nivora-service"), QString(), 30000});
    EXPECT_EQ(ensure(second), base);
  }
  // Its child ended with the first launcher: a launcher whose program cannot start reports none.
  ServiceLauncher broken({dir.path(), QStringLiteral("/nonexistent/nivora-service"), QString(), 30000});
  const std::optional<QUrl> none = ensure(broken);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isEmpty());
}
