#pragma once

#include "state/StateTypes.h"
#include "exchange/library/LibraryDrop.h"
#include "intake/AudioPanelWaveforms.h"
#include "intake/ClipImport.h"
#include "intake/MediaImport.h"
#include "intake/PendingListRules.h"
#include "model/MediaTime.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class IntakePendingView;
class PendingFilesModel;
class QBFileProcessor;
namespace service {
class ServiceTransport;
}
class UserDefaults;

// One item to import: the URL of a media file, or a clip of a dropped editor library (an item
// with both is a media file; one with neither is skipped).
struct QBFileDataItem {
  std::optional<QUrl> url;
  XmlElementPtr clip;
};

// The open file's audio configuration panel as opening a file drives it (the widget implements it).
class OpenFileAudioPanel {
 public:
  virtual ~OpenFileAudioPanel() = default;
  virtual void resetAudioTrackCellStackView() = 0;
  virtual void setMediaFiles(const QList<QBMediaFilePtr>& mediaFiles) = 0;
  virtual void refreshDisplay() = 0;
};

// The pending-files list and its audio configuration: what the rest of the application asks of it.
class IntakeController : public QObject {
  Q_OBJECT

 public:
  explicit IntakeController(AppState& ad, QObject* parent = nullptr);
  ~IntakeController() override;
  // Quitting: probes not yet started never start, and the running ones (one probe and one frame
  // each) are waited for, at most `boundMs`. True when none is left running.
  bool stopProbes(int boundMs);

  // The three refreshes of the pending list: each queues its work on the main thread and returns
  // at once (any thread may call them); queued calls run in call order and read the state when
  // they run. The signals below report each call as it is made.
  void refreshPendingView();
  void refreshBusyErrorStatus();
  void updateTableViewState();

  AppState& appState() const { return ad_; }
  // The widgets of the pending list (not owned; null until they exist).
  void setPendingView(IntakePendingView* view) { view_ = view; }
  IntakePendingView* pendingView() const { return view_; }
  PendingFilesModel* pendingFilesModel() const { return model_.get(); }
  // The gates' view of the application state now.
  pendinglist::GateState gateState() const;
  bool isShowingWaveformsIndicator() const { return isShowingWaveformsIndicator_; }

  // The submission. preflightCheckPendingFiles prunes the dropped clips no file refers to, then
  // asks the view to confirm; "Transcribe" runs processPendingFiles, which hands a snapshot of the
  // list to the processor 0.3 s later. A second confirmation before then is ignored.
  void preflightCheckPendingFiles();
  void processPendingFiles();
  bool isSubmitting() const { return submitting_; }
  // Files opened from the desktop, the command line or a second instance; the three gates apply.
  void openFiles(const QStringList& paths);
  // The Import menu item and the add button: the open panel, then the files appended.
  void importMenuPressed() { addFilesButtonPressed(); }
  void addFilesButtonPressed();

  // Actions of the list.
  void removePendingFilesPressed(bool optionHeld);
  void removeSelectedPendingFiles();
  void removeAllPendingFiles();
  // Delete or Backspace reaching the list; true when it asked to remove rows.
  bool deleteKeyPressed(bool textEditing);
  void transcribeButtonPressed();
  void resendWelcomeEmailPressed();
  QString errorPopoverText() const;
  // The Option key changed while the files list shows: the remove button's enabling.
  bool removeEnabledForModifiers(bool optionHeld) const;

  // Per-file options from a row's controls (with Option: every file).
  void changeFileLanguage(const QBFilePendingPtr& file, const QString& code, bool optionHeld);
  void changeDiarization(const QBFilePendingPtr& file, bool on, bool optionHeld);
  void changeRemoveProfanities(const QBFilePendingPtr& file, bool on, bool optionHeld);

