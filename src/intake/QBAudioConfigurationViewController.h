#pragma once

#include "widgets/Appearance.h"
#include "widgets/PanelViews.h"
#include "cloud/AudioConfigurationCopy.h"
#include "intake/IntakeController.h"
#include "model/QBModelFwd.h"
#include "playback/ScrubDrag.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <vector>

class AppState;
class AudioPanelWaveforms;
class LocalFileData;
class MediaPlayer;
class QAbstractButton;
class QBAudioGainMeterView;
class QBScrubBar;
class QBTableCellViewAudioFile;
class QBTableCellViewAudioTracks;
class QBTableCellViewFilePending;
class QCheckBox;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class VideoSurfaceWidget;

// The audio configuration panel: the media files of one file with their tracks and channels, which
// channels are used, and their waveforms. Two instances: the pending-files list's (a preview player
// with a play button and a scrub bar) and the open file's in the media tab (the main player's
// monitoring: a mono downmix button and the gain meter). Rows are two per media file, a file row and
// a track row with one line per channel; what they show comes from the audiopanel rules.
class QBAudioConfigurationViewController : public PanelView,
                                           public AudioConfigurationPanel,
                                           public OpenFileAudioPanel,
                                           public scrub::Owner {
  Q_OBJECT

 public:
  // What the panel reaches outside itself; each may be missing (tests, the panel before launch).
  struct Services {
    AppState* ad = nullptr;
    LocalFileData* fileData = nullptr;            // the open file's monitoring settings
    AudioPanelWaveforms* waveforms = nullptr;     // the channel waveforms' restore
    scrub::Owner* mainScrubOwner = nullptr;       // the main player, for the open file's overlays
    std::function<void()> refreshBusyErrorStatus;  // the pending list's status after a channel change
    // The pending table's cell of a row when it exists (never made here), and its selected row.
    std::function<QBTableCellViewFilePending*(int row)> pendingCell;
    std::function<int()> selectedPendingRow;
    // The files-list container's height (0 without one); the pending list's panel-height constant.
    std::function<double()> filesContainerHeight;
    std::function<double()> pendingPanelHeight;
    std::function<void(double)> setPendingPanelHeight;
    // The relink button of the open file's media file at an index (open-file mode).
    std::function<void(int index)> relinkMediaFile;
  };

  explicit QBAudioConfigurationViewController(QWidget* parent = nullptr);
  ~QBAudioConfigurationViewController() override;

  void setServices(Services services);

  bool isForPendingFiles() const { return isForPendingFiles_; }
  void setIsForPendingFiles(bool value);
  void showBottomRowControlsForMode();

  const QList<QBMediaFilePtr>& mediaFiles() const { return mediaFiles_; }
  void setMediaFiles(const QList<QBMediaFilePtr>& files) override { mediaFiles_ = files; }
  QBFilePendingPtr currentFilePending() const override { return currentFilePending_; }
  QBFilePendingPtr pendingFile() const { return currentFilePending_; }
  double customWordsHeight() const { return customWordsHeight_; }
  void setCustomWordsHeight(double height) { customWordsHeight_ = height; }
  bool isShowing() const override { return isShowing_; }
  void setShowing(bool showing) { isShowing_ = showing; }
  double scrollViewHeight() const { return scrollViewHeight_; }
  void setScrollViewHeight(double height);
  bool isScrubbingMedia() const { return isScrubbingMedia_; }

  // Pending-file mode: leaves the file shown so far (preview stopped, its position and thumbnail
  // kept) and loads `file` (none: the player loses its item).
  void loadPendingFile(const QBFilePendingPtr& file);
  void loadAsset(const MediaAssetPtr& asset);
  // Rebuilds the rows on the next turn of the event loop.
  void refreshDisplay() override;
  // Empties the channel lines of every track row.
  void resetAudioTrackCellStackView() override;
  double calculatePanelHeight();
  void updatePanelHeight();
  bool hasMultipleChannels() const;

  // Channels.
  void updateAudioChannel(const QBAudioChannelPtr& channel, bool enabled);
  void changeChannelEnabled(QCheckBox* box, const QBMediaFilePtr& mediaFile);
  void changeFileEnabled(QCheckBox* box, const QBMediaFilePtr& mediaFile);
  // Open-file mode: mono and gain from the open file's local data, applied to every tap mixer.
  void applyAudioMonitoringSettings();
  void pressedMonoDownmixButton();
  void changeGain(bool final);
  void updateAudioMeterAtItemTime(double seconds);

  // Preview (pending-file mode).
  void pressedPlayPauseButton();
  void playPause(bool start);
  void playedToEnd();
  void setCurrentTimeSeconds(double seconds);
  double currentTimeSeconds() const;
  double durationSeconds() const;
  void updateScrubBarAtTime(double seconds);
  void updateScrubWaveformsToActive(bool active);
  void updateScrubWaveformsToProportion(double proportion);

  // scrub::Owner: the preview, for the pending panel's scrub bar and overlays.
  double scrubPlayerRate() const override;
  bool scrubPlayerHasItem() const override;
  void pauseScrubPlayer() override;
  void setIsScrubbingMedia(bool scrubbing) override { isScrubbingMedia_ = scrubbing; }
  void positionMediaFileAsProportion(double proportion) override;
  void resumeAfterScrub(scrub::View view) override;
  bool isMainPlayer() const override { return false; }
  void closeAnimationPreview() override {}

  // The parts, for the window and for tests.
  MediaPlayer* player() const { return player_; }
  VideoSurfaceWidget* playerLayer() const;
  QPushButton* playPauseButton() const { return playPauseButton_; }
  QBScrubBar* scrubBar() const { return scrubBar_; }
  QPushButton* monoDownmixButton() const { return monoDownmixButton_; }
  QBAudioGainMeterView* gainMeterView() const { return gainMeterView_; }
  QScrollArea* scrollView() const { return scrollView_; }
  QBTableCellViewAudioFile* fileRowCell(int index) const;
  QBTableCellViewAudioTracks* trackRowCell(int index) const;

 signals:
  // The rows were rebuilt (after refreshDisplay's turn).
  void displayRefreshed();

 private:
  void reloadData();
  void fillFileRow(QBTableCellViewAudioFile* cell, int index);
  void fillTrackRow(QBTableCellViewAudioTracks* cell, int index);
  void itemStatusChanged();
  void leavePendingFile();
  QBFilePendingPtr shownPendingFile() const;
  int pendingRowOf(const QBFilePendingPtr& file) const;
  void showVideoInRow(const QBFilePendingPtr& file);
  void forEachTapMixer(const std::function<void(const QBAudioTapMixerPtr&)>& visit) const;
  void setPlayPauseOn(bool on);

  Services services_;
  bool isForPendingFiles_ = false;
  QList<QBMediaFilePtr> mediaFiles_;
  QBFilePendingPtr currentFilePending_;
  double customWordsHeight_ = 0;
  bool isShowing_ = false;
  bool isChangingAudioStatusProgrammatically_ = false;
  bool isScrubbingMedia_ = false;
  double scrollViewHeight_ = 0;
  double playbackStartTime_ = 0;

  MediaPlayer* player_ = nullptr;
  QPointer<VideoSurfaceWidget> playerLayer_;
  QTimer* timeObserver_ = nullptr;
  QMetaObject::Connection itemStatus_;
  QMetaObject::Connection itemEnd_;
  bool reloadQueued_ = false;

  QScrollArea* scrollView_ = nullptr;
  QWidget* rowsView_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  std::vector<QPointer<QBTableCellViewAudioFile>> fileRows_;
  std::vector<QPointer<QBTableCellViewAudioTracks>> trackRows_;
  QWidget* bottomRow_ = nullptr;
  QPushButton* playPauseButton_ = nullptr;
  QBScrubBar* scrubBar_ = nullptr;
  QPushButton* monoDownmixButton_ = nullptr;
  QBAudioGainMeterView* gainMeterView_ = nullptr;
};
