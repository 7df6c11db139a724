#pragma once

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"
#include "model/QBWord.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// What the closed-caption engine asks of the open-caption half: its layout, its renderer, its
// timing and its layer over the video. The captions manager holds none until open captions are
// laid out; the batch layout then lays open-caption batches out through it, and the caption
// display shows open captions through it. Operations beyond the layout answer neutrally until the
// open-caption half fills them in.
class OpenCaptionEngine {
 public:
  virtual ~OpenCaptionEngine() = default;

  // Lays the words of one speaker batch out into open-caption pages, the prefix on the batch's
  // first page, and appends them to `pages`; nothing for no words.
  virtual void appendCaptionPagesForWords(const std::vector<QBWordPtr>& words, const QString& speakerName,
                                          std::vector<QBCaptionPagePtr>& pages) = 0;
  // The words of each line of one page laid out again, `manualStartIndexes` (indexes into
  // `words`) each starting a line; nothing when there is no layout, and the caller keeps the lines.
  virtual std::optional<std::vector<std::vector<QBWordPtr>>> reflowedLineWordsForPageWords(
      const std::vector<QBWordPtr>& /*words*/, const std::set<int64_t>& /*manualStartIndexes*/,
      const QString& /*speakerName*/) {
    return std::nullopt;
  }
  // The line is wider than the caption rect (never while shrink to fit is on).
  virtual bool captionLineOverflowsRect(const QBCaptionLine& /*line*/) { return false; }
  // The line with `words` appended would be wider than the caption rect.
  virtual bool receivingLineWouldOverflowWithWords(const QBCaptionLine& /*line*/,
                                                   const std::vector<QBWordPtr>& /*words*/) {
    return false;
  }
  // The text open captions show for the word (its caption text until the layout says otherwise).
  virtual QString displayTextForWord(const QBWord& word);

  // --- Rendering ---
  // The page's open caption over a transparent frame of that size (in points, drawn at the pixel
  // scale); the caption block's rectangle, in the frame's y-up coordinates, goes to `blockRect`.
  // A null image when there is nothing to draw.
  virtual QImage newImageForCaptionPage(const QBCaptionPagePtr& /*page*/, QSizeF /*frameSize*/, double /*pixelScale*/,
                                        QRectF& /*blockRect*/) {
    return {};
  }

  // --- Timing and the pages shown ---
  // The first frame at which the page is visible and the frame where it stops (exclusive), when
  // the page has an open-caption timing.
  virtual std::optional<std::pair<int64_t, int64_t>> displayExtentForCaptionPage(const QBCaptionPagePtr& /*page*/) const {
    return std::nullopt;
  }
  // The pages of the template hover preview while one is shown, ordered by start (empty when the
  // previewed template has none); nothing when no hover preview is up.
  virtual std::optional<std::vector<QBCaptionPagePtr>> hoverPreviewPages() const { return std::nullopt; }
  // Lays `words` out into pages under `hovered` with a layout engine of its own that claims no
  // words, and times them under it; they are the hover preview's pages (drawn with `hovered`) until
  // another call or dropHoverPreviewPages. A layout with no words gives no pages.
  virtual void layOutHoverPreviewPages(const QBOpenCaptionTemplatePtr& /*hovered*/,
                                       const std::vector<QBWordPtr>& /*words*/) {}
  // Keeps only the preview pages `first` to `last`, so that no other can be shown.
  virtual void keepHoverPreviewPages(size_t /*first*/, size_t /*last*/) {}
  virtual void dropHoverPreviewPages() {}
  // The style preview: `page` laid out again within its words under `style` with a throw-away
  // engine and baked at the cache's frame size; the bake replaces the page's cached one until the
  // next invalidation. False when the page has no bake now or no scratch bake can be made.
  virtual bool bakeStylePreviewOfCaptionPage(const QBCaptionPagePtr& /*page*/, const QBOpenCaptionTemplatePtr& /*style*/) {
    return false;
  }

  // --- The open-caption layer over the video ---
  // Shows the page (none: no caption) as it looks at the frame time.
  virtual void displayCaptionPageAtFrameTime(const QBCaptionPagePtr& /*page*/, const MediaTime& /*frameTime*/) {}
  virtual void setLayerHidden(bool /*hidden*/) {}
  virtual bool isLayerHidden() const { return true; }
  // Places the layer over the video's rectangle (in the captions view).
  virtual void setLayerFrame(const QRectF& /*rect*/) {}
  // Drops the page's cached image, so the next display renders it anew.
  virtual void invalidateOpenCaptionBakeForCaptionPage(const QBCaptionPagePtr& /*page*/) {}

  // --- Issues, statistics and move flags ---
  // Recomputes the open-caption timing of the pages under the file's template.
  virtual void recomputeTimingForCaptionPages(const std::vector<QBCaptionPagePtr>& /*pages*/) {}
  // Drops every cached page image.
  virtual void invalidateOpenCaptionBakes() {}
  // Whether the line is wider than the caption area.
  virtual bool captionLineOverflowsRect(const QBCaptionLine& /*line*/) const { return false; }
  // Whether the line, with the words joined to it, would be wider than the caption area.
  virtual bool receivingLineWouldOverflowWithWords(const QBCaptionLine& /*line*/,
                                                   const std::vector<QBWordPtr>& /*words*/) const {
    return false;
  }
};

inline QString OpenCaptionEngine::displayTextForWord(const QBWord& word) {
  return word.nameCaption().isNull() ? QStringLiteral("") : word.nameCaption();
}
