#include "platform/media/internal/FailureInjection.h"

#include <atomic>

namespace media_internal {

namespace {
// -1: no request. The kind and the count are read and changed together under one atomic word:
// kind in the high half, the successes still to let through in the low half.
std::atomic<long long> g_request{-1};
std::atomic<bool> g_fired{false};

long long encode(Allocation what, int skip) { return (static_cast<long long>(what) << 32) | static_cast<unsigned>(skip); }
}  // namespace

void failAllocation(Allocation what, int skip) {
  g_fired.store(false);
  g_request.store(encode(what, skip < 0 ? 0 : skip));
}

void clearAllocationFailure() { g_request.store(-1); }

bool allocationFailureFired() { return g_fired.load(); }

bool allocationFails(Allocation what) {
  long long request = g_request.load(std::memory_order_relaxed);
  while (request >= 0 && (request >> 32) == static_cast<long long>(what)) {
    const long long left = request & 0xffffffffLL;
    const long long next = left == 0 ? -1 : request - 1;
    if (g_request.compare_exchange_weak(request, next)) {
      if (left != 0) return false;
      g_fired.store(true);
      return true;
    }
  }
  return false;
}

}  // namespace media_internal
