#pragma once

#include "model/QBModelFwd.h"
#include "opencaptions/QBOpenCaptionBake.h"

#include <QHash>
#include <QPointF>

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
