/*
 * Carries out what a mode transition asks for by reading or writing AppState, changing the main
 * window, or calling a controller. Controllers can be handed over after construction, so each
 * method tests its pointer at the time of the call. Without the controller a request is dropped
 * and a question gets a neutral answer. Methods that take a completion still post it in that case,
 * because the transition waits for it to continue. The only object made here is the missing-media
 * alert, which the destructor removes if it is still open.
 */
#include "WindowModeHost.h"

#include "MainWindow.h"
#include "PanelViews.h"
#include "app/state/AppState.h"
#include "app/state/DefaultsKeys.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "transcript/SpeakersController.h"
#include "cloud/CloudController.h"
#include "cloud/FilesListController.h"
#include "cloud/FilesListRules.h"
#include "cloud/QBFilesViewController.h"
#include "model/QBFile.h"
#include "playback/PlaybackController.h"
#include "transcript/WordEditingController.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QStackedWidget>
#include <QToolButton>

// Starts with all controllers null, so requests that need one are skipped until setControllers()
// is called.
WindowModeHost::WindowModeHost(MainWindow& window, AppState& state) : WindowModeHost(window, state, Controllers()) {}

WindowModeHost::WindowModeHost(MainWindow& window, AppState& state, Controllers controllers)
    : window_(window), state_(state), controllers_(controllers) {}

int WindowModeHost::currentMode() const { return static_cast<int>(state_.currentMode()); }
// The cast checks no range, so the caller has to pass the number of an existing QBViewingMode
// value.
void WindowModeHost::storeCurrentMode(int mode) { state_.setCurrentMode(static_cast<QBViewingMode>(mode)); }
bool WindowModeHost::loadFileDoTransitionInProgress() const { return state_.loadFileDoTransitionInProgress(); }
void WindowModeHost::setLoadFileDoTransitionInProgress(bool value) { state_.setLoadFileDoTransitionInProgress(value); }
// The handle hides the file's type but shares its ownership: whoever keeps it keeps the file alive
// and can compare it later with the file then open.
std::shared_ptr<const void> WindowModeHost::currentFileHandle() const { return state_.currentFile(); }
OpenFileFacts WindowModeHost::currentFileFacts() const { return openFileFacts(state_); }
bool WindowModeHost::hasCurrentWord() const { return state_.currentWord() != nullptr; }
void WindowModeHost::setUserFilesStillToLoad(qint64 value) { state_.setUserFilesStillToLoad(value); }
void WindowModeHost::appendDebugCharacterEditing(const QString& text) { state_.appendDebugCharacterEditing(text); }
void WindowModeHost::setIsEditing(bool value) { state_.setIsEditing(value); }
// The mark belongs to the file, not to this host, so without an open file there is nothing to set.
void WindowModeHost::setHasLocatedToLastMediaTime() {
  if (state_.currentFile()) state_.currentFile()->setHasLocatedToLastMediaTime(true);
}

void WindowModeHost::refreshCurrentFileCaptionTypeBadge() {
  if (controllers_.captions) controllers_.captions->refreshCurrentFileCaptionTypeBadge();
}

// The controller gets the checked state the button has at this moment, so a change through
// setCaptionsButtonOn() has to come before this call.
void WindowModeHost::pressCaptionsButton() {
  if (controllers_.captions) controllers_.captions->buttonPressedCaptions(window_.captionsButton->isChecked());
}

void WindowModeHost::finishEditingIfNecessary() {
  if (controllers_.wordEditing) controllers_.wordEditing->finishEditingIfNecessary();
}

void WindowModeHost::updateViewingOnlyStatus() {
  if (controllers_.cloud) controllers_.cloud->updateViewingOnlyStatus();
}

void WindowModeHost::stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool playNormal) {
  if (controllers_.playback) controllers_.playback->stopSelectionPlaybackAndHidePlayerLayer(hide, playNormal);
}


// The time is in milliseconds since the epoch, taken from the system clock. Without an open file
// nothing is recorded.
void WindowModeHost::recordLastOpened() {
  if (state_.currentFile()) state_.currentFile()->setLastOpened(QDateTime::currentMSecsSinceEpoch());
}

// Any rate other than 0 counts as playing, so 0.5 gives true and 0 gives false. Without a playback
// controller the answer is false.
bool WindowModeHost::playerIsPlaying() const {
  return controllers_.playback && controllers_.playback->playerRate() != 0;
}

void WindowModeHost::stopPlayback() {
  if (controllers_.playback) controllers_.playback->stopPlayback();
}

void WindowModeHost::resetFocus() { window_.resetFocus(); }

void WindowModeHost::refreshCaptionButtons() {
  if (controllers_.captions) controllers_.captions->refreshCaptionButtons();
}

void WindowModeHost::updateSpeakerPopupsEnabledState() {
  if (controllers_.speakers) controllers_.speakers->updateSpeakerPopupsEnabledState();
}

