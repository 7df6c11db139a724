/*
 * Carries out the account side's requests on the rest of the application: sign-in transitions, the
 * account button and its popover, alerts, and the files, cloud, editing and intake calls made
 * around signing in and out. Controllers may be absent, so each call that needs one tests its
 * pointer first. Without it an action is skipped, a question gets a fixed answer, and a completion
 * is run at once so that a chain of steps can go on. Alerts are opened without blocking, so
 * answers come back through callbacks.
 */
#include "AccountArea.h"

#include "opencaptions/OpenCaptionLayoutControls.h"
#include "opencaptions/OpenCaptionTemplateActions.h"
#include "opencaptions/QBOpenCaptionTemplateBrowserViewController.h"

#include "account/QBAuthViewController.h"

#include "account/AccountRules.h"
#include "intake/IntakeController.h"
#include "platform/auth/AuthClient.h"
#include "app/MainWindow.h"
#include "widgets/PanelViews.h"
#include "widgets/Popover.h"
#include "app/WindowPopovers.h"
#include "app/WindowAreas.h"
#include "app/shell/ViewingModeController.h"
#include "state/AppState.h"
#include "cloud/CloudController.h"
#include "cloud/FilesListController.h"
#include "cloud/SyncedTranscripts.h"
#include "transcript/WordEditingController.h"

#include <QDesktopServices>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <QToolButton>
#include <QUrl>

void AccountArea::transitionToFiles() { modes_.transitionToFiles(); }
void AccountArea::transitionToLogIn() { modes_.transitionToLogIn(); }
void AccountArea::animateLogIn() { modes_.animateLogIn(); }

// This only stores the three values in the sign-in view; showing the controls that complete the
// sign-in is a separate call.
void AccountArea::setPendingProvider(const QString& providerId, const QString& givenName, const QString& familyName) {
  window_.authView->setPendingProviderID(providerId);
  window_.authView->setPendingProviderGivenName(givenName);
  window_.authView->setPendingProviderFamilyName(familyName);
}

void AccountArea::showProviderCompletionControls() { window_.authView->showProviderCompletionControls(); }

QBAuthViewController* AccountArea::signInScreen() const { return window_.authView; }

QBLogoSceneView* AccountArea::logoScene() const { return window_.logoSceneView; }

void AccountArea::bringMainWindowToFront() {
  // raise() does not restore a minimised window, so that comes first. A window that is not
  // minimised skips showNormal() and so stays maximised if it was.
  if (window_.isMinimized()) window_.showNormal();
  window_.raise();
  window_.activateWindow();
}

void AccountArea::setAccountButtonShown(bool shown) { window_.accountButton->setVisible(shown); }

// The width is never less than the height: at a height of 28, a hint of 61 gives 61 by 28, and a
// hint of 20 gives a square of 28. The size depends on the text and style, so both are set before
// it is measured.
void AccountArea::setAccountButtonTitle(const QString& title) {
  QToolButton* button = window_.accountButton;
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setText(title);
  QPalette palette = button->palette();
  const QColor grey = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
  // Both text roles get the grey, so it shows whichever of them the style draws the button's text
  // with.
  palette.setColor(QPalette::ButtonText, grey);
  palette.setColor(QPalette::WindowText, grey);
  button->setPalette(palette);
  // The button fits its title; the toolbar places it again from its right edge.
  button->setFixedSize(std::max(button->height(), button->sizeHint().width()), button->height());
  if (window_.toolbarContainerSingle) window_.toolbarContainerSingle->relayout();
}

// The title goes through the same method as a real name, so the size and the toolbar layout are
// brought up to date as well.
void AccountArea::resetAccountButton() {
  window_.accountButton->hide();
  setAccountButtonTitle(accountrules::accountButtonTitle(QString(), QString()));
  window_.accountButton->setToolTip(QString());
}

// The test is for a null address, not an empty one: null leaves the tool tip alone, while an
// address that is empty but not null clears it.
void AccountArea::refreshAccountButton() {
  setAccountButtonTitle(accountrules::accountButtonTitle(state_.userFirstName(), state_.userLastName()));
  // At sign-out the reset removes the tool tip; an address not known yet leaves it as it is.
  if (!state_.userEmailAddress().isNull()) window_.accountButton->setToolTip(state_.userEmailAddress());
}

