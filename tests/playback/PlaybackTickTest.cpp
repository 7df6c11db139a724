#include "playback/PlaybackTick.h"

#include "TickInputs.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

MediaTime ms(int64_t v) { return MediaTime::make(v, 1000); }
QString at(MediaTime t) { return QString::number(t.convertScale(1000).value); }

// Every neighbour in one object, writing each call it receives to one log in order.
class RecordingNeighbours : public PlaybackTranscriptView,
                            public PlaybackWordEditing,
                            public PlaybackSpeakers,
                            public PlaybackCaptions,
                            public PlaybackCaptionEditing,
                            public PlaybackTimeline,
                            public PlaybackOpenCaptionPreviews,
                            public PlaybackAudioPanel,
                            public PlaybackWindow {
 public:
  QStringList log;
  bool hoverPreview = false;
  bool timelineHidden = false;
  bool detachedViewer = false;

  PlaybackNeighbours all() { return {this, this, this, this, this, this, this, this, this}; }

  void highlightWordAtTime(MediaTime t, bool forced, bool centre, bool autoScroll) override {
    log << QStringLiteral("highlight %1 %2%3%4").arg(at(t)).arg(forced).arg(centre).arg(autoScroll);
  }
  void clearSelection() override { log << "clearSelection"; }
  void scrollToGrid() override { log << "scrollToGrid"; }
  void resetWordFastHighlightTiming() override { log << "resetWordFastHighlightTiming"; }
  WordList getSelectedWords() const override { return {}; }
  bool isBeforeFirstWord() const override { return false; }
  bool finishEditingIfNecessary() override { return false; }
  void refreshSpeakerRangeChangesAllowed() override { log << "refreshSpeakerRangeChangesAllowed"; }
  void displayCaptionPageAtTime(MediaTime t, bool forced) override {
    log << QStringLiteral("caption %1 %2").arg(at(t)).arg(forced);
  }
  void viewerResizedToVideoRect(const QRectF&) override { log << "viewerResized"; }
  void recalculateCaptionStats() override { log << "recalculateCaptionStats"; }
  void saveCaptionFrameDurationIfMissing() override { log << "saveCaptionFrameDurationIfMissing"; }
  void refreshOverrideControls() override { log << "refreshOverrideControls"; }
  void updateTimelinePosition(MediaTime t) override { log << QStringLiteral("timeline %1").arg(at(t)); }
  void reloadTimelineItems() override { log << "reloadTimelineItems"; }
  void reloadTimelineItemsForSpeaker(const QBSpeakerPtr&) override { log << "reloadTimelineItemsForSpeaker"; }
  void reloadTimelineItemsForWords(const WordList&) override { log << "reloadTimelineItemsForWords"; }
  void recalculateTimelineFrameDimensions() override { log << "recalculateTimelineFrameDimensions"; }
  void hideCaptionAuthoringHints() override { log << "hideCaptionAuthoringHints"; }
  void setAudioChannel(const QBAudioChannelPtr&) override { log << "setAudioChannel"; }
  bool isCaptionTypeOpen() const override { return false; }
  bool openCaptionAnimationPreviewUp() const override { return false; }
  void hideOpenCaptionAnimationPreviewRestoringPosition(bool, std::function<void()> done) override {
    log << "hidePreview";
    if (done) done();
  }
  bool openCaptionHoverPreviewPlaying() const override { return hoverPreview; }
  void tickOpenCaptionHoverPreviewPlaybackAtTime(MediaTime t) override { log << QStringLiteral("preview %1").arg(at(t)); }
  void applyAudioMonitoringSettings() override { log << "applyAudioMonitoringSettings"; }
  void updateAudioMeterAtItemTime(double s) override { log << QStringLiteral("meter %1").arg(s, 0, 'f', 3); }
  void updateScrubWaveformsToProportion(double p) override { log << QStringLiteral("waveforms %1").arg(p); }
  void updateScrubWaveformsToActive(bool a) override { log << QStringLiteral("waveformsActive %1").arg(a); }
  void setViewerAspectRatio(double r) override { log << QStringLiteral("aspect %1").arg(r); }
  void setUnsupportedCodecShown(bool s) override { log << QStringLiteral("unsupported %1").arg(s); }
  void setPlayPauseButtonOn(bool on) override { log << QStringLiteral("playButton %1").arg(on); }
  void setScrubBarProportion(float p) override { log << QStringLiteral("scrubBar %1").arg(p); }
  bool isShowingDetachedViewer() const override { return detachedViewer; }
  void updateControlBarWithProportion(double p, bool playing, const QString& text) override {
    log << QStringLiteral("controlBar %1 %2 %3").arg(p).arg(playing).arg(text);
  }
  QString timeDisplayText() const override { return QStringLiteral("00:00:01:00"); }
  bool isTimelineHidden() const override { return timelineHidden; }
  void setTranscriptScrollerAlpha(double a) override { log << QStringLiteral("scroller %1").arg(a); }
  void fadeSpeakerRangeControls(double a) override { log << QStringLiteral("rangeControls %1").arg(a); }
  void fadeOverrideWordsControls(double a) override { log << QStringLiteral("overrideControls %1").arg(a); }
};

}  // namespace

