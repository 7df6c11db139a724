#include "opencaptions/OpenCaptionSide.h"

#include "state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionVideoExporter.h"
#include "platform/media/MediaAsset.h"

OpenCaptionSide::OpenCaptionSide(QBCaptionsManager& manager, QBOpenCaptionRenderQueue renderQueue)
    : manager_(manager), layoutEngine_(manager), timingModel_([&manager] {
        // Read on every computation, so that another open file needs no new model.
        QBOpenCaptionTimingModel::Media media;
        if (const QBFilePtr& file = manager.ad().currentFile()) {
          media.frameDuration = file->videoFrameDuration();
          media.durationMs = file->duration();
        }
        return media;
      }),
      composer_([](const QBOpenCaptionPageBake& bake, const QBOpenCaptionFrameState& state,
                   const QBOpenCaptionTemplate& style, QSize size) {
        return QBOpenCaptionRenderer::imageForBake(&bake, &state, &style, QSizeF(size));
      }),
      layer_(*this, std::move(renderQueue)) {}

OpenCaptionSide::~OpenCaptionSide() { warmUpRequest_.cancel(); }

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

// --- The bake cache and the warm-up ---

namespace {

constexpr int kWarmUpDelayMs = 250;
// Where in the show and in the hide the warm-up samples a page, as fractions of each.
constexpr double kWarmUpFractions[] = {0.1, 0.35, 0.6, 0.85};

bool sameAsset(const std::weak_ptr<MediaAsset>& remembered, const MediaAssetPtr& asset) {
  return !remembered.owner_before(asset) && !asset.owner_before(remembered);
}

bool hasEmphasisedWord(const QBOpenCaptionPageTiming& timing) {
  for (const auto& entry : timing.wordTimings.entries()) {
    if (entry.second.emphasis) return true;
  }
  return false;
}

}  // namespace

void OpenCaptionSide::ensureBakeCacheForCurrentAsset() {
  const QBFilePtr& file = manager_.ad().currentFile();
  const MediaAssetPtr asset = file ? file->asset() : nullptr;
  if (hasBakeCache_ && sameAsset(bakeAsset_, asset)) return;
  hasBakeCache_ = true;
  bakes_.clear();
  bakeAsset_ = asset;
  bakeFrameSize_ = QBOpenCaptionVideoExporter::frameSizeForAsset(asset.get());
  layer_.invalidate();
}

QSizeF OpenCaptionSide::openCaptionBakeFrameSize() {
  ensureBakeCacheForCurrentAsset();
  return bakeFrameSize_;
}

QBOpenCaptionPageBakePtr OpenCaptionSide::openCaptionBakeForCaptionPage(const QBCaptionPagePtr& page) {
  if (!page || page->uuid().isEmpty()) return nullptr;
  ensureBakeCacheForCurrentAsset();
  if (bakeFrameSize_.width() < 2 || bakeFrameSize_.height() < 2) return nullptr;
  if (const auto cached = bakes_.constFind(page->uuid()); cached != bakes_.cend()) return *cached;
  const std::shared_ptr<const QBOpenCaptionTemplate> style = openCaptionDrawTemplate();
  if (!style) return nullptr;
  QBOpenCaptionPageBakePtr bake = renderer_.bakeCaptionPage(*page, *style, bakeFrameSize_);
  if (bake) bakes_.insert(page->uuid(), bake);
  return bake;
}

void OpenCaptionSide::invalidateOpenCaptionBakes() {
  renderer_.invalidateDrawSequence();
  bakes_.clear();
  drawTemplate_.reset();
  drawTemplateSource_.reset();
  layer_.invalidate();
  scheduleOpenCaptionViewerWarmUp();
}

void OpenCaptionSide::invalidateOpenCaptionBakeForCaptionPage(const QBCaptionPagePtr& page) {
  if (page && !page->uuid().isEmpty()) bakes_.remove(page->uuid());
  layer_.invalidate();
}

void OpenCaptionSide::scheduleOpenCaptionViewerWarmUp() {
  if (!manager_.isCaptionTypeOpen() || manager_.openCaptionHoverPreviewTemplate()) return;
  warmUpRequest_.cancel();
  warmUpRequest_ = MainQueue::after(kWarmUpDelayMs, [this] { warmUpOpenCaptionViewer(); });
}

void OpenCaptionSide::warmUpOpenCaptionViewer() {
  if (!manager_.isCaptionTypeOpen() || !manager_.ad().currentFile() || !manager_.ad().captionPages()) return;
  QBCaptionPagePtr chosen;
  for (const QBCaptionPagePtr& page : *manager_.ad().captionPages()) {
    const QBOpenCaptionPageTimingPtr timing = page ? page->openTiming() : nullptr;
    if (!timing) continue;
    if (!chosen) chosen = page;
    if (hasEmphasisedWord(*timing)) {
      chosen = page;
      break;
    }
  }
  if (!chosen) return;
  const QBOpenCaptionPageBakePtr bake = openCaptionBakeForCaptionPage(chosen);
  const QBOpenCaptionPageTimingPtr timing = chosen->openTiming();
  if (!bake || !timing) return;

  std::vector<int64_t> instants;
  for (double f : kWarmUpFractions) {
    instants.push_back(timing->showStartMs + int64_t(f * double(timing->showEndMs - timing->showStartMs)));
  }
  instants.push_back(timing->showEndMs);
  for (double f : kWarmUpFractions) {
    instants.push_back(timing->hideStartMs + int64_t(f * double(timing->hideEndMs - timing->hideStartMs)));
  }
  std::vector<QBOpenCaptionFrameState> states;
  for (int64_t ms : instants) {
    QBOpenCaptionFrameState state = bake->frameStateWithTiming(timing.get(), ms);
    if (!state.isFullyHidden()) states.push_back(std::move(state));
  }
  layer_.warmUpWithBake(bake, std::move(states));
}

// --- What the layer reads ---

QBOpenCaptionPageTimingPtr OpenCaptionSide::openCaptionTimingForCaptionPage(const QBCaptionPagePtr& page) const {
  return page ? page->openTiming() : nullptr;
}

std::shared_ptr<const QBOpenCaptionTemplate> OpenCaptionSide::openCaptionDrawTemplate() {
  QBOpenCaptionTemplatePtr source = manager_.openCaptionDrawTemplate();
  if (source != drawTemplateSource_ || !drawTemplate_) {
    drawTemplateSource_ = source;
    drawTemplate_ = source ? source->copy() : nullptr;
  }
  return drawTemplate_;
}

QBCaptionPagePtr OpenCaptionSide::openCaptionPageAtFrame(int64_t frame) const {
  return manager_.openCaptionPageAtFrame(frame);
}

MediaTime OpenCaptionSide::openCaptionVideoFrameDuration() const {
  const QBFilePtr& file = manager_.ad().currentFile();
  return file ? file->videoFrameDuration() : MediaTime::invalid();
}

int64_t OpenCaptionSide::openCaptionFloorFrameForTime(const MediaTime& time) const {
  return manager_.ad().convertCMTimeToFloorFrame(time);
}
