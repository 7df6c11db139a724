/*
 * Moves a virtual clock from one due time to the next until a condition holds, nothing is due or
 * the limit would be passed.
 */
#include "TestSupport.h"

#include "platform/system/MainQueue.h"

namespace testsupport {

bool advanceUntil(VirtualClock& clock, const std::function<bool()>& done, qint64 limitMs) {
  const qint64 limit = clock.now() + limitMs;
  clock.advance(0);
  while (!done()) {
    const qint64 next = clock.nextDueIn();
    if (next < 0 || clock.now() + next > limit) return false;
    clock.advance(next);
  }
  return true;
}

}  // namespace testsupport
