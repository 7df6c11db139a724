#pragma once

#include "exchange/ExportDocument.h"

#include <QLocale>

// The print settings the whole application shares; for now the paper, which the Word export
// lays its pages out on. The window's side sets it from the default printer at launch.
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
