#pragma once

#include "state/ViewingModes.h"
#include "widgets/WindowGeometry.h"
#include "hosts/CaptionsAreaHost.h"
#include "hosts/FilesAreaHost.h"
#include "hosts/ModeStateHost.h"
#include "hosts/PlayerAreaHost.h"
#include "hosts/RightPanelHost.h"
#include "hosts/SignInAreaHost.h"
#include "hosts/ToolbarHost.h"
#include "hosts/TranscriptAreaHost.h"
#include "hosts/WindowHost.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// Everything the transitions change or ask outside themselves, one host per area of the window
// and one for the state, so an area's hooks change without touching the others. The application
// implements them with its panels and thin adapters over the state and the controllers; tests
// implement them all with one recorder.
struct ViewingModeHosts {
  ModeStateHost& state;
  WindowHost& window;
  ToolbarHost& toolbar;
  SignInAreaHost& signIn;
  FilesAreaHost& files;
  TranscriptAreaHost& transcript;
  RightPanelHost& rightPanel;
  PlayerAreaHost& player;
  CaptionsAreaHost& captions;

  // Every host from one object that implements them all.
  template <class All>
  static ViewingModeHosts of(All& all) {
    return ViewingModeHosts{all, all, all, all, all, all, all, all, all};
  }
};

// The viewing modes and the transitions between the window's screens. Delayed steps are one-shot
// blocks on the main queue; the few whose action would leave an impossible state (a tab or
// captions mode for a file that is no longer the open one, an alert over another screen) check
// first that the file and the mode are still the ones they were scheduled for.
class ViewingModeController : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFinishDelayMs = 100;
  static constexpr int kCaptionsPressDelayMs = 300;
  static constexpr int kMissingMediaAlertDelayMs = 300;
  static constexpr int kSortFilesDelayMs = 300;
  static constexpr int kResetLogInDelayMs = 200;
  static constexpr int kCloseAccountPopoverDelayMs = 500;

  explicit ViewingModeController(ViewingModeHosts hosts, QObject* parent = nullptr);

  bool isModeCaptions() const { return viewing::isModeCaptions(hosts_.state.currentMode()); }
  bool isModeTranscript() const { return viewing::isModeTranscript(hosts_.state.currentMode()); }
  bool isModeTranscriptOrCaptions() const { return viewing::isModeTranscriptOrCaptions(hosts_.state.currentMode()); }
  bool captionsModeAllowed() const;
  // Tells observers of captionsModeAllowed to read it again; the state calls it whenever the open
  // file, its video or its type changes.
  void currentFileFactsChanged();

  void setCurrentMode(int mode);
  void transitionToFiles();
  void transitionToLogIn();
  void resetLogIn();
  void animateLogIn();
  void loadFileAttemptTransition();
  void loadFileDoTransition();
  void transitionToTranscriptIsInitial(bool initial);
  void loadFileFinishTransitionIsInitial(bool initial);

  // The player item's status changed (1: ready to play).
  void playerItemStatusChanged(int status);
  // The back-to-files button or the show-files command; Alt held marks the file verified.
  void viewFilesButtonPressed(bool optionHeld);
  // Escape when nothing else takes it.
  void cancelOperation();
  // The main player's rate changed.
  void playerRateChanged();
  // The player layer's readiness for display changed.
  void playerLayerReadyForDisplayChanged(bool ready);
  void viewerFrameDidChange();
  // The window became or stopped being the key window.
  void keyWindowChanged();

 signals:
  void captionsModeAllowedChanged(bool allowed);

 private:
  bool sameFileStillOpen(const std::weak_ptr<const void>& file) const;

  ViewingModeHosts hosts_;
  bool lastCaptionsModeAllowed_ = false;
};
