#pragma once

#include "AreaControllers.h"
#include "cloud/PresenceHost.h"

#include <QMessageBox>
#include <functional>

class AppState;
class MainWindow;

// Presence's host in the running application: the viewing-only button and its explanation popover,
// the caption settings button, the "File access has changed" alert and the controls that follow
// the connection, through the window and the controllers.
class PresenceArea : public PresenceHost {
 public:
  using AlertMaker = std::function<QMessageBox*(QMessageBox::Icon icon, const QString& objectName,
                                                const QString& message, const QString& informativeText)>;

  PresenceArea(MainWindow& window, AppState& state, AreaControllers controllers, AlertMaker makeAlert,
               std::function<void(const QBFilePtr&)> reload, std::function<void()> refreshEditingOptions)
      : window_(window), state_(state), controllers_(controllers), makeAlert_(std::move(makeAlert)),
        reload_(std::move(reload)), refreshEditingOptions_(std::move(refreshEditingOptions)) {}

  void connectionStatusChanged() override;
  void viewingOnlyStatusShown(bool buttonShown, bool captionSettingsEnabled, bool refreshEditingButtons) override;
  bool viewingOnlyPopoverShown() const override;
  void showViewingOnlyPopover(const QString& text, int wrapWidth) override;
  void closeViewingOnlyPopover() override;
  void showFileAccessChangedAlert(const QString& message, const QString& informativeText,
                                  std::function<void()> ok) override;
  void reloadFile(const QBFilePtr& file) override;

 private:
  MainWindow& window_;
  AppState& state_;
  AreaControllers controllers_;
  AlertMaker makeAlert_;
  std::function<void(const QBFilePtr&)> reload_;
  std::function<void()> refreshEditingOptions_;
};
