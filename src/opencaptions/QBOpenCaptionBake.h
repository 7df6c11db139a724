#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <vector>

class QBOpenCaptionPageTiming;

// Geometry here is in pixels of the bake's frame size, origin at the frame's bottom-left corner,
// y growing upward. A null QRectF stands for "no rectangle"; uniting with it gives the other.

// One separately animated piece of a baked page: the glyphs of one word (a line's speaker prefix
// carries the uuid of the line's first word and so animates with it), or a run of a line's text
// that belongs to no word.
struct QBOpenCaptionBakedInk {
  QString wordUUID;  // null for text that belongs to no word
  int64_t lineIndex = 0;
  bool hasWordPill = false;  // a word's ink, which can carry a word pill
  QRectF maskRect;           // where both masks sit; whole pixels
  // 8-bit grey, glyphs white on black, exactly maskRect in size. The outline mask is the glyphs'
  // stroke as a white ring, null when the template has no outline. Both are made with the bake,
  // so a bake shared between threads is never written.
  QImage faceMask;
  QImage outlineMask;
  QRectF pillRect;  // the word's pill before the resting transform; null without one
  // The placement at rest: the random offset and angle, moved back into the caption area.
  QTransform restingTransform;
};

// The animation state of every ink of a bake at one instant: eight lists, one entry per ink.
// Equality is exact, element by element: it is what lets a caller skip drawing a state that is
// already on screen, or reuse the previous exported frame's picture.
class QBOpenCaptionFrameState {
 public:
  QString pageUUID;
  QSizeF frameSize;
  std::vector<double> inkOpacities;
  std::vector<double> inkActivations;  // 1 while the ink's word is highlighted
  std::vector<double> inkShowProgress;
  std::vector<double> inkHideProgress;
  // The instant from the middle of the ink's own visible span, and of the page's, in ms.
  std::vector<int64_t> inkElapsedMs;
  std::vector<int64_t> inkPageElapsedMs;
  std::vector<double> inkEmphasized;
  std::vector<double> inkEmphasisProgress;

  // No ink has an opacity above 0 (also true without inks).
  bool isFullyHidden() const;
  // Of the page uuid and the first five lists; equal states hash alike.
  uint64_t hash() const;

  friend bool operator==(const QBOpenCaptionFrameState& a, const QBOpenCaptionFrameState& b);
};

// One open caption page made ready to draw at one frame size. Built whole by the bake and never
// changed afterwards; shared between threads as a pointer to const.
class QBOpenCaptionPageBake {
 public:
  QString pageUUID;
  QSizeF frameSize;
  double fontSize = 0;  // the drawn font size in pixels; the unit of template lengths
  // Line by line: each line's word inks in word order, then the line's other runs.
  std::vector<QBOpenCaptionBakedInk> inks;
  std::vector<QRectF> linePillRects;                  // one per line, before any resting transform
  std::vector<std::vector<uint64_t>> lineInkIndexes;  // one per line: indexes into inks
  QRectF captionPillRect;                             // the union of the line pills
  QRectF textBlockRect;                               // the union of the lines' text rectangles

  // The state of every ink at media instant `ms` under the page's timing. Without a timing, or
  // for an ink without a word timing, the ink stands at rest: fully shown, not animated.
  QBOpenCaptionFrameState frameStateWithTiming(const QBOpenCaptionPageTiming* timing, int64_t ms) const;
};
using QBOpenCaptionPageBakePtr = std::shared_ptr<const QBOpenCaptionPageBake>;

// The picture the live layer rendered ahead for one state.
struct QBOpenCaptionTexture;
struct QBOpenCaptionPreparedFrame {
  QBOpenCaptionFrameState state;
  QSize size;  // the drawable size it was rendered at, in pixels
  std::shared_ptr<QBOpenCaptionTexture> texture;  // none when the state had nothing to draw
};
