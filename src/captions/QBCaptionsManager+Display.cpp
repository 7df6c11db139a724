// The caption at the play time: finding the page that covers the player's frame, showing it on
// the closed- or open-caption layer, and the dual preview's gauges.

#include <cmath>

#include "state/AppState.h"
#include "captions/CaptionDisplayView.h"
#include "captions/CaptionLayerGeometry.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionLayer.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"

namespace {

// Turns a play time into a frame number, finds the page whose display range holds that frame, and
// puts it on the closed-caption layer or hands it to the open-caption engine. The page found is
// remembered with its index, its frames and the next page's start, so that later ticks during
// playback can often be settled without a search. Resizing the viewer goes through the same path
// with the forced flag set. The gauge methods at the end work apart from this, placing two panels
// against the block rectangles of the closed-caption layer.
const std::vector<QBCaptionPagePtr> kNoPages;

}  // namespace

// Without a player the rate is 0, which displayCaptionPageAtTime takes as paused.
double QBCaptionsManager::playerRate() const { return displayPlayer_ ? displayPlayer_->rate() : 0.0; }

MediaTime QBCaptionsManager::playerCurrentTime() const {
  return displayPlayer_ ? displayPlayer_->currentTime() : MediaTime::zero();
}

std::vector<QBCaptionPagePtr> QBCaptionsManager::openCaptionDisplayPages() const {
  if (openLayoutEngine_) {
    if (std::optional<std::vector<QBCaptionPagePtr>> hover = openLayoutEngine_->hoverPreviewPages()) return *hover;
  }
  return ad_.captionPages().value_or(kNoPages);
}

// The result is a reference to the hover copy, the file's own list or the shared empty list. The
// next call may refill or clear the hover copy, so don't keep the reference across calls.
const std::vector<QBCaptionPagePtr>& QBCaptionsManager::displayPages() {
  // The file's pages are searched where they are; only a hover preview's pages are copied.
  if (openLayoutEngine_) {
    if (std::optional<std::vector<QBCaptionPagePtr>> hover = openLayoutEngine_->hoverPreviewPages()) {
      hoverDisplayPages_ = std::move(*hover);
      return hoverDisplayPages_;
    }
  }
  hoverDisplayPages_.clear();
  const std::optional<std::vector<QBCaptionPagePtr>>& pages = ad_.captionPages();
  // The empty list has to outlive the call because a reference to it is returned; a temporary
  // would dangle.
  return pages ? *pages : kNoPages;
}

// The engine's extent, when it has one for an open-caption page, takes the place of the page's own
// frames. Search and fast path both go through this pair of methods, so they agree on the ranges.
int64_t QBCaptionsManager::displayStartFrameForCaptionPage(const QBCaptionPagePtr& page) const {
  if (isCaptionTypeOpen() && openLayoutEngine_) {
    if (const auto extent = openLayoutEngine_->displayExtentForCaptionPage(page)) return extent->first;
  }
  return page->startFrame();
}

// The end is exclusive: a page shown from 100 to 148 covers frame 147 but not 148.
int64_t QBCaptionsManager::displayEndFrameForCaptionPage(const QBCaptionPagePtr& page) const {
  if (isCaptionTypeOpen() && openLayoutEngine_) {
    if (const auto extent = openLayoutEngine_->displayExtentForCaptionPage(page)) return extent->second;
  }
  return page->endFrame();
}

