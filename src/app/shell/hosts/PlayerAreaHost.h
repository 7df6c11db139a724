/*
 * Lets the mode transitions drive playback and the viewer through an abstract interface, without
 * depending on a concrete player.
 */
#pragma once

#include <functional>

// The player: the viewer, its overlay controls, the detached viewer and play/pause.
class PlayerAreaHost {
 public:
  virtual ~PlayerAreaHost() = default;

  virtual bool detachedViewerShowing() const = 0;
  virtual void returnViewerToMainWindow() = 0;
  virtual void setViewerOverlayControlsHidden(bool hidden) = 0;
  virtual void stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool playNormal) = 0;
  virtual void hideSelectionPlayerLayer() = 0;
  // The controller's completion records the position and retries the file transition, so dropping
  // it would leave the position unrecorded.
  virtual void locateMediaToLastMediaTime(std::function<void()> completion) = 0;
  virtual bool playerIsPlaying() const = 0;
  virtual void stopPlayback() = 0;
  virtual void setPlayPauseEnabled(bool enabled) = 0;
};
