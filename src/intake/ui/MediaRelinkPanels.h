#pragma once

#include "intake/MediaRelinkController.h"

#include <QPointer>

class QFileDialog;
class QMessageBox;
class QWidget;

// The relink's open panel and sheets, window-modal on the window of `parent` (the audio panel's).
// Each is found by its object name: "relinkOpenPanel" and the sheet's own.
class MediaRelinkPanels : public MediaRelinkView {
 public:
  explicit MediaRelinkPanels(QWidget* parent) : parent_(parent) {}

  void runRelinkOpenPanel(const OpenPanel& panel, std::function<void(const QUrl&)> chosen) override;
  void showRelinkSheet(const mediarelink::Sheet& sheet, std::function<void(int button)> done) override;

  // The one showing now, if any.
  QFileDialog* openPanel() const;
  QMessageBox* sheet() const;

 private:
  QPointer<QWidget> parent_;
  QPointer<QFileDialog> openPanel_;
  QPointer<QMessageBox> sheet_;
};
