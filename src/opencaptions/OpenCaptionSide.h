#pragma once

#include "captions/OpenCaptionEngine.h"
#include "opencaptions/QBOpenCaptionLayoutEngine.h"
#include "opencaptions/QBOpenCaptionMetalLayer.h"
#include "opencaptions/QBOpenCaptionRenderer.h"
#include "opencaptions/QBOpenCaptionTiming.h"
#include "platform/system/MainQueue.h"

#include <QHash>

class MediaAsset;
class QBCaptionsManager;

// The open-caption half of the caption engine, set on the captions manager at launch. It lays
// open captions out (batches, the reflow of a page, the overflow tests and the words' display
// texts) with the manager's own layout engine, times the pages under the file's template, bakes
// them with its renderer into a cache by page uuid, and shows them live over the video through
// its layer.
class OpenCaptionSide : public OpenCaptionEngine, public QBOpenCaptionLayerSource {
 public:
  // The layer renders on `renderQueue`, or on a thread of its own without one.
  explicit OpenCaptionSide(QBCaptionsManager& manager, QBOpenCaptionRenderQueue renderQueue = {});
  ~OpenCaptionSide() override;

  QBOpenCaptionLayoutEngine& layoutEngine() { return layoutEngine_; }
  const QBOpenCaptionTimingModel& openTimingModel() const { return timingModel_; }
  const QBOpenCaptionRenderer& openRenderer() const { return renderer_; }

  void appendCaptionPagesForWords(const std::vector<QBWordPtr>& words, const QString& speakerName,
                                  std::vector<QBCaptionPagePtr>& pages) override {
    layoutEngine_.appendCaptionPagesForWords(words, speakerName, pages);
  }
  std::optional<std::vector<std::vector<QBWordPtr>>> reflowedLineWordsForPageWords(
      const std::vector<QBWordPtr>& words, const std::set<int64_t>& manualStartIndexes,
      const QString& speakerName) override {
    return layoutEngine_.reflowedLineWordsForPageWords(words, manualStartIndexes, speakerName);
  }
  bool captionLineOverflowsRect(const QBCaptionLine& line) override { return layoutEngine_.captionLineOverflowsRect(line); }
  bool receivingLineWouldOverflowWithWords(const QBCaptionLine& line, const std::vector<QBWordPtr>& words) override {
    return layoutEngine_.receivingLineWouldOverflowWithWords(line, words);
  }
  QString displayTextForWord(const QBWord& word) override { return layoutEngine_.displayTextForWord(word); }

  // Times the pages under the open file's template (each page gets a new timing).
  void recomputeTimingForCaptionPages(const std::vector<QBCaptionPagePtr>& pages) override;
  // The page's open timing extent, when it has a timing.
  std::optional<std::pair<int64_t, int64_t>> displayExtentForCaptionPage(const QBCaptionPagePtr& page) const override;
  // The page at rest under the file's template over a transparent frame, for the dual preview,
  // the timeline's thumbnails and the closed-caption layer.
  QImage newImageForCaptionPage(const QBCaptionPagePtr& page, QSizeF frameSize, double pixelScale,
                                QRectF& blockRect) override;

  // --- The bake cache: one bake per page uuid, at the frame size of the open file's asset ---
  // The page's bake, made now when it has none; none for a page without a uuid, or when the
  // asset has no frame of at least 2 pixels each way (nothing is cached then). Another asset
  // empties the cache and resets the layer.
  QBOpenCaptionPageBakePtr openCaptionBakeForCaptionPage(const QBCaptionPagePtr& page) override;
  QSizeF openCaptionBakeFrameSize() override;
  // Drops every bake (and the random draws of the file's units), resets the layer and schedules
  // the warm-up.
  void invalidateOpenCaptionBakes() override;
  // Drops the page's bake and resets the layer.
  void invalidateOpenCaptionBakeForCaptionPage(const QBCaptionPagePtr& page) override;
  // Warms the layer 0.25 s from now, replacing a pending request: a burst of changes warms once.
  void scheduleOpenCaptionViewerWarmUp();
  // Renders a few instants of one page off screen (the first page with an emphasised word, or
  // else the first timed page), so that playback after a change does not pay for the first
  // pictures.
  void warmUpOpenCaptionViewer();