void QBCaptionsManager::displayCaptionPageAtTime(const MediaTime& time, bool isForced) {
  // At 99.7 frames, playback works with frame 99 and a paused player with frame 100.
  const bool paused = playerRate() == 0;
  // While playing a frame is shown from its start; while paused the nearest frame counts.
  const int64_t f = paused ? ad_.convertCMTimeToFrames(time) : ad_.convertCMTimeToFloorFrame(time);
  if (isForced) resetCaptionFastHighlightTiming();

  MediaTime frameTime = time;
  const QBFilePtr& file = ad_.currentFile();
  // The engine gets the time of the frame's start rather than the raw time: frame 100 at
  // 1001/30000 s a frame gives 100100/30000 s. Without a usable frame or frame duration the raw
  // time is passed on.
  if (f != QBIntegerMax && file && file->videoFrameDuration().isNumeric() && file->videoFrameDuration().value > 0) {
    frameTime = MediaTime::multiply(file->videoFrameDuration(), f);
  }
  const bool open = isCaptionTypeOpen();
  OpenCaptionEngine* openEngine = openLayoutEngine_;
  if (!open && openEngine) openEngine->setLayerHidden(true);

  const std::vector<QBCaptionPagePtr>& pages = displayPages();
  const auto count = static_cast<int64_t>(pages.size());
  const auto covers = [&](const QBCaptionPagePtr& page) {
    return displayStartFrameForCaptionPage(page) <= f && f < displayEndFrameForCaptionPage(page);
  };

  QBCaptionPagePtr page;
  int64_t index = -1;
  bool decided = false;
  // The fast path, while playing forward from a page found before: the frames from the current
  // page's start to the end of the next page are decided from the remembered frames. Any other
  // frame (a jump, a rewind, more than one page in a tick) is searched for.
  if (!isForced && !paused && currentCaptionPageIndex_ >= 0 && currentCaptionPageStartFrame_ >= 0 &&
      currentCaptionPageEndFrame_ >= 0 && nextCaptionPageStartFrame_ != kUnknownNextFrame) {
    // Same page as the last tick: a closed caption needs no redraw, while the open engine is still
    // called with each new frame time. No change signal is sent.
    if (currentCaptionPage_ && currentCaptionPageStartFrame_ <= f && f < currentCaptionPageEndFrame_) {
      if (open && openEngine) openEngine->displayCaptionPageAtFrameTime(currentCaptionPage_, frameTime);
      return;
    }
    // With the current page at 100 to 148 and the next starting at 160, frame 150 is a gap, frame
    // 160 falls to the next-page test below, and frame 400 matches neither and is searched for.
    if (currentCaptionPageEndFrame_ <= f && f < nextCaptionPageStartFrame_) {
      decided = true;  // the gap before the next page
    } else if (currentCaptionPageIndex_ + 1 < count && covers(pages[size_t(currentCaptionPageIndex_ + 1)])) {
      index = currentCaptionPageIndex_ + 1;
      page = pages[size_t(index)];
      decided = true;
    }
  }
  if (!decided) {
    ++captionPageSearchCount_;
    int64_t lo = 0;
    int64_t hi = count - 1;
    // The halving relies on pages being in time order without overlapping. In a gap, or with no
    // pages, the loop runs out and leaves page null and index -1, which showCaptionPage treats as
    // nothing to show.
    while (lo <= hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      const QBCaptionPagePtr& candidate = pages[size_t(mid)];
      if (covers(candidate)) {
        page = candidate;
        index = mid;
        break;
      }
      if (f < displayStartFrameForCaptionPage(candidate)) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
  }
  showCaptionPage(page, index, pages, frameTime, isForced, paused);
}

void QBCaptionsManager::showCaptionPage(const QBCaptionPagePtr& page, int64_t index,
                                        const std::vector<QBCaptionPagePtr>& pages, const MediaTime& frameTime,
                                        bool isForced, bool paused) {
  const bool open = isCaptionTypeOpen();
  OpenCaptionEngine* openEngine = openLayoutEngine_;
  QBCaptionLayer& layer = *captionLayer_;
  const int64_t mode = paused ? QBCaptionLayerDisplayModePageWithCounts : QBCaptionLayerDisplayModePage;
  const auto showOpen = [&] {
    layer.setHidden(true);
    if (!openEngine) return;
    // The bake is dropped before the display call, so a forced refresh does not reuse what was
    // baked earlier for this page.
    if (isForced) openEngine->invalidateOpenCaptionBakeForCaptionPage(page);
    openEngine->displayCaptionPageAtFrameTime(page, frameTime);
  };
  const auto drawClosed = [&] {
    layer.setHidden(false);
    layer.setNeedsDisplay();
    layer.display();
  };

  if (page && page == currentCaptionPage_) {
    // Read before the new mode is set, so that a switch between playing and paused is noticed and
    // redraws the closed caption even though the page is the same.
    const int64_t previousMode = layer.displayMode();
    layer.setDisplayMode(mode);
    if (open) {
      showOpen();
    } else {
      if (!isForced && previousMode == mode) return;
      drawClosed();
    }
    if (isForced) {
      if (displayView_) displayView_->updateCaptionStatsForPage(page);
      if (displayView_) displayView_->updateCaptionPositionButtonForPage(page);
    }
    emit captionDisplayChanged();
    return;
  }

  if (page) {
    currentCaptionPage_ = page;
    currentCaptionPageIndex_ = index;
    currentCaptionPageEndFrame_ = displayEndFrameForCaptionPage(page);
    currentCaptionPageStartFrame_ = displayStartFrameForCaptionPage(page);
    // The last page has no next start, so the sentinel is stored. It turns the fast path off, and
    // each later tick on that page is searched for.
    nextCaptionPageStartFrame_ = index + 1 < static_cast<int64_t>(pages.size())
                                     ? displayStartFrameForCaptionPage(pages[size_t(index + 1)])
                                     : kUnknownNextFrame;
    layer.setCaptionPage(page);
    if (displayView_) {
      displayView_->updateCaptionStatsForPage(page);
      displayView_->updateCaptionPositionButtonForPage(page);
    }
    layer.setTopPreviewCaptionPage(nullptr);
    layer.setBottomPreviewCaptionPage(nullptr);
    layer.setDisplayMode(mode);
    if (open) {
      showOpen();
    } else {
      drawClosed();
    }
    emit captionDisplayChanged();
    return;
  }

  // A gap: nothing over the video. The fast-path frames keep their values.
  layer.setHidden(true);
  if (openEngine) openEngine->displayCaptionPageAtFrameTime(nullptr, frameTime);
  // Noted before the page is dropped, so an unforced gap signals the change once, on entry, and
  // not on each tick.
  const bool hadPage = currentCaptionPage_ != nullptr;
  if (hadPage) {
    layer.setCaptionPage(nullptr);
    currentCaptionPage_.reset();
    // An index of -1 closes the fast path; frames after this are searched for until a page is
    // found again.
    currentCaptionPageIndex_ = -1;
  }
  if (displayView_) {
    displayView_->updateCaptionPositionButtonForPage(nullptr);
    // During playback the last page's statistics stay up through the gap; they are cleared only
    // when paused.
    if (paused) displayView_->updateCaptionStatsForPage(nullptr);
  }
  if (hadPage || isForced) emit captionDisplayChanged();
}

// An empty rectangle leaves the old frames in place, but the redraw below still happens.
void QBCaptionsManager::viewerResizedToVideoRect(const QRectF& rect) {
  if (!rect.isEmpty()) {
    captionLayer_->setFrame(rect);
    if (openLayoutEngine_) openLayoutEngine_->setLayerFrame(rect);
    if (displayView_) displayView_->placeOpenCaptionViews(rect);
  }
  captionLayer_->setNeedsDisplay();
  if (isCaptionTypeOpen() && openLayoutEngine_ && !openLayoutEngine_->isLayerHidden()) {
    // Forced, so that the open page is baked again after the engine has received its new frame.
    displayCaptionPageAtTime(playerCurrentTime(), true);
  }
  if (displayView_ && displayView_->hasDualPreviewPanels() && displayView_->isDualPreviewTopPanelVisible()) {
    positionDualPreviewGaugeContainers();
  }
}

void QBCaptionsManager::ensureDualPreviewGaugeViews() {
  if (displayView_ && !displayView_->hasDualPreviewPanels()) displayView_->makeDualPreviewPanels();
}

// The left page feeds the top panel and the right page the bottom one. Both share one range, limit
// and metric, and only the value differs. With open captions, or with a page, settings or
// statistics missing, the panels are hidden instead.
void QBCaptionsManager::showDualPreviewGaugesForLeftPage(const QBCaptionPagePtr& leftPage,
                                                         const QBCaptionPagePtr& rightPage) {
  if (!displayView_) return;
  const QBFilePtr& file = ad_.currentFile();
  const QBCaptionSettingsPtr settings = file ? file->captionSettings() : nullptr;
  const QBCaptionStatsPtr& stats = ad_.captionStats();
  if (!settings || !stats || isCaptionTypeOpen() || !leftPage || !rightPage) {
    hideDualPreviewGauges();
    return;
  }
  ensureDualPreviewGaugeViews();
  readingspeed::GaugeValues values;
  values.hasValue = true;
  readingspeed::metricRange(*settings, *stats, values.minValue, values.meanValue, values.maxValue);
  values.settingsMax = readingspeed::metricLimit(*settings);
  values.metric = readingspeed::metricName(*settings);
  values.value = readingspeed::metricValue(*settings, *leftPage);
  displayView_->updateDualPreviewGauge(CaptionDisplayView::Panel::Top, values);
  values.value = readingspeed::metricValue(*settings, *rightPage);
  displayView_->updateDualPreviewGauge(CaptionDisplayView::Panel::Bottom, values);
  // Placed before they are revealed, so the panels don't appear at an old position.
  positionDualPreviewGaugeContainers();
  displayView_->setDualPreviewPanelsHidden(false);
}

void QBCaptionsManager::hideDualPreviewGauges() {
  if (displayView_ && displayView_->hasDualPreviewPanels()) displayView_->setDualPreviewPanelsHidden(true);
}

void QBCaptionsManager::positionDualPreviewGaugeContainers() {
  if (!displayView_ || !displayView_->hasDualPreviewPanels()) return;
  // The block rectangles come from the last drawing: draw what is pending first.
  captionLayer_->displayIfNeeded();
  const QRectF L = captionLayer_->frame();
  // Rounded down so the halves meet on a whole number: a height of 405 gives 0 to 202 for the
  // bottom and 202 to 405 for the top.
  const double half = std::floor(0.5 * L.height());
  // Worked out in the layer's y-up coordinates, then placed in the captions view.
  const QRectF video(L.x(), 0, L.width(), L.height());
  const auto place = [&](CaptionDisplayView::Panel panel, const QRectF& block, double lo, double hi) {
    const QRectF frame = captionlayer::dualPreviewPanelFrame(block, lo, hi, video);
    // Flips y: with the layer at y 20 and 400 high, a panel at 250 that is 60 high lands at 20 +
    // 400 - 250 - 60 = 110.
    displayView_->setDualPreviewPanelFrame(
        panel, QRectF(frame.x(), L.y() + L.height() - frame.y() - frame.height(), frame.width(), frame.height()));
  };
  place(CaptionDisplayView::Panel::Top, captionLayer_->topPreviewCaptionBlockRect(), half, L.height());
  place(CaptionDisplayView::Panel::Bottom, captionLayer_->bottomPreviewCaptionBlockRect(), 0, half);
}
