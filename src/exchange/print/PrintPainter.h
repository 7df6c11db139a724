#pragma once

#include "exchange/print/PrintLayout.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPainter;

// Draws the pages of a print layout: the speaker tags, the favourite bands, the words and the
// time stamps of each chunk, and the footer. The text is set in `base` (the font the layout was
// measured with) at the layout's size.
class PrintPainter {
 public:
  PrintPainter(const PrintLayout& layout, QFont base);

  // Draws page `index` (from 0) with its top left at the painter's origin, one unit a point.
  void paintPage(QPainter& painter, int index) const;
  // Draws every page on `device` through `painter` (begun on it), a new page before each but the
  // first, each scaled to the device's page width. `pagePainted` hears of each page done and may
  // stop the job by answering false. Returns why the pages could not be drawn, empty on success.
  QString paintPages(QPainter& painter, QPagedPaintDevice& device,
                     const std::function<bool(int pagesDone)>& pagePainted = {}) const;

  static QColor textColor() { return Qt::black; }
  static QColor greyColor() { return QColor::fromRgbF(0.5f, 0.5f, 0.5f); }

 private:
  void paintTag(QPainter& painter, const PrintTag& tag) const;
  void paintChunk(QPainter& painter, const PrintChunk& chunk) const;
  void paintFooter(QPainter& painter, int pageNumber) const;

  const PrintLayout& layout_;
  FontTextMeasurer fonts_;
};
