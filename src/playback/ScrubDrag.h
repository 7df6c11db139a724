#pragma once

#include <functional>

// A press and drag on a scrub view as plain steps, so the views only forward their mouse events:
// the drag pauses the owner's player, raises its scrubbing flag, positions it at every move and,
// at the release, lowers the flag and resumes a player that was playing.
namespace scrub {

// The proportion of the view's width at x: 0 left of the view, 1 beyond its right end.
double proportionAt(double x, double width);

// The grey of a scrub bar's track; the played part is kPlayedGrey.
double trackGrey(bool isForPendingFiles, bool isForFullScreenViewer);
inline constexpr double kPlayedGrey = 0.9;

// The left edge of the 2-point playhead line of a waveform overlay, kept inside [0, width - 2].
double overlayLineX(double proportion, double width);
inline constexpr double kOverlayLineWidth = 2.0;
// The brand colour's alpha of the line: full while the preview plays.
inline double overlayLineAlpha(bool isActive) { return isActive ? 1.0 : 0.5; }

enum class View { Bar, Waveforms };

// The player a scrub view drives: the main player, or the pending-file panel's preview.
class Owner {
 public:
  virtual ~Owner() = default;
  virtual double scrubPlayerRate() const = 0;
  virtual bool scrubPlayerHasItem() const = 0;
  virtual void pauseScrubPlayer() = 0;
  virtual void setIsScrubbingMedia(bool scrubbing) = 0;
  virtual void positionMediaFileAsProportion(double proportion) = 0;
  // Playback goes on after a drag that paused it; how depends on the view and the owner.
  virtual void resumeAfterScrub(View view) = 0;
  // Whether the owner is the main player (whose item can go away during a drag).
  virtual bool isMainPlayer() const = 0;
  // The main scrub bar closes the open-caption animation preview, leaving the playhead where it is.
  virtual void closeAnimationPreview() = 0;
};

// Where a scrub view finds its owner: the main player, or for a view of the pending-files list the
// audio panel's preview, asked for at the press (null while that panel is not there).
struct Owners {
  Owner* main = nullptr;
  std::function<Owner*()> pending;
  Owner* ownerFor(bool isForPendingFiles) const {
    if (!isForPendingFiles) return main;
    return pending ? pending() : nullptr;
  }
};

class Drag {
 public:
  explicit Drag(View view) : view_(view) {}

  // The press: pauses a playing player, raises the flag and positions at the proportion.
  void press(Owner& owner, double proportion);
  // A move while pressed; false (the drag over) when the main player's item has gone.
  bool move(double proportion);
  // The release resumes a player that was playing, unless the main player's item has gone.
  void release();
  bool isDragging() const { return owner_ != nullptr; }

 private:
  void end(bool resume);
  bool itemGone();

  View view_;
  Owner* owner_ = nullptr;
  bool wasPlaying_ = false;
};

}  // namespace scrub