// geometry() is measured in the coordinates of the captions view's parent, not of the screen, so
// the rectangle passed on is a place inside that parent.
void WindowModeHost::viewerResizedToVideoRect() {
  // The video's rectangle is where the captions view sits in the viewer.
  if (controllers_.captionsManager) controllers_.captionsManager->viewerResizedToVideoRect(window_.captionsView->geometry());
}

// The mode controller is the context object, so the connections end when it or the window goes.
// The host is captured by reference and has to outlive them. Gaining and losing the key window are
// handled alike, because the signal's flag is not passed on.
void WindowModeHost::connectWindow(MainWindow& window, ViewingModeController& modes, WindowModeHost& host) {
  QObject::connect(&window, &MainWindow::viewFilesButtonPressed, &modes,
                   [&modes](bool optionHeld) { modes.viewFilesButtonPressed(optionHeld); });
  QObject::connect(&window, &MainWindow::cancelOperationRequested, &modes, [&modes] { modes.cancelOperation(); });
  QObject::connect(&window, &MainWindow::keyWindowChanged, &modes, [&modes](bool) { modes.keyWindowChanged(); });
  QObject::connect(&window, &MainWindow::captionsButtonPressed, &modes, [&host] { host.pressCaptionsButton(); });
}

// The alert is a child of the window, not of this host, so it would otherwise stay after the host
// is gone. If it has closed and been deleted already, the guarded pointer is null and nothing is
// deleted twice.
WindowModeHost::~WindowModeHost() {
  if (missingMediaAlert_) delete missingMediaAlert_.data();
}

// This is the setting that the check box in showMissingMediaAlert() turns to false.
bool WindowModeHost::showMissingMediaWarning() const {
  return window_.defaults().boolForKey(DefaultsKeys::QBShowMissingMediaWarning);
}

qint64 WindowModeHost::defaultViewingMode() const {
  return window_.defaults().integerForKey(DefaultsKeys::QBDefaultViewingMode);
}

void WindowModeHost::selectTab(int index) { window_.selectTab(index); }
void WindowModeHost::setViewerOverlayControlsHidden(bool hidden) { window_.viewerOverlayControls->setHidden(hidden); }
void WindowModeHost::applyModeVisibility(const viewing::ModeVisibility& v) { window_.applyModeVisibility(v); }
void WindowModeHost::setNavigationButtons(bool captionsMode) { window_.setNavigationButtons(captionsMode); }
void WindowModeHost::setViewFilesButtonHidden(bool hidden) { window_.viewFilesButton->setHidden(hidden); }
void WindowModeHost::setViewMenuChecks(bool f, bool t) { window_.setViewMenuChecks(f, t); }
void WindowModeHost::setCurrentFileDisplay(const QString& name, const QString& tip) {
  window_.setCurrentFileDisplay(name, tip);
}
void WindowModeHost::setCurrentFileDisplayHidden(bool hidden) { window_.currentFileDisplay->setHidden(hidden); }
void WindowModeHost::setCurrentFileVersionDisplayHidden(bool hidden) {
  window_.currentFileVersionDisplay->setHidden(hidden);
}
void WindowModeHost::setCurrentFileCaptionTypeDisplayHidden(bool hidden) {
  window_.currentFileCaptionTypeDisplay->setHidden(hidden);
}
// Hiding leaves the checked state alone; setCaptionsButtonOn() sets that separately.
void WindowModeHost::setCaptionsButtonHidden(bool hidden) { window_.captionsButton->setHidden(hidden); }
void WindowModeHost::showCaptionsButton(const QString& toolTip) {
  // A state whose colours were never set (all zero) leaves the window's own brand colour.
  const QBColor& brand = state_.brandColor();
  // The default QColor is invalid, which lets the window tell "no colour given" from a real one.
  // Otherwise the four components go to fromRgbF(), which expects each in the range 0 to 1.
  window_.showCaptionsButton(toolTip, brand == QBColor{} ? QColor() : QColor::fromRgbF(static_cast<float>(brand.red),
                                                                                     static_cast<float>(brand.green),
                                                                                     static_cast<float>(brand.blue),
                                                                                     static_cast<float>(brand.alpha)));
}
// setChecked() makes a button emit toggled but not clicked, so a handler connected to clicked does
// not run. Use pressCaptionsButton() when the captions controller has to act as well.
void WindowModeHost::setCaptionsButtonOn(bool on) { window_.captionsButton->setChecked(on); }
void WindowModeHost::setCaptionSettingsButtonHidden(bool hidden) { window_.captionSettingsButton->setHidden(hidden); }
void WindowModeHost::setViewingOnlyButtonHidden(bool hidden) { window_.viewingOnlyButton->setHidden(hidden); }
void WindowModeHost::updateToolbarItems() { window_.updateToolbarItems(); }
void WindowModeHost::setCaptionsViewHidden(bool hidden) { window_.captionsView->setHidden(hidden); }

void WindowModeHost::hideCaptionPanels() { window_.hideCaptionPanels(); }

void WindowModeHost::setTimelineHidden(bool hidden) { window_.containerTimeline->setHidden(hidden); }

