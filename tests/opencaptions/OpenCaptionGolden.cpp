/*
 * Draws each built-in caption style at a few chosen instants, compares pictures pixel by pixel and
 * lays them out on a labelled sheet. For each style, a fixture is parsed, opened, timed and baked,
 * and one bake then serves all its instants through different frame states. The kernel switch is
 * shared state outside the bake, so it is set before each draw and put back on afterwards. The
 * same difference measure decides whether a picture without kernels is worth keeping and feeds the
 * tolerance check.
 */
#include "OpenCaptionGolden.h"

#include "CaptionFixture.h"
#include "OpenLayoutDump.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "opencaptions/QBOpenCaptionKernels.h"
#include "opencaptions/QBOpenCaptionRenderer.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTiming.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace opencaptiongolden {

namespace {

const QSizeF kFrame(1280, 720);

// Two speaker-labelled lines on the first page in every line style; the fourth word is emphasised.
const QByteArray kFixture = R"({"file": {"caption_type": "open", "frame_rate": 25, "speaker_mode": "name"},
    "settings": {"max_lines_per_page": 2},
    "speakers": [{"uuid": "anna", "name": "Anna", "hide_in_captions": false}],
    "ranges": [{"speaker": "anna", "start": 0}],
    "word_ms": 400, "gap_ms": 50,
    "text": "Every bright quay glows while jumpy waves roll in from the harbour tonight."})";
// Counted from zero in the fixture's word list: Every, bright, quay, glows.
constexpr int kEmphasisedWord = 3;

// Decides whether a style gets more than its rest picture. The vertical emphasis scale counts only
// when it isn't linked to the horizontal one, and scales within 1e-4 of 1 count as unchanged.
bool animated(const QBOpenCaptionTemplate& t) {
  return t.showDurationMs() > 0 || t.hideDurationMs() > 0 || std::abs(t.emphasisScaleX() - 1) > 1e-4 ||
         (!t.emphasisScaleLinked() && std::abs(t.emphasisScaleY() - 1) > 1e-4) || t.emphasisGlow() > 0 ||
         t.motionHorizontal() != 0 || t.motionVertical() != 0 || t.motionScale() != 0;
}

struct Moment {
  const char* name;
  std::optional<int64_t> ms;  // none: at rest, without timing
};

// The instants of a timed page: the middle of its show, the emphasised word's peak, the middle
// of its hide.
std::vector<Moment> momentsOf(const QBOpenCaptionPageTiming& timing, const QString& emphasised) {
  std::vector<Moment> moments;
  moments.push_back({"mid-show", (timing.showStartMs + timing.showEndMs) / 2});
  // The first millisecond at which the word's emphasis reaches one half is taken. A word without
  // timing, or one that never gets that far, adds no emphasis moment.
  if (const QBOpenCaptionWordTiming* w = timing.wordTimings.find(emphasised)) {
    for (int64_t ms = timing.showStartMs; ms <= timing.hideEndMs; ++ms) {
      if (w->emphasisProgressAtMilliseconds(ms) >= 0.5) {
        moments.push_back({"emphasis", ms});
        break;
      }
    }
  }
  moments.push_back({"mid-hide", (timing.hideStartMs + timing.hideEndMs) / 2});
  return moments;
}

QImage draw(const QBOpenCaptionPageBake& bake, const QBOpenCaptionFrameState& state, const QBOpenCaptionTemplate& t) {
  const QBOpenCaptionImage picture = QBOpenCaptionRenderer::imageForBake(&bake, &state, &t, kFrame);
  return picture.toFrame(kFrame.toSize());
}

}  // namespace