  // --- The template hover preview ---
  // Its pages are laid out by an engine of their own with the hovered template as override, and
  // baked by a renderer on that engine while they are up.
  void layOutHoverPreviewPages(const QBOpenCaptionTemplatePtr& hovered, const std::vector<QBWordPtr>& words) override;
  void keepHoverPreviewPages(size_t first, size_t last) override;
  void dropHoverPreviewPages() override;
  std::optional<std::vector<QBCaptionPagePtr>> hoverPreviewPages() const override;
  bool bakeStylePreviewOfCaptionPage(const QBCaptionPagePtr& page, const QBOpenCaptionTemplatePtr& style) override;
  // The page under the template, its lines broken again within its words by an engine of its own;
  // none without a template, a page with a uuid and lines, or a frame of at least 2 pixels.
  QBOpenCaptionPageBakePtr scratchBakeForCaptionPage(const QBCaptionPagePtr& page, const QBOpenCaptionTemplatePtr& style);
  QBOpenCaptionPageBakePtr scratchBakeForCaptionPageAtSize(const QBCaptionPagePtr& page,
                                                           const QBOpenCaptionTemplatePtr& style, QSizeF frameSize);

  // --- The live layer ---
  QBOpenCaptionMetalLayer& openCaptionLayer() { return layer_; }
  void displayCaptionPageAtFrameTime(const QBCaptionPagePtr& page, const MediaTime& frameTime) override {
    layer_.displayCaptionPage(page, frameTime);
  }
  void setLayerHidden(bool hidden) override { layer_.setHidden(hidden); }
  bool isLayerHidden() const override { return layer_.isHidden(); }
  void setLayerFrame(const QRectF& rect) override { layer_.setFrame(rect); }
  // The picture maker the layer draws with: the renderer's composition unless replaced.
  void setOpenCaptionComposer(QBOpenCaptionComposer composer) { composer_ = std::move(composer); }

  // QBOpenCaptionLayerSource
  QBOpenCaptionPageTimingPtr openCaptionTimingForCaptionPage(const QBCaptionPagePtr& page) const override;
  std::shared_ptr<const QBOpenCaptionTemplate> openCaptionDrawTemplate() override;
  QBOpenCaptionComposer openCaptionComposer() const override { return composer_; }
  QBCaptionPagePtr openCaptionPageAtFrame(int64_t frame) const override;
  MediaTime openCaptionVideoFrameDuration() const override;
  int64_t openCaptionFloorFrameForTime(const MediaTime& time) const override;

 private:
  // Makes the cache for the open file's asset when there is none or the asset is another.
  void ensureBakeCacheForCurrentAsset();

  QBCaptionsManager& manager_;
  QBOpenCaptionLayoutEngine layoutEngine_;
  QBOpenCaptionTimingModel timingModel_;
  QBOpenCaptionRenderer renderer_{layoutEngine_};

  std::unique_ptr<QBOpenCaptionLayoutEngine> hoverEngine_;
  std::unique_ptr<QBOpenCaptionRenderer> hoverRenderer_;
  std::optional<std::vector<QBCaptionPagePtr>> hoverPages_;

  bool hasBakeCache_ = false;
  QHash<QString, QBOpenCaptionPageBakePtr> bakes_;
  std::weak_ptr<MediaAsset> bakeAsset_;  // compared by identity, also once the asset is gone
  QSizeF bakeFrameSize_{0, 0};
  MainQueue::Token warmUpRequest_;
  // A copy of the template bakes and pictures are drawn with, made when first asked for after a
  // change: the render thread reads it while the file's own template may be edited.
  QBOpenCaptionTemplatePtr drawTemplateSource_;
  std::shared_ptr<const QBOpenCaptionTemplate> drawTemplate_;
  QBOpenCaptionComposer composer_;
  QBOpenCaptionMetalLayer layer_;
};
