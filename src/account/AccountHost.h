#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

// What the account logic asks of the window and of the other subsystems. The window implements it;
// tests give a fake. Every call is made on the main thread.
class AccountHost {
 public:
  virtual ~AccountHost() = default;

  // Screens.
  virtual void transitionToFiles() = 0;
  virtual void transitionToLogIn() = 0;
  virtual void animateLogIn() = 0;
  virtual void bringMainWindowToFront() = 0;

  // The account button: shown or hidden; its reset hides it, titles it "Loading… ▼" and removes
  // its tool tip; a refresh titles it from the account state.
  virtual void setAccountButtonShown(bool shown) = 0;
  virtual void resetAccountButton() = 0;
  virtual void refreshAccountButton() = 0;

  // The sign-in screen's profile completion.
  virtual void setPendingProvider(const QString& providerId, const QString& givenName, const QString& familyName) = 0;
  virtual void showProviderCompletionControls() = 0;

  // Alerts. `answer` gets true for "Log Out".
  virtual void confirmLogOut(const QString& message, const QString& informativeText,
                             std::function<void(bool logOut)> answer) = 0;
  virtual void showLoggedOutAlert(const QString& informativeText) = 0;
  virtual void showSettingsAlert(const QString& message, const QString& informativeText) = 0;
  virtual void closeSettingsWindow() = 0;
  virtual void showAccountClosedAlert(const QString& message, const QString& informativeText) = 0;

  // Word editing.
  virtual bool finishEditingIfNecessary() = 0;
  virtual void editWordsCancel() = 0;
  // The custom-words panel: whether it shows the account's words, and its rebuild.
  virtual bool viewAccountWords() = 0;
  virtual void refreshCustomWordsDisplay(bool animated) = 0;

  // The files list and presence.
  virtual void loadFiles() = 0;
  virtual void clearFilesList() = 0;  // the list emptied; its table reloaded on the next turn
  virtual void hideOpenFileControls() = 0;  // back-to-files button, file name and its badges
  virtual void userOnlineAdd() = 0;
  virtual void currentFileUserOnlineRemove(std::function<void()> done) = 0;
  // `done` runs once the user's presence entry is gone (at once when there is none).
  virtual void userOnlineRemoveAndTerminateApp(bool terminate, std::function<void()> done) = 0;
  virtual void evictAllSyncedTranscripts() = 0;
  virtual void deleteFirebaseCache() = 0;

  // The pending-files list.
  virtual void setPendingFilesEnabled(bool enabled) = 0;
  virtual void addPendingFiles(const QList<QUrl>& urls) = 0;
  virtual void clearPendingFiles() = 0;
  virtual void refreshPendingView() = 0;

  // The account's saved caption areas and open-caption templates.
  virtual void sortCaptionAreasUserAndRefreshStrip() = 0;
  virtual void sortOpenCaptionTemplatesUserAndRefresh() = 0;
  virtual void invalidateCachedThumbnail(const QString& templateUuid) = 0;

  // The account web site: a page in the user's browser, or the alert when it cannot be opened.
  virtual void openUrl(const QString& address) = 0;
  virtual void showAccountPageAlert(const QString& message, const QString& informativeText) = 0;

  virtual void setCrashReporterUser(const QString& uid) = 0;
  virtual void googleSignOut() = 0;
};
