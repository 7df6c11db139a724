#pragma once

#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// An in-memory store connected as the service, on a virtual clock: where the word command tests
// write the open file's transcript node.
struct WordStoreFixture {
  void connectStore(const QString& name) {
    store_ = std::make_shared<clouddb::MemoryStore>();
    db_ = std::make_unique<clouddb::Database>(store_, name);
    db_->setPrincipal(clouddb::Principal::service());
    db_->rootReference();
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->isConnected(); }));
  }

  // A large update is checked off the main thread: its answer may come through the event loop,
  // not the virtual clock, so both are served until it is in.
  void settle() {
    EXPECT_TRUE(testsupport::waitUntil([&] {
      const qint64 next = clock_.nextDueIn();
      clock_.advance(next > 0 ? next : 0);
      return db_->pendingWriteCount() == 0;
    }));
    clock_.advance(0);
  }

  VirtualClock clock_;
  std::shared_ptr<clouddb::MemoryStore> store_;
  std::unique_ptr<clouddb::Database> db_;
};
