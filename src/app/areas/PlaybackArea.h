#pragma once

#include "AreaControllers.h"
#include "playback/PlaybackNeighbourStandIns.h"

#include <QObject>

class AppState;
class IntakeController;
class LocalFileData;
class MainWindow;
class PlayerArea;
class QToolButton;
class ViewingModeController;

// What playback asks of the rest of the application, over the window and the controllers. An
// operation whose subsystem is not built yet keeps the stand-in's least.
class PlaybackArea : public QObject, public PlaybackNeighbourStandIns {
  Q_OBJECT

 public:
  // Services that are not controllers. The pointers may stay null, and the methods that use them
  // test them first.
  struct Services {
    // Told when the first picture is ready for display, or stops being so.
    ViewingModeController* modes = nullptr;
    // Reads timecodes for an open file.
    IntakeController* intake = nullptr;
    // Saves the last media time.
    LocalFileData* fileData = nullptr;
    PlayerArea* player = nullptr;  // the full-screen viewer
  };
  // Connects the buttons, the speed pop-up and the scrub bar straight away, so the window's
  // widgets have to be built first.
  PlaybackArea(MainWindow& window, AppState& state, AreaControllers controllers, Services services);

  // Transcript view, word editing, speakers
  void highlightWordAtTime(MediaTime time, bool isForced, bool scrollToCenter, bool shouldAutoScroll) override;
  void clearSelection() override;
  void scrollToGrid() override;
  WordList getSelectedWords() const override;
  void resetWordFastHighlightTiming() override;
  bool isBeforeFirstWord() const override;
  // Returns false if there is no word editing controller.
  bool finishEditingIfNecessary() override;
  void refreshSpeakerRangeChangesAllowed() override;
  // May return null.
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const override;
  // Captions and caption editing
  void displayCaptionPageAtTime(MediaTime time, bool isForced) override;
  void viewerResizedToVideoRect(const QRectF& rect) override;
  void recalculateCaptionStats() override;
  void saveCaptionFrameDurationIfMissing() override;
  void refreshOverrideControls() override;
  // Playback hides the override button (it shows again when playback stops).
  void fadeOverrideWordsControls(double alpha) override;
  void moveToCaptionLineWithOffset(int offset) override;
  void moveToCaptionPageWithOffset(int offset) override;
  // Timeline
  void updateTimelinePosition(MediaTime time) override;
  void reloadTimelineItems() override;
  void hideCaptionAuthoringHints() override;
  void reloadTimelineItemsForSpeaker(const QBSpeakerPtr&) override;
  void reloadTimelineItemsForWords(const WordList& words) override;
  void recalculateTimelineFrameDimensions() override;
  void setAudioChannel(const QBAudioChannelPtr& channel) override;
  // Open-caption previews
  bool isCaptionTypeOpen() const override;
  bool openCaptionAnimationPreviewUp() const override;
  // The completion is run even when there is no captions manager, so a caller can safely put its
  // next step there.
  void hideOpenCaptionAnimationPreviewRestoringPosition(bool restoring, std::function<void()> completion) override;
  bool openCaptionHoverPreviewPlaying() const override;
  void tickOpenCaptionHoverPreviewPlaybackAtTime(MediaTime time) override;
  // Window
  void attachPlayerLayer(MediaPlayer* player) override;
  // Null until the viewer's top-level window has a native handle.
  QWindow* viewerWindow() const override;
  // The ratio is height over width, so a 1920 by 1080 video gives 0.5625, not 1.78.
  void setViewerAspectRatio(double heightOverWidth) override;
  void setUnsupportedCodecShown(bool shown) override;
  void attachSelectionPlayerLayer(MediaPlayer* player) override;
  void setSelectionPlayerLayerHidden(bool hidden) override;
  void refreshWordsSearchMediaTabViewHeight() override;
  void setRightPanelNeedsLayout() override;
  void setPlayPauseButtonOn(bool on) override;
  void showNavigationButtonImage(navigation::NavButton button, const QString& image) override;
  // Covers the word buttons and the numbered ones, but not the video frame buttons.
  void setNavigationControlsEnabled(const navigation::NavigationEnabled& enabled) override;
  void setScrubBarProportion(float proportion) override;
  bool isShowingDetachedViewer() const override;
  void updateControlBarWithProportion(double proportion, bool isPlaying, const QString& timeText) override;
  QString timeDisplayText() const override;
  bool isTimelineHidden() const override;
  // The open file's audio panel
  void applyAudioMonitoringSettings() override;
  void updateAudioMeterAtItemTime(double seconds) override;
  void updateScrubWaveformsToProportion(double proportion) override;
  void updateScrubWaveformsToActive(bool active) override;
  // File data and intake
  void saveLastMediaTimeIfChanged() override;
  bool readMetadataTimecode(const QBFilePtr& file) override;
  void startTimecodeReader(const QBFilePtr& file) override;

 private:
  void connectTransportControls();
  void connectNavigationButtons();
  // Maps playback's button names to the window's widgets; null for an unknown value.
  QToolButton* navigationButton(navigation::NavButton button) const;
  // Brings the pop-up into line with the stored speed; run at construction and again when the
  // default changes.
  void showPlaybackRate();

  MainWindow& window_;
  AppState& state_;
  // A copy taken at construction, so the caller has to fill in its controllers before making this
  // object; entries it sets in its own set later do not arrive here.
  AreaControllers controllers_;
  Services services_;
};
