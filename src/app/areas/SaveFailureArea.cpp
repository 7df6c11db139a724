/*
 * Opens the save-failure alert without blocking and keeps a guarded pointer to it, which turns
 * null when the box is deleted, so that a later change of texts then does nothing.
 */
#include "SaveFailureArea.h"

void SaveFailureArea::openSaveFailedAlert(const QString& message, const QString& informativeText,
                                          std::function<void()> closed) {
  QMessageBox* box = makeAlert_(QMessageBox::Critical, QStringLiteral("saveFailedAlert"), message, informativeText);
  box_ = box;
  QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)](int) {
    if (closed) closed();
  });
  box->open();
}

void SaveFailureArea::updateSaveFailedAlert(const QString& message, const QString& informativeText) {
  if (!box_) return;
  box_->setText(message);
  box_->setInformativeText(informativeText);
}
