/*
 * Turns an export document into PDF bytes held in memory. `write` lays the transcript out, has
 * PrintPainter draw the pages through Qt's PDF writer into a buffer, then corrects the page boxes
 * in the finished bytes. One base font both measures and paints, so lines fit as measured. A step
 * that fails returns a message and no bytes.
 */
#include "exchange/print/PdfWriter.h"

#include "state/TextMetrics.h"
#include "exchange/print/PrintPainter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("AppDelegate", text); }

// Six decimals, as in `[0 0 595.000000 842.000000]`: the text has to match the writer's own
// spelling byte for byte, or withExactMediaBox finds nothing to replace.
QByteArray mediaBox(double width, double height) {
  return "/MediaBox [0 0 " + QByteArray::number(width, 'f', 6) + ' ' + QByteArray::number(height, 'f', 6) + ']';
}

}  // namespace

// The 12 does not decide the printed size: fontOfSize sets the size anew for each use.
PdfWriter::PdfWriter() : PdfWriter(TextMetrics::systemFontOfSize(12)) {}
PdfWriter::PdfWriter(QFont base) : base_(std::move(base)) {}

PrintLayout PdfWriter::layout(const ExportDocument& document) const {
  const ExportTranscript& transcript = document.transcript;
  const FontTextMeasurer measurer(base_);
  const PrintMetrics metrics =
      PrintMetrics::make(transcript.textSize, transcript.paper, transcript.lineFragmentPadding, measurer);
  return PrintLayout::build(transcript, document.fileName, metrics, measurer);
}

QByteArray PdfWriter::withExactMediaBox(QByteArray pdf, const ExportPaper& paper) {
  const QPageSize size(QSizeF(paper.width, paper.height), QPageSize::Point);
  const QSize whole = size.sizePoints();
  const QByteArray written = mediaBox(whole.width(), whole.height());
  const QByteArray exact = mediaBox(paper.width, paper.height);
  // 595.276 and 595 are equally long with six decimals, but 999.6 and its rounded 1000 are not,
  // and swapping those would move the bytes that the PDF's cross-reference table points to.
  if (written == exact || written.size() != exact.size()) return pdf;
  return pdf.replace(written, exact);
}

ExportBytes PdfWriter::write(const ExportDocument& document) const {
  const PrintLayout pages = layout(document);
  const ExportPaper& paper = document.transcript.paper;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    // One device unit a point, as the layout counts.
    writer.setResolution(72);
    writer.setCreator(document.productName);
    writer.setTitle(document.fileName);
    const QPageLayout pageLayout(QPageSize(QSizeF(paper.width, paper.height), QPageSize::Point),
                                 QPageLayout::Portrait,
                                 QMarginsF(PrintMetrics::kMargin, PrintMetrics::kMargin, PrintMetrics::kMargin,
                                           PrintMetrics::kMargin),
                                 QPageLayout::Point);
    if (!writer.setPageLayout(pageLayout)) return {{}, tr("The page size could not be set.")};
    QPainter painter;
    if (!painter.begin(&writer)) return {{}, tr("The PDF document could not be started.")};
    const QString failure = PrintPainter(pages, base_).paintPages(painter, writer);
    // Ended before either check, so the painter is closed even when painting failed; the painting
    // message then goes before a failed end.
    const bool ended = painter.end();
    if (!failure.isEmpty()) return {{}, failure};
    if (!ended) return {{}, tr("The PDF document could not be finished.")};
  }
  if (buffer.data().isEmpty()) return {{}, tr("The PDF document is empty.")};
  return {withExactMediaBox(buffer.data(), paper), {}};
}
