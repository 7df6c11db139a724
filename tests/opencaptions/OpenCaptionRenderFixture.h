#pragma once

// Bakes and frame states made by hand, for composing pictures without fonts or pages: inks with
// solid rectangular masks, laid out on lines of a small frame.
#include "opencaptions/QBOpenCaptionBake.h"
#include "opencaptions/QBOpenCaptionImage.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <QImage>
#include <QRectF>

#include <vector>

namespace openrender {

// An ink whose face mask is fully white over `maskRect` (whole pixels), with an optional inset
// white ring as its outline mask.
inline QBOpenCaptionBakedInk solidInk(const QString& uuid, int64_t line, QRectF maskRect, bool outline = false) {
  QBOpenCaptionBakedInk ink;
  ink.wordUUID = uuid;
  ink.lineIndex = line;
  ink.hasWordPill = !uuid.isEmpty();
  ink.maskRect = maskRect;
  ink.faceMask = QImage(maskRect.size().toSize(), QImage::Format_Grayscale8);
  ink.faceMask.fill(255);
  if (outline) {
    ink.outlineMask = QImage(maskRect.size().toSize(), QImage::Format_Grayscale8);
    ink.outlineMask.fill(0);
  }
  return ink;
}

// A bake of `frame` pixels at font size `fontSize` from inks grouped in lines; line pills and the
// caption pill are the lines' ink unions grown by `pad`, word pills the inks grown by `pad`.
inline QBOpenCaptionPageBake bakeOf(QSizeF frame, double fontSize, std::vector<std::vector<QBOpenCaptionBakedInk>> lines,
                                    double pad = 0) {
  QBOpenCaptionPageBake bake;
  bake.pageUUID = QStringLiteral("page");
  bake.frameSize = frame;
  bake.fontSize = fontSize;
  for (size_t n = 0; n < lines.size(); ++n) {
    std::vector<uint64_t> indexes;
    QRectF lineRect;
    for (QBOpenCaptionBakedInk& ink : lines[n]) {
      ink.lineIndex = int64_t(n);
      if (ink.hasWordPill) ink.pillRect = ink.maskRect.adjusted(-pad, -pad, pad, pad);
      lineRect = lineRect.united(ink.maskRect);
      indexes.push_back(bake.inks.size());
      bake.inks.push_back(std::move(ink));
    }
    bake.lineInkIndexes.push_back(indexes);
    bake.linePillRects.push_back(lineRect.adjusted(-pad, -pad, pad, pad));
    bake.textBlockRect = bake.textBlockRect.united(lineRect);
    bake.captionPillRect = bake.captionPillRect.united(bake.linePillRects.back());
  }
  return bake;
}

// A style that moves nothing by itself: word units, linear curves, no emphasis scaling.
inline QBOpenCaptionTemplate neutralStyle() {
  QBOpenCaptionTemplate style;
  style.setShowUnit(QBOpenCaptionUnitWord);
  style.setHideUnit(QBOpenCaptionUnitWord);
  style.setShowCurve(QBOpenCaptionCurveLinear);
  style.setHideCurve(QBOpenCaptionCurveLinear);
  style.setEmphasisCurve(QBOpenCaptionCurveLinear);
  style.setEmphasisScaleX(1);
  style.setEmphasisScaleLinked(true);
  return style;
}

// The state of every ink of `bake` at rest: fully shown, active, not animated.
inline QBOpenCaptionFrameState restState(const QBOpenCaptionPageBake& bake) {
  return bake.frameStateWithTiming(nullptr, 0);
}

// The premultiplied pixel of a picture at frame pixel (x, y), y up; transparent outside it.
inline QRgb pixelAt(const QBOpenCaptionImage& picture, int x, int y) {
  const QRect extent = picture.extent();
  if (!extent.contains(x, y)) return 0;
  return picture.image.pixel(x - extent.x(), extent.y() + extent.height() - 1 - y);
}

}  // namespace openrender
