/*
 * Tests set public fields to choose what the query methods answer, and read back the log to see
 * which commands came and in what order. Most queries leave no trace; finishing an edit and
 * reading the metadata timecode both log and answer. Two calls also change state: finishing an
 * edit clears editOpen, and hiding the preview clears previewUp and then runs its completion
 * before returning. Arguments that are not needed for comparison, such as words, files and
 * players, are left out of the entries, so a test that cares about them must look at the stored
 * fields or at the application state.
 */
#pragma once

// A recording fake of every neighbour of playback, for the tick and controller tests.

#include "model/QBCaptionPage.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "playback/PlaybackNeighbours.h"

#include <QStringList>
#include <optional>
#include <vector>
#include <utility>

namespace playbacktest {

// Rescales to a timescale of 1000 and prints the bare value, so 1/25 s is written as 40.
inline QString at(MediaTime t) { return QString::number(t.convertScale(1000).value); }

// Every neighbour in one object, writing each call it receives to one log in order.
class RecordingNeighbours : public PlaybackNeighbourSet {
 public:
  QStringList log;
  bool hoverPreview = false;
  bool timelineHidden = false;
  bool detachedViewer = false;
  WordList selectedWords;
  bool beforeFirstWord = false;
  // Good for one commit: finishEditingIfNecessary hands the value back and lowers it, so a test
  // raises it again for each edit it wants open.
  bool editOpen = false;
  bool captionTypeOpen = false;
  bool previewUp = false;
  // When set, it replaces the start of whichever page is asked about, which lets a page show at a
  // time unrelated to its words; when empty, the page's own start is used.
  std::optional<int64_t> pageShowStartMs;

  std::vector<MediaTime> highlightTimes;  // exact, as the log rounds to milliseconds
  bool metadataTimecode = false;
  QWindow* window = nullptr;
  std::vector<QBSpeakerRangePtr> ranges;  // speakerRangeForWord: the last range starting by the word
  // Holds the last set received, since the log entry carries just a fixed name.
  navigation::NavigationEnabled navigationEnabled;


