#pragma once

#include "model/QBColor.h"
#include "model/QBModelFwd.h"
#include "opencaptions/QBOpenCaptionBake.h"
#include "opencaptions/QBOpenCaptionImage.h"

#include <QHash>
#include <QPointF>
#include <QTransform>

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QBOpenCaptionLayoutEngine;
class QBOpenCaptionTemplate;
class QTextLayout;

// A range of characters of a rendered line's text.
struct QBOpenTextRange {
  qsizetype start = 0;
  qsizetype length = 0;
  qsizetype end() const { return start + length; }
  friend bool operator==(const QBOpenTextRange&, const QBOpenTextRange&) = default;
};

// One caption line typeset and placed in a frame. Pixels of the frame, origin at its bottom-left
// corner, y up. Text is laid out at the layout engine's measuring size and scaled by
// `layoutScale`, exactly as words were measured, so typeset and measured widths agree.
struct QBOpenRenderedLine {
  std::shared_ptr<const QTextLayout> layout;  // one line, at the origin, in layout units
  double layoutScale = 1;                     // frame pixels per layout unit
  QString text;
  // One entry per run that carries a word: the speaker prefix (index -1) and each word.
  std::vector<QBOpenTextRange> wordRanges;
  std::vector<int64_t> wordIndexes;  // index in the caption line's words; -1 for the prefix
  std::vector<double> wordBaselineOffsets;  // raised above the baseline (negative: lowered)
  std::vector<double> wordInkAscents;       // the word's ink above the baseline, >= 0
  std::vector<double> wordInkDescents;      // and below it, as a depth, >= 0
  std::vector<double> wordFontSizes;        // the largest font size of the word's glyphs
  std::weak_ptr<QBCaptionLine> captionLine;
  double width = 0;             // typographic width
  double ascent = 0;            // ink-inclusive
  double descent = 0;
  double placementAscent = 0;   // cap-height based: how lines stack
  double placementDescent = 0;  // font-descent based (0 for upper case)
  double baselineX = 0;
  double baselineY = 0;

  QRectF textRect() const { return {baselineX, baselineY - descent, width, ascent + descent}; }
  // The range without its trailing whitespace (length 0 when it is all whitespace).
  QBOpenTextRange rangeTrimmingTrailingWhitespace(QBOpenTextRange range) const;
};

// Turns caption pages into placed lines and bakes them for drawing, at a pixel frame size and a
// font size in those pixels. It reads its layout engine (fonts, attributes, display texts, size
// variation, the caption area and the alignments, the open file's words and pages) and keeps
// only the random draws of the file's units, made once per version of the file's word or page
// list so that baking every page of a file never walks the file once per page.
class QBOpenCaptionRenderer {
 public:
  explicit QBOpenCaptionRenderer(QBOpenCaptionLayoutEngine& engine) : engine_(engine) {}

  QBOpenCaptionLayoutEngine& engine() const { return engine_; }

  // The page's placed lines, top line first; lines that assemble to no text are left out. The
  // template gives the line height and background; the engine's template the variation and case.
  std::vector<QBOpenRenderedLine> renderedLinesForCaptionPage(const QBCaptionPage& page,
                                                              const QBOpenCaptionTemplate& style, double size,
                                                              QSizeF frameSize) const;

  // The horizontal extent [fromX, toX] of the glyphs of a range, from the line's origin;
  // nothing when the range has no glyphs.
  static std::optional<std::pair<double, double>> glyphExtentForStringRange(QBOpenTextRange range,
                                                                            const QBOpenRenderedLine& line);

  // --- Background pills (paddings are fractions of the font size) ---
  static double pillHeight(double ascent, double descent, const QBOpenCaptionTemplate& style, double size);
  static double pillVerticalPadding(double ascent, double descent, const QBOpenCaptionTemplate& style, double size);
  static QRectF pillRectForLine(const QBOpenRenderedLine& line, double ascent, double descent, double fromX,
                                double toX, const QBOpenCaptionTemplate& style, double size);

  // --- Randomised placement ---
  // The draws of the file's units for the template's randomize unit (word uuids, or the first
  // word uuid of each page), keyed by unit seed; empty for another unit.
  std::shared_ptr<const QHash<QString, QPointF>> drawsForRandomizeUnit(int64_t unit) const;
  // Forgets the draws, after the file's words or pages change.
  void invalidateDrawSequence() const { drawCache_ = {}; }

  // --- Baking (QBOpenCaptionRenderer+Bake.cpp) ---
  // Everything about the page that does not change while it is on screen, at one frame size:
  // the masks of its inks, their pills and resting places, the line pills. Nothing when the page
  // has no lines or none typeset, or the font size would be below 1 pixel or above the frame's
  // short side.
  QBOpenCaptionPageBakePtr bakeCaptionPage(const QBCaptionPage& page, const QBOpenCaptionTemplate& style,
                                           QSizeF frameSize) const;
  // The rectangle the baked caption covers at rest, with the pills its background draws.
  static QRectF blockRectForBake(const QBOpenCaptionPageBake& bake, const QBOpenCaptionTemplate& style);

  // --- Animation (QBOpenCaptionRenderer+Animation.cpp) ---
  // Everything below reads only its arguments: it runs at once on the main thread, the live
  // layer's render thread and the export threads, from immutable bakes and states.

