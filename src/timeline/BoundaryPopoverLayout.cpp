/*
 * Pure geometry and text arithmetic for the popover: it keeps no state and asks nothing of a
 * window or the open file. A video size gives the thumbnail size, that size and a separation give
 * the whole layout, and a laid-out thumbnail in turn places its duration warning. The remaining
 * functions turn frame numbers into a fetch order and an offset text.
 */
#include "timeline/BoundaryPopoverLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace boundarypopover {

// The negated comparisons also turn away NaN sides. 1920 x 1080 gives 355.6, so 356 x 200; 1080 x
// 1920 gives 154.7, so 155 x 275. A square video counts as landscape.
QSizeF thumbnailSize(std::optional<QSizeF> uprightVideoSize) {
  if (!uprightVideoSize || !(uprightVideoSize->width() > 0) || !(uprightVideoSize->height() > 0)) {
    return {356, 200};
  }
  const double aspect = uprightVideoSize->width() / uprightVideoSize->height();
  const double height = aspect < 1 ? 275 : 200;
  return {std::round(aspect * height), height};
}

Layout layoutForSeparation(double separation, const QSizeF& thumbnail) {
  const double w = thumbnail.width();
  const double h = thumbnail.height();
  Layout l;
  // For 356 x 200 thumbnails at separation 0 the content is 722 x 256 and the thumbnails start at
  // y 256 - 51 - 200 = 5.
  l.content = QSizeF(2 * w + separation + 10, h + 56);
  const double contentWidth = l.content.width();
  // Laid out from the bottom (where the arrow stands), then turned to y down.
  auto fromBottom = [&](double x, double yUp, double width, double height) {
    return QRectF(x, l.content.height() - yUp - height, width, height);
  };
  l.leftThumbnail = fromBottom(5, 51, w, h);
  l.rightThumbnail = fromBottom(5 + w + separation, 51, w, h);
  l.offsetLabel = fromBottom(0, 24.5, contentWidth, 18);
  // Near the middle the gauges leave room for the offset: in that 722-point layout the left one
  // ends at 321 and the right one starts at 401. From a separation of 80 both limits give way and
  // each gauge is as wide as its thumbnail.
  l.leftGauge = fromBottom(5, 16, std::max(0.0, std::min(w, contentWidth / 2 - 45)), 30);
  const double rightX = std::max(contentWidth / 2 + 40, 5 + w + separation);
  l.rightGauge = fromBottom(rightX, 16, std::max(0.0, contentWidth - 5 - rightX), 30);
  return l;
}

bool isTopRowPosition(int32_t position) { return position >= 20 && position <= 22; }

QRectF durationLabelFrame(const QRectF& thumbnail, bool captionInTopRow) {
  const double x = std::round(thumbnail.x() + (thumbnail.width() - durationLabelSize.width()) / 2);
  // 6 points in from the thumbnail's bottom or top edge.
  const double y = captionInTopRow ? thumbnail.bottom() - 6 - durationLabelSize.height() : thumbnail.y() + 6;
  return QRectF(QPointF(x, std::round(y)), durationLabelSize);
}

// Frame 3 gives 2, 3, 0, 1, 4, 5, 6, 7, 8.
std::vector<int64_t> prefetchFrames(int64_t frame) {
  std::vector<int64_t> frames;
  if (frame > 0) frames.push_back(frame - 1);
  frames.push_back(frame);
  for (int64_t f = frame - 6; f <= frame - 2; ++f) {
    if (f >= 0) frames.push_back(f);
  }
  for (int64_t f = frame + 1; f <= frame + 5; ++f) frames.push_back(f);
  return frames;
}

QString offsetText(int64_t frames, const MediaTime& frameDuration) {
  int64_t rate = 25;
  if (frameDuration.isValid() && frameDuration.value > 0) {
    rate = std::llround(double(frameDuration.timescale) / double(frameDuration.value));
  }
  // A rate rounded to 0 would divide by zero below. At 1 the frames part stays 00.
  if (rate < 2) rate = 1;
  const int64_t n = std::llabs(frames);
  // The sign is written apart because the seconds can be 0: -12 frames at 25 is "-0:12", and -12 /
  // 25 alone would lose the minus.
  const char* sign = frames > 0 ? "+" : frames < 0 ? "-" : "";
  return QStringLiteral("%1%2:%3")
      .arg(QLatin1String(sign))
      .arg(n / rate)
      .arg(n % rate, 2, 10, QLatin1Char('0'));
}

}  // namespace boundarypopover
