#pragma once

#include "app/areas/AreaControllers.h"
#include "app/areas/CaptionsArea.h"
#include "app/areas/FilesArea.h"
#include "app/areas/PlayerArea.h"
#include "app/areas/RightPanelArea.h"
#include "app/areas/SignInArea.h"
#include "app/areas/ToolbarArea.h"
#include "app/areas/TranscriptArea.h"
#include "app/shell/AppStateModeHost.h"
#include "app/shell/ViewingModeController.h"

class AppState;
class MainWindow;

// The hosts of the mode transitions in the running application: the window itself for its tabs,
// menus, focus and sheets, one thin adapter per area over the window and the controllers, and the
// state host. Calls into subsystems go through their controllers once the application hands them
// over (setControllers); until then those calls are left undone.
class WindowAreas {
 public:
  using Controllers = AreaControllers;

  // Connects the window's actions and notifications to the mode controller: the back button,
  // Escape, the Captions button and key-window changes.
  static void connectWindow(MainWindow& window, ViewingModeController& modes, WindowAreas& areas);

  WindowAreas(MainWindow& window, AppState& state, Controllers controllers = {});

  void setControllers(Controllers controllers);
  ViewingModeHosts hosts();

  AppStateModeHost& state() { return state_; }
  ToolbarArea& toolbar() { return toolbar_; }
  SignInArea& signIn() { return signIn_; }
  FilesArea& files() { return files_; }
  TranscriptArea& transcript() { return transcript_; }
  RightPanelArea& rightPanel() { return rightPanel_; }
  PlayerArea& player() { return player_; }
  CaptionsArea& captions() { return captions_; }

 private:
  MainWindow& window_;
  Controllers controllers_;
  AppStateModeHost state_;
  ToolbarArea toolbar_;
  SignInArea signIn_;
  FilesArea files_;
  TranscriptArea transcript_;
  RightPanelArea rightPanel_;
  PlayerArea player_;
  CaptionsArea captions_;
};
