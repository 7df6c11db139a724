/*
 * A function-local static atomic holds the switch, so the first call from either function seeds it
 * thread-safely; relaxed accesses then keep the flag itself consistent but order no other memory.
 */
#include "opencaptions/QBOpenCaptionKernels.h"

#include <QString>

#include <atomic>

namespace {

bool availableAtStart() {
  return qEnvironmentVariable("NIVORA_OPEN_CAPTION_KERNELS").compare(QLatin1String("off"), Qt::CaseInsensitive) != 0;
}

std::atomic<bool>& switchValue() {
  static std::atomic<bool> value{availableAtStart()};
  return value;
}

}  // namespace

namespace openCaptionKernels {

bool available() { return switchValue().load(std::memory_order_relaxed); }
void setAvailable(bool available) { switchValue().store(available, std::memory_order_relaxed); }

}  // namespace openCaptionKernels
