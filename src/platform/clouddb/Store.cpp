/*
 * Supplies the default write barrier, which just posts its callback to the main queue.
 */
#include "Store.h"

#include "platform/system/MainQueue.h"

namespace clouddb {

void StoreConnection::afterEarlierWrites(std::function<void()> done) { MainQueue::post(std::move(done)); }

}  // namespace clouddb
