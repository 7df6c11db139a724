/*
 * Forwards the sign-in screen's steps to the window, its logo scene, its form and its popovers,
 * keeping no state beyond the window reference.
 */
#include "SignInArea.h"

#include "account/QBAuthViewController.h"
#include "account/QBLogoSceneView.h"
#include "app/MainWindow.h"
#include "widgets/PanelViews.h"
#include "app/WindowPopovers.h"

#include <QLineEdit>

// The width is 0 while the log-in container does not exist.
double SignInArea::logInContainerWidth() const { return window_.containerLogIn ? window_.containerLogIn->width() : 0; }

void SignInArea::applyLogInPose(const window::LogInPose& pose) { window_.applyLogInPose(pose); }

void SignInArea::resetLogoToStart() { window_.logoSceneView->resetToStart(); }

void SignInArea::flyInLogo(std::function<void()> completion) {
  window_.logoSceneView->flyInWithCompletion(std::move(completion));
}

void SignInArea::animateLogInPose(const window::LogInPose& pose, int milliseconds) {
  window_.animateLogInPose(pose, milliseconds);
}

// With this focus reason a line edit does not select its text, as it would after Tab.
void SignInArea::focusSignInEmailField() { window_.authView->emailTextField->setFocus(Qt::OtherFocusReason); }

void SignInArea::closeAccountPopover() { window_.popovers().closeAccountPopover(); }
