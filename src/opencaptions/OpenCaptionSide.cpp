/*
 * Ties the captions manager to open-caption timing, layout, rendering and the viewer's layer. Page
 * bakes are cached by page uuid for one media asset at a time; a lookup first checks that the
 * asset is still the current one, then bakes what is absent. The cache knows nothing of template
 * or page edits, so those need an explicit invalidation, which also tells the layer. Hover pages
 * have an engine and renderer of their own, while a style preview is baked from a temporary page
 * and put in the cache in place of the ordinary bake.
 */
#include "opencaptions/OpenCaptionSide.h"

#include "state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionVideoExporter.h"
#include "platform/media/MediaAsset.h"

#include <algorithm>

// The timing model's callback holds the manager by reference, so the manager must outlive this
// object.
OpenCaptionSide::OpenCaptionSide(QBCaptionsManager& manager, QBOpenCaptionRenderQueue renderQueue)
    : manager_(manager), layoutEngine_(manager), timingModel_([&manager] {
        // Read on every computation, so that another open file needs no new model.
        QBOpenCaptionTimingModel::Media media;
        // With no file open, the media keeps its default values.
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

// The delayed warm-up captures this object, so a pending one must not fire after it is gone.
OpenCaptionSide::~OpenCaptionSide() { warmUpRequest_.cancel(); }

void OpenCaptionSide::recomputeTimingForCaptionPages(const std::vector<QBCaptionPagePtr>& pages) {
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  timingModel_.recomputeTimingForCaptionPages(pages, style.get());
}

std::optional<std::pair<int64_t, int64_t>> OpenCaptionSide::displayExtentForCaptionPage(
    const QBCaptionPagePtr& page) const {
  // A page whose timing has not been computed has no extent, which differs from an extent of zero
  // frames.
  if (!page || !page->openTiming()) return std::nullopt;
  const QBOpenCaptionPageTiming& timing = *page->openTiming();
  return std::make_pair(timing.extentStartFrame, timing.extentEndFrame);
}

QImage OpenCaptionSide::newImageForCaptionPage(const QBCaptionPagePtr& page, QSizeF frameSize, double pixelScale,
                                               QRectF& blockRect) {
  // Cleared before the checks, so that a caller never reads an old rectangle beside the empty
  // image of an early return.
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

// Compares ownership rather than addresses: a new asset allocated where a freed one lay is not
// mistaken for it, and no asset equals no asset.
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
  // The flag tells a cache never set up from one set up with no asset; without it, a first call
  // with no file open would match the empty weak pointer and the frame size would never be
  // computed.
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

// Returns the cached bake or makes one, and null when the page has no uuid, the frame is under 2
// pixels either way, there is no template or the bake fails. A failure is not cached, so the next
// call tries again.
QBOpenCaptionPageBakePtr OpenCaptionSide::openCaptionBakeForCaptionPage(const QBCaptionPagePtr& page) {
  if (!page || page->uuid().isEmpty()) return nullptr;
  // Must come before the lookup, since it empties the cache and renews the frame size when the
  // asset has changed.
  ensureBakeCacheForCurrentAsset();
  if (bakeFrameSize_.width() < 2 || bakeFrameSize_.height() < 2) return nullptr;
  if (const auto cached = bakes_.constFind(page->uuid()); cached != bakes_.cend()) return *cached;
  const std::shared_ptr<const QBOpenCaptionTemplate> style = openCaptionDrawTemplate();
  if (!style) return nullptr;
  // While hover pages exist, baking goes through the renderer whose engine has the hovered
  // template, so that drawing agrees with the layout of those pages.
  QBOpenCaptionRenderer& renderer = hoverPages_ && hoverRenderer_ ? *hoverRenderer_ : renderer_;
  QBOpenCaptionPageBakePtr bake = renderer.bakeCaptionPage(*page, *style, bakeFrameSize_);
  if (bake) bakes_.insert(page->uuid(), bake);
  return bake;
}

void OpenCaptionSide::invalidateOpenCaptionBakes() {
  renderer_.invalidateDrawSequence();
  bakes_.clear();
  // The copy is renewed only when the source pointer differs, so an edit made within the same
  // template object shows up only because both pointers are dropped here.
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
  // Each request restarts the delay: calls at 0, 100 and 200 ms lead to a single warm-up at about
  // 450 ms.
  warmUpRequest_.cancel();
  warmUpRequest_ = MainQueue::after(kWarmUpDelayMs, [this] { warmUpOpenCaptionViewer(); });
}

void OpenCaptionSide::warmUpOpenCaptionViewer() {
  // Checked again because the file or caption type may have changed during the delay.
  if (!manager_.isCaptionTypeOpen() || !manager_.ad().currentFile() || !manager_.ad().captionPages()) return;
  // The first page with an emphasised word wins, otherwise the first page with timing. If A has no
  // timing, B has it and C has it with emphasis, C is chosen; without C's emphasis, B.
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

  // A show from 1000 to 1400 ms is sampled at 1040, 1140, 1240 and 1340, then at its end, 1400;
  // four instants of the hide follow, nine in all.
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
    // A fully hidden state has nothing to draw, so it is left out of the warm-up.
    if (!state.isFullyHidden()) states.push_back(std::move(state));
  }
  layer_.warmUpWithBake(bake, std::move(states));
}

// --- The template hover preview ---

namespace {

// The hover preview's engine as the page builder sees a layout engine, for one layout call.
class ScratchLayout : public OpenCaptionEngine {
 public:
  explicit ScratchLayout(QBOpenCaptionLayoutEngine& engine) : engine_(engine) {}
  void appendCaptionPagesForWords(const std::vector<QBWordPtr>& words, const QString& speakerName,
                                  std::vector<QBCaptionPagePtr>& pages) override {
    engine_.appendCaptionPagesForWords(words, speakerName, pages);
  }
  QString displayTextForWord(const QBWord& word) override { return engine_.displayTextForWord(word); }

 private:
  QBOpenCaptionLayoutEngine& engine_;
};

}  // namespace

void OpenCaptionSide::layOutHoverPreviewPages(const QBOpenCaptionTemplatePtr& hovered,
                                              const std::vector<QBWordPtr>& words) {
  // The old renderer was built on the old engine, so it goes before that engine is replaced.
  hoverRenderer_.reset();
  hoverEngine_ = std::make_unique<QBOpenCaptionLayoutEngine>(manager_);
  hoverEngine_->setTemplateOverride(hovered);
  // The preview's pages must not claim the file's words.
  hoverEngine_->setAssignsWordsToPages(false);
  hoverRenderer_ = std::make_unique<QBOpenCaptionRenderer>(*hoverEngine_);
  std::vector<QBCaptionPagePtr> pages;
  if (!words.empty()) {
    ScratchLayout scratch(*hoverEngine_);
    // The manager is lent the address of a local object, so it must be reset before this block
    // ends.
    manager_.setScratchOpenLayoutEngine(&scratch);
    pages = manager_.createCaptionPagesForWords(words, -1, QBCaptionsManager::kUnknownNextFrame);
    manager_.setScratchOpenLayoutEngine(nullptr);
    timingModel_.recomputeTimingForCaptionPages(pages, hovered.get());
  }
  // Set even when there are no words: an empty list means a preview without pages, while no value
  // means no preview.
  hoverPages_ = std::move(pages);
}

// Both ends are inclusive: 2 and 4 keep three pages. A range that is reversed or runs past the end
// leaves the pages as they are.
void OpenCaptionSide::keepHoverPreviewPages(size_t first, size_t last) {
  if (!hoverPages_ || first > last || last >= hoverPages_->size()) return;
  hoverPages_ = std::vector<QBCaptionPagePtr>(hoverPages_->begin() + long(first), hoverPages_->begin() + long(last) + 1);
}

void OpenCaptionSide::dropHoverPreviewPages() {
  hoverPages_.reset();
  hoverRenderer_.reset();
  hoverEngine_.reset();
}

std::optional<std::vector<QBCaptionPagePtr>> OpenCaptionSide::hoverPreviewPages() const { return hoverPages_; }

// --- The style preview ---

QBOpenCaptionPageBakePtr OpenCaptionSide::scratchBakeForCaptionPage(const QBCaptionPagePtr& page,
                                                                    const QBOpenCaptionTemplatePtr& style) {
  return scratchBakeForCaptionPageAtSize(page, style, openCaptionBakeFrameSize());
}

QBOpenCaptionPageBakePtr OpenCaptionSide::scratchBakeForCaptionPageAtSize(const QBCaptionPagePtr& page,
                                                                          const QBOpenCaptionTemplatePtr& style,
                                                                          QSizeF frameSize) {
  if (!style || !page || page->uuid().isEmpty() || page->captionLines().isEmpty()) return nullptr;
  if (frameSize.width() < 2 || frameSize.height() < 2) return nullptr;
  // Declared before the renderer that refers to it, and so destroyed after it.
  QBOpenCaptionLayoutEngine engine(manager_);
  engine.setTemplateOverride(style);
  QBOpenCaptionRenderer renderer(engine);
  const QList<QBWordPtr> pageWords = page->words();
  const std::vector<QBWordPtr> words(pageWords.begin(), pageWords.end());
  // Stays -1 for a page outside the file's list, such as a hover page.
  int64_t index = -1;
  if (const auto& pages = manager_.ad().captionPages()) {
    const auto found = std::find(pages->begin(), pages->end(), page);
    if (found != pages->end()) index = int64_t(found - pages->begin());
  }
  const QString prefix = manager_.liveSpeakerPrefixForCaptionPageAtIndex(index, words.empty() ? nullptr : words.front());
  // Left unset for lyrics and for pages without words, which keep the lines they have.
  std::optional<std::vector<std::vector<QBWordPtr>>> lineWords;
  if (!manager_.captionPageIsLyrics(*page) && !words.empty())
    lineWords = engine.reflowedLineWordsForPageWords(
        words, QBCaptionsManager::manualStartIndexesForWords(words, page->manualLineStartUUIDs()), prefix);
  // Takes the page's identity, placement and frames, so the reflowed lines go into this copy and
  // the real page keeps its own.
  auto preview = std::make_shared<QBCaptionPage>(manager_.captionContext());
  preview->setUuid(page->uuid());
  preview->setPosition(page->position());
  preview->setVerticalOffset(page->verticalOffset());
  preview->setStartFrame(page->startFrame());
  preview->setEndFrame(page->endFrame());
  if (lineWords && !lineWords->empty()) {
    for (size_t l = 0; l < lineWords->size(); ++l) {
      auto line = std::make_shared<QBCaptionLine>(manager_.captionContext());
      line->setWords(QList<QBWordPtr>((*lineWords)[l].begin(), (*lineWords)[l].end()));
      if (l == 0 && !prefix.isEmpty()) line->setSpeakerName(prefix);
      preview->captionLines().append(line);
    }
  } else {
    // The line objects are shared with the real page here, so they must not be changed through the
    // preview.
    preview->captionLines() = page->captionLines();
  }
  return renderer.bakeCaptionPage(*preview, *style, frameSize);
}

bool OpenCaptionSide::bakeStylePreviewOfCaptionPage(const QBCaptionPagePtr& page, const QBOpenCaptionTemplatePtr& style) {
  // Also makes sure the cache and its frame size exist.
  if (!openCaptionBakeForCaptionPage(page)) return false;
  // Baked before the cache is touched, so a failure leaves the ordinary bake in place.
  QBOpenCaptionPageBakePtr bake = scratchBakeForCaptionPage(page, style);
  if (!bake) return false;
  // Must precede the insertion, as it removes whatever is cached under this uuid. The preview's
  // bake then serves lookups for the page until the next invalidation or change of asset.
  invalidateOpenCaptionBakeForCaptionPage(page);
  bakes_.insert(page->uuid(), std::move(bake));
  return true;
}

// --- What the layer reads ---

QBOpenCaptionPageTimingPtr OpenCaptionSide::openCaptionTimingForCaptionPage(const QBCaptionPagePtr& page) const {
  return page ? page->openTiming() : nullptr;
}

// Hands out a private copy of the manager's draw template, shared until the source pointer changes
// or the bakes are invalidated. A holder of an earlier copy can go on using it, as a new copy
// replaces the pointer and not the contents.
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
