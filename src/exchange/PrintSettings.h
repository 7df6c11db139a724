#pragma once

#include "exchange/ExportDocument.h"

#include <QLocale>

#include <functional>
#include <optional>

// The print settings the whole application shares: the paper, which the Word and PDF exports and
// printing lay their pages out on. The window's side gives the default printer's paper as a
// source, asked the first time the paper is needed (asking the printing system at launch would
// load its support into every start); a paper chosen in the print dialog replaces it until the
// application quits.
class PrintSettings {
 public:
  PrintSettings() : paper_(defaultPaper(QLocale().measurementSystem())) {}
  const ExportPaper& paper() const {
    if (source_) {
      const std::optional<ExportPaper> given = source_();
      source_ = nullptr;
      if (given) paper_ = *given;
    }
    return paper_;
  }
  void setPaper(const ExportPaper& paper) {
    source_ = nullptr;
    paper_ = paper;
  }
  // Where the paper comes from until one is set: none keeps the default below.
  void setPaperSource(std::function<std::optional<ExportPaper>()> source) { source_ = std::move(source); }

  // Without a printer: Letter where the US measurement system is used, A4 elsewhere.
  static ExportPaper defaultPaper(QLocale::MeasurementSystem system) {
    if (system == QLocale::ImperialUSSystem) return {612, 792};
    return {210 / 25.4 * 72, 297 / 25.4 * 72};
  }

 private:
  mutable ExportPaper paper_;
  mutable std::function<std::optional<ExportPaper>()> source_;
};
