/*
 * Builds the area adapters over one window and one set of controllers, and hands them out together
 * as the hosts of the mode transitions.
 */
#include "WindowAreas.h"

#include "MainWindow.h"

// Members are initialised in the order the class declares them, so controllers_ has to stay
// declared ahead of the areas that take it.
WindowAreas::WindowAreas(MainWindow& window, AppState& state, Controllers controllers)
    : window_(window),
      controllers_(controllers),
      state_(state, window.defaults()),
      toolbar_(window, state, controllers_),
      signIn_(window),
      files_(window, state, controllers_),
      transcript_(window, controllers_),
      rightPanel_(window),
      player_(window, state, controllers_),
      captions_(window, controllers_) {
  state_.setCloud(controllers_.cloud);
}

// The state host was given its cloud controller through setCloud(), so a new set has to be passed
// on to it again here.
void WindowAreas::setControllers(Controllers controllers) {
  controllers_ = controllers;
  state_.setCloud(controllers_.cloud);
}

ViewingModeHosts WindowAreas::hosts() {
  return ViewingModeHosts{state_, window_, toolbar_, signIn_, files_, transcript_, rightPanel_, player_, captions_};
}

// The mode controller is the context of each connection, so they end with it; areas is captured by
// reference and has to live as long.
void WindowAreas::connectWindow(MainWindow& window, ViewingModeController& modes, WindowAreas& areas) {
  QObject::connect(&window, &MainWindow::viewFilesButtonPressed, &modes,
                   [&modes](bool optionHeld) { modes.viewFilesButtonPressed(optionHeld); });
  QObject::connect(&window, &MainWindow::cancelOperationRequested, &modes, [&modes] { modes.cancelOperation(); });
  QObject::connect(&window, &MainWindow::keyWindowChanged, &modes, [&modes](bool) { modes.keyWindowChanged(); });
  QObject::connect(&window, &MainWindow::captionsButtonPressed, &modes, [&areas] { areas.toolbar().pressCaptionsButton(); });
}
