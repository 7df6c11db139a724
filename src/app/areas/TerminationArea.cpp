/*
 * Carries out the steps of quitting by passing each one to the service that owns it, and shows the
 * two critical alerts that can come up on the way. The services arrive through setServices after
 * construction and start out null, so until then the steps that need them do nothing. The window
 * and the alert maker are there from the start, so raising the window, reading its frame and
 * showing alerts don't depend on that call. Both alerts open without blocking.
 */
#include "TerminationArea.h"

#include "account/AccountController.h"
#include "app/MainWindow.h"
#include "state/LaunchRules.h"
#include "cloud/LocalFileData.h"
#include "intake/IntakeController.h"
#include "state/BeforeFileLeft.h"
#include "platform/auth/AuthClient.h"
#include "transcript/WordEditingController.h"

#include <QPushButton>

// A minimised window is restored first, because raising changes only the stacking order and would
// not bring it back on screen. Activating it last gives it the keyboard focus.
void TerminationArea::bringMainWindowToFront() {
  if (window_.isMinimized()) window_.showNormal();
  window_.raise();
  window_.activateWindow();
}

void TerminationArea::saveLocalDataAndThumbnailBeforeQuit() {
  if (services_.localData) services_.localData->saveLocalDataAndThumbnailBeforeQuit();
}

// The word edit is ended before the waiting changes run, so both reach the file while it is still
// open.
void TerminationArea::finishEditingIfNecessary() {
  if (services_.wordEditing) services_.wordEditing->finishEditingIfNecessary();
  // What waits to reach the open file (a colour series, a live style preview) is applied now.
  if (services_.beforeFileLeft) services_.beforeFileLeft->run();
}

void TerminationArea::resetUserDataAndTerminateApp(bool terminate) {
  if (services_.account) services_.account->resetUserDataAndTerminateApp(terminate);
}

// Goes through intake's refresh of the pending view; this class removes no file itself.
void TerminationArea::clearPendingFiles() {
  if (services_.intake) services_.intake->refreshPendingView();
}

void TerminationArea::showLoadingAlert(const QString& message) {
  makeAlert_(QMessageBox::Critical, QStringLiteral("quitLoadingAlert"), message, QString())->open();
}

// Returns as soon as the alert is open; the choice reaches answer later, when the box finishes.
// Only a click on Quit gives true, and closing the box in another way gives false.
void TerminationArea::showImportedFilesAlert(const QString& message, const QString& informativeText,
                                             std::function<void(bool quit)> answer) {
  QMessageBox* box = makeAlert_(QMessageBox::Critical, QStringLiteral("quitImportedFilesAlert"), message, informativeText);
  // "Quit" first and default, then "Cancel" in place of the alert's "OK".
  box->setStandardButtons(QMessageBox::NoButton);
  QPushButton* quit = box->addButton(QObject::tr("Quit"), QMessageBox::AcceptRole);
  box->addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
  box->setDefaultButton(quit);
  QObject::connect(box, &QMessageBox::finished, box,
                   [box, quit, answer = std::move(answer)](int) { answer(box->clickedButton() == quit); });
  box->open();
}

// Qt's geometry() leaves out the title bar and borders, so the string describes the inner
// rectangle of the window.
QString TerminationArea::windowFrameString() const { return LaunchRules::windowFrameString(window_.geometry()); }

void TerminationArea::removeAuthStateListener(quint64 handle) {
  if (services_.auth) services_.auth->removeStateDidChangeListener(handle);
}

void TerminationArea::signOut() {
  // A failure leaves the session kept; quitting goes on regardless.
  if (services_.auth) services_.auth->signOut();
}

void TerminationArea::deleteUserDataFromPrefs() {
  if (services_.account) services_.account->deleteUserDataFromPrefs();
}
