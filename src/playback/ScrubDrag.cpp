/*
 * Turns pointer positions into proportions and runs a drag as a small state machine. The state is
 * owner_: press sets it, move and release act only while it is set, and end clears it.
 */
#include "playback/ScrubDrag.h"

#include <algorithm>

namespace scrub {

double proportionAt(double x, double width) {
  if (!(width > 0)) return 0.0;
  if (x > width) return 1.0;
  return std::max(0.0, x / width);
}

double trackGrey(bool isForPendingFiles, bool isForFullScreenViewer) {
  if (isForPendingFiles) return 0.25;
  return isForFullScreenViewer ? 0.35 : 0.45;
}

double overlayLineX(double proportion, double width) {
  // One point back centres the line on the position: 0.5 of 200 gives 99, covering 99 to 101.
  double x = proportion > 0 ? std::max(0.0, proportion * width - 1.0) : 0.0;
  if (x + kOverlayLineWidth >= width) x = width - kOverlayLineWidth;
  return x;
}

void Drag::press(Owner& owner, double proportion) {
  owner_ = &owner;
  if (view_ == View::Bar && owner.isMainPlayer()) owner.closeAnimationPreview();
  owner.setIsScrubbingMedia(true);
  // Read before the pause, which would otherwise hide that the player was running.
  wasPlaying_ = owner.scrubPlayerRate() != 0.0;
  if (wasPlaying_) owner.pauseScrubPlayer();
  owner.positionMediaFileAsProportion(proportion);
}

bool Drag::itemGone() {
  if (!owner_->isMainPlayer() || owner_->scrubPlayerHasItem()) return false;
  // Nothing to resume, but the flag must not stay raised.
  end(false);
  return true;
}

bool Drag::move(double proportion) {
  if (!owner_ || itemGone()) return false;
  owner_->positionMediaFileAsProportion(proportion);
  return true;
}

void Drag::release() {
  if (owner_ && !itemGone()) end(true);
}

void Drag::end(bool resume) {
  // Cleared first, so the drag already counts as over during the calls to the owner.
  Owner* owner = owner_;
  owner_ = nullptr;
  owner->setIsScrubbingMedia(false);
  if (resume && wasPlaying_) owner->resumeAfterScrub(view_);
  wasPlaying_ = false;
}

}  // namespace scrub
