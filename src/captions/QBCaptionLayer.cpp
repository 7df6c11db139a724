/*
 * Turns a caption page into a picture. setNeedsDisplay() marks the layer and signals; whoever
 * shows it then calls displayIfNeeded(), which redraws the contents image through drawInContext().
 * From there drawCaptionPage() chooses the open or the closed renderer, and the dual preview goes
 * through it once per half, with the painter shifted. Closed lines are measured first, then laid
 * out in y-up coordinates, and each rectangle is flipped only as it is painted. Measuring and
 * painting must use the same font and runs, or the text will not fit its boxes.
 */
#include "captions/QBCaptionLayer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "captions/CaptionDisplayStyle.h"
#include "captions/CaptionLayerGeometry.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"

using captionlayer::flipped;

namespace {

// A caption line's styled text as measured and drawn: each run with its font.
struct MeasuredLine {
  QBAttributedText text;
  captionlayer::LineMetrics metrics;
};

// A run whose attributes hold no usable font falls back to the page font, so measuring and drawing
// agree on it.
QFont runFont(const QBAttributedRun& run, const QFont& base) {
  const QVariant font = run.attributes.value(QBFontAttributeName);
  return font.canConvert<QFont>() ? font.value<QFont>() : base;
}

MeasuredLine measure(const QBCaptionLine& line, const QFont& base) {
  MeasuredLine measured;
  // The base font travels as an attribute because the assembly derives the bold and italic fonts
  // of single words from it.
  measured.text = attributedAssembledWordsWithAttributes(line, QVariantMap{{QBFontAttributeName, base}});
  captionlayer::LineMetrics& m = measured.metrics;
  const QFontMetricsF baseMetrics(base);
  m.ascent = baseMetrics.ascent();
  m.descent = baseMetrics.descent();
  m.leading = baseMetrics.leading();
  for (const QBAttributedRun& run : measured.text.runs) {
    const QFontMetricsF metrics(runFont(run, base));
    m.width += metrics.horizontalAdvance(measured.text.text.mid(run.start, run.length));
    m.ascent = std::max(m.ascent, metrics.ascent());
    m.descent = std::max(m.descent, metrics.descent());
    m.leading = std::max(m.leading, metrics.leading());
  }
  return measured;
}

// Draws the runs from the top of a y-down rectangle, in white.
void drawText(QPainter& painter, const MeasuredLine& line, const QRectF& rect, const QFont& base) {
  painter.setPen(Qt::white);
  double x = rect.x();
  // The runs share one baseline, set by the tallest ascent, so runs in different fonts line up.
  const double baseline = rect.y() + line.metrics.ascent;
  for (const QBAttributedRun& run : line.text.runs) {
    const QFont font = runFont(run, base);
    const QString piece = line.text.text.mid(run.start, run.length);
    painter.setFont(font);
    painter.drawText(QPointF(x, baseline), piece);
    // This must be the same advance that measure() adds up, or the runs would drift from the
    // measured width.
    x += QFontMetricsF(font).horizontalAdvance(piece);
  }
}

// A panel flush with one edge of the layer, its two corners on the other side rounded.
QPainterPath panelPath(const QRectF& panel, bool roundRightCorners) {
  constexpr double kRadius = 10;
  QPainterPath rounded;
  // The rectangle is widened by the radius on its flush side, so the two corners there are rounded
  // outside the panel and cut off by the intersection. A panel from x 0 to 40 with rounded right
  // corners is built from -10 to 40, then clipped back to 0.
  rounded.addRoundedRect(panel.adjusted(roundRightCorners ? -kRadius : 0, 0, roundRightCorners ? 0 : kRadius, 0),
                         kRadius, kRadius);
  QPainterPath clip;
  clip.addRect(panel);
  return rounded.intersected(clip);
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// Shared by layoutCaptionPage() and drawClosedCaptionPage(), so the geometry handed out matches
// what is drawn. The metrics keep the order of the lines: index i means the same line in the
// result.
captionlayer::PageGeometry layoutMeasured(const std::vector<MeasuredLine>& measured, int32_t position, QSizeF bounds,
                                          const QRectF& region) {
  std::vector<captionlayer::LineMetrics> metrics;
  for (const MeasuredLine& line : measured) metrics.push_back(line.metrics);
  return captionlayer::layoutPage(metrics, position, bounds, region);
}

}  // namespace

QBCaptionLayer::QBCaptionLayer(const QBCaptionsManager* manager, QObject* parent) : QObject(parent), manager_(manager) {}

void QBCaptionLayer::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  emit hiddenChanged(hidden);
}

