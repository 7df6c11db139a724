#pragma once

#include "AreaControllers.h"
#include "app/shell/hosts/PlayerAreaHost.h"

#include <QString>
#include <memory>

class AppState;
class MainWindow;
class QBDetachedViewerWindowController;

// The player's host: the playback controller plays and locates, the window shows the viewer's
// controls, and the full-screen viewer borrows the window's viewer while it shows.
class PlayerArea : public PlayerAreaHost {
 public:
  PlayerArea(MainWindow& window, AppState& state, const AreaControllers& controllers);
  ~PlayerArea() override;

  bool detachedViewerShowing() const override;
  void returnViewerToMainWindow() override;
  void setViewerOverlayControlsHidden(bool hidden) override;
  void stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool playNormal) override;
  void hideSelectionPlayerLayer() override;
  void locateMediaToLastMediaTime(std::function<void()> completion) override;
  bool playerIsPlaying() const override;
  void stopPlayback() override;
  void setPlayPauseEnabled(bool enabled) override;

  // The full-screen button of both overlays and the menu command: gives the viewer back while it
  // shows; otherwise, in captions mode with a video file, shows it on the main window's screen.
  void toggleFullScreenViewer();
  // The playback tick's update of the full-screen control bar; nothing while it does not show.
  void updateControlBarWithProportion(double proportion, bool isPlaying, const QString& timeText);
  // Made by the first showing and kept for the rest of the run; null before.
  QBDetachedViewerWindowController* detachedViewerWC() const { return detachedViewerWC_.get(); }

 private:
  void makeDetachedViewer();

  MainWindow& window_;
  AppState& state_;
  const AreaControllers& controllers_;
  std::unique_ptr<QBDetachedViewerWindowController> detachedViewerWC_;
};