  // An easing curve (0 Linear, 1 Ease, 2 Overshoot, anything else Linear) at x: its entering form
  // where something arrives, its leaving form where something departs. x is taken as given.
  static double curveIn(int64_t curve, double x);
  static double curveOut(int64_t curve, double x);
  // The opacity of the draw group led by ink i: the state's value, unchanged.
  static double easedOpacityForInkIndex(size_t i, const QBOpenCaptionFrameState& state,
                                        const QBOpenCaptionTemplate& style);
  // How far an emphasised ink is scaled toward its emphasis scale (0 without emphasis scaling;
  // above 1 under an overshoot).
  static double emphasisAmountForInkIndex(size_t i, const QBOpenCaptionFrameState& state,
                                          const QBOpenCaptionTemplate& style);
  // The transform that places ink i's pixels in the frame: emphasis scaling, the resting
  // placement, the show or hide movement, the drift and the caption's zoom.
  static QTransform motionTransformForInkIndex(size_t i, const QBOpenCaptionPageBake& bake,
                                               const QBOpenCaptionFrameState& state,
                                               const QBOpenCaptionTemplate& style);

  // --- Effects (QBOpenCaptionRenderer+Effects.cpp) ---
  // A blur along a direction: its radius in pixels (a Gaussian's spread) and angle in radians.
  struct DirectionalBlur {
    double radius = 0;
    double angle = 0;
  };
  // The blur of ink i along its show or hide path; nothing when it would be 0.25 px or less.
  static std::optional<DirectionalBlur> offsetBlurForInkIndex(size_t i, const QBOpenCaptionPageBake& bake,
                                                              const QBOpenCaptionFrameState& state,
                                                              const QBOpenCaptionTemplate& style);
  // The show or hide softening of the group led by ink i at font size F.
  struct Softening {
    int64_t type = 0;        // 0 blur, otherwise glow
    double radius = 0;       // 0 when nothing is applied
    double glowOpacity = 0;  // for a glow
    QBColor color;           // the glow's colour
  };
  static Softening softeningForInkIndex(size_t i, const QBOpenCaptionFrameState& state,
                                        const QBOpenCaptionTemplate& style, double fontSize);
  // The emphasis glow's radius and opacity for ink i; nothing when there is no glow.
  struct GlowStrength {
    double radius = 0;
    double opacity = 0;
  };
  static std::optional<GlowStrength> emphasisGlowForInkIndex(size_t i, const QBOpenCaptionFrameState& state,
                                                             const QBOpenCaptionTemplate& style, double fontSize);
  // How far a line blur of radius r reads and writes each way, in whole pixels.
  static int lineBlurReach(double radius);

  static QBOpenCaptionImage imageWithOffsetBlur(const QBOpenCaptionImage& image, size_t i,
                                                const QBOpenCaptionPageBake& bake, const QBOpenCaptionFrameState& state,
                                                const QBOpenCaptionTemplate& style);
  static QBOpenCaptionImage imageWithSoft(const QBOpenCaptionImage& image, size_t i, const QBOpenCaptionFrameState& state,
                                          const QBOpenCaptionTemplate& style, double fontSize);
  static QBOpenCaptionImage emphasisGlowImageForInk(const QBOpenCaptionImage& inkImage, size_t i,
                                                    const QBOpenCaptionFrameState& state,
                                                    const QBOpenCaptionTemplate& style, double fontSize);
  // The glow of a source's bright parts in `color`: null for no source, a radius of 0.25 px or
  // less, an opacity of 0.001 or less, or an unknown glow type.
  static QBOpenCaptionImage glowImageForSource(const QBOpenCaptionImage& source, double radius, double opacity,
                                               const QBColor& color, const QBOpenCaptionTemplate& style);
  static QBOpenCaptionImage lineBlurred(const QBOpenCaptionImage& image, double angle, double radius);
  static QBOpenCaptionImage gaussianBlurred(const QBOpenCaptionImage& image, double radius);

  // --- Compositing (QBOpenCaptionRenderer+Compose.cpp) ---
  // The picture of the bake in `state` under `style`, scaled to fit `destinationSize` pixels
  // (about the origin, by the smaller ratio) and cut to it. Null for a missing input, a bake
  // without inks or with an empty frame, an empty destination, a state for another ink count, or
  // a fully hidden state.
  static QBOpenCaptionImage imageForBake(const QBOpenCaptionPageBake* bake, const QBOpenCaptionFrameState* state,
                                         const QBOpenCaptionTemplate* style, QSizeF destinationSize);
  // The page at rest over a transparent frame of `frameSize` points drawn at `pixelScale`
  // (each side rounded half away from zero), as an ordinary top-down image. `blockRect`, when
  // given, receives the caption block at rest in points (y up), or a null rectangle. Null when
  // the scale or a side is not above 0, the page does not bake, or nothing is drawn.
  QImage newImageForCaptionPage(const QBCaptionPage& page, const QBOpenCaptionTemplate& style, QSizeF frameSize,
                                double pixelScale, QRectF* blockRect) const;

  // The three drawing kernels. Each is looked up once per process; while the process-wide switch
  // (QBOpenCaptionKernels.h) has them off, each answers none and its fallback is drawn instead.
  using PillKernel = QBOpenCaptionImage (*)(QRect extent, QRectF rect, double cornerRadius, double borderWidth,
                                             const QBColor& top, const QBColor& bottom, double shade,
                                             const QBColor& border);
  using LineBlurKernel = QBOpenCaptionImage (*)(const QBOpenCaptionImage& image, double dirX, double dirY,
                                                 double radius, int reach);
  using BlockShadowKernel = QBOpenCaptionImage (*)(const QBOpenCaptionImage& image, double dirX, double dirY,
                                                    double length, const QBColor& color);
  static PillKernel pillKernel();
  static LineBlurKernel lineBlurKernel();
  static BlockShadowKernel blockShadowKernel();

 private:
  struct DrawCache {
    const void* source = nullptr;  // the file's word or page list it was made from
    size_t count = 0;
    int64_t unit = -1;
    std::shared_ptr<const QHash<QString, QPointF>> draws;
  };

  QBOpenCaptionLayoutEngine& engine_;
  mutable DrawCache drawCache_;
};
