#pragma once

#include "exchange/print/PrintPanels.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QMessageBox;
class QPrinter;

// The window's side of printing: the "Print Transcript" alert (application-modal, the words
// pop-up under its message), the toolkit's print dialog and a progress dialog while the pages go
// out.
class PrintDialogs : public QObject, public PrintPanels {
 public:
  explicit PrintDialogs(QWidget* window, QObject* parent = nullptr);

  void runPrintAlert(const QList<ExportOptionRow>& options, std::function<void(bool)> done) override;
  void print(const PrintJob& job, std::function<void(const PrintOutcome&)> done) override;

  // The alert while it is open, else null.
  QMessageBox* alert() const;

  // The options under the alert's message: exactly 60 points high, at least 218 wide.
  static constexpr int kOptionsHeight = 60;
  static constexpr int kOptionsMinimumWidth = 218;

  // A printer set up for `job`: its paper, 54-point margins, the document's name.
  static void preparePrinter(QPrinter& printer, const PrintJob& job);
  // The paper a printer is set to, in points.
  static ExportPaper paperOf(const QPrinter& printer);

 private:
  QPointer<QWidget> window_;
  QPointer<QMessageBox> alert_;
};