  // Selection, custom words and drops.
  pendinglist::SelectionLayout selectionChanged(double customWordsSectionHeight);
  // The field's words written to the selected files (end of editing).
  void syncCustomWordsToSelectedFiles(const QStringList& fieldWords);
  void setCustomWordsShown(const QStringList& words) { customWordsShown_ = words; }
  const QStringList& customWordsShown() const { return customWordsShown_; }
  pendinglist::DropDecision validateDrop(const pendinglist::DropProposal& proposal);
  // Performs a drop: a row move, media files inserted at `row` (-1 appends), or an editor library
  // (handed on through editorLibraryDropped).
  void acceptRowDrop(const QList<int>& dragged, int row);
  void acceptFileDrop(const QList<QUrl>& mediaUrls, int row);
  void acceptEditorLibraryDrop(const librarydrop::Pasteboard& pasteboard);
  void renamePendingFile(const QBFilePendingPtr& file, const QString& name);

  // The processor's row reports reach the table; its start and stop refresh the list.
  void connectFileProcessor(QBFileProcessor* processor);
  // Where the resend request goes (the service's API, asked for when the button is pressed, since it
  // is made after the controller; not owned) and the signed-in user's ID token.
  void setResendWelcomeEmail(std::function<service::ServiceTransport*()> transport,
                             std::function<void(std::function<void(const QByteArray&)>)> idTokenSource);

  // Reads a start timecode from the metadata of the first media file of the pending file, else of
  // the file, into its timecode fields (the source name is left alone). YES means the timecode
  // track need not be read: for WAV and MPEG-4 when a timecode was written, for MP3 whenever the
  // album and artist texts exist.
  bool getBWFMP3TimecodeForFilePending(const QBFilePendingPtr& pending, const QBFilePtr& file);
  // The iXML track names of a WAV file in interleave order, or none.
  static std::optional<QStringList> getiXMLTrackNamesFromURL(const QUrl& url);
  // The URL of the open file's first media file; empty without one.
  QUrl getFirstMediaFileURLFromCurrentFile() const;

  // What opening a file asks of the open file's audio configuration panel (nothing until it is
  // given; not owned) and of the clip composition.
  void setOpenFileAudioPanel(OpenFileAudioPanel* panel) { openFilePanel_ = panel; }
  void resetAudioTrackCellStackView();
  void setAudioConfigurationMediaFiles(const QList<QBMediaFilePtr>& mediaFiles);
  void refreshDisplay();
  // The open file's panel: restores the channel waveforms from the cache, settles them without one,
  // or queues their generation (NO).
  bool restoreWaveformsForMediaFile(const QBMediaFilePtr& mediaFile, qint64 parentFileType);
  // One composition of a multi-file clip's media files over `duration`.
  MediaAssetPtr createAssetWithMediaFiles(const QList<QBMediaFilePtr>& mediaFiles, const MediaTime& duration);
  // The same without holding the main thread while the media are read: the online media files are
  // opened, and their shown video decode-tested, side by side on the probe pool; the composition is
  // put together from them on the main thread and handed to `done` there (nothing runs once
  // `context` is gone).
  void createAssetWithMediaFilesAsync(const QList<QBMediaFilePtr>& mediaFiles, const MediaTime& duration,
                                      QObject* context, std::function<void(const MediaAssetPtr&)> done);

  // The import. One item a URL, in order.
  std::vector<QBFileDataItem> createFileDataFromURLs(const QList<QUrl>& urls) const;
  // Turns the items into pending files inserted at `index` (-1, or any position outside the list,
  // appends) one after another in batch order, and asks for the file alert once when any media
  // file was refused. The files are probed on workers; insertion, the alert and the refresh happen
  // on the main thread once the whole batch is probed, batches in the order they were given.
  void addFilesData(const std::vector<QBFileDataItem>& items, qsizetype index);
  // A media file record of a probed asset: its audio tracks and channels, iXML names included.
  QBMediaFilePtr createMediaFileFromAsset(const MediaAssetPtr& asset) const;
  // Batches given but not yet inserted.
  int batchesInProgress() const { return static_cast<int>(batches_.size()); }

  // Waveforms of the pending files.
  void createAllWaveforms();
  void cancelWaveformGeneration();
  AudioPanelWaveforms& pendingPanelWaveforms() { return pendingWaveforms_; }
  AudioPanelWaveforms& openFilePanelWaveforms() { return openFileWaveforms_; }

