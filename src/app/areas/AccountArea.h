#pragma once

class OpenCaptionLayoutControls;
class OpenCaptionTemplateActions;

#include "AreaControllers.h"
#include "account/AccountHost.h"

#include <QMessageBox>
#include <functional>

class AppState;
class QBAuthViewController;
class QBLogoSceneView;
class MainWindow;
class ViewingModeController;
class WindowAreas;

// The account's host in the running application: screens through the mode transitions, the
// toolbar's account button, the window's alerts, and presence and the files list through their
// controllers. Calls whose panel or subsystem is not built yet are left undone.
class AccountArea : public AccountHost {
 public:
  // Makes a window-modal alert with one "OK" button, not yet opened, that deletes itself when
  // dismissed.
  using AlertMaker = std::function<QMessageBox*(QMessageBox::Icon icon, const QString& objectName,
                                                const QString& message, const QString& informativeText)>;

  AccountArea(MainWindow& window, AppState& state, WindowAreas& areas, ViewingModeController& modes,
              AreaControllers controllers, AlertMaker makeAlert)
      : window_(window), state_(state), areas_(areas), modes_(modes), controllers_(controllers),
        makeAlert_(std::move(makeAlert)) {}

  // The settings window once it has been made (none before): the close-account flow that starts
  // there shows its sheets on it and closes it when the account is gone.
  void setSettingsWindow(std::function<QWidget*()> settingsWindow) { settingsWindow_ = std::move(settingsWindow); }

  void transitionToFiles() override;
  void transitionToLogIn() override;
  void animateLogIn() override;
  void bringMainWindowToFront() override;

  void setAccountButtonShown(bool shown) override;
  void resetAccountButton() override;
  void refreshAccountButton() override;
  // The account button's action: the account popover under the button, its one button logging out.
  void showAccountPopover(std::function<void()> logOut);

  // The sign-in screen's profile completion.
  void setPendingProvider(const QString& providerId, const QString& givenName, const QString& familyName) override;
  void showProviderCompletionControls() override;
  // The sign-in screen, which the window holds.
  QBAuthViewController* signInScreen() const;
  QBLogoSceneView* logoScene() const;

  void confirmLogOut(const QString& message, const QString& informativeText,
                     std::function<void(bool logOut)> answer) override;
  void showLoggedOutAlert(const QString& informativeText) override;
  void showSettingsAlert(const QString& message, const QString& informativeText) override;
  // There is no settings window yet.
  void closeSettingsWindow() override;
  void showAccountClosedAlert(const QString& message, const QString& informativeText) override;

  bool finishEditingIfNecessary() override;
  void editWordsCancel() override;
  // The custom-words panel, through word editing.
  bool viewAccountWords() override;
  void refreshCustomWordsDisplay(bool animated) override;

  void loadFiles() override;
  void clearFilesList() override;
  void hideOpenFileControls() override;
  void userOnlineAdd() override;
  void currentFileUserOnlineRemove(std::function<void()> done) override;
  void userOnlineRemoveAndTerminateApp(bool terminate, std::function<void()> done) override;
  void evictAllSyncedTranscripts() override;
  void deleteFirebaseCache() override;

  // The pending-files list, through intake.
  void setPendingFilesEnabled(bool enabled) override;
  void addPendingFiles(const QList<QUrl>& urls) override;
  void clearPendingFiles() override {}
  void refreshPendingView() override;
  void sortCaptionAreasUserAndRefreshStrip() override;
  void sortOpenCaptionTemplatesUserAndRefresh() override;
  void invalidateCachedThumbnail(const QString& uuid) override;
  // The user's open-caption templates, sorted and shown again after each change the observers
  // deliver.
  void setOpenCaptionTemplates(OpenCaptionTemplateActions* templates) { openCaptionTemplates_ = templates; }
  // The user's saved caption areas, likewise.
  void setCaptionAreas(OpenCaptionLayoutControls* areas) { captionAreas_ = areas; }

  void openUrl(const QString& address) override;
  void showAccountPageAlert(const QString& message, const QString& informativeText) override;

  // No crash reporter exists yet; the Google stand-in keeps no session to end.
  void setCrashReporterUser(const QString&) override {}
  void googleSignOut() override {}

 private:
  void setAccountButtonTitle(const QString& title);
  void openAlert(QMessageBox::Icon icon, const QString& objectName, const QString& message,
                 const QString& informativeText);

  OpenCaptionTemplateActions* openCaptionTemplates_ = nullptr;
  OpenCaptionLayoutControls* captionAreas_ = nullptr;
  MainWindow& window_;
  AppState& state_;
  WindowAreas& areas_;
  ViewingModeController& modes_;
  AreaControllers controllers_;
  AlertMaker makeAlert_;
  std::function<QWidget*()> settingsWindow_;
};
