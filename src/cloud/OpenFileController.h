#pragma once

#include "model/QBModelFwd.h"
#include "state/StateResets.h"
#include "platform/clouddb/Database.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class AppState;
class BeforeFileLeft;
class CaptionEditingController;
class CloudController;
class FileRecordsController;
class IntakeController;
class LocalFileData;
class MediaFileHelpers;
class PlaybackController;
class QBCaptionsManager;
class QBTimelineManager;
class SpeakersController;
class TranscriptController;
class UndoManager;
class UserDefaults;
class WordEditingController;

class QBCaptionsManager;

// What opening a file asks of the caption engine and of a running shot-change detection when the
// shared state forgets the previous file (StateResets::resetForOpeningFile).
StateResets::OpenFileServices openFileResetServices(UndoManager& undoManager, QBCaptionsManager& captionsManager,
                                                    std::function<void()> clearCurrentTextView = {},
                                                    std::function<void()> rowCountChanged = {});

// Opening a file: switching the open file (winding the one left down, clearing the transcript
// state, resolving the new file's media, channels and timecode, and starting the asset-key
// loading that ends in the player set-up), then the transcript load chain: words, speakers,
// speaker ranges, caption pages, words overrides and shot changes, each one single read of its
// node under transcripts/<f>, each started from the callback of the step before it; the last step
// asks for the transition into the transcript view.
//
// A read of the chain that fails or is refused stops the chain: nothing after it prunes, deletes
// or writes (an unread node is not an empty one, and taking it as empty would delete every caption
// page). The failure is reported (loadFailed) for the spinner to stop and an alert to show.
//
// A later loadFile makes earlier outstanding reads and asset loads do nothing. Main thread only;
// what the window shows is asked for through signals.
class OpenFileController : public QObject {
  Q_OBJECT

 public:
  // The media keys loaded before the player is set up, in this order.
  static const QStringList& assetKeys();
  // Height of the transcript toolbar with and without the editing controls.
  static constexpr double kToolbarHeightWithEditingControls = 150;
  static constexpr double kToolbarHeightWithoutEditingControls = 75;

  // The collaborators; not owned. Any left null is skipped (tests give only what they look at).
  struct Services {
    UserDefaults* defaults = nullptr;
    LocalFileData* localData = nullptr;
    FileRecordsController* records = nullptr;
    CloudController* cloud = nullptr;
    PlaybackController* playback = nullptr;
    UndoManager* undoManager = nullptr;
    QBCaptionsManager* captionsManager = nullptr;
    SpeakersController* speakers = nullptr;
    CaptionEditingController* captionEditing = nullptr;
    TranscriptController* transcript = nullptr;
    WordEditingController* wordEditing = nullptr;
    IntakeController* intake = nullptr;
    QBTimelineManager* timeline = nullptr;
    MediaFileHelpers* mediaHelpers = nullptr;
    // Run before the open file is left for another (or reloaded), while it is still open.
    BeforeFileLeft* beforeFileLeft = nullptr;
  };

  // Reads the timecode of an audio file's media into the file (its frame duration and drop-frame
  // flag); true when it found one. The intake's metadata reader by default.
  using TimecodeReader = std::function<bool(const QBFilePtr& file)>;
  // Whether a media file's path is there to be played (MediaFileHelpers::isReadableFile by default).
  using ReadableCheck = std::function<bool(const QString& path)>;

  OpenFileController(AppState& ad, Services services, QObject* parent = nullptr);
  ~OpenFileController() override;

  void setTimecodeReader(TimecodeReader reader) { timecodeReader_ = std::move(reader); }
  void setReadableCheck(ReadableCheck check) { readableCheck_ = std::move(check); }

  // Makes `file` the open file and loads its transcript. The same uuid as the open file reloads
  // it: its presence entry and custom-words observers are kept.
  void loadFile(const QBFilePtr& file);
  // Keeps the file's customWords in step with files/<f>/custom_words.
  void setupCustomWordsObserverForFile(const QBFilePtr& file);

  // The chain's steps; each reads the open file when it starts.
  void loadWordsData();
  void loadSpeakersData();
  void loadSpeakerRangesData();
  void loadCaptionPagesData();
  void loadCaptionWordsOverridesData();
  void loadShotChangesData();
  void loadTranscriptDataComplete();

  // Writes shotChangeFrames as the shot_changes node (the no-shot-changes marker when empty).
  void saveShotChangesToFirebase();
  // Forgets the open file's shot changes and removes the node (after a media relink); a computer
  // that only views the file forgets them and leaves the node to the one that edits it.
  void invalidateCurrentFileShotChanges();

  // Makes the file's asset from its media files as they are now: a simple file's first media file
  // (or the placeholder when it is offline) with its tracks and channels, a clip's composition.
  void createAssetForFile(const QBFilePtr& file);
  // Whether the file and its first media file show video, from the file type and its media files.
  static void updateHasVideoForFile(const QBFilePtr& file);

 signals:
  // The selected files-list row shows its progress indicator.
  void fileRowSpinnerRequested();
  // The transcript table's number of rows changed (the state was cleared or ranges were loaded).
  void transcriptRowCountChanged();
  void transcriptToolbarHeightRequested(double height);
  void timeDisplayTypeLabelVisibilityRequested(bool visible);
  // The transcript state is ready (or there is none): try the switch into the transcript view.
  void loadFileAttemptTransitionRequested();
  // The timeline's items are reloaded when it is shown (loaded in transcript or captions mode, or
  // captions mode made the first pages of a file).
  void timelineItemsReloadRequested();
  // A read failed or was refused: the chain stopped for this file. `error` is the store's text.
  void loadFailed(const QBFilePtr& file, const QString& error);
  // The main player, made by the first open, reports these for the viewing modes.
  void playerRateChanged();
  void playerItemStatusChanged(int status);
  // The asset keys of the open file were loaded and the player set up.
  void playbackSetUp();

 private:
  void switchToFile(const QBFilePtr& file, bool reload, bool transcriptExists);
  void windDownFileLeft(const QBFilePtr& left, bool reload);
  void resolveMediaLocations(const QBFilePtr& file, const QVariantList& stored);
  void restoreChannelChoices(const QBFilePtr& file, const QVariantList& stored);
  void completeAudioTimecode(const QBFilePtr& file);
  void startAssetKeyLoading(const QBFilePtr& file);
  void assetKeysLoaded(const QBFilePtr& file);

  // One single read of `ref` for the chain of the open file; `then` runs with the snapshot unless
  // another file was opened meanwhile. A failed read stops the chain.
  void readForChain(const clouddb::Reference& ref, std::function<void(const clouddb::Snapshot&)> then);
  void chainFailed(const QString& error);
  clouddb::Reference transcriptRef() const;
  bool isCaptionsMode() const;

  AppState& ad_;
  Services s_;
  TimecodeReader timecodeReader_;
  ReadableCheck readableCheck_;
  // Every loadFile has its own number; reads and loads of an earlier one see another and stop.
  quint64 generation_ = 0;
  bool observingPlayer_ = false;
  // Lives as long as the controller: work handed back from the asset-loading thread checks it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
