#include "ShotChangesController.h"

#include "QBShotChangeDetector.h"
#include "app/state/AppState.h"

#include <algorithm>

ShotChangesController::ShotChangesController(AppState& ad, QObject* parent) : QObject(parent), ad_(ad) {}

namespace {

// The frames of the open file without the no-shot-changes marker.
std::vector<qint64> realFrames(const AppState& state) {
  std::vector<qint64> frames = state.shotChangeFrames().value_or(std::vector<qint64>{});
  std::erase(frames, QBShotChangeDetector::kNoShotChangesMarker);
  return frames;
}

}  // namespace

void ShotChangesController::addShotChangeAtFrame(qint64 frame) {
  if (frame < 0) return;
  std::vector<qint64> frames = realFrames(ad_);
  const auto at = std::lower_bound(frames.begin(), frames.end(), frame);
  if (at != frames.end() && *at == frame) return;
  frames.insert(at, frame);
  ad_.setShotChangeFrames(std::move(frames));
  emit saveShotChangesRequested();
}

void ShotChangesController::deleteShotChangeAtFrame(qint64 frame) {
  std::vector<qint64> frames = realFrames(ad_);
  const auto at = std::lower_bound(frames.begin(), frames.end(), frame);
  if (at == frames.end() || *at != frame) return;
  frames.erase(at);
  ad_.setShotChangeFrames(std::move(frames));
  emit saveShotChangesRequested();
}

void ShotChangesController::moveShotChangeFromFrame(qint64 fromFrame, qint64 toFrame) {
  if (toFrame < 0) return;
  std::vector<qint64> frames = realFrames(ad_);
  const auto at = std::lower_bound(frames.begin(), frames.end(), fromFrame);
  if (at == frames.end() || *at != fromFrame) return;
  frames.erase(at);
  const auto to = std::lower_bound(frames.begin(), frames.end(), toFrame);
  if (to == frames.end() || *to != toFrame) frames.insert(to, toFrame);
  ad_.setShotChangeFrames(std::move(frames));
  emit saveShotChangesRequested();
}