TEST(PlaybackTick, CarriesOutTheStepsInOrder) {
  RecordingNeighbours n;
  n.detachedViewer = true;
  EXPECT_EQ(runPlaybackTick(tickinputs::playing(), [] { return ms(1040); }, n.all()), 26);
  EXPECT_EQ(n.log, QStringList({"meter 1.016", "scrubBar 0.1", "controlBar 0.1 1 00:00:01:00", "waveforms 0.1",
                                "timeline 1000", "caption 1040 0", "highlight 1040 001"}));
}

TEST(PlaybackTick, EarlyReturnsLeaveTheLaterSteps) {
  {
    SCOPED_TRACE("stale item time after a start from a seek");
    RecordingNeighbours n;
    auto in = tickinputs::playing();
    in.itemTime = ms(500);
    EXPECT_EQ(runPlaybackTick(in, [] { return ms(1040); }, n.all()), 24);
    EXPECT_EQ(n.log, QStringList({"meter 0.516"}));
  }
  {
    SCOPED_TRACE("a word edit is open");
    RecordingNeighbours n;
    auto in = tickinputs::playing();
    in.isEditing = true;
    EXPECT_EQ(runPlaybackTick(in, [] { return ms(1040); }, n.all()), 24);
    EXPECT_EQ(n.log, QStringList({"meter 1.016", "scrubBar 0.1", "waveforms 0.1"}));
  }
  {
    SCOPED_TRACE("the frame shown already, timeline hidden");
    RecordingNeighbours n;
    n.timelineHidden = true;
    EXPECT_EQ(runPlaybackTick(tickinputs::playing(), [] { return ms(990); }, n.all()), 24);
    EXPECT_EQ(n.log, QStringList({"meter 1.016", "scrubBar 0.1", "waveforms 0.1"}));
  }
  {
    SCOPED_TRACE("hover preview: loop ticked, caption redrawn, no bars, timeline or highlight");
    RecordingNeighbours n;
    n.hoverPreview = true;
    EXPECT_EQ(runPlaybackTick(tickinputs::playing(), [] { return ms(1040); }, n.all()), 26);
    EXPECT_EQ(n.log, QStringList({"meter 1.016", "preview 1000", "caption 1040 0"}));
  }
}

TEST(PlaybackTick, PausedSeekIsHandledOnceAndScrubbingForces) {
  RecordingNeighbours n;
  auto in = tickinputs::playing();
  in.rate = 0;
  in.isScrubbing = true;
  in.itemTime = ms(2000);
  in.lastDisplayedVideoFrame = runPlaybackTick(in, [] { return ms(2000); }, n.all());
  EXPECT_EQ(in.lastDisplayedVideoFrame, 50);
  EXPECT_TRUE(n.log.contains("caption 2000 1"));
  EXPECT_TRUE(n.log.contains("highlight 2000 101"));
  n.log.clear();
  EXPECT_EQ(runPlaybackTick(in, [] { return ms(2000); }, n.all()), 50);
  EXPECT_EQ(n.log, QStringList({"meter 2.016", "scrubBar 0.2", "waveforms 0.2", "timeline 2000"}));
}
