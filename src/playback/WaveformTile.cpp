#include "playback/WaveformTile.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBSMPTETime.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

std::shared_ptr<const WaveformTileSnapshot> WaveformTileSnapshot::fromState(const AppState& ad) {
  auto s = std::make_shared<WaveformTileSnapshot>();
  s->values = ad.waveformCombinedData();
  s->max = ad.waveformCombinedMax();
  s->count = std::clamp<int64_t>(ad.waveformCombinedSampleCount(), 0, s->values.size() / 4);
  if (const QBFilePtr& file = ad.currentFile()) {
    s->timecode = QBTimecodeFields::of(*file);
    s->videoFrameDuration = file->videoFrameDuration();
    s->durationMs = file->duration();
  }
  return s;
}

double WaveformTileSnapshot::pointsPerSecond() const {
  return qbtime::convertCMTimeToPoints(MediaTime::make(1, 1), videoFrameDuration);
}
int64_t WaveformTileSnapshot::pointsPerFrame() const { return qbtime::pointsPerFrame(videoFrameDuration); }

namespace waveformtile {
namespace {

constexpr double kLabelOffsetX = 8;
constexpr double kLabelBaselineY = 12;
constexpr double kLeftCull = -160;
constexpr double kRightCull = 4;

QFont labelFont() {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(20);
  font.setWeight(QFont::Normal);
  font.setStyleHint(QFont::Monospace);
  return font;
}

void addTicks(const WaveformTileSnapshot& s, double x0, double w, WaveformTilePlan& out) {
  const int64_t ppf = s.pointsPerFrame();
  uint32_t quanta = 0;
  bool drop = false;
  int64_t offset = 0;
  if (s.timecode.start.isValid()) {
    quanta = s.timecode.frameQuanta;
    drop = s.timecode.isDropFrame;
    const MediaTime& fd = s.timecode.frameDuration;
    if (fd.isNumeric() && fd.value >= 1)
      offset = s.timecode.start.convertScale(fd.timescale, MediaTime::Rounding::TowardZero).value / fd.value;
  } else if (s.videoFrameDuration.isNumeric() && s.videoFrameDuration.value > 0) {
    quanta = frameQuantaFromFrameDuration(s.videoFrameDuration);
  }
  if (quanta == 0 || ppf <= 0) return;
  const QBSMPTETime at = smpteTimeFromFrameCount(static_cast<int64_t>(std::floor(x0 / static_cast<double>(ppf))) + offset, quanta, drop);
  const int64_t S = int64_t(at.hours) * 3600 + at.minutes * 60 + at.seconds;
  for (int64_t n = std::max<int64_t>(S, 1) - 1; n <= S + 2; ++n) {
    QBSMPTETime t;
    t.hours = static_cast<int16_t>(n / 3600);
    t.minutes = static_cast<int16_t>((n / 60) % 60);
    t.seconds = static_cast<int16_t>(n % 60);
    t.frames = 0;
    // A drop-frame minute that is not a tenth starts at its first frame number that exists.
    if (drop && t.seconds == 0 && t.minutes % 10 != 0) t.frames = quanta == 60 ? 4 : 2;
    const int64_t f = frameCountFromSMPTETime(quanta, drop, t) - offset;
    if (f < 0) continue;
    if (qbtime::convertFramesToMilliseconds(f, s.videoFrameDuration) >= s.durationMs) continue;
    const double x = (static_cast<double>(f * ppf) - x0) * 2.0;
    if (x < kLeftCull || x > w + kRightCull) continue;
    out.ticks.append({x, f,
                      QString::asprintf("%02d:%02d:%02d", static_cast<int>(t.hours % 24), static_cast<int>(t.minutes),
                                        static_cast<int>(t.seconds))});
  }
}

}  // namespace

std::optional<WaveformTilePlan> plan(const WaveformTileSnapshot& s, double x0, double widthPts,
                                     double timelineHeightPts, double separatorY) {
  const double T = s.pointsPerSecond();
  if (!(T > 0) || s.values.isNull() || !(widthPts > 0)) return std::nullopt;
  WaveformTilePlan out;
  out.width = static_cast<int>(2.0 * T);
  out.height = static_cast<int>(2.0 * timelineHeightPts);
  if (out.width <= 0 || out.height <= 0 || out.width > 16384 || out.height > 16384) return std::nullopt;
  const double W = out.width;
  const double p = W / 50.0;
  const double q = p / 2.0;
  out.barWidth = q;
  out.baseline = (separatorY + 0.5) * 2.0;
  out.tickHeight = separatorY * 2.0;
  // The tile's values come from the exact points per value, T / 50. The bar width q matches it
  // only when 2T is whole: at 59.94 fps (T = 359.64) q is 7.19 against 7.1928, which would move
  // each tile's values later by 0.04 %, nearly three seconds by the end of a two-hour file.
  // Worked out in doubles with a millionth of a value to spare, so that a tile at n seconds starts
  // at value 50n even where n x T is not exact.
  const double pointsPerValue = T / 50.0;
  const int64_t first = static_cast<int64_t>(std::floor(x0 / pointsPerValue + 1e-6));
  int64_t last = static_cast<int64_t>(std::ceil((x0 + widthPts) / pointsPerValue - 1e-6));
  if (last >= s.count) last = s.count - 1;
  // A maximum of 0 (silence throughout, or nothing combined) draws no bars and divides by nothing.
  if (s.max > 0 && first >= 0 && first <= last) {
    const float* v = reinterpret_cast<const float*>(s.values.constData());
    const float k = static_cast<float>((50.0 / s.max) * ((out.height - out.baseline) / 50.0));
    const double b = out.baseline;
    for (int64_t r = 0; r <= last - first; ++r) {
      const int64_t i = first + r;
      const double x = static_cast<double>(r) * p + q / 2.0;
      const float h = v[i] * k;
      if (h > 0) out.bars.append(QLineF(x, b, x, b + h));
      if (i < last) {
        const float mid = (v[i] + v[i + 1]) * 0.5f * k;
        if (mid > 0) out.bars.append(QLineF(x + q, b, x + q, b + mid));
      }
    }
  }
  addTicks(s, x0, W, out);
  return out;
}

QRectF labelBounds(const WaveformTilePlan& plan, const WaveformTilePlan::Tick& tick) {
  const QFontMetricsF fm(labelFont());
  const double left = tick.x + kLabelOffsetX;
  const double baseline = plan.height - kLabelBaselineY;
  return QRectF(left - 2, baseline - fm.ascent() - 2, fm.horizontalAdvance(tick.label) + 4, fm.ascent() + fm.descent() + 4);
}

QImage render(const WaveformTilePlan& plan) {
  QImage image(plan.width, plan.height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The plan's y axis points up.
  const auto flip = [&](double y) { return plan.height - y; };
  const double W = plan.width;
  painter.fillRect(QRectF(0, flip(plan.baseline), W, plan.baseline), QColor(60, 60, 60));
  if (!plan.bars.isEmpty()) {
    // A vertical line with round caps is a rectangle with a half disc at each end. Bars never
    // overlap, so filling those shapes one by one looks as stroking the lines would, at a fraction
    // of the stroker's cost.
    const QColor bar(65, 65, 65);
    const double r = plan.barWidth / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(bar);
    for (const QLineF& line : plan.bars) {
      const double top = flip(line.y2());
      const double bottom = flip(line.y1());
      painter.fillRect(QRectF(line.x1() - r, top, plan.barWidth, bottom - top), bar);
      painter.drawChord(QRectF(line.x1() - r, top - r, plan.barWidth, plan.barWidth), 0, 180 * 16);
      painter.drawChord(QRectF(line.x1() - r, bottom - r, plan.barWidth, plan.barWidth), 180 * 16, 180 * 16);
    }
  }
  if (!plan.ticks.isEmpty()) {
    const QPen tickPen(QColor::fromRgbF(0.35f, 0.35f, 0.35f), 4, Qt::SolidLine, Qt::FlatCap);
    painter.setFont(labelFont());
    for (const auto& tick : plan.ticks) {
      painter.setPen(tickPen);
      painter.drawLine(QPointF(tick.x, flip(0)), QPointF(tick.x, flip(plan.tickHeight)));
      painter.setPen(QColor::fromRgbF(0.9f, 0.9f, 0.9f));
      painter.drawText(QPointF(tick.x + kLabelOffsetX, flip(kLabelBaselineY)), tick.label);
    }
  }
  painter.setPen(QPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f), 2, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(QPointF(0, flip(plan.tickHeight)), QPointF(W, flip(plan.tickHeight)));
  return image;
}

}  // namespace waveformtile
