#include "opencaptions/OpenCaptionSide.h"

#include "app/state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

OpenCaptionSide::OpenCaptionSide(QBCaptionsManager& manager)
    : manager_(manager), layoutEngine_(manager), timingModel_([&manager] {
        // Read on every computation, so that another open file needs no new model.
        QBOpenCaptionTimingModel::Media media;
        if (const QBFilePtr& file = manager.ad().currentFile()) {
          media.frameDuration = file->videoFrameDuration();
          media.durationMs = file->duration();
        }
        return media;
      }) {}

void OpenCaptionSide::recomputeTimingForCaptionPages(const std::vector<QBCaptionPagePtr>& pages) {
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  timingModel_.recomputeTimingForCaptionPages(pages, style.get());
}

std::optional<std::pair<int64_t, int64_t>> OpenCaptionSide::displayExtentForCaptionPage(
    const QBCaptionPagePtr& page) const {
  if (!page || !page->openTiming()) return std::nullopt;
  const QBOpenCaptionPageTiming& timing = *page->openTiming();
  return std::make_pair(timing.extentStartFrame, timing.extentEndFrame);
}

QImage OpenCaptionSide::newImageForCaptionPage(const QBCaptionPagePtr& page, QSizeF frameSize, double pixelScale,
                                               QRectF& blockRect) {
  blockRect = QRectF();
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!page || !style) return {};
  return renderer_.newImageForCaptionPage(*page, *style, frameSize, pixelScale, &blockRect);
}