// The contents keep their old size until the next display(); a new frame does not mark the layer.
void QBCaptionLayer::setFrame(const QRectF& frame) {
  if (frame_ == frame) return;
  frame_ = frame;
  emit frameChanged(frame);
}

void QBCaptionLayer::setNeedsDisplay() {
  // Set before the signal, so a slot that calls displayIfNeeded() at once does draw.
  needsDisplay_ = true;
  emit displayNeeded();
}

void QBCaptionLayer::display() {
  // Cleared first, so a request made by a slot of contentsChanged survives for the next paint.
  needsDisplay_ = false;
  ++displayCount_;
  const double scale = std::max(1.0, contentsScale_);
  // Rounded up so that a fractional edge still gets a pixel: a frame 100.5 wide at scale 1.5 needs
  // 150.75 and gets 151.
  const QSize pixels(int(std::ceil(frame_.width() * scale)), int(std::ceil(frame_.height() * scale)));
  if (pixels.isEmpty()) {
    contents_ = QImage();
  } else {
    // The picture of the last page is drawn over again when nobody else holds it: a full-frame
    // image made anew for every page costs more than clearing it.
    if (contents_.size() != pixels || contents_.format() != QImage::Format_ARGB32_Premultiplied ||
        !contents_.isDetached()) {
      contents_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    // With the ratio set, the painter works in points, which is why drawInContext() gets the
    // frame's size and not the pixel size.
    contents_.setDevicePixelRatio(scale);
    // Needed in both cases: a reused image holds the last page and a new one holds undefined
    // pixels.
    contents_.fill(Qt::transparent);
    // The painter lives in this block so that it has finished with the image before
    // contentsChanged is emitted.
    QPainter painter(&contents_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawInContext(painter, frame_.size());
  }
  emit contentsChanged();
}

void QBCaptionLayer::displayIfNeeded() {
  if (needsDisplay_) display();
}

QBCaptionPagePtr QBCaptionLayer::singleCaptionPageToDraw() const {
  if (captionPage_) return captionPage_;
  return manager_ ? manager_->currentCaptionPage() : nullptr;
}

double QBCaptionLayer::fontSizeForBoundsSize(QSizeF size) const {
  return captionlayer::fontSizeForBoundsSize(size, viewerAspectMultiplier_);
}

bool QBCaptionLayer::isCaptionTypeOpen() const { return manager_ && manager_->isCaptionTypeOpen(); }
// Without a manager the limit is 0, which turns off both the over-length tint and the count
// columns.
int64_t QBCaptionLayer::maxCharactersPerLine() const { return manager_ ? manager_->maxCharsPerLine() : 0; }

void QBCaptionLayer::drawInContext(QPainter& painter, QSizeF bounds) {
  // Whole points keep the halves and the seam on whole coordinates: 1280.6 by 720.4 is laid out as
  // 1280 by 720.
  const double W = std::floor(bounds.width());
  const double H = std::floor(bounds.height());
  if (W <= 0 || H <= 0) return;
  const QSizeF size(W, H);

  if (displayMode_ == QBCaptionLayerDisplayModeDualPreview) {
    if (!topPreviewCaptionPage_ || !bottomPreviewCaptionPage_) return;
    // The top half takes the odd point: a height of 721 gives a bottom half of 360 and a top half
    // of 361. In y-up coordinates the top region is the one that starts at `half`.
    const double half = std::floor(0.5 * H);
    topPreviewCaptionBlockRect_ =
        drawDualPreviewPage(topPreviewCaptionPage_, topPreviewImage_, QRectF(0, half, W, H - half), painter, size);
    bottomPreviewCaptionBlockRect_ =
        drawDualPreviewPage(bottomPreviewCaptionPage_, bottomPreviewImage_, QRectF(0, 0, W, half), painter, size);
    // Painted last so that the seam, two points to either side of the middle, covers the edges of
    // both halves.
    painter.fillRect(flipped(QRectF(0, half - 2, W, 4), H), Qt::black);
    return;
  }

  const QBCaptionPagePtr page = singleCaptionPageToDraw();
  if (!page) return;
  drawCaptionPage(page, painter, size, QRectF(0, 0, W, H), displayMode_ == QBCaptionLayerDisplayModePageWithCounts, 0);
}

QRectF QBCaptionLayer::drawDualPreviewPage(const QBCaptionPagePtr& page, const QImage& frameImage,
                                           const QRectF& region, QPainter& painter, QSizeF bounds) {
  const double W = bounds.width();
  const double H = bounds.height();
  // The half shows the part of the frame where the page's row puts the caption.
  const int32_t row = page ? page->position() / 10 : 0;
  // The offset is the bottom of the visible part, in y-up coordinates. With H 720, a page at
  // position 21 is in row 2 and gets offset 360; in the bottom half (region y 0) the shift is
  // -360, which brings the frame's upper half down into view.
  const double offset = row == 2 ? 0.5 * H : row == 1 ? 0.25 * H : 0;
  const double shift = region.y() - offset;

  painter.save();
  // The clip is set before the translation, so it stays on the half while the frame and the
  // caption move beneath it.
  painter.setClipRect(flipped(region, H));
  // Up by `shift` in the layer's y-up coordinates is down the painter's y axis.
  painter.translate(0, -shift);
  if (frameImage.isNull()) {
    painter.fillRect(QRectF(0, 0, W, H), Qt::black);
  } else {
    painter.drawImage(QRectF(0, 0, W, H), frameImage);
  }
  QRectF block = drawCaptionPage(page, painter, bounds, QRectF(0, 0, W, H), true, 0);
  painter.restore();
  // The page was laid out for the unshifted frame, so its block has to follow the same shift: with
  // -360, a block at y 620 is reported at 260.
  if (!block.isNull()) block.translate(0, shift);
  return block;
}

QRectF QBCaptionLayer::drawCaptionPage(const QBCaptionPagePtr& page, QPainter& painter, QSizeF bounds,
                                       const QRectF& region, bool showsCount, int64_t /*layoutMode*/) {
  if (!page) return {};
  if (isCaptionTypeOpen()) {
    // Open captions show through their own layer; here only in the dual preview.
    if (displayMode_ != QBCaptionLayerDisplayModeDualPreview) return {};
    return drawOpenCaptionPage(page, painter, bounds);
  }
  return drawClosedCaptionPage(page, painter, bounds, region, showsCount);
}

QRectF QBCaptionLayer::drawOpenCaptionPage(const QBCaptionPagePtr& page, QPainter& painter, QSizeF bounds) {
  OpenCaptionEngine* engine = manager_ ? manager_->openLayoutEngine() : nullptr;
  if (!engine) return {};
  QRectF block;
  const QImage image = engine->newImageForCaptionPage(page, bounds, std::max(1.0, contentsScale_), block);
  if (!image.isNull()) painter.drawImage(QRectF(QPointF(0, 0), bounds), image);
  return block;
}

// Repeats the measuring of drawClosedCaptionPage() without painting; the conditions and the font
// of the two must stay in step.
captionlayer::PageGeometry QBCaptionLayer::layoutCaptionPage(const QBCaptionPage& page, QSizeF bounds,
                                                             const QRectF& region) const {
  const double S = fontSizeForBoundsSize(bounds);
  if (page.captionLines().isEmpty() || S < 1) return {};
  const QFont font = captionstyle::systemFont(S);
  std::vector<MeasuredLine> measured;
  for (const QBCaptionLinePtr& line : page.captionLines()) measured.push_back(measure(*line, font));
  return layoutMeasured(measured, page.position(), bounds, region);
}

QRectF QBCaptionLayer::drawClosedCaptionPage(const QBCaptionPagePtr& page, QPainter& painter, QSizeF bounds,
                                             const QRectF& region, bool showsCount) {
  const QList<QBCaptionLinePtr>& lines = page->captionLines();
  const double S = fontSizeForBoundsSize(bounds);
  // Nothing without lines, nor on a layer under 20 points high, which has no readable size.
  if (lines.isEmpty() || S < 1) return {};
  const double W = bounds.width();
  const double H = bounds.height();
  const QFont font = captionstyle::systemFont(S);
  const int64_t M = maxCharactersPerLine();

  std::vector<MeasuredLine> measured;
  std::vector<int64_t> lengths;
  for (const QBCaptionLinePtr& line : lines) {
    measured.push_back(measure(*line, font));
    // The count comes from assembledWords(), not from the styled text measured above.
    lengths.push_back(line->assembledWords().size());
  }
  const captionlayer::PageGeometry geometry = layoutMeasured(measured, page->position(), bounds, region);
  // A line of exactly M characters is within the limit: with M 32, 33 is the first length that is
  // tinted.
  const auto overLong = [&](size_t i) { return M > 0 && lengths[i] > M; };

  const QColor box(0, 0, 0, 128);
  const QColor issueBox = withAlpha(captionstyle::issueDarkTintColor(), 0.5);
  // The boxes are painted before the texts so that no box can cover the text of a neighbouring
  // line.
  for (size_t i = 0; i < measured.size(); ++i) {
    painter.fillRect(flipped(geometry.boxes[i], H), overLong(i) ? issueBox : box);
  }
  for (size_t i = 0; i < measured.size(); ++i) drawText(painter, measured[i], flipped(geometry.textRects[i], H), font);

  if (showsCount && M > 0) {
    const QFont countFont = captionstyle::monospacedDigitBoldFont(S);
    const QFontMetricsF countMetrics(countFont);
    // Room for two digits plus 10 points, rounded up: digits 15.2 wide make a column of 26.
    const double K = std::ceil(countMetrics.horizontalAdvance(QStringLiteral("00")) + 10);
    const double pad2 = std::ceil(std::abs(countMetrics.descent()) * 0.4);
    const captionlayer::CountColumns columns = captionlayer::countColumns(geometry, W, K, pad2);
    const QColor panel = QColor::fromRgbF(1, 1, 1, 0.75f);
    painter.fillPath(panelPath(flipped(columns.leftPanel, H), true), panel);
    painter.fillPath(panelPath(flipped(columns.rightPanel, H), false), panel);
    painter.setFont(countFont);
    for (size_t i = 0; i < measured.size(); ++i) {
      painter.setPen(overLong(i) ? captionstyle::issueTintColor() : QColor(Qt::black));
      const auto N = static_cast<long>(lengths[i]);
      const auto rest = static_cast<long>(captionlayer::remainingCharacters(M, lengths[i]));
      painter.drawText(flipped(columns.leftTextRects[i], H), Qt::AlignLeft | Qt::AlignTop, QString::asprintf("%2ld", N));
      painter.drawText(flipped(columns.rightTextRects[i], H), Qt::AlignRight | Qt::AlignTop,
                       QString::asprintf("%ld", rest));
    }
  }
  return geometry.blockRect();
}

#include "moc_QBCaptionLayer.cpp"
