// The networked store for the database layer's suite: a gateway on loopback in front of the
// suite's in-memory store (or its PostgreSQL store), and the client's remote store talking to it.
#include "storeserver/gateway/StoreGateway.h"

#include "platform/clouddb/RemoteStore.h"

#include <gtest/gtest.h>

namespace clouddb {

struct RemoteStoreUnderTest {
  std::shared_ptr<Store> store;
  std::shared_ptr<void> keep;
};

RemoteStoreUnderTest makeRemoteStore(std::shared_ptr<Store> backing) {
  const QByteArray serviceKey = "remote-suite-service-key-0123456789abcdef";
  storeserver::StoreGatewayOptions options;
  options.serviceKey = serviceKey;
  // The suite acts for users it names ("u1"), as a store that checks no tokens allows.
  options.trustClaimedUids = true;
  auto gateway = std::make_shared<storeserver::StoreGateway>(std::move(backing), options);
  QString problem;
  if (!gateway->start(&problem)) {
    ADD_FAILURE() << problem.toStdString();
    return {};
  }
  RemoteStoreOptions remote;
  remote.url = gateway->url();
  remote.serviceKey = serviceKey;
  remote.claimUids = true;
  remote.reconnectMs = 50;
  return {std::make_shared<RemoteStore>(remote), gateway};
}

}  // namespace clouddb
