#include "QBShotChangeDetector.h"

#include "app/state/AppState.h"

#include <algorithm>

void QBShotChangeDetector::dispatchCompletionWithCutFrames(std::vector<qint64> cutFrames, const QString& error,
                                                           const std::function<void(const QString&)>& completion) {
  if (isCancelled()) {
    ad_.setShotChangeFrames(std::vector<qint64>{});
  } else if (cutFrames.empty()) {
    ad_.setShotChangeFrames(std::vector<qint64>{kNoShotChangesMarker});
  } else {
    std::sort(cutFrames.begin(), cutFrames.end());
    cutFrames.erase(std::unique(cutFrames.begin(), cutFrames.end()), cutFrames.end());
    ad_.setShotChangeFrames(std::move(cutFrames));
  }
  if (completion) completion(error);
}
