#pragma once

#include "captions/OpenCaptionEngine.h"
#include "opencaptions/QBOpenCaptionLayoutEngine.h"
#include "opencaptions/QBOpenCaptionRenderer.h"
#include "opencaptions/QBOpenCaptionTiming.h"

class QBCaptionsManager;

// The open-caption half of the caption engine, set on the captions manager at launch. It lays
// open captions out (batches, the reflow of a page, the overflow tests and the words' display
// texts) with the manager's own layout engine, times the pages under the file's template and
// bakes them with its renderer; composing pictures and the layer keep the interface's neutral
// answers until they are built.
class OpenCaptionSide : public OpenCaptionEngine {
 public:
  explicit OpenCaptionSide(QBCaptionsManager& manager);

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

  // The pages changed: the random draws of the file's units are made anew.
  void invalidateOpenCaptionBakes() override { renderer_.invalidateDrawSequence(); }

 private:
  QBCaptionsManager& manager_;
  QBOpenCaptionLayoutEngine layoutEngine_;
  QBOpenCaptionTimingModel timingModel_;
  QBOpenCaptionRenderer renderer_{layoutEngine_};
};
