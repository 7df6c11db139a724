#pragma once

#include "exchange/ExportPanels.h"
#include "exchange/library/LibraryDropPanels.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QDialog;
class QFileDialog;
class QMessageBox;

// The options of one export as widgets: a grid of two equal columns, a pop-up with its title on
// the left, a check box in the right column, a label across both, each row shown only when its
// data says so. A control the user changes calls its row's `changed` with its new value.
class ExportOptionsView : public QWidget {
  Q_OBJECT

 public:
  ExportOptionsView(const QList<ExportOptionRow>& rows, double columnWidth, QWidget* parent = nullptr);
};

// The window's side of the exports: the save panel (the toolkit's own file dialog, window-modal on
// the main window, with the options under its file controls), the progress sheet and the critical
// alerts, and the alerts of a library drop, each opened without blocking.
class QBRelinkComplexClipsWC;

class ExportSheets : public QObject, public ExportPanels, public LibraryDropPanels {
  Q_OBJECT

 public:
  explicit ExportSheets(QWidget* window, QObject* parent = nullptr);

  void runSavePanel(const ExportSavePanelRequest& request, std::function<void(std::optional<QString>)> done) override;
  void runAlert(const ExportAlert& alert, std::function<void()> dismissed) override;
  std::shared_ptr<ExportProgressSheet> runProgressSheet(const ExportProgressRequest& request,
                                                        std::function<void()> buttonPressed) override;
  void beep() override;
  void runLibraryAlert(const librarydrop::Alert& alert, std::function<void(librarydrop::Action)> done) override;
  void runRelinkClipsSheet(const relinkclips::Request& request,
                           std::function<void(std::optional<std::vector<int>>)> done) override;
  // Where the relink sheet is kept while it is up (the state's `relinkComplexClipsWC`).
  void setRelinkSheetHolder(std::function<void(QBRelinkComplexClipsWC*)> holder) { relinkHolder_ = std::move(holder); }
  double naturalLabelWidth(const QString& text) const override;

  // The save panel and the alert while they are open, else null.
  QFileDialog* savePanel() const;
  QMessageBox* alert() const;
  QMessageBox* libraryAlert() const;
  QDialog* progressSheet() const;

  // The path a save panel's typed name stands for: the panel's folder joined with the name as
  // typed (quotes, wildcards and backslashes are characters of the name), the extension added
  // when the name does not end with it.
  static QString chosenPath(const QString& folder, const QString& typedName, const QString& extension);

 private:
  QPointer<QWidget> window_;
  QPointer<QFileDialog> savePanel_;
  // Where the last export was saved; every save panel opens there (Documents at first).
  QString lastFolder_;
  QPointer<QMessageBox> alert_;
  QPointer<QMessageBox> libraryAlert_;
  std::function<void(QBRelinkComplexClipsWC*)> relinkHolder_;
  QPointer<QDialog> progressSheet_;
};