std::vector<Render> renders(QString* error) {
  std::vector<Render> out;
  for (const QBOpenCaptionTemplatePtr& style : QBOpenCaptionTemplate::builtInTemplates()) {
    // A fresh file for every style: installing a fixture makes its words the file's.
    const auto fixture = captionfixture::parseFixture(kFixture, error);
    // On a parse failure the renders gathered so far are returned, so a caller can't take a
    // non-empty list as success.
    if (!fixture) return out;
    const QBWordPtr word = fixture->words.at(kEmphasisedWord);
    // The emphasis is set before the pages and their timing are made, and both have to exist
    // before the page's timing is read below.
    word->setEmphasis(true);
    openlayoutdump::OpenFixtureFile open(*fixture, style, kFrame.height() / kFrame.width());
    const auto pages = open.pages();
    if (pages.empty()) continue;
    open.side.recomputeTimingForCaptionPages(pages);
    const QBCaptionPagePtr& page = pages.front();
    const QBOpenCaptionPageBakePtr bake = open.side.openRenderer().bakeCaptionPage(*page, *style, kFrame);
    if (!bake) continue;

    // Every baked style gets a rest picture. The timed moments are added only when it is animated
    // and the page has a timing.
    std::vector<Moment> moments{{"rest", std::nullopt}};
    if (animated(*style) && page->openTiming()) {
      for (const Moment& m : momentsOf(*page->openTiming(), word->uuid())) moments.push_back(m);
    }
    for (const Moment& m : moments) {
      const QBOpenCaptionFrameState state =
          m.ms ? bake->frameStateWithTiming(page->openTiming().get(), *m.ms) : bake->frameStateWithTiming(nullptr, 0);
      const QString base = QStringLiteral("%1.%2").arg(style->uuid(), QString::fromLatin1(m.name));
      openCaptionKernels::setAvailable(true);
      const QImage withKernels = draw(*bake, state, *style);
      out.push_back({base + QStringLiteral(".png"), withKernels});
      // Without kernels at rest and mid-show, where that changes the picture.
      if (QByteArrayView(m.name) != "rest" && QByteArrayView(m.name) != "mid-show") continue;
      openCaptionKernels::setAvailable(false);
      const QImage without = draw(*bake, state, *style);
      openCaptionKernels::setAvailable(true);
      // Here the picture with kernels is the reference. The second one is kept only if some
      // channel differs by more than 2, the same limit that difference() uses to count a pixel as
      // off.
      if (difference(without, withKernels).largest > 2) out.push_back({base + QStringLiteral(".kernels-off.png"), without});
    }
  }
  return out;
}

Difference difference(const QImage& actual, const QImage& expected) {
  // Two null images have equal sizes, so the null test is what makes them fail. It also keeps the
  // pixel count below from being zero.
  if (actual.size() != expected.size() || actual.isNull()) return {1, 255};
  // Both sides take one format, so pixels can be compared as whole 32-bit values. Premultiplying
  // also drops any colour held under full transparency.
  const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage b = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int64_t off = 0;
  int largest = 0;
  // Only the pixels' own bytes are compared, not padding that a scan line may have at its end.
  const size_t rowBytes = size_t(a.width()) * sizeof(QRgb);
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    // Most of a frame is the same clear rows in both: only rows that differ are read pixel by pixel.
    if (std::memcmp(ra, rb, rowBytes) == 0) continue;
    for (int x = 0; x < a.width(); ++x) {
      if (ra[x] == rb[x]) continue;
      const int d = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                              std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
      largest = std::max(largest, d);
      if (d > 2) ++off;
    }
  }
  return {double(off) / (double(a.width()) * a.height()), largest};
}

// Both limits must hold. A 1280 × 720 picture has 921600 pixels, so up to 921 may be off by more
// than 2, but one channel off by 33 fails it.
bool withinTolerance(const Difference& d) { return d.shareOff <= 0.001 && d.largest <= 32; }

QImage contactSheet(const std::vector<Render>& renders) {
  // Captions sit in the lower half of the frame: each cell shows that half at three eighths.
  constexpr int kColumns = 4;
  // Three eighths of the 1280 × 360 half shown: 480 × 135.
  const QSize cell(480, 135);
  constexpr int kLabel = 18;
  const QRect shown(0, 360, 1280, 360);
  // Rounds up, so a last row that is only partly filled still gets its space: 9 renders take 3
  // rows.
  const int rows = int((renders.size() + kColumns - 1) / kColumns);
  // At least one row is kept, so an empty list still gives a valid image of 1920 × 153.
  QImage sheet(kColumns * cell.width(), std::max(1, rows) * (cell.height() + kLabel),
               QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(32, 32, 36));
  QPainter painter(&sheet);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QFont font = painter.font();
  font.setPixelSize(12);
  painter.setFont(font);
  for (size_t i = 0; i < renders.size(); ++i) {
    // Cells fill from left to right, then down. Render 5 goes to column 1 of row 1, at (480, 153).
    const QPoint at(int(i % kColumns) * cell.width(), int(i / kColumns) * (cell.height() + kLabel));
    const QRect frame(at, cell);
    // A mid-grey ground with a lighter band, so that light and dark captions both show.
    painter.fillRect(frame, QColor(96, 104, 116));
    painter.fillRect(QRect(at.x(), at.y() + cell.height() * 3 / 4, cell.width(), cell.height() / 4),
                     QColor(170, 176, 184));
    // The pictures have a clear ground, so the fills have to be painted first to show through.
    painter.drawImage(frame, renders[i].image, shown);
    painter.setPen(Qt::white);
    painter.drawText(QRect(at.x() + 4, at.y() + cell.height(), cell.width() - 8, kLabel), Qt::AlignVCenter,
                     renders[i].name);
  }
  return sheet;
}

}  // namespace opencaptiongolden
