#pragma once

#include <QMessageBox>
#include <functional>

#include "opencaptions/OpenCaptionTemplateActions.h"

class MainWindow;
class QBOpenCaptionStyleControls;

// The window's side of the template actions: the delete alert and the template file panels are
// window-modal sheets on the main window (the panels take JSON files only), a refused file is told
// in an alert once its panel has closed, and the style panel and its template browser follow the
// user's templates.
class OpenCaptionTemplatesArea : public OpenCaptionTemplateActionsHost {
 public:
  using AlertMaker = std::function<QMessageBox*(QMessageBox::Icon, const QString&, const QString&, const QString&)>;
  OpenCaptionTemplatesArea(MainWindow& window, QBOpenCaptionStyleControls& panel, AlertMaker makeAlert)
      : window_(window), panel_(panel), makeAlert_(std::move(makeAlert)) {}

  void confirmDeleteTemplate(const QString& message, const QString& informativeText,
                             std::function<void(bool)> answer) override;
  // A window-modal delete alert ("Delete" first, "Cancel"); `answer` gets true for Delete. The
  // saved areas' alert is the same.
  static void openDeleteAlert(const AlertMaker& makeAlert, const QString& objectName, const QString& message,
                              const QString& informativeText, std::function<void(bool)> answer);
  void chooseTemplateExportPath(const QString& fileName, std::function<void(const QString&)> answer) override;
  void chooseTemplateImportPath(std::function<void(const QString&)> answer) override;
  void showTemplateFileRefusal(const QString& message) override;
  void reloadTemplateBrowser() override;
  void invalidateCachedThumbnail(const QString& uuid) override;
  void refreshStylePanel() override;

 private:
  MainWindow& window_;
  QBOpenCaptionStyleControls& panel_;
  AlertMaker makeAlert_;
};
