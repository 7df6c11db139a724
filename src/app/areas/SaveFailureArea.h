#pragma once

#include "app/state/SaveFailures.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>

// The alert that changes could not be saved, over the main window: critical, window-modal, opened
// without blocking; while it is open, later failures of the same burst change its texts.
class SaveFailureArea : public SaveFailureHost {
 public:
  using AlertMaker = std::function<QMessageBox*(QMessageBox::Icon icon, const QString& objectName,
                                                const QString& message, const QString& informativeText)>;

  explicit SaveFailureArea(AlertMaker makeAlert) : makeAlert_(std::move(makeAlert)) {}

  void openSaveFailedAlert(const QString& message, const QString& informativeText, std::function<void()> closed) override;
  void updateSaveFailedAlert(const QString& message, const QString& informativeText) override;

 private:
  AlertMaker makeAlert_;
  QPointer<QMessageBox> box_;
};
