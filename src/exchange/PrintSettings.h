#pragma once

#include "exchange/ExportDocument.h"

#include <QLocale>

// The print settings the whole application shares: the paper, which the Word and PDF exports and
// printing lay their pages out on. The window's side sets it from the default printer at launch; a
// paper chosen in the print dialog replaces it until the application quits.
class PrintSettings {
 public:
  PrintSettings() : paper_(defaultPaper(QLocale().measurementSystem())) {}
  const ExportPaper& paper() const { return paper_; }
  void setPaper(const ExportPaper& paper) { paper_ = paper; }

  // Without a printer: Letter where the US measurement system is used, A4 elsewhere.
  static ExportPaper defaultPaper(QLocale::MeasurementSystem system) {
    if (system == QLocale::ImperialUSSystem) return {612, 792};
    return {210 / 25.4 * 72, 297 / 25.4 * 72};
  }

 private:
  ExportPaper paper_;
};
