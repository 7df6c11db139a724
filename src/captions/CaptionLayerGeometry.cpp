/*
 * Turns measured caption lines into the rectangles of their boxes, texts and count labels.
 * layoutPage sizes a box per line, evens the widths, then stacks the boxes downward from the top
 * line. countColumns works on that result and pairs boxes with textRects by index, so the two
 * lists must stay equally long. The remaining functions are separate sums for the font size, the
 * preview panel and label, and the change between y-up and y-down.
 */
#include "captions/CaptionLayerGeometry.h"

#include <cmath>

namespace captionlayer {

double fontSizeForBoundsSize(QSizeF bounds, double aspectMultiplier) {
  // Single precision, as the size is a whole number of points anyway.
  const float height = static_cast<float>(bounds.height());
  // A landscape layer 1080 high gives 54; a portrait one 1920 high gives 76.8, cut to 76.
  return std::floor(aspectMultiplier > 1 ? height / 25.0f : height / 20.0f);
}

QSizeF boxSizeForLine(const LineMetrics& line) {
  // Text and margin are rounded up separately: a width of 200.3 with a descent of 8.2 gives 201 +
  // 17 = 218, where rounding the sum once would give 217.
  return QSizeF(std::ceil(line.width) + std::ceil(2 * line.descent),
                std::ceil(line.ascent + 2 * line.descent + line.leading));
}

double widthTolerance(double boundsWidth) { return std::ceil(boundsWidth / 72.0); }

void evenBoxWidths(std::vector<double>& w, double tolerance) {
  const double T = tolerance;
  const auto n = static_cast<int64_t>(w.size());
  for (int64_t i = n - 1; i >= 0; --i) {
    double best = 0;
    int64_t bestIndex = -1;
    const auto consider = [&](int64_t j) {
      const double D = w[i] - w[j];
      // D is negative when line j is wider, and the lowest D wins, so the line takes the widest
      // candidate that is less than T wider. With T = 20, widths 300, 310, 305 become 310, 310,
      // 310.
      if (-T < D && D <= 0 && D < best) {
        best = D;
        bestIndex = j;
      }
    };
    // The run of lines above that stay close to this line and to each other.
    for (int64_t j = i - 1; j >= 0; --j) {
      if (!(std::abs(w[i] - w[j]) < T && std::abs(w[j + 1] - w[j]) < T)) break;
      consider(j);
    }
    // The line below has already been evened, so a width can pass upward through several lines.
    if (i + 1 < n) consider(i + 1);
    if (best != 0) w[i] = w[bestIndex];
  }
}

QRectF PageGeometry::blockRect() const {
  QRectF block;
  for (const QRectF& box : boxes) block = block.isNull() ? box : block.united(box);
  return block;
}

PageGeometry layoutPage(const std::vector<LineMetrics>& lines, int32_t position, QSizeF bounds, QRectF region) {
  PageGeometry page;
  if (lines.empty()) return page;
  const double W = bounds.width();
  std::vector<QSizeF> sizes;
  std::vector<double> widths;
  for (const LineMetrics& line : lines) {
    sizes.push_back(boxSizeForLine(line));
    widths.push_back(sizes.back().width());
    if (page.firstHeight == 0) page.firstHeight = sizes.back().height();
  }
  evenBoxWidths(widths, widthTolerance(W));

  const double h0 = page.firstHeight;
  const double top = region.y() + 0.1 * region.height();
  const double B = 0.8 * region.height();
  const auto n = static_cast<double>(lines.size());
  const int32_t row = position / 10;
  const int32_t column = position % 10;
  // v is the bottom of the top line's box above the band's start. For a region from 0 to 1000, h0
  // = 50 and two lines, the top box starts at 850 for row 2 and ends at the band's upper edge, at
  // 500 for row 1 with the block centred on 500, and at 150 for row 0 with the last box on the
  // band's lower edge.
  double v = row == 2 ? B - h0 : row == 1 ? B * 0.5 + (n * 0.5 - 1) * h0 : (n - 1) * h0;

  // The text is inset by the descent of the last line measured.
  const double d = lines.back().descent;
  for (size_t i = 0; i < lines.size(); ++i) {
    const double bw = widths[i];
    const double bh = sizes[i].height();
    const double x = column == 0 ? 0.1 * W : column == 2 ? 0.9 * W - bw : (W - bw) * 0.5;
    const double y = top + v;
    v -= bh;
    page.boxes.emplace_back(x, y, bw, bh);

    const double tw = lines[i].width;
    const double tx = column == 0 ? x + d : column == 2 ? x + (bw - d) - tw : x + (bw - tw) * 0.5;
    // A descent of 8 in a region 1000 high lifts the text by 2 and lowers it by 5, so its
    // rectangle starts 3 below the box.
    const double ty = y + std::ceil(d * 0.25) - std::ceil(region.height() * 0.005);
    page.textRects.emplace_back(tx, ty, tw, h0);
  }
  return page;
}

CountColumns countColumns(const PageGeometry& page, double boundsWidth, double K, double pad2) {
  CountColumns c;
  const double W = boundsWidth;
  // Moves the bottom edge up by pad2 and keeps the top edge where it was.
  const auto raised = [pad2](const QRectF& r) { return QRectF(r.x(), r.y() + pad2, r.width(), r.height() - pad2); };
  for (size_t i = 0; i < page.boxes.size(); ++i) {
    const QRectF& box = page.boxes[i];
    const double ty = page.textRects[i].y();
    c.leftBoxes.emplace_back(0, box.y(), K, box.height());
    c.rightBoxes.emplace_back(W - K, box.y(), K, box.height());
    c.leftTextRects.emplace_back(5, ty, K - 10, page.firstHeight);
    c.rightTextRects.emplace_back(W - K + 5, ty, K - 10, page.firstHeight);
    c.leftPanel = c.leftPanel.isNull() ? raised(c.leftBoxes.back()) : c.leftPanel.united(raised(c.leftBoxes.back()));
    c.rightPanel = c.rightPanel.isNull() ? raised(c.rightBoxes.back()) : c.rightPanel.united(raised(c.rightBoxes.back()));
  }
  return c;
}

int64_t remainingCharacters(int64_t limit, int64_t length) {
  const int64_t remaining = limit - length;
  return remaining < 1 ? 0 : remaining;
}

QRectF dualPreviewPanelFrame(const QRectF& block, double lo, double hi, const QRectF& video) {
  if (!block.isNull() && !block.isEmpty()) {
    // For a half from 0 to 500 and a block from 100 to 200, 300 are free above and 100 below, so
    // lo becomes 200 and the panel starts at 350 - 23 = 327.
    if (hi - (block.y() + block.height()) >= block.y() - lo) {
      lo = block.y() + block.height();
    } else {
      hi = block.y();
    }
  }
  return QRectF(std::floor(video.x() + (video.width() - 324) * 0.5), std::floor(video.y() + (lo + hi) * 0.5 - 23), 324,
                46);
}

QPointF previewLabelTopLeft(const QRectF& videoRect, QSizeF labelSize) {
  // In y-up terms: the label's bottom at floor(maxY - h - 10) from the video's bottom.
  const double x = std::floor(videoRect.center().x() - 0.5 * labelSize.width());
  // Rounding down happens in y-up terms, so a fractional height widens the gap at the top: a video
  // 500.5 high leaves 10.5 above a label 30 high.
  const double yUp = std::floor(videoRect.height() - labelSize.height() - 10);
  return QPointF(x, videoRect.y() + videoRect.height() - yUp - labelSize.height());
}

// The same call with the same height also converts back.
QRectF flipped(const QRectF& rect, double height) {
  return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

}  // namespace captionlayer
