/*
 * Turns the plan for one refresh into calls on the neighbours and hands back the frame number that
 * the caller must pass in as lastDisplayedVideoFrame next time, since nothing is remembered here
 * between ticks.
 */
#include "playback/PlaybackTick.h"

int64_t runPlaybackTick(playbackrules::TickInput in, const std::function<MediaTime()>& frameTimeAt,
                        const PlaybackNeighbours& n) {
  // Both answers must be in place before planTick runs, and `in` is a copy, so the caller's input
  // stays unchanged.
  in.hoverPreviewPlaying = n.previews->openCaptionHoverPreviewPlaying();
  in.timelineHidden = n.window->isTimelineHidden();
  const playbackrules::TickPlan plan = playbackrules::planTick(in, frameTimeAt);

  n.audioPanel->updateAudioMeterAtItemTime(plan.meterSeconds);
  if (plan.tickHoverPreview) n.previews->tickOpenCaptionHoverPreviewPlaybackAtTime(in.itemTime);
  if (plan.proportion) {
    const double p = *plan.proportion;
    n.window->setScrubBarProportion(static_cast<float>(p));
    if (n.window->isShowingDetachedViewer())
      n.window->updateControlBarWithProportion(p, in.rate != 0, n.window->timeDisplayText());
    n.audioPanel->updateScrubWaveformsToProportion(p);
  }
  if (plan.updateTimeline) n.timeline->updateTimelinePosition(in.itemTime);
  if (!plan.newFrame) return in.lastDisplayedVideoFrame;
  if (plan.displayCaption) n.captions->displayCaptionPageAtTime(plan.frameTime, plan.forced);
  if (plan.highlightWord) n.transcript->highlightWordAtTime(plan.frameTime, plan.forced, plan.scrollToCenter, true);
  return *plan.newFrame;
}
