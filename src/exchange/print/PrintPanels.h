#pragma once

#include "exchange/ExportDocument.h"
#include "exchange/ExportPanels.h"
#include "exchange/print/PrintLayout.h"

#include <QFont>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// One print: the pages laid out before the print dialog shows, for the paper known then, and the
// font they were measured in.
struct PrintJob {
  std::shared_ptr<const PrintLayout> layout;
  QFont font;
  ExportPaper paper;     // the paper the pages were laid out on; the print dialog starts on it
  QString documentName;  // the open file's name
};

// How a print ended.
struct PrintOutcome {
  bool accepted = false;  // the user accepted the print dialog
  ExportPaper paper;      // the paper chosen there
  QString error;          // why the pages could not be printed; empty when they were
};

// The windows of printing. The application shows its alert, print dialog and progress dialog;
// tests record the pages instead.
class PrintPanels {
 public:
  virtual ~PrintPanels() = default;
  // The modal alert "Print Transcript" with "Continue" and "Cancel", the options under its
  // message; `done` gets true on "Continue".
  virtual void runPrintAlert(const QList<ExportOptionRow>& options, std::function<void(bool proceed)> done) = 0;
  // The print dialog; once it is accepted the job's pages go to the chosen printer, each scaled to
  // its page width, with a progress dialog. `done` hears how it ended.
  virtual void print(const PrintJob& job, std::function<void(const PrintOutcome& outcome)> done) = 0;
};