void AccountArea::showAccountPopover(std::function<void()> logOut) {
  WindowPopovers& popovers = window_.popovers();
  // A second press while the popover shows does nothing. The slot is emptied when a popover
  // closes, so the next press opens a new one.
  if (popovers.accountPopover()) return;
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("accountPopoverContent"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* button = new QPushButton(QObject::tr("Log Out"), content);
  button->setObjectName(QStringLiteral("logOutButton"));
  // Without this the button could take the keyboard focus from whatever had it before the popover
  // opened.
  button->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(button);
  // The content widget is the connection's context, so the stored callback goes away with it. A
  // click only calls logOut; it does not close the popover.
  QObject::connect(button, &QPushButton::clicked, content, [logOut = std::move(logOut)] {
    if (logOut) logOut();
  });
  QToolButton* anchor = window_.accountButton;
  Popover* popover = Popover::showRelativeToRect(anchor->rect(), anchor, Qt::BottomEdge, content);
  popover->setObjectName(QStringLiteral("accountPopover"));
  // Registering the popover is what makes the check at the top work, and what connects its closing
  // to the slot being cleared.
  popovers.setAccountPopover(popover);
}

// The answer arrives later through the callback, after this method has returned. The callback is
// called without a test, so it must not be empty.
void AccountArea::confirmLogOut(const QString& message, const QString& informativeText,
                                std::function<void(bool logOut)> answer) {
  QMessageBox* box = makeAlert_(QMessageBox::Warning, QStringLiteral("logOutConfirmation"), message, informativeText);
  // Cancel in place of the alert's "OK" (which this deletes), then "Log Out".
  box->setStandardButtons(QMessageBox::Cancel);
  QPushButton* logOut = box->addButton(QObject::tr("Log Out"), QMessageBox::AcceptRole);
  // Return therefore logs out, while Escape falls to Cancel.
  box->setDefaultButton(logOut);
  // The clicked button is compared because the number sent with finished is not a dependable
  // answer for a button added by hand. Escape counts as Cancel and gives false.
  QObject::connect(box, &QMessageBox::finished, box,
                   [box, logOut, answer = std::move(answer)](int) { answer(box->clickedButton() == logOut); });
  box->open();
}

// Returns as soon as the alert is open. Callers that need to know which button was pressed have to
// build their own box, as confirmLogOut() does.
void AccountArea::openAlert(QMessageBox::Icon icon, const QString& objectName, const QString& message,
                            const QString& informativeText) {
  makeAlert_(icon, objectName, message, informativeText)->open();
}

void AccountArea::showLoggedOutAlert(const QString& informativeText) {
  openAlert(QMessageBox::Information, QStringLiteral("loggedOutAlert"), QObject::tr("You have been logged out"),
            informativeText);
}

void AccountArea::showSettingsAlert(const QString& message, const QString& informativeText) {
  // Two things can be missing: the function that finds the settings window, and the window itself.
  // Both cases end as null and are treated like a hidden window.
  QWidget* settings = settingsWindow_ ? settingsWindow_() : nullptr;
  if (!settings || !settings->isVisible()) {
    openAlert(QMessageBox::Warning, QStringLiteral("settingsAlert"), message, informativeText);
    return;
  }
  // With settings as the parent, the sheet is attached to the window the user is working in. The
  // object name is the same as in the other branch, so the alert can be found by one name either
  // way.
  auto* box = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::Ok, settings);
  box->setObjectName(QStringLiteral("settingsAlert"));
  // Plain text keeps characters such as < in the message from being read as markup.
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(informativeText);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// The window is hidden, not closed, so it receives no close event and the same object can be shown
// again.
void AccountArea::closeSettingsWindow() {
  if (QWidget* settings = settingsWindow_ ? settingsWindow_() : nullptr) settings->hide();
}

void AccountArea::showAccountClosedAlert(const QString& message, const QString& informativeText) {
  openAlert(QMessageBox::Information, QStringLiteral("accountClosedAlert"), message, informativeText);
}

void AccountArea::showAccountPageAlert(const QString& message, const QString& informativeText) {
  openAlert(QMessageBox::Warning, QStringLiteral("accountPageAlert"), message, informativeText);
}

// Without an editing controller there is nothing to finish, so the answer is true and the caller
// can go on. Otherwise the controller's own answer is passed back.
bool AccountArea::finishEditingIfNecessary() {
  return controllers_.wordEditing ? controllers_.wordEditing->finishEditingIfNecessary() : true;
}

void AccountArea::editWordsCancel() {
  if (controllers_.wordEditing) controllers_.wordEditing->editWordsCancel();
}

// The files are loaded by the user's uid, so the current user has to be set before this call;
// without one nothing is loaded.
void AccountArea::loadFiles() {
  if (controllers_.filesList && state_.currentUser()) controllers_.filesList->loadFiles(state_.currentUser()->uid());
}

void AccountArea::clearFilesList() {
  if (controllers_.filesList) controllers_.filesList->stopFiles();
}

// These go through the toolbar's area, the same adapter the mode transitions are given. Only the
// controls are hidden; the open file stays open.
void AccountArea::hideOpenFileControls() {
  ToolbarArea& toolbar = areas_.toolbar();
  toolbar.setViewFilesButtonHidden(true);
  toolbar.setCurrentFileDisplayHidden(true);
  toolbar.setCurrentFileVersionDisplayHidden(true);
  toolbar.setCurrentFileCaptionTypeDisplayHidden(true);
}

void AccountArea::userOnlineAdd() {
  if (controllers_.cloud) controllers_.cloud->userOnlineAdd();
}

// done is run in both cases, by way of the cloud controller or directly here, so a caller can put
// its next step in it without asking whether there is a cloud controller.
void AccountArea::currentFileUserOnlineRemove(std::function<void()> done) {
  if (controllers_.cloud) controllers_.cloud->currentFileUserOnlineRemoveWithCallbackBlock(std::move(done));
  else if (done) done();
}

// terminate is meaningful only to the cloud controller. Without one, done is called right away,
// before this method returns, so the caller must be ready for that.
void AccountArea::userOnlineRemoveAndTerminateApp(bool terminate, std::function<void()> done) {
  if (controllers_.cloud) {
    controllers_.cloud->userOnlineRemoveAndTerminateApp(terminate, std::move(done));
  } else if (done) {
    done();
  }
}

void AccountArea::evictAllSyncedTranscripts() {
  if (controllers_.cloud) controllers_.cloud->syncedTranscripts().evictAllSyncedTranscripts();
}

void AccountArea::deleteFirebaseCache() {
  if (controllers_.filesList) controllers_.filesList->deleteFirebaseCache();
}

void AccountArea::refreshPendingView() {
  // The pending view listens for this request already (the intake controller's refresh).
  if (controllers_.cloud) emit controllers_.cloud->refreshPendingViewRequested();
}

void AccountArea::openUrl(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

// Without an editing controller the answer is false, the opposite of finishEditingIfNecessary(),
// where a missing controller gives true.
bool AccountArea::viewAccountWords() { return controllers_.wordEditing && controllers_.wordEditing->viewAccountWords(); }

void AccountArea::refreshCustomWordsDisplay(bool animated) {
  if (controllers_.wordEditing) controllers_.wordEditing->refreshCustomWordsDisplay(animated);
}

void AccountArea::setPendingFilesEnabled(bool enabled) {
  if (controllers_.intake) controllers_.intake->setPendingFilesEnabled(enabled);
}

void AccountArea::addPendingFiles(const QList<QUrl>& urls) {
  // The URLs are turned into file data first, because addFilesData() takes that form; both steps
  // belong to the same controller.
  if (controllers_.intake) controllers_.intake->addFilesData(controllers_.intake->createFileDataFromURLs(urls), -1);
}

// The caption areas and the templates below are reached through pointers of their own, not through
// controllers_, so they are tested separately.
void AccountArea::sortCaptionAreasUserAndRefreshStrip() {
  if (captionAreas_) captionAreas_->sortCaptionAreasUserAndRefreshStrip();
}

void AccountArea::sortOpenCaptionTemplatesUserAndRefresh() {
  if (openCaptionTemplates_) openCaptionTemplates_->sortOpenCaptionTemplatesUserAndRefresh();
}

// The call is static, so it works for the given template even when no template browser is open.
void AccountArea::invalidateCachedThumbnail(const QString& uuid) {
  QBOpenCaptionTemplateBrowserViewController::invalidateCachedThumbnailForTemplateUUID(uuid);
}
