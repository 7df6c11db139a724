#pragma once

#include "exchange/formats/FormatWriter.h"
#include "exchange/print/PrintLayout.h"

#include <QFont>

// The transcript's print layout as a PDF document: Qt's own PDF writer, so that the pages are
// measured and drawn with the text engine the screen uses. One page of the paper in the
// document's transcript each, 54-point margins, the pages at their own width.
class PdfWriter final : public FormatWriter {
 public:
  // `base`: the family the text is set in; the system font by default.
  PdfWriter();
  explicit PdfWriter(QFont base);
  QString extension() const override { return QStringLiteral("pdf"); }
  ExportBytes write(const ExportDocument& document) const override;

  // The layout `write` draws.
  PrintLayout layout(const ExportDocument& document) const;

  // Qt's writer gives every page box in whole points (A4 as 595 x 842); the box of `paper` is
  // written in its place where both take the same number of characters, so that the offsets of
  // the document stay true. Other documents are returned as they are.
  static QByteArray withExactMediaBox(QByteArray pdf, const ExportPaper& paper);

 private:
  QFont base_;
};
