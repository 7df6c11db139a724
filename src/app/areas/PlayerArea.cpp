/*
 * Passes player requests to the playback controller and the window's viewer, and runs the
 * full-screen viewer. The full-screen buttons of the window's overlay and of the detached viewer's
 * both end in one toggle, which gives the viewer back or, on first need, makes the detached
 * controller and shows it. The controllers are read through a reference when a call runs, so a
 * controller set after construction is still found. Playback commands do nothing while there is no
 * playback controller, but a locate request still has its completion posted.
 */
#include "PlayerArea.h"

#include "app/MainWindow.h"
#include "state/AppState.h"
#include "captions/CaptionsView.h"
#include "captions/QBCaptionLayer.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "opencaptions/QBOpenCaptionMetalLayer.h"
#include "platform/system/MainQueue.h"
#include "playback/PlaybackController.h"
#include "playback/QBDetachedViewerWindowController.h"
#include "playback/QBPlayerView.h"
#include "playback/QBScrubBar.h"
#include "playback/QBViewerOverlayControlsView.h"

#include <QGuiApplication>

PlayerArea::PlayerArea(MainWindow& window, AppState& state, const AreaControllers& controllers)
    : window_(window), state_(state), controllers_(controllers) {
  // The window is the connection's context, so the connection lasts as long as the window and its
  // overlay; the lambda uses this object, which must exist whenever the button can be pressed.
  QObject::connect(window_.viewerOverlayControls, &QBViewerOverlayControlsView::fullScreenButtonPressed,
                   &window_, [this] { toggleFullScreenViewer(); });
}

// Defined here, where the detached controller's type is complete: the header only declares it, and
// the unique_ptr needs the full type to delete it.
PlayerArea::~PlayerArea() = default;

// The controller stays after the viewer has gone back, so its existence alone does not mean that
// the viewer shows.
bool PlayerArea::detachedViewerShowing() const { return detachedViewerWC_ && detachedViewerWC_->isShowingViewer(); }

void PlayerArea::returnViewerToMainWindow() {
  if (detachedViewerWC_) detachedViewerWC_->returnViewer();
}

void PlayerArea::toggleFullScreenViewer() {
  // Tested before the file and the mode, so the viewer can be given back even when the file has
  // been closed or the mode changed meanwhile.
  if (detachedViewerShowing()) {
    detachedViewerWC_->returnViewer();
    return;
  }
  const bool hasVideo = state_.currentFile() && state_.currentFile()->hasVideo();
  if (state_.currentMode() != QBViewingModeCaptions || !hasVideo) return;
  if (!detachedViewerWC_) makeDetachedViewer();
  QScreen* screen = window_.screen();
  // A window may report no screen; the primary screen then takes its place.
  detachedViewerWC_->showFullScreenOnScreen(screen ? screen : QGuiApplication::primaryScreen());
}

// Runs once, guarded by the caller's null test: a second run would replace the controller and drop
// its handlers. The handlers look the other controllers up when they run.
void PlayerArea::makeDetachedViewer() {
  detachedViewerWC_ = std::make_unique<QBDetachedViewerWindowController>(QBDetachedViewerWindowController::MainWindowViews{
      window_.viewerView, window_.captionsView, window_.containerViewer, window_.viewerOverlayControls, &window_});
  QBDetachedViewerWindowController* wc = detachedViewerWC_.get();
  // Keys other than Escape go to the window's key handling, the focus proxy of its content, which
  // acts on the few keys it allows while the viewer shows (Space plays and pauses).
  if (QWidget* content = window_.centralWidget(); content && content->focusProxy()) wc->setKeyTarget(content->focusProxy());
  wc->setCaptionLayersScaleHandler([this](double scale) {
    if (!controllers_.captionsManager) return;
    controllers_.captionsManager->captionLayer()->setContentsScale(scale);
    // The live open captions render afresh at the new screen's pixels.
    if (auto* open = dynamic_cast<QBOpenCaptionMetalLayer*>(controllers_.captionsManager->openCaptionLayer())) {
      // The cast gives null when the open caption layer is of another kind; only the caption layer
      // above then gets the new scale. The scale is set before the invalidation, so that the
      // redraw finds it.
      open->setContentsScale(scale);
      open->invalidate();
    }
  });
  wc->setViewerResizedHandler([this](const QRectF& rect) {
    if (controllers_.captionsManager) controllers_.captionsManager->viewerResizedToVideoRect(rect);
  });
  // The control bar's buttons: in captions mode the caption steps, and play/pause.
  QBViewerOverlayControlsView* overlay = wc->overlayControls();
  // Turns a controller method into a slot. The inner lambda copies the method pointer, as the
  // parameter is gone when the button is pressed, and a press without a playback controller does
  // nothing.
  const auto act = [this](void (PlaybackController::*action)()) {
    return [this, action] {
      if (controllers_.playback) (controllers_.playback->*action)();
    };
  };
  QObject::connect(overlay, &QBViewerOverlayControlsView::previousCaptionPressed, wc,
                   act(&PlaybackController::buttonPressedNavigation1));
  QObject::connect(overlay, &QBViewerOverlayControlsView::playPausePressed, wc,
                   act(&PlaybackController::buttonPressedPlayPauseToggle));
  QObject::connect(overlay, &QBViewerOverlayControlsView::nextCaptionPressed, wc,
                   act(&PlaybackController::buttonPressedNavigation9));
  QObject::connect(overlay, &QBViewerOverlayControlsView::fullScreenButtonPressed, wc,
                   [this] { toggleFullScreenViewer(); });
  // Reads the playback controller once, as the viewer is made, unlike the buttons, which look it
  // up at each press.
  overlay->scrubBar()->setOwners(scrub::Owners{controllers_.playback, {}});
}

void PlayerArea::updateControlBarWithProportion(double proportion, bool isPlaying, const QString& timeText) {
  if (detachedViewerShowing()) detachedViewerWC_->updateControlBarWithProportion(proportion, isPlaying, timeText);
}

void PlayerArea::setViewerOverlayControlsHidden(bool hidden) { window_.viewerOverlayControls->setHidden(hidden); }

void PlayerArea::stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool playNormal) {
  if (controllers_.playback) controllers_.playback->stopSelectionPlaybackAndHidePlayerLayer(hide, playNormal);
}

void PlayerArea::hideSelectionPlayerLayer() { window_.viewerView->setSelectionSurfaceHidden(true); }

void PlayerArea::locateMediaToLastMediaTime(std::function<void()> completion) {
  // Without an open file the position is 0, the start.
  const qint64 ms = state_.currentFile() ? state_.currentFile()->lastMediaTime() : 0;
  if (controllers_.playback) {
    controllers_.playback->locateMediaFileToMilliseconds(ms, true, false, false, std::move(completion));
  } else {
    // Posted rather than called here, so the caller gets its completion after this call, as
    // something that happens later.
    MainQueue::post(&window_, std::move(completion));
  }
}

// A negative rate counts as playing too; only a rate of exactly 0 is stopped.
bool PlayerArea::playerIsPlaying() const { return controllers_.playback && controllers_.playback->playerRate() != 0; }

void PlayerArea::stopPlayback() {
  if (controllers_.playback) controllers_.playback->stopPlayback();
}

void PlayerArea::setPlayPauseEnabled(bool enabled) { window_.setPlayerReady(enabled); }