  // Starts an AVTimecodeReader for the opened file (kept in AppState::timecodeReaders meanwhile).
  void startTimecodeReader(const QBFilePtr& file);
  void startTimecodeReader(const QBFilePendingPtr& pending);

  // Where the import reads QBRemoveProfanities, QBDefaultDiarization and QBDefaultLanguage (the
  // standard defaults unless set).
  void setDefaults(UserDefaults* defaults) { defaults_ = defaults; }

  // Importing is open to verified accounts only.
  void setPendingFilesEnabled(bool enabled);
  bool pendingFilesEnabled() const { return pendingFilesEnabled_; }

 signals:
  void pendingViewRefreshRequested();
  void busyErrorStatusRefreshRequested();
  void pendingFilesEnabledChanged(bool enabled);
  // A file went into the list: the table takes its filled look (no instructions, no selection).
  void pendingTableFilledLookRequested();
  // The row spinner of a pending file whose waveforms are being generated starts.
  void pendingWaveformsIndicatorStartRequested(const QBFilePendingPtr& pending);
  // After a batch in which media files were refused; informational, one OK button.
  void fileImportAlertRequested(const QString& messageText, const QString& informativeText);
  // After a batch in which editor clips could not be made (after the file alert); critical.
  void clipImportAlertRequested(const QString& messageText, const QString& informativeText);
  void updateTableViewStateRequested();
  // The submission's requests to the files list: scroll to the top; clear and disable its search;
  // show its table (when its no-files placeholder shows).
  void filesListScrollToTopRequested();
  void filesListSearchResetRequested();
  void filesListTableShowRequested();
  // Opened files were taken: the main window comes to the front.
  void mainWindowRaiseRequested();
  // A dropped editor library, for the editor exchange: its editor type and the plain-text types
  // read when that holds no text.
  void editorLibraryDropped(const librarydrop::Pasteboard& pasteboard);

 private:
  struct Batch;
  struct ClipWork;
  void startTimecodeReader(const TimecodeReaderPtr& reader);
  void finishBatches();
  // Inserts what one turn of the event loop allows; true when the batch is done.
  bool insertBatch(Batch& batch);
  void insertMediaFile(Batch& batch, const QBFilePendingPtr& pending, const mediaimport::Probe& probe);
  // A clip item: planned at once, its media opened on the workers, then inserted like a file.
  void startClipItem(const std::shared_ptr<Batch>& batch, size_t i, const QSize& thumbnailSize);
  void insertClip(Batch& batch, size_t i);
  // On a worker, once a clip's media are open: its media file records and its composition.
  static void composeClip(ClipWork& work);
  QBFilePendingPtr createPendingFileForClip(const XmlElementPtr& clip, const ClipWork& work);
  // The media file record of an asset; safe on any thread.
  static QBMediaFilePtr mediaFileFromAsset(const MediaAssetPtr& asset);
  QBFilePendingPtr createPendingFileForMediaFile(const QUrl& url, const mediaimport::Probe& probe);
  UserDefaults& defaults() const;

  AppState& ad_;
  OpenFileAudioPanel* openFilePanel_ = nullptr;
  UserDefaults* defaults_ = nullptr;
  IntakePendingView* view_ = nullptr;
  std::unique_ptr<PendingFilesModel> model_;
  bool isShowingWaveformsIndicator_ = false;
  bool submitting_ = false;
  QStringList customWordsShown_;
  std::function<service::ServiceTransport*()> resendTransport_;
  std::function<void(std::function<void(const QByteArray&)>)> resendIdTokens_;
  bool pendingFilesEnabled_ = false;
  AudioPanelWaveforms pendingWaveforms_{ad_, true};
  AudioPanelWaveforms openFileWaveforms_{ad_, false};
  // Batches in the order they were given; the front one is inserted once probed.
  std::deque<std::shared_ptr<Batch>> batches_;
  QThreadPool probePool_;
};
