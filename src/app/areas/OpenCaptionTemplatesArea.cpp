/*
 * Asks the user the questions that the template actions raise, and passes refreshes on to the
 * style panel and its template browser. The delete alert and the file panels are opened without
 * blocking: the call returns at once and the result comes later through the answer callback.
 * Export and import share one panel routine and differ in mode, object name and suggested file
 * name. The delete alert is a static method, so other areas can open the same alert with their own
 * alert maker.
 */
#include "OpenCaptionTemplatesArea.h"

#include <QFileDialog>
#include <QPushButton>

#include "app/MainWindow.h"
#include "opencaptions/QBOpenCaptionStyleControls.h"
#include "opencaptions/QBOpenCaptionTemplateBrowserViewController.h"
#include "platform/system/MainQueue.h"

namespace {

// A window-modal file panel for one JSON file; `answer` gets the path, or an empty one.
void runJsonPanel(QWidget* parent, QFileDialog::AcceptMode mode, const QString& objectName, const QString& fileName,
                  std::function<void(const QString&)> answer) {
  auto* panel = new QFileDialog(parent);
  panel->setObjectName(objectName);
  panel->setAcceptMode(mode);
  // Saving must accept a name that does not exist yet, while opening takes a file that is already
  // there.
  panel->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  panel->setNameFilter(QObject::tr("JSON (*.json)"));
  panel->setDefaultSuffix(QStringLiteral("json"));
  // Import passes no name, so nothing is selected beforehand.
  if (!fileName.isEmpty()) panel->selectFile(fileName);
  panel->setWindowModality(Qt::WindowModal);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  // A lambda's captures are const when it is called, so the callback sits behind a shared pointer
  // where it can be emptied. The exchange below clears it before calling it, so it runs at most
  // once.
  auto shared = std::make_shared<std::function<void(const QString&)>>(std::move(answer));
  QObject::connect(panel, &QFileDialog::finished, panel, [panel, shared](int result) {
    const QStringList chosen = panel->selectedFiles();
    // A cancelled panel gives an empty path even if a file was selected, so callers can take an
    // empty path as a refusal.
    const QString path = result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString();
    if (*shared) std::exchange(*shared, nullptr)(path);
  });
  panel->open();
}

}  // namespace

void OpenCaptionTemplatesArea::confirmDeleteTemplate(const QString& message, const QString& informativeText,
                                                     std::function<void(bool)> answer) {
  openDeleteAlert(makeAlert_, QStringLiteral("deleteOpenCaptionTemplateAlert"), message, informativeText, std::move(answer));
}

void OpenCaptionTemplatesArea::openDeleteAlert(const AlertMaker& makeAlert, const QString& objectName,
                                               const QString& message, const QString& informativeText,
                                               std::function<void(bool)> answer) {
  QMessageBox* box = makeAlert(QMessageBox::Warning, objectName, message, informativeText);
  // Clears the standard buttons, so that the box holds only the two added below.
  box->setStandardButtons(QMessageBox::NoButton);
  QPushButton* remove = box->addButton(QObject::tr("Delete"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box->addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
  // Return chooses Delete, while Escape chooses Cancel.
  box->setDefaultButton(remove);
  box->setEscapeButton(cancel);
  QObject::connect(box, &QMessageBox::finished, box, [box, remove, answer = std::move(answer)](int) {
    // The result comes from the button clicked, not from the finished code, so whatever ends the
    // box other than Delete answers false.
    if (answer) answer(box->clickedButton() == remove);
  });
  box->open();
}

void OpenCaptionTemplatesArea::chooseTemplateExportPath(const QString& fileName, std::function<void(const QString&)> answer) {
  runJsonPanel(&window_, QFileDialog::AcceptSave, QStringLiteral("exportOpenCaptionTemplatePanel"), fileName, std::move(answer));
}

void OpenCaptionTemplatesArea::chooseTemplateImportPath(std::function<void(const QString&)> answer) {
  runJsonPanel(&window_, QFileDialog::AcceptOpen, QStringLiteral("importOpenCaptionTemplatePanel"), QString(), std::move(answer));
}

// The alert is posted to the main queue, so this returns before the alert exists.
void OpenCaptionTemplatesArea::showTemplateFileRefusal(const QString& message) {
  // After the panel has gone, so that the alert is not stacked on a closing sheet.
  MainQueue::post(&window_, [this, message] {
    makeAlert_(QMessageBox::Warning, QStringLiteral("openCaptionTemplateFileAlert"), message, QString())->open();
  });
}

void OpenCaptionTemplatesArea::reloadTemplateBrowser() {
  // The browser may not have been made yet, and then there is nothing to reload.
  if (auto* browser = panel_.templateBrowser()) browser->reloadTemplates();
}

void OpenCaptionTemplatesArea::invalidateCachedThumbnail(const QString& uuid) {
  QBOpenCaptionTemplateBrowserViewController::invalidateCachedThumbnailForTemplateUUID(uuid);
}

void OpenCaptionTemplatesArea::refreshStylePanel() { panel_.refresh(); }
