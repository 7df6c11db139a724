#pragma once

#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <vector>

// Where the caption layer puts a page: the arithmetic of the layer without any drawing, so it can
// be checked on its own. Rectangles are in the layer's y-up coordinates (the origin at the bottom
// left, the top half of the layer is the band from half the height to the height); they are
// flipped only where they are painted.
namespace captionlayer {

// One typeset line as measured: typographic width, ascent, descent and leading.
struct LineMetrics {
  double width = 0;
  double ascent = 0;
  double descent = 0;
  double leading = 0;
};

// The text size for a layer: a twentieth of its height, a twenty-fifth for a portrait video (an
// aspect multiplier, height over width, above 1), rounded down.
double fontSizeForBoundsSize(QSizeF bounds, double aspectMultiplier);

// A line's box: its width plus twice the descent, its height ascent + twice the descent + leading,
// each rounded up, so the text sits inside with a margin of one descent.
QSizeF boxSizeForLine(const LineMetrics& line);

// Evens the widths of neighbouring boxes from the last line upward: a line takes the width of the
// slightly wider line nearest in width among the run of lines above it that stay within the
// tolerance of each other, or of the line below it. A result counts at once for the lines above.
void evenBoxWidths(std::vector<double>& widths, double tolerance);
// The tolerance of the evening: a seventy-second of the layer's width, rounded up.
double widthTolerance(double boundsWidth);

struct PageGeometry {
  std::vector<QRectF> boxes;      // one per line, top line first
  std::vector<QRectF> textRects;  // where each line's text is drawn
  double firstHeight = 0;         // h0: the height of the first box that is not 0
  QRectF blockRect() const;       // the union of the boxes; null without boxes
};

// Places the lines of a page at its position (10 x row + column) within the region: the rows in the
// band from 10 % to 90 % of the region's height, the columns at 10 % margins of the bounds' width.
PageGeometry layoutPage(const std::vector<LineMetrics>& lines, int32_t position, QSizeF bounds, QRectF region);

// The count columns beside the lines: for each line a label box at the left edge and one at the
// right edge (column width K, the line box's y and height), the rectangles the counts are drawn
// in, and the two panels behind them (the unions of the label boxes, raised at the bottom by pad2).
struct CountColumns {
  std::vector<QRectF> leftBoxes;
  std::vector<QRectF> rightBoxes;
  std::vector<QRectF> leftTextRects;
  std::vector<QRectF> rightTextRects;
  QRectF leftPanel;
  QRectF rightPanel;
};
CountColumns countColumns(const PageGeometry& page, double boundsWidth, double columnWidth, double pad2);

// The remaining characters of a line of N characters under the limit M, never below 0.
int64_t remainingCharacters(int64_t limit, int64_t length);

// Where a dual-preview gauge panel (324 x 46) goes in one half of the video: centred on the video
// horizontally and, vertically, in the larger free band of the half beside the caption block
// (the band above it on a tie); the whole half without a block. `block`, the half's lower and
// upper y and `video` are y-up; so is the result.
QRectF dualPreviewPanelFrame(const QRectF& block, double regionMinY, double regionMaxY, const QRectF& video);

// The top-left corner (y-down) of the open-caption preview label of the given size over the
// video's rectangle (y-down): centred, 10 points below the video's top edge.
QPointF previewLabelTopLeft(const QRectF& videoRect, QSizeF labelSize);

// A y-up rectangle in the y-down coordinates of a painter over a layer `height` high.
QRectF flipped(const QRectF& rect, double height);

}  // namespace captionlayer
