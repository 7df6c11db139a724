#pragma once

#include "app/shell/Termination.h"

#include <QMessageBox>
#include <functional>

class AccountController;
class BeforeFileLeft;
class IntakeController;
class LocalFileData;
class MainWindow;
class WordEditingController;
namespace auth {
class AuthClient;
}

// Quitting's host in the running application: the window's two critical sheets and frame, and the
// account, local data, word editing and pending list through their controllers. A controller not
// made (yet) leaves its call undone.
class TerminationArea : public TerminationHost {
 public:
  using AlertMaker = std::function<QMessageBox*(QMessageBox::Icon icon, const QString& objectName,
                                                const QString& message, const QString& informativeText)>;
  struct Services {
    AccountController* account = nullptr;
    auth::AuthClient* auth = nullptr;
    LocalFileData* localData = nullptr;
    WordEditingController* wordEditing = nullptr;
    IntakeController* intake = nullptr;
    BeforeFileLeft* beforeFileLeft = nullptr;
  };

  TerminationArea(MainWindow& window, AlertMaker makeAlert) : window_(window), makeAlert_(std::move(makeAlert)) {}
  void setServices(Services services) { services_ = services; }

  void bringMainWindowToFront() override;
  void saveLocalDataAndThumbnailBeforeQuit() override;
  void finishEditingIfNecessary() override;
  void resetUserDataAndTerminateApp(bool terminate) override;
  void clearPendingFiles() override;
  void showLoadingAlert(const QString& message) override;
  void showImportedFilesAlert(const QString& message, const QString& informativeText,
                              std::function<void(bool quit)> answer) override;
  QString windowFrameString() const override;
  void removeAuthStateListener(quint64 handle) override;
  void signOut() override;
  void deleteUserDataFromPrefs() override;

 private:
  MainWindow& window_;
  AlertMaker makeAlert_;
  Services services_;
};