  void highlightWordAtTime(MediaTime t, bool forced, bool centre, bool autoScroll) override {
    highlightTimes.push_back(t);
    // The three flags print as 1 or 0 without spaces, in the order of the parameters: "highlight
    // 1010 100" is forced, not centred and without automatic scrolling.
    log << QStringLiteral("highlight %1 %2%3%4").arg(at(t)).arg(forced).arg(centre).arg(autoScroll);
  }
  void clearSelection() override { log << "clearSelection"; }
  void scrollToGrid() override { log << "scrollToGrid"; }
  void resetWordFastHighlightTiming() override { log << "resetWordFastHighlightTiming"; }
  WordList getSelectedWords() const override { return selectedWords; }
  bool isBeforeFirstWord() const override { return beforeFirstWord; }
  bool finishEditingIfNecessary() override {
    log << "finishEditing";
    // Reads and clears in one step, so a second call reports that no edit was open. The call is
    // logged in both cases, which shows that the caller asked.
    return std::exchange(editOpen, false);
  }
  void refreshSpeakerRangeChangesAllowed() override { log << "refreshSpeakerRangeChangesAllowed"; }
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const override {
    QBSpeakerRangePtr found;
    for (const QBSpeakerRangePtr& r : ranges) {
      // Later matches overwrite earlier ones, so the result follows the order of the vector and
      // not the greatest start. Fill ranges in ascending order of start: with starts 0, 1000 and
      // 2000 a word at 1400 gets the second. A null word, or one before the first range, yields
      // null.
      if (word && r->start() <= word->start()) found = r;
    }
    return found;
  }
  void displayCaptionPageAtTime(MediaTime t, bool forced) override {
    log << QStringLiteral("caption %1 %2").arg(at(t)).arg(forced);
  }
  void viewerResizedToVideoRect(const QRectF&) override { log << "viewerResized"; }
  void recalculateCaptionStats() override { log << "recalculateCaptionStats"; }
  void saveCaptionFrameDurationIfMissing() override { log << "saveCaptionFrameDurationIfMissing"; }
  void refreshOverrideControls() override { log << "refreshOverrideControls"; }
  void moveToCaptionLineWithOffset(int k) override { log << QStringLiteral("captionLine %1").arg(k); }
  void moveToCaptionPageWithOffset(int k) override { log << QStringLiteral("captionPage %1").arg(k); }
  void updateTimelinePosition(MediaTime t) override { log << QStringLiteral("timeline %1").arg(at(t)); }
  void reloadTimelineItems() override { log << "reloadTimelineItems"; }
  void reloadTimelineItemsForSpeaker(const QBSpeakerPtr&) override { log << "reloadTimelineItemsForSpeaker"; }
  void reloadTimelineItemsForWords(const WordList&) override { log << "reloadTimelineItemsForWords"; }
  void recalculateTimelineFrameDimensions() override { log << "recalculateTimelineFrameDimensions"; }
  void hideCaptionAuthoringHints() override { log << "hideCaptionAuthoringHints"; }
  void setAudioChannel(const QBAudioChannelPtr&) override { log << "setAudioChannel"; }
  bool isCaptionTypeOpen() const override { return captionTypeOpen; }
  bool openCaptionAnimationPreviewUp() const override { return previewUp; }
  int64_t showStartMsOfPage(const QBCaptionPagePtr& page) const override {
    return pageShowStartMs ? *pageShowStartMs : page->start();
  }
  void hideOpenCaptionAnimationPreviewRestoringPosition(bool restoring, std::function<void()> done) override {
    log << QStringLiteral("hidePreview %1").arg(restoring);
    // Lowered before the completion runs, because the completion may call back into the
    // controller, which must then find the preview gone or it would ask to hide it again.
    previewUp = false;
    if (done) done();
  }
  bool openCaptionHoverPreviewPlaying() const override { return hoverPreview; }
  void tickOpenCaptionHoverPreviewPlaybackAtTime(MediaTime t) override { log << QStringLiteral("preview %1").arg(at(t)); }
  void applyAudioMonitoringSettings() override { log << "applyAudioMonitoringSettings"; }
  // Fixed to three decimals, so 1.5 s is written as "meter 1.500" whatever the size of the number.
  void updateAudioMeterAtItemTime(double s) override { log << QStringLiteral("meter %1").arg(s, 0, 'f', 3); }
  void updateScrubWaveformsToProportion(double p) override { log << QStringLiteral("waveforms %1").arg(p); }
  void updateScrubWaveformsToActive(bool a) override { log << QStringLiteral("waveformsActive %1").arg(a); }
  void attachPlayerLayer(MediaPlayer*) override { log << "attachPlayerLayer"; }
  QWindow* viewerWindow() const override { return window; }
  // Uses the default number format, so a tiny ratio takes the exponent form, as in the "aspect
  // 1e-11" expected when an audio file is set up.
  void setViewerAspectRatio(double r) override { log << QStringLiteral("aspect %1").arg(r); }
  void refreshWordsSearchMediaTabViewHeight() override { log << "refreshTabViewHeight"; }
  void setRightPanelNeedsLayout() override { log << "rightPanelLayout"; }
  void setUnsupportedCodecShown(bool s) override { log << QStringLiteral("unsupported %1").arg(s); }
  void setPlayPauseButtonOn(bool on) override { log << QStringLiteral("playButton %1").arg(on); }
  // The button itself is not written, so entries for two buttons with the same image look alike.
  void showNavigationButtonImage(navigation::NavButton, const QString& image) override { log << "image " + image; }
  void setNavigationControlsEnabled(const navigation::NavigationEnabled& e) override {
    navigationEnabled = e;
    log << "navigationEnabled";
  }
  void attachSelectionPlayerLayer(MediaPlayer*) override { log << "attachSelectionLayer"; }
  void setSelectionPlayerLayerHidden(bool h) override { log << QStringLiteral("selectionLayerHidden %1").arg(h); }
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
  void saveLastMediaTimeIfChanged() override { log << "saveLastMediaTime"; }
  bool readMetadataTimecode(const QBFilePtr&) override {
    log << "metadataTimecode";
    return metadataTimecode;
  }
  void startTimecodeReader(const QBFilePtr&) override { log << "timecodeReader"; }
};

}  // namespace playbacktest