// Covers the navigation and word-step buttons only. Play and pause has its own switch in
// setPlayPauseEnabled(), so the two can differ.
void WindowModeHost::setTransportNavigationEnabled(bool enabled) {
  for (QToolButton* b : {window_.navigationButton1, window_.navigationButton2, window_.navigationButton8,
                         window_.navigationButton9, window_.previousWordButton, window_.nextWordButton}) {
    b->setEnabled(enabled);
  }
}

void WindowModeHost::setPlayPauseEnabled(bool enabled) { window_.setPlayerReady(enabled); }

void WindowModeHost::showMissingMediaAlert() {
  // A window-modal sheet; ticking the box turns the warning off for good.
  auto* box = new QMessageBox(QMessageBox::Critical, QString(),
                              QCoreApplication::translate("MainWindow", viewing::kMissingMediaMessage), QMessageBox::Ok,
                              &window_);
  box->setObjectName(QStringLiteral("missingMediaAlert"));
  box->setInformativeText(QCoreApplication::translate("MainWindow", viewing::kMissingMediaInformative));
  auto* suppress = new QCheckBox(QCoreApplication::translate("MainWindow", "Do not show this message again"), box);
  box->setCheckBox(suppress);
  box->setWindowModality(Qt::WindowModal);
  // The box frees itself once closed, which is why it is kept in a QPointer and not as a plain
  // pointer.
  box->setAttribute(Qt::WA_DeleteOnClose);
  UserDefaults& defaults = window_.defaults();
  // finished is sent however the box is closed, so a ticked box counts after Escape just as after
  // OK. The handler holds the window's defaults and not this host, so it does not depend on the
  // host's members.
  QObject::connect(box, &QMessageBox::finished, box, [suppress, &defaults](int) {
    if (suppress->isChecked()) defaults.setBool(DefaultsKeys::QBShowMissingMediaWarning, false);
  });
  // Only the latest alert is remembered; missingMediaAlert() and the destructor do not know of an
  // earlier one that is still open.
  missingMediaAlert_ = box;
  // open() returns at once instead of waiting for an answer, so the calling transition goes on
  // while the sheet is up.
  box->open();
}

// A window without a sign-in container gives 0, so a caller that derives a position from the width
// has to cope with that value.
double WindowModeHost::logInContainerWidth() const {
  return window_.containerLogIn ? window_.containerLogIn->width() : 0;
}

void WindowModeHost::applyLogInPose(const window::LogInPose& pose) { window_.applyLogInPose(pose); }

// The completion is what brings the form in, so it is handed to the main queue even though no logo
// moves here. Dropping it would leave the sign-in screen waiting.
void WindowModeHost::flyInLogo(std::function<void()> completion) {
  // The logo's own fly-in belongs to the sign-in view; without it the form follows at once.
  MainQueue::post(&window_, std::move(completion));
}

void WindowModeHost::animateLogInPose(const window::LogInPose& pose, int milliseconds) {
  window_.animateLogInPose(pose, milliseconds);
}

void WindowModeHost::focusSignInEmailField() { window_.authView->setFocus(Qt::OtherFocusReason); }

// The width is read at the time of the call, so the layout follows a resize only when this is
// called again.
void WindowModeHost::updateFilesLayout() {
  // The files area takes its large layout from a tab view 1660 points wide.
  window_.setFilesLayoutLarge(filesList::filesLayoutIsLarge(window_.tabView->width()));
}

// Without the list's controller the focus goes to the surrounding view, so the keyboard still
// moves into the files area.
void WindowModeHost::makeFilesTableFirstResponder() {
  if (controllers_.filesView)
    controllers_.filesView->setFocusOnTableView();
  else
    window_.filesView->setFocus(Qt::OtherFocusReason);
}

void WindowModeHost::scrollFilesListToTop() {
  if (controllers_.filesView) controllers_.filesView->scrollToTop();
}

// The reset goes through the view's controller alone; the files list controller is not told to
// drop or reload its files.
void WindowModeHost::resetFilesListToLoadingState() {
  if (controllers_.filesView) controllers_.filesView->refreshUI();
}

void WindowModeHost::sortFilesByLastOpened() {
  if (controllers_.filesList) controllers_.filesList->sortFilesByLastOpened();
}

// Needs both the list controller and an open file, since the status change is made through the
// list for that file.
void WindowModeHost::markCurrentFileVerified() {
  if (controllers_.filesList && state_.currentFile())
    controllers_.filesList->changeFile(state_.currentFile(), filesList::kStatusVerified, true);
}

// With a file last left at 12500 ms the player is sent to 12500, and without a file to 0. The
// completion is moved into exactly one of the two branches: the playback controller receives it,
// or it is posted here so that the transition does not stall when there is nothing to seek.
void WindowModeHost::locateMediaToLastMediaTime(std::function<void()> completion) {
  const qint64 ms = state_.currentFile() ? state_.currentFile()->lastMediaTime() : 0;
  if (controllers_.playback) {
    controllers_.playback->locateMediaFileToMilliseconds(ms, true, false, false, std::move(completion));
  } else {
    MainQueue::post(&window_, std::move(completion));
  }
}
