#pragma once

#include "AreaControllers.h"
#include "app/shell/hosts/PlayerAreaHost.h"

class AppState;
class MainWindow;

// The player's host: the playback controller plays and locates, the window shows the viewer's
// controls. There is no detached viewer yet, so it never shows.
class PlayerArea : public PlayerAreaHost {
 public:
  PlayerArea(MainWindow& window, AppState& state, const AreaControllers& controllers)
      : window_(window), state_(state), controllers_(controllers) {}

  bool detachedViewerShowing() const override { return false; }
  void returnViewerToMainWindow() override {}
  void setViewerOverlayControlsHidden(bool hidden) override;
  void stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool playNormal) override;
  void hideSelectionPlayerLayer() override {}
  void locateMediaToLastMediaTime(std::function<void()> completion) override;
  bool playerIsPlaying() const override;
  void stopPlayback() override;
  void setPlayPauseEnabled(bool enabled) override;

 private:
  MainWindow& window_;
  AppState& state_;
  const AreaControllers& controllers_;
};
