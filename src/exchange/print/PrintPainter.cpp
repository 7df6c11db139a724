#include "exchange/print/PrintPainter.h"

#include "transcript/QBRowText.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("AppDelegate", text); }

// The system yellow of favourite words.
const QColor kFavoriteYellow(255, 255, 0);
// Favourite bands reach this far beyond their words on each side.
constexpr double kFavoritePad = 2;

}  // namespace

PrintPainter::PrintPainter(const PrintLayout& layout, QFont base) : layout_(layout), fonts_(std::move(base)) {}

void PrintPainter::paintTag(QPainter& painter, const PrintTag& tag) const {
  const PrintMetrics& m = layout_.metrics();
  const double top = layout_.originYForSlot(tag.slot);
  const double h = m.lineHeight;
  QFont bold = fonts_.fontOfSize(m.textSize);
  bold.setBold(true);
  const QFontMetricsF metrics(bold);
  // The name is drawn at the line fragment padding: the tag reaches as far beyond it, or the
  // name's last letters would stand white on the page, unseen.
  const double w = tag.name.isEmpty() ? 1 : metrics.horizontalAdvance(tag.name) + 2 * m.lineFragmentPadding + 1;
  const double r = std::round(h * 0.2);

  // Drawn as the tag is described, y up from the tag's bottom, then turned onto the page.
  QPainterPath path;
  path.moveTo(w, 0);
  path.lineTo(r, 0);
  path.cubicTo(r, 0, 0, 0, 0, r);
  path.lineTo(0, h - r);
  path.cubicTo(0, h - r, 0, h, r, h);
  path.lineTo(w - r, h);
  path.cubicTo(w - r, h, w, h, w, h - r);
  path.lineTo(w, 0);
  path.closeSubpath();
  path.addRect(QRectF(10, 0, m.pageWidth - 10, 2));
  path.setFillRule(Qt::WindingFill);
  const QTransform up(1, 0, 0, -1, 0, top + h);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (tag.color) {
    const QBColor& c = *tag.color;
    painter.fillPath(up.map(path), QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
  }
  // The name's line box stands this far above the tag's bottom at the usual sizes.
  double lift = 0;
  if (m.textSize == 10) lift = 2.5;
  if (m.textSize == 12 || m.textSize == 16) lift = 4;
  painter.setFont(bold);
  painter.setPen(Qt::white);
  const double baseline = top + h - lift - metrics.descent();
  painter.drawText(QPointF(m.lineFragmentPadding, baseline), tag.name);
  painter.restore();
}

void PrintPainter::paintChunk(QPainter& painter, const PrintChunk& chunk) const {
  const PrintMetrics& m = layout_.metrics();
  const QFont font = fonts_.fontOfSize(m.textSize);
  const double top = layout_.originYForSlot(chunk.slot);
  const qsizetype count = chunk.lines.size();
  // The words' text view, in its own coordinates: the lines start 3 points below its top.
  const double viewHeight = double(count) * m.lineHeight + PrintMetrics::kTextViewExtra;
  const double timesX = m.pageWidth - m.timestampColumnWidth;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (qsizetype k = 0; k < count; ++k) {
    const PrintLine& line = chunk.lines.at(k);
    const double lineY = PrintMetrics::kTextInsetY + double(k) * m.lineHeight;
    if (!line.text.isEmpty()) {
      PrintLineLayout laid(line, font);
      // Favourite bands first, as the transcript view fills them, on the export grid.
      for (const PrintRun& run : line.favorites) {
        if (!laid.line.isValid() || run.length <= 0) continue;
        const double x1 = laid.line.cursorToX(int(run.start));
        const double x2 = std::min(laid.line.cursorToX(int(run.start + run.length)), laid.width());
        const QRectF piece(m.lineFragmentPadding + x1, lineY, std::max(0.0, x2 - x1), m.lineHeight);
        const QRectF band =
            QBRowText::backgroundBand(piece, kFavoritePad, m.lineHeight, viewHeight, count == 1, false);
        painter.fillRect(band.translated(0, top), kFavoriteYellow);
      }
      painter.setPen(textColor());
      laid.layout.draw(&painter, QPointF(m.lineFragmentPadding, top + lineY));
    }
    const QString& time = chunk.times.at(k);
    if (!time.isEmpty()) {
      // Right-aligned in the time stamp column, in grey.
      PrintLineLayout laid(PrintLine{time, {}, {}}, font);
      const double x = timesX + m.timestampColumnWidth - m.lineFragmentPadding - laid.width();
      painter.setPen(greyColor());
      laid.layout.draw(&painter, QPointF(x, top + lineY));
    }
  }
  painter.restore();
}

void PrintPainter::paintFooter(QPainter& painter, int pageNumber) const {
  const PrintMetrics& m = layout_.metrics();
  const double top = m.pageHeight - PrintMetrics::kFooterHeight;
  QFont bold = fonts_.fontOfSize(12);
  bold.setBold(true);
  painter.save();
  painter.fillRect(QRectF(0, top + 10, m.pageWidth, 1), greyColor());
  painter.setFont(bold);
  painter.setPen(greyColor());
  const QRectF nameRect(0, top + 14, m.pageWidth - 50, 20);
  painter.save();
  painter.setClipRect(nameRect);
  painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, layout_.fileName());
  painter.restore();
  painter.drawText(QRectF(m.pageWidth - 50, top + 14, 50, 20), Qt::AlignRight | Qt::AlignTop,
                   QString::number(pageNumber));
  painter.restore();
}

void PrintPainter::paintPage(QPainter& painter, int index) const {
  if (index < 0 || index >= layout_.pageCount()) return;
  const PrintPage& page = layout_.pages().at(index);
  for (const PrintTag& tag : page.tags) paintTag(painter, tag);
  for (const PrintChunk& chunk : page.chunks) paintChunk(painter, chunk);
  paintFooter(painter, page.number);
}

QString PrintPainter::paintPages(QPainter& painter, QPagedPaintDevice& device,
                                 const std::function<bool(int)>& pagePainted) const {
  const double pageWidth = layout_.metrics().pageWidth;
  // Fit to the page's width: another paper scales the pages rather than laying them out again.
  const double scale = pageWidth > 0 ? double(device.width()) / pageWidth : 1;
  for (int i = 0; i < layout_.pageCount(); ++i) {
    if (i > 0 && !device.newPage()) return tr("A new page could not be started.");
    painter.setTransform(QTransform::fromScale(scale, scale));
    paintPage(painter, i);
    if (pagePainted && !pagePainted(i + 1)) return tr("Printing was cancelled.");
  }
  return {};
}
