/*
 * Holds the values that the parts of the application share, in one QObject with getters, setters
 * and a few mutators. Most setters only store, so whoever calls one also has to refresh what
 * depends on it; a small group, defined in the .cpp, sends signals as well. No setter updates a
 * related value: opening a file, changing the account or moving the playhead takes several calls,
 * and the caller keeps the values in step. Many getters return a reference to the stored object,
 * so what it refers to changes with the next setter call; copy it to keep the old value.
 */
#pragma once

#include "LaunchRules.h"
#include "LaunchTables.h"
#include "StateTypes.h"
#include "model/MediaTime.h"
#include "model/QBColor.h"
#include "platform/clouddb/Database.h"

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <limits>
#include <map>
#include <optional>
#include <vector>

// The viewing modes of the main window (the value of currentMode).
enum QBViewingMode : qint64 {
  // The numbers are written out, so a mode inserted between two others does not renumber the rest.
  QBViewingModeLogIn = 0,
  QBViewingModeFiles = 1,
  QBViewingModeTranscript = 2,
  QBViewingModeCaptions = 3,
};

// Line spacing of a paragraph of transcript or export text.
struct ParagraphStyle {
  double lineSpacing = 0.0;
  double minimumLineHeight = 0.0;
  // Compares the doubles exactly: two styles whose spacing differs only by rounding count as
  // different.
  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// The typing attributes of a row being edited.
struct TextAttributes {
  QFont font;
  QBColor color;
  // A copy, not a link to the state's paragraphStyleDisplay: when that style changes, these
  // attributes keep the old spacing until they are stored again.
  ParagraphStyle paragraphStyle;
};

// The shared state of the application, by the names of the state catalogue: the environment, the
// controllers, panels and outlets, the database references, the signed-in account, the files list
// and pending imports, the open file with its records, the playhead, the selection, the operations
// in progress and the text metrics.
//
// Getters never hand out a writable reference: a value changes only through its setter (named set +
// property) or a named mutator (add…, insert…, remove…, append…), so every change is visible where
// it is made and the few values views follow can announce themselves (see the signals). Records
// are reference objects: a getter hands out the shared record, which its own setters change.
// Objects that are not data (controllers, views, players, timers, popovers) are owned elsewhere and
// held here as non-owning pointers (see StateTypes.h); only the objects of a running operation (the
// shot-change detection, the caption video export) are held here while it runs.
//
// "None" is an empty pointer or an empty optional; -1 in an index or a time means there is none.
// Everything belongs to the main thread.
class SaveFailures;

// A QObject cannot be copied, so the application passes this one around by pointer or reference.
class AppState : public QObject {
  Q_OBJECT

 public:
  using StartWordTable = LaunchTables::StartWordTable;
  using SpeakerColorPalette = std::map<QString, QBColor>;

  // A parent, when given, deletes this object in its own destructor; an AppState that is held by a
  // smart pointer should therefore have no parent.
  explicit AppState(QObject* parent = nullptr);
  // Lets go of the held shared records but deletes nothing behind the plain pointers, which remain
  // the business of their owners.
  ~AppState() override;

  // Environment: set once at start-up; only the two text sizes change afterwards.
  const QString& appVersionString() const { return appVersionString_; }
  // Like the other inline setters for class types, takes its argument by value and moves it in: a
  // caller that passes with std::move saves the copy. No signal is sent.
  void setAppVersionString(QString value) { appVersionString_ = std::move(value); }
  const LaunchRules::OSVersion& versionOS() const { return versionOS_; }
  void setVersionOS(LaunchRules::OSVersion value) { versionOS_ = std::move(value); }
  const QString& systemID() const { return systemID_; }
  void setSystemID(QString value) { systemID_ = std::move(value); }
  Updater* updaterController() const { return updaterController_; }
  // Stores the pointer only; an updater replaced here is neither stopped nor deleted.
  void setUpdaterController(Updater* value) { updaterController_ = value; }
  double textSizeDisplay() const { return textSizeDisplay_; }
  // Changes the size alone. The line height, paragraph spacing and paragraph style for display are
  // values of their own, which have to be computed and stored anew after a change.
  void setTextSizeDisplay(double value);
  double textSizeExport() const { return textSizeExport_; }
  // Independent of the display size: changing one sends no signal for the other.
  void setTextSizeExport(double value);
  const QBColor& brandColor() const { return brandColor_; }
  // No signal tells of a new colour, so a view that copied one earlier keeps it until it reads the
  // getter again.
  void setBrandColor(QBColor value) { brandColor_ = std::move(value); }
  const QBColor& defaultTextColor() const { return defaultTextColor_; }
  void setDefaultTextColor(QBColor value) { defaultTextColor_ = std::move(value); }
  const QBColor& dimmedTextColor() const { return dimmedTextColor_; }
  void setDimmedTextColor(QBColor value) { dimmedTextColor_ = std::move(value); }
  const QBColor& editingTextColor() const { return editingTextColor_; }
  void setEditingTextColor(QBColor value) { editingTextColor_ = std::move(value); }
  const QBColor& strikethroughTextColor() const { return strikethroughTextColor_; }
  void setStrikethroughTextColor(QBColor value) { strikethroughTextColor_ = std::move(value); }
  const QBColor& overriddenWordTintColor() const { return overriddenWordTintColor_; }
  void setOverriddenWordTintColor(QBColor value) { overriddenWordTintColor_ = std::move(value); }
  const QStringList& availableLanguagesCodes() const { return availableLanguagesCodes_; }
  // The codes, labels, new-speaker names and lyrics names are four lists, and no setter compares
  // their lengths. Code that pairs them by index relies on their being replaced together.
  void setAvailableLanguagesCodes(QStringList value) { availableLanguagesCodes_ = std::move(value); }
  const QStringList& availableLanguagesLabels() const { return availableLanguagesLabels_; }
  void setAvailableLanguagesLabels(QStringList value) { availableLanguagesLabels_ = std::move(value); }
  const QStringList& availableLanguagesNewSpeakerNames() const { return availableLanguagesNewSpeakerNames_; }
  void setAvailableLanguagesNewSpeakerNames(QStringList value) { availableLanguagesNewSpeakerNames_ = std::move(value); }
  const QStringList& availableLanguagesLyricsNames() const { return availableLanguagesLyricsNames_; }
  void setAvailableLanguagesLyricsNames(QStringList value) { availableLanguagesLyricsNames_ = std::move(value); }
  const StartWordTable& startWords() const { return startWords_; }
  // Three tables of the same type are replaced one at a time; storing this one leaves the strong
  // and the unit-opener table as they were.
  void setStartWords(StartWordTable value) { startWords_ = std::move(value); }
  const StartWordTable& startWordsStrong() const { return startWordsStrong_; }
  void setStartWordsStrong(StartWordTable value) { startWordsStrong_ = std::move(value); }
  const StartWordTable& startWordsUnitOpeners() const { return startWordsUnitOpeners_; }
  void setStartWordsUnitOpeners(StartWordTable value) { startWordsUnitOpeners_ = std::move(value); }
  const std::vector<QBCaptionTemplatePtr>& captionTemplatesBuiltIn() const { return captionTemplatesBuiltIn_; }
  // Replacing the vector gives up this list's hold on its templates; one that is still held
  // elsewhere lives on.
  void setCaptionTemplatesBuiltIn(std::vector<QBCaptionTemplatePtr> value) { captionTemplatesBuiltIn_ = std::move(value); }
  const SpeakerColorPalette& speakerColorPalette() const { return speakerColorPalette_; }
  // A std::map is sorted by key, so walking the palette gives its colours in the same order on
  // every run.
  void setSpeakerColorPalette(SpeakerColorPalette value) { speakerColorPalette_ = std::move(value); }
  const QStringList& exportFCPXKeywordTypeCodes() const { return exportFCPXKeywordTypeCodes_; }
  // Codes and labels have no link between them here; matching them by position needs both lists in
  // the same order.
  void setExportFCPXKeywordTypeCodes(QStringList value) { exportFCPXKeywordTypeCodes_ = std::move(value); }
  const QStringList& exportFCPXKeywordTypeLabels() const { return exportFCPXKeywordTypeLabels_; }
  void setExportFCPXKeywordTypeLabels(QStringList value) { exportFCPXKeywordTypeLabels_ = std::move(value); }

  // Controllers, managers and panels: made at launch, owned by the application delegate or window.
  QBCaptionsManager* captionsManager() const { return captionsManager_; }
  // As with the other pointers in this group, null until stored. Store null before the object is
  // destroyed, since a plain pointer does not learn of its end.
  void setCaptionsManager(QBCaptionsManager* value) { captionsManager_ = value; }
  QBTimelineManager* timelineManager() const { return timelineManager_; }
  void setTimelineManager(QBTimelineManager* value) { timelineManager_ = value; }
  QBFileProcessor* fileProcessor() const { return fileProcessor_; }
  void setFileProcessor(QBFileProcessor* value) { fileProcessor_ = value; }
  QBWaveformManager* waveformManager() const { return waveformManager_; }
  void setWaveformManager(QBWaveformManager* value) { waveformManager_ = value; }
  QThreadPool* waveformGenerationQueue() const { return waveformGenerationQueue_; }
  // Replacing the pool neither waits for nor cancels the work still running in the former one.
  void setWaveformGenerationQueue(QThreadPool* value) { waveformGenerationQueue_ = value; }
  QBVideoThumbnailManager* videoThumbnailManager() const { return videoThumbnailManager_; }
  void setVideoThumbnailManager(QBVideoThumbnailManager* value) { videoThumbnailManager_ = value; }
  UndoManager* undoManager() const { return undoManager_; }
  void setUndoManager(UndoManager* value) { undoManager_ = value; }
  UndoManager* undoManagerEmpty() const { return undoManagerEmpty_; }
  // Kept apart from undoManager: storing either pointer leaves the other as it was.
  void setUndoManagerEmpty(UndoManager* value) { undoManagerEmpty_ = value; }
  // Where a write the database refused is reported, so the user hears of it (SaveFailures.h).
  SaveFailures* saveFailures() const { return saveFailures_; }
  // Store it before the first write: saveCompletion looks at this pointer when it builds a
  // completion, so a write begun earlier only logs its failure.
  void setSaveFailures(SaveFailures* value) { saveFailures_ = value; }
  // The completion every write of the application passes: a refused write is reported through
  // saveFailures (logged when there is none); `then`, when given, follows with the outcome.
  clouddb::Completion saveCompletion(std::function<void(const clouddb::Error&)> then = {}) const;
  QBFilesViewController* filesVC() const { return filesVC_; }
  void setFilesVC(QBFilesViewController* value) { filesVC_ = value; }
  QBFilesPendingViewController* filesPendingVC() const { return filesPendingVC_; }
  void setFilesPendingVC(QBFilesPendingViewController* value) { filesPendingVC_ = value; }
  QBAudioConfigurationViewController* audioConfigurationVC() const { return audioConfigurationVC_; }
  void setAudioConfigurationVC(QBAudioConfigurationViewController* value) { audioConfigurationVC_ = value; }
  QBEditingViewController* editingVC() const { return editingVC_; }
  void setEditingVC(QBEditingViewController* value) { editingVC_ = value; }
  QBSearchViewController* searchVC() const { return searchVC_; }
  void setSearchVC(QBSearchViewController* value) { searchVC_ = value; }
  QBSpeakersViewController* speakersVC() const { return speakersVC_; }
  void setSpeakersVC(QBSpeakersViewController* value) { speakersVC_ = value; }
  QBCustomWordsViewController* wordsVC() const { return wordsVC_; }
  void setWordsVC(QBCustomWordsViewController* value) { wordsVC_ = value; }
  QBCaptionStatsViewController* captionControlsVC() const { return captionControlsVC_; }
  void setCaptionControlsVC(QBCaptionStatsViewController* value) { captionControlsVC_ = value; }
  QBOpenCaptionStyleControls* openCaptionStyleControls() const { return openCaptionStyleControls_; }
  void setOpenCaptionStyleControls(QBOpenCaptionStyleControls* value) { openCaptionStyleControls_ = value; }
  QBAccountPopoverViewController* accountPopoverViewController() const { return accountPopoverViewController_; }
  // The controller and accountPopover are two pointers; clearing one does not clear the other.
  void setAccountPopoverViewController(QBAccountPopoverViewController* value) { accountPopoverViewController_ = value; }
  QBAuthViewController* authAccountVC() const { return authAccountVC_; }
  void setAuthAccountVC(QBAuthViewController* value) { authAccountVC_ = value; }
  QBSpeakerRangeControls* speakerRangeControls() const { return speakerRangeControls_; }
  void setSpeakerRangeControls(QBSpeakerRangeControls* value) { speakerRangeControls_ = value; }
  LayoutConstraint* speakerRangeControlsHorizontal() const { return speakerRangeControlsHorizontal_; }
  // The speaker-range controls and their horizontal and vertical constraints are three separate
  // pointers, so making the controls anew means storing all three.
  void setSpeakerRangeControlsHorizontal(LayoutConstraint* value) { speakerRangeControlsHorizontal_ = value; }
  LayoutConstraint* speakerRangeControlsVertical() const { return speakerRangeControlsVertical_; }
  void setSpeakerRangeControlsVertical(LayoutConstraint* value) { speakerRangeControlsVertical_ = value; }
  QAbstractButton* speakerRangeAddButton() const { return speakerRangeAddButton_; }
  void setSpeakerRangeAddButton(QAbstractButton* value) { speakerRangeAddButton_ = value; }
  QAbstractButton* speakerRangeCurrentButton() const { return speakerRangeCurrentButton_; }
  void setSpeakerRangeCurrentButton(QAbstractButton* value) { speakerRangeCurrentButton_ = value; }
  QAbstractButton* speakerRangeNextButton() const { return speakerRangeNextButton_; }
  void setSpeakerRangeNextButton(QAbstractButton* value) { speakerRangeNextButton_ = value; }
  QBOverrideWordsControls* overrideWordsControls() const { return overrideWordsControls_; }
  void setOverrideWordsControls(QBOverrideWordsControls* value) { overrideWordsControls_ = value; }
  LayoutConstraint* overrideWordsControlsHorizontal() const { return overrideWordsControlsHorizontal_; }
  // Like the speaker-range constraints, not renewed when the pointer to the controls is.
  void setOverrideWordsControlsHorizontal(LayoutConstraint* value) { overrideWordsControlsHorizontal_ = value; }
  LayoutConstraint* overrideWordsControlsVertical() const { return overrideWordsControlsVertical_; }
  void setOverrideWordsControlsVertical(LayoutConstraint* value) { overrideWordsControlsVertical_ = value; }
  const std::vector<LayoutConstraint*>& filesTabConstraintsLargeSize() const { return filesTabConstraintsLargeSize_; }
  // The vector belongs to this object, the constraints in it do not. Storing another list does not
  // by itself switch the former constraints off.
  void setFilesTabConstraintsLargeSize(std::vector<LayoutConstraint*> value) { filesTabConstraintsLargeSize_ = std::move(value); }
  const std::vector<LayoutConstraint*>& filesTabConstraintsSmallSize() const { return filesTabConstraintsSmallSize_; }
  void setFilesTabConstraintsSmallSize(std::vector<LayoutConstraint*> value) { filesTabConstraintsSmallSize_ = std::move(value); }
  QTextDocument* measureHeightTextStorage() const { return measureHeightTextStorage_; }
  // In Qt a document owns its frames and its layout. If this document is deleted, a frame or
  // layout pointer taken from it is stale and has to be cleared too.
  void setMeasureHeightTextStorage(QTextDocument* value) { measureHeightTextStorage_ = value; }
  QTextFrame* measureHeightTextContainer() const { return measureHeightTextContainer_; }
  void setMeasureHeightTextContainer(QTextFrame* value) { measureHeightTextContainer_ = value; }
  QAbstractTextDocumentLayout* measureHeightLayoutManager() const { return measureHeightLayoutManager_; }
  void setMeasureHeightLayoutManager(QAbstractTextDocumentLayout* value) { measureHeightLayoutManager_ = value; }
  // Objects of single operations: the detection and export held while they run, the rest not owned.
  const std::shared_ptr<QBShotChangeDetector>& shotChangeDetector() const { return shotChangeDetector_; }
  // Storing an empty pointer gives up the share held here; the detector is then destroyed unless
  // something else still holds it.
  void setShotChangeDetector(std::shared_ptr<QBShotChangeDetector> value) { shotChangeDetector_ = std::move(value); }
  // Moved on when a file is opened and when a shot-change run starts: a run that finds it moved on
  // no longer belongs to the open file and leaves shotChangeFrames alone.
  quint64 shotChangeRunGeneration() const { return shotChangeRunGeneration_; }
  // Returns the new number for the run to keep. If a run holds 5 and a file is then opened, the
  // number becomes 6; comparing 5 with shotChangeRunGeneration() tells the run that its frames are
  // out of date.
  quint64 advanceShotChangeRunGeneration() { return ++shotChangeRunGeneration_; }
  const std::shared_ptr<QBOpenCaptionVideoExporter>& openCaptionVideoExporter() const { return openCaptionVideoExporter_; }
  // The share held here keeps the exporter alive between events. Storing an empty pointer only
  // lets go of it and is not in itself a request to cancel.
  void setOpenCaptionVideoExporter(std::shared_ptr<QBOpenCaptionVideoExporter> value) { openCaptionVideoExporter_ = std::move(value); }
  QBPrintingView* printingView() const { return printingView_; }
  void setPrintingView(QBPrintingView* value) { printingView_ = value; }
  QBRelinkComplexClipsWC* relinkComplexClipsWC() const { return relinkComplexClipsWC_; }
  void setRelinkComplexClipsWC(QBRelinkComplexClipsWC* value) { relinkComplexClipsWC_ = value; }

  // Popovers, held while shown (not owned); the window clears the account, missing-media and
  // viewing-only ones together when one of them closes.
  NSPopover* accountPopover() const { return accountPopover_; }
  // Null stands for not shown, so a pointer left here after closing would make the popover look
  // open.
  void setAccountPopover(NSPopover* value) { accountPopover_ = value; }
  NSPopover* captionPositionPopover() const { return captionPositionPopover_; }
  // This popover and captionIssuesPopover are outside the joint clearing, so each needs its own
  // store of null when it closes.
  void setCaptionPositionPopover(NSPopover* value) { captionPositionPopover_ = value; }
  NSPopover* captionIssuesPopover() const { return captionIssuesPopover_; }
  void setCaptionIssuesPopover(NSPopover* value) { captionIssuesPopover_ = value; }
  NSPopover* missingMediaPopover() const { return missingMediaPopover_; }
  void setMissingMediaPopover(NSPopover* value) { missingMediaPopover_ = value; }
  NSPopover* viewingOnlyPopover() const { return viewingOnlyPopover_; }
  void setViewingOnlyPopover(NSPopover* value) { viewingOnlyPopover_ = value; }

  // Outlets of the window declared with the state (not owned): the caption toolbar's controls, the
  // transcript's scroll view and the timeline's views and position rules.
  QAbstractButton* moveWordPreviousLineButton() const { return moveWordPreviousLineButton_; }
  // Null until the window stores it; code that may run earlier has to test an outlet before using
  // it.
  void setMoveWordPreviousLineButton(QAbstractButton* value) { moveWordPreviousLineButton_ = value; }
  QAbstractButton* moveWordNextLineButton() const { return moveWordNextLineButton_; }
  void setMoveWordNextLineButton(QAbstractButton* value) { moveWordNextLineButton_ = value; }
  QLabel* moveWordPreviousLineCountLabel() const { return moveWordPreviousLineCountLabel_; }
  void setMoveWordPreviousLineCountLabel(QLabel* value) { moveWordPreviousLineCountLabel_ = value; }
  QLabel* moveWordNextLineCountLabel() const { return moveWordNextLineCountLabel_; }
  void setMoveWordNextLineCountLabel(QLabel* value) { moveWordNextLineCountLabel_ = value; }
  QAbstractButton* splitPageButton() const { return splitPageButton_; }
  void setSplitPageButton(QAbstractButton* value) { splitPageButton_ = value; }
  QAbstractButton* mergePagePreviousButton() const { return mergePagePreviousButton_; }
  void setMergePagePreviousButton(QAbstractButton* value) { mergePagePreviousButton_ = value; }
  QAbstractButton* mergePageNextButton() const { return mergePageNextButton_; }
  void setMergePageNextButton(QAbstractButton* value) { mergePageNextButton_ = value; }
  QAbstractButton* moveLineToPreviousPageButton() const { return moveLineToPreviousPageButton_; }
  void setMoveLineToPreviousPageButton(QAbstractButton* value) { moveLineToPreviousPageButton_ = value; }
  QAbstractButton* moveLineToNextPageButton() const { return moveLineToNextPageButton_; }
  void setMoveLineToNextPageButton(QAbstractButton* value) { moveLineToNextPageButton_ = value; }
  QAbstractButton* captionPositionButton() const { return captionPositionButton_; }
  void setCaptionPositionButton(QAbstractButton* value) { captionPositionButton_ = value; }
  QAbstractButton* captionIssuesButton() const { return captionIssuesButton_; }
  void setCaptionIssuesButton(QAbstractButton* value) { captionIssuesButton_ = value; }
  QBScrollViewTranscript* scrollView() const { return scrollView_; }
  void setScrollView(QBScrollViewTranscript* value) { scrollView_ = value; }
  QBTimeline* timeline() const { return timeline_; }
  void setTimeline(QBTimeline* value) { timeline_ = value; }
  LayoutConstraint* timelineOrigin() const { return timelineOrigin_; }
  // Origin, width and height are three constraints held one by one. Rebuilding the timeline's
  // layout means storing each of them, along with the views.
  void setTimelineOrigin(LayoutConstraint* value) { timelineOrigin_ = value; }
  LayoutConstraint* timelineWidth() const { return timelineWidth_; }
  void setTimelineWidth(LayoutConstraint* value) { timelineWidth_ = value; }
  LayoutConstraint* timelineHeight() const { return timelineHeight_; }
  void setTimelineHeight(LayoutConstraint* value) { timelineHeight_ = value; }
  QBTimelinePlayhead* timelinePlayhead() const { return timelinePlayhead_; }
  void setTimelinePlayhead(QBTimelinePlayhead* value) { timelinePlayhead_ = value; }

  // Cloud connection and root references.
  const clouddb::Reference& fbRef() const { return fbRef_; }
  // Only replaces the stored reference. It starts no read and attaches no observer, and what was
  // attached through the former reference is for the caller to end.
  void setFbRef(clouddb::Reference value) { fbRef_ = std::move(value); }
  const clouddb::Reference& filesMetadataRef() const { return filesMetadataRef_; }
  void setFilesMetadataRef(clouddb::Reference value) { filesMetadataRef_ = std::move(value); }
  const clouddb::Reference& filesOpenMirrorMetadataRef() const { return filesOpenMirrorMetadataRef_; }
  void setFilesOpenMirrorMetadataRef(clouddb::Reference value) { filesOpenMirrorMetadataRef_ = std::move(value); }
  const clouddb::Reference& statsMetadataRef() const { return statsMetadataRef_; }
  void setStatsMetadataRef(clouddb::Reference value) { statsMetadataRef_ = std::move(value); }
  const clouddb::Reference& statusMetadataRef() const { return statusMetadataRef_; }
  void setStatusMetadataRef(clouddb::Reference value) { statusMetadataRef_ = std::move(value); }
  const clouddb::Reference& transcriptsMetadataRef() const { return transcriptsMetadataRef_; }
  void setTranscriptsMetadataRef(clouddb::Reference value) { transcriptsMetadataRef_ = std::move(value); }
  const clouddb::Reference& usersMetadataRef() const { return usersMetadataRef_; }
  void setUsersMetadataRef(clouddb::Reference value) { usersMetadataRef_ = std::move(value); }
  const clouddb::Reference& usersOnlineMetadataRef() const { return usersOnlineMetadataRef_; }
  void setUsersOnlineMetadataRef(clouddb::Reference value) { usersOnlineMetadataRef_ = std::move(value); }
  const clouddb::Reference& connectionMetadataRef() const { return connectionMetadataRef_; }
  void setConnectionMetadataRef(clouddb::Reference value) { connectionMetadataRef_ = std::move(value); }
  bool isConnected() const { return isConnected_; }
  // The value starts as false, so a first report of false sends no signal; a view reads
  // isConnected() once for its initial look.
  void setIsConnected(bool value);
  qint64 externalServiceStatus() const { return externalServiceStatus_; }
  // Storing 0 at the start is silent, because 0 is the initial value.
  void setExternalServiceStatus(qint64 value);
  const clouddb::Reference& currentUserOnlineRef() const { return currentUserOnlineRef_; }
  void setCurrentUserOnlineRef(clouddb::Reference value) { currentUserOnlineRef_ = std::move(value); }
  const FileSet& syncedTranscripts() const { return syncedTranscripts_; }
  // A loop over syncedTranscripts() that calls removeSyncedTranscript changes the very set it
  // walks, so it should go over a copy.
  void setSyncedTranscripts(FileSet value) { syncedTranscripts_ = std::move(value); }
  void addSyncedTranscript(const QBFilePtr& file) { syncedTranscripts_.insert(file); }
  // Only takes the file out of this set. It detaches no observers, and the file stays in files().
  void removeSyncedTranscript(const QBFilePtr& file) { syncedTranscripts_.erase(file); }
  // The repeating eviction timer; the event loop keeps it (not owned).
  QTimer* syncedTranscriptsTimer() const { return syncedTranscriptsTimer_; }
  // Replacing the pointer does not stop the former timer, which would go on firing; stop that one
  // first.
  void setSyncedTranscriptsTimer(QTimer* value) { syncedTranscriptsTimer_ = value; }

  // Signed-in account.
  const AuthUserPtr& currentUser() const { return currentUser_; }
  // Stores the user alone. The status, address, names, custom words, templates and references
  // below keep the former account's values until each is stored again.
  void setCurrentUser(AuthUserPtr value) { currentUser_ = std::move(value); }
  const AuthListenerHandle& authStateListenerHandle() const { return authStateListenerHandle_; }
  // The handle is what a listener is taken off with, so do not overwrite it while that listener is
  // still attached.
  void setAuthStateListenerHandle(AuthListenerHandle value) { authStateListenerHandle_ = std::move(value); }
  bool hasCheckedAuthOnLaunch() const { return hasCheckedAuthOnLaunch_; }
  void setHasCheckedAuthOnLaunch(bool value) { hasCheckedAuthOnLaunch_ = value; }
  bool providerSignInPending() const { return providerSignInPending_; }
  // Nothing here resets the flag: the code that starts a provider sign-in has to clear it after
  // success, failure and cancelling alike.
  void setProviderSignInPending(bool value) { providerSignInPending_ = value; }
  // Held so that the running session lives until it completes (not owned).
  WebAuthenticationSession* appleWebAuthSession() const { return appleWebAuthSession_; }
  void setAppleWebAuthSession(WebAuthenticationSession* value) { appleWebAuthSession_ = value; }
  const QString& closeAccountAppleWebState() const { return closeAccountAppleWebState_; }
  void setCloseAccountAppleWebState(QString value) { closeAccountAppleWebState_ = std::move(value); }
  bool hasLoggedSessionStats() const { return hasLoggedSessionStats_; }
  // Stays true until a caller stores false; setCurrentUser does not reset it for the next account.
  void setHasLoggedSessionStats(bool value) { hasLoggedSessionStats_ = value; }
  qint64 userStatus() const { return userStatus_; }
  // The address, names and custom words below send no signal. If receivers of userStatusChanged
  // read them, store them before the status.
  void setUserStatus(qint64 value);
  const QString& userEmailAddress() const { return userEmailAddress_; }
  void setUserEmailAddress(QString value) { userEmailAddress_ = std::move(value); }
  const QString& userFirstName() const { return userFirstName_; }
  void setUserFirstName(QString value) { userFirstName_ = std::move(value); }
  const QString& userLastName() const { return userLastName_; }
  void setUserLastName(QString value) { userLastName_ = std::move(value); }
  const QMap<QString, QString>& userCustomWords() const { return userCustomWords_; }
  // The map is replaced as a whole: to change one entry, copy it, edit the copy and store that.
  void setUserCustomWords(QMap<QString, QString> value) { userCustomWords_ = std::move(value); }
  const std::vector<QBCaptionTemplatePtr>& captionTemplatesUser() const { return captionTemplatesUser_; }
  // Kept apart from captionTemplatesBuiltIn, so code that offers both kinds joins the two lists
  // itself.
  void setCaptionTemplatesUser(std::vector<QBCaptionTemplatePtr> value) { captionTemplatesUser_ = std::move(value); }
  const std::vector<QBOpenCaptionAreaPtr>& captionAreasUser() const { return captionAreasUser_; }
  void setCaptionAreasUser(std::vector<QBOpenCaptionAreaPtr> value) { captionAreasUser_ = std::move(value); }
  const std::vector<QBOpenCaptionTemplatePtr>& openCaptionTemplatesUser() const { return openCaptionTemplatesUser_; }
  void setOpenCaptionTemplatesUser(std::vector<QBOpenCaptionTemplatePtr> value) { openCaptionTemplatesUser_ = std::move(value); }
  const QString& unverifiedAccountMessage() const { return unverifiedAccountMessage_; }
  void setUnverifiedAccountMessage(QString value) { unverifiedAccountMessage_ = std::move(value); }
  const clouddb::Reference& userStatusRef() const { return userStatusRef_; }
  // The reference and userStatus are stored by separate calls; a new reference does not clear the
  // status read through the former one.
  void setUserStatusRef(clouddb::Reference value) { userStatusRef_ = std::move(value); }
  const clouddb::Reference& userEmailAddressRef() const { return userEmailAddressRef_; }
  void setUserEmailAddressRef(clouddb::Reference value) { userEmailAddressRef_ = std::move(value); }
  const clouddb::Reference& userFirstNameRef() const { return userFirstNameRef_; }
  void setUserFirstNameRef(clouddb::Reference value) { userFirstNameRef_ = std::move(value); }
  const clouddb::Reference& userLastNameRef() const { return userLastNameRef_; }
  void setUserLastNameRef(clouddb::Reference value) { userLastNameRef_ = std::move(value); }
  const clouddb::Reference& userCustomWordsRef() const { return userCustomWordsRef_; }
  void setUserCustomWordsRef(clouddb::Reference value) { userCustomWordsRef_ = std::move(value); }
  const clouddb::Reference& userCaptionTemplatesRef() const { return userCaptionTemplatesRef_; }
  void setUserCaptionTemplatesRef(clouddb::Reference value) { userCaptionTemplatesRef_ = std::move(value); }
  const clouddb::Reference& userCaptionAreasRef() const { return userCaptionAreasRef_; }
  void setUserCaptionAreasRef(clouddb::Reference value) { userCaptionAreasRef_ = std::move(value); }
  const clouddb::Reference& userOpenCaptionTemplatesRef() const { return userOpenCaptionTemplatesRef_; }
  void setUserOpenCaptionTemplatesRef(clouddb::Reference value) { userOpenCaptionTemplatesRef_ = std::move(value); }
  const clouddb::Reference& userFilesMetadataRef() const { return userFilesMetadataRef_; }
  void setUserFilesMetadataRef(clouddb::Reference value) { userFilesMetadataRef_ = std::move(value); }

  // Files list.
  const std::vector<QBFilePtr>& files() const { return files_; }
  // Replaces the list without a signal and without a look at currentFile, which may afterwards be
  // a file that is not in the list.
  void setFiles(std::vector<QBFilePtr> value) { files_ = std::move(value); }
  // Does not search for the file first, so a caller that may see the same file twice has to check.
  // Growth can move the elements, which makes iterators taken from files() invalid.
  void appendFile(QBFilePtr file) { files_.push_back(std::move(file)); }
  // Inserts before the file at `index` (at the end when `index` is the count).
  void insertFile(qsizetype index, QBFilePtr file);
  // Only the list changes: an open file that is removed stays in currentFile and in
  // syncedTranscripts until those are changed as well.
  void removeFile(const QBFilePtr& file);
  qint64 userFilesStillToLoad() const { return userFilesStillToLoad_; }
  // The count starts at the largest qint64, not at 0, so a test for "nothing left to load" fails
  // until a real count has been stored.
  void setUserFilesStillToLoad(qint64 value) { userFilesStillToLoad_ = value; }
  const QSet<QString>& pendingUserFilesAdded() const { return pendingUserFilesAdded_; }
  void setPendingUserFilesAdded(QSet<QString> value) { pendingUserFilesAdded_ = std::move(value); }
  // A set keeps an id once however often it is added, so a repeated event needs no check.
  void addPendingUserFileAdded(const QString& fileId) { pendingUserFilesAdded_.insert(fileId); }
  const QSet<QString>& pendingUserFilesDeleted() const { return pendingUserFilesDeleted_; }
  void setPendingUserFilesDeleted(QSet<QString> value) { pendingUserFilesDeleted_ = std::move(value); }
  // Does not touch the added set: an id that is added and then deleted is in both, and the code
  // that works through them has to settle which one wins.
  void addPendingUserFileDeleted(const QString& fileId) { pendingUserFilesDeleted_.insert(fileId); }
  const QString& pendingUserFilesDelayID() const { return pendingUserFilesDelayID_; }
  void setPendingUserFilesDelayID(QString value) { pendingUserFilesDelayID_ = std::move(value); }

  // Pending imports and the editor's dropped clips.
  const std::vector<QBFilePendingPtr>& filesPending() const { return filesPending_; }
  void setFilesPending(std::vector<QBFilePendingPtr> value) { filesPending_ = std::move(value); }
  const std::vector<QBFilePendingPtr>& filesToProcess() const { return filesToProcess_; }
  // filesPending and filesToProcess are separate lists; storing a file in one does not take it out
  // of the other.
  void setFilesToProcess(std::vector<QBFilePendingPtr> value) { filesToProcess_ = std::move(value); }
  const QSet<QString>& filesAwaitingCreation() const { return filesAwaitingCreation_; }
  void setFilesAwaitingCreation(QSet<QString> value) { filesAwaitingCreation_ = std::move(value); }
  // An id that is not waiting is ignored, so the call needs no test beforehand.
  void removeFileAwaitingCreation(const QString& uuid) { filesAwaitingCreation_.remove(uuid); }
  const std::optional<QList<QUrl>>& droppedFilesBeforeLaunch() const { return droppedFilesBeforeLaunch_; }
  // The optional keeps "nothing recorded" apart from an empty list. Test it before use, as
  // dereferencing an empty optional is undefined.
  void setDroppedFilesBeforeLaunch(std::optional<QList<QUrl>> value) { droppedFilesBeforeLaunch_ = std::move(value); }
  const QStringList& droppedFilesAwaitingProcessing() const { return droppedFilesAwaitingProcessing_; }
  void setDroppedFilesAwaitingProcessing(QStringList value) { droppedFilesAwaitingProcessing_ = std::move(value); }
  // Takes out every match: from a, b, a the call with a leaves b. An id that is not in the list
  // changes nothing.
  void removeDroppedFileAwaitingProcessing(const QString& uuid) { droppedFilesAwaitingProcessing_.removeAll(uuid); }
  const XmlDocumentPtr& droppedXMLDoc() const { return droppedXMLDoc_; }
  // Storing a new document leaves the clip lists and the used resource ids of the former one in
  // place, so a new drop has to store those again.
  void setDroppedXMLDoc(XmlDocumentPtr value) { droppedXMLDoc_ = std::move(value); }
  const std::vector<XmlElementPtr>& droppedClipsToImport() const { return droppedClipsToImport_; }
  void setDroppedClipsToImport(std::vector<XmlElementPtr> value) { droppedClipsToImport_ = std::move(value); }
  const std::vector<XmlElementPtr>& droppedClipsToExport() const { return droppedClipsToExport_; }
  void setDroppedClipsToExport(std::vector<XmlElementPtr> value) { droppedClipsToExport_ = std::move(value); }
  qint64 droppedClipsToExportRemaining() const { return droppedClipsToExportRemaining_; }
  // Not derived from droppedClipsToExport: after 4 clips are stored the count still has its former
  // value, and the caller stores 4 and later 3, 2, 1 and 0 through this setter.
  void setDroppedClipsToExportRemaining(qint64 value) { droppedClipsToExportRemaining_ = value; }
  const std::vector<XmlElementPtr>& droppedClipsToRelink() const { return droppedClipsToRelink_; }
  void setDroppedClipsToRelink(std::vector<XmlElementPtr> value) { droppedClipsToRelink_ = std::move(value); }
  const std::optional<std::vector<QBFilePtr>>& filesToRelink() const { return filesToRelink_; }
  // An empty optional says that there is no list to relink; a list of length 0 says that there is
  // one and it holds no files.
  void setFilesToRelink(std::optional<std::vector<QBFilePtr>> value) { filesToRelink_ = std::move(value); }
  const QSet<QString>& droppedUsedResourcesIds() const { return droppedUsedResourcesIds_; }
  void setDroppedUsedResourcesIds(QSet<QString> value) { droppedUsedResourcesIds_ = std::move(value); }
  const QHash<QString, QStringList>& keywordCollections() const { return keywordCollections_; }
  // A QHash has no order to rely on, so output made from the collections has to sort the keys if
  // its order matters.
  void setKeywordCollections(QHash<QString, QStringList> value) { keywordCollections_ = std::move(value); }
  const std::vector<TimecodeReaderPtr>& timecodeReaders() const { return timecodeReaders_; }
  void setTimecodeReaders(std::vector<TimecodeReaderPtr> value) { timecodeReaders_ = std::move(value); }

  // The open file.
  const QBFilePtr& currentFile() const { return currentFile_; }
  // Storing the file that is already open sends nothing. A directly connected receiver runs before
  // this returns and reads whatever words, speakers and references are stored at that moment, so
  // the order of the calls around this one matters.
  void setCurrentFile(QBFilePtr value);
  const std::optional<std::vector<QBWordPtr>>& words() const { return words_; }
  // An empty optional means not loaded, an empty vector a loaded transcript without words;
  // insertWord accepts the second and refuses the first.
  void setWords(std::optional<std::vector<QBWordPtr>> value) { words_ = std::move(value); }
  // Inserts before the word at `index` (at the end when `index` is the count); the words must be
  // loaded.
  void insertWord(qsizetype index, QBWordPtr word);
  const std::optional<WordSet>& wordsDeleted() const { return wordsDeleted_; }
  // Putting a word in this set does not take it out of words(); the caller changes both.
  void setWordsDeleted(std::optional<WordSet> value) { wordsDeleted_ = std::move(value); }
  const std::optional<SpeakerSet>& speakers() const { return speakers_; }
  void setSpeakers(std::optional<SpeakerSet> value) { speakers_ = std::move(value); }
  const std::optional<SpeakerSet>& speakersDeleted() const { return speakersDeleted_; }
  // There is no method to add one deleted speaker, so that takes a copy of the set, an insert and
  // a store. An empty optional needs a set made first.
  void setSpeakersDeleted(std::optional<SpeakerSet> value) { speakersDeleted_ = std::move(value); }
  const std::optional<std::vector<QBSpeakerRangePtr>>& speakerRanges() const { return speakerRanges_; }
  // Leaves currentSpeakerRangeIndex, the pending ranges and rowHeights as they are, so after a
  // replacement their indexes and ids may match no range.
  void setSpeakerRanges(std::optional<std::vector<QBSpeakerRangePtr>> value) { speakerRanges_ = std::move(value); }
  const std::optional<SpeakerRangeSet>& speakerRangesDeleted() const { return speakerRangesDeleted_; }
  void setSpeakerRangesDeleted(std::optional<SpeakerRangeSet> value) { speakerRangesDeleted_ = std::move(value); }
  const QSet<QString>& speakerColorUsed() const { return speakerColorUsed_; }
  void setSpeakerColorUsed(QSet<QString> value) { speakerColorUsed_ = std::move(value); }
  // There is no counterpart that frees a single name; that takes storing a reduced set.
  void addSpeakerColorUsed(const QString& colorName) { speakerColorUsed_.insert(colorName); }
  const std::optional<std::vector<QBCaptionPagePtr>>& captionPages() const { return captionPages_; }
  // Storing pages does not renew captionStats, which the caller has to replace separately.
  void setCaptionPages(std::optional<std::vector<QBCaptionPagePtr>> value) { captionPages_ = std::move(value); }
  const std::optional<std::vector<QBCaptionWordsOverridePtr>>& captionWordsOverrides() const { return captionWordsOverrides_; }
  void setCaptionWordsOverrides(std::optional<std::vector<QBCaptionWordsOverridePtr>> value) { captionWordsOverrides_ = std::move(value); }
  const QBCaptionStatsPtr& captionStats() const { return captionStats_; }
  void setCaptionStats(QBCaptionStatsPtr value) { captionStats_ = std::move(value); }
  const std::optional<std::vector<qint64>>& shotChangeFrames() const { return shotChangeFrames_; }
  // An empty list is a result without shot changes, an empty optional the lack of a result. The
  // setter takes frames from an outdated run too, so the run has to check shotChangeRunGeneration
  // before it calls this.
  void setShotChangeFrames(std::optional<std::vector<qint64>> value) { shotChangeFrames_ = std::move(value); }
  const clouddb::Reference& wordsMetadataRef() const { return wordsMetadataRef_; }
  // The four references from here to captionPagesMetadataRef are not renewed by setCurrentFile. A
  // change of file has to replace them before anything is written through them, or the write goes
  // to the former file's records.
  void setWordsMetadataRef(clouddb::Reference value) { wordsMetadataRef_ = std::move(value); }
  const clouddb::Reference& speakersMetadataRef() const { return speakersMetadataRef_; }
  void setSpeakersMetadataRef(clouddb::Reference value) { speakersMetadataRef_ = std::move(value); }
  const clouddb::Reference& speakerRangesMetadataRef() const { return speakerRangesMetadataRef_; }
  void setSpeakerRangesMetadataRef(clouddb::Reference value) { speakerRangesMetadataRef_ = std::move(value); }
  const clouddb::Reference& captionPagesMetadataRef() const { return captionPagesMetadataRef_; }
  void setCaptionPagesMetadataRef(clouddb::Reference value) { captionPagesMetadataRef_ = std::move(value); }
  qint64 wordsStillToLoad() const { return wordsStillToLoad_; }
  // The four counters from here on start at 0, unlike userFilesStillToLoad. As 0 holds both before
  // a load begins and after it ends, store the count before waiting for it to run out.
  void setWordsStillToLoad(qint64 value) { wordsStillToLoad_ = value; }
  qint64 speakersStillToLoad() const { return speakersStillToLoad_; }
  void setSpeakersStillToLoad(qint64 value) { speakersStillToLoad_ = value; }
  qint64 speakerRangesStillToLoad() const { return speakerRangesStillToLoad_; }
  void setSpeakerRangesStillToLoad(qint64 value) { speakerRangesStillToLoad_ = value; }
  qint64 waveformsStillToLoad() const { return waveformsStillToLoad_; }
  void setWaveformsStillToLoad(qint64 value) { waveformsStillToLoad_ = value; }
  const QByteArray& waveformCombinedData() const { return waveformCombinedData_; }
  // The bytes, the maximum and the sample count are stored by three calls; code that reads them in
  // between gets a mix of old and new.
  void setWaveformCombinedData(QByteArray value) { waveformCombinedData_ = std::move(value); }
  float waveformCombinedMax() const { return waveformCombinedMax_; }
  void setWaveformCombinedMax(float value) { waveformCombinedMax_ = value; }
  qint64 waveformCombinedSampleCount() const { return waveformCombinedSampleCount_; }
  // Stored as given, not worked out from the size of waveformCombinedData, so it has to be renewed
  // whenever the data is.
  void setWaveformCombinedSampleCount(qint64 value) { waveformCombinedSampleCount_ = value; }
  const QHash<QString, double>& rowHeights() const { return rowHeights_; }
  void setRowHeights(QHash<QString, double> value) { rowHeights_ = std::move(value); }
  // A second height for the same id replaces the first.
  void setRowHeight(const QString& speakerRangeUUID, double height) { rowHeights_.insert(speakerRangeUUID, height); }
  // Afterwards rowHeights().value(id) gives 0.0, just as for an id that was not stored; contains()
  // tells that from a real height.
  void removeRowHeight(const QString& speakerRangeUUID) { rowHeights_.remove(speakerRangeUUID); }
  bool loadFileDoTransitionInProgress() const { return loadFileDoTransitionInProgress_; }
  // A plain flag does not nest: if two loads overlapped, the first to finish would clear it for
  // both.
  void setLoadFileDoTransitionInProgress(bool value) { loadFileDoTransitionInProgress_ = value; }
  bool hasPreloadedRowsToLastMediaTime() const { return hasPreloadedRowsToLastMediaTime_; }
  // Not reset by setCurrentFile, so opening a file has to store false here or its rows count as
  // preloaded already.
  void setHasPreloadedRowsToLastMediaTime(bool value) { hasPreloadedRowsToLastMediaTime_ = value; }
  qint64 lastMediaTimeSaved() const { return lastMediaTimeSaved_; }
  // Because the value starts at -1, a first save at time 0 still differs from the last one saved.
  void setLastMediaTimeSaved(qint64 value) { lastMediaTimeSaved_ = value; }
  bool isSavingLocalDataBeforeQuitting() const { return isSavingLocalDataBeforeQuitting_; }
  void setIsSavingLocalDataBeforeQuitting(bool value) { isSavingLocalDataBeforeQuitting_ = value; }

  // Access to the open file.
  DatabaseHandle currentFileUsersOnlineHandle() const { return currentFileUsersOnlineHandle_; }
  // Keep the handle for as long as its observer is attached. It starts at 0, and setCurrentFile
  // neither removes the observer nor resets the handle.
  void setCurrentFileUsersOnlineHandle(DatabaseHandle value) { currentFileUsersOnlineHandle_ = value; }
  bool hasFullAccess() const { return hasFullAccess_; }
  // The access flags start false and are not reset by a change of file, so opening one has to
  // store each of them.
  void setHasFullAccess(bool value) { hasFullAccess_ = value; }
  bool hasSetInitialFileAccess() const { return hasSetInitialFileAccess_; }
  // hasFullAccess starts false, so on its own it cannot tell a file whose access is refused from
  // one where it is still undecided.
  void setHasSetInitialFileAccess(bool value) { hasSetInitialFileAccess_ = value; }
  bool otherSystemHeldFileAccess() const { return otherSystemHeldFileAccess_; }
  void setOtherSystemHeldFileAccess(bool value) { otherSystemHeldFileAccess_ = value; }
  bool isViewingOnly() const { return isViewingOnly_; }
  // Independent of hasFullAccess: storing either one does not change the other, and only this one
  // is announced.
  void setIsViewingOnly(bool value);

  // Playback. The players, their views, the frame output and the display link are not owned.
  MediaPlayer* player() const { return player_; }
  // The seconds methods below read this pointer on each call. Store null before the player is
  // destroyed; they then give 0 and drop seeks instead of using a dead object.
  void setPlayer(MediaPlayer* value) { player_ = value; }
  VideoSurfaceWidget* playerLayer() const { return playerLayer_; }
  void setPlayerLayer(VideoSurfaceWidget* value) { playerLayer_ = value; }
  PlayerItemVideoOutput* videoOutput() const { return videoOutput_; }
  void setVideoOutput(PlayerItemVideoOutput* value) { videoOutput_ = value; }
  // The viewer's shape, the open video's height over its width as the playback set-up gives it to
  // the window (1e-11 for audio only); the open-caption layout reads it.
  double viewerAspectMultiplier() const { return viewerAspectMultiplier_; }
  // For a 1920 by 1080 video the value is 1080 / 1920 = 0.5625, which is also the initial one. A
  // view 800 wide is then 450 high.
  void setViewerAspectMultiplier(double value) { viewerAspectMultiplier_ = value; }
  QBDisplayLink* displayLink() const { return displayLink_; }
  void setDisplayLink(QBDisplayLink* value) { displayLink_ = value; }
  qint64 lastDisplayedVideoFrame() const { return lastDisplayedVideoFrame_; }
  // Starting from -1 makes frame 0 count as new when it is compared with the last one shown.
  // setCurrentFile does not go back to -1, so the set-up of another video has to.
  void setLastDisplayedVideoFrame(qint64 value) { lastDisplayedVideoFrame_ = value; }
  const MediaTime& playbackStartTime() const { return playbackStartTime_; }
  void setPlaybackStartTime(MediaTime value) { playbackStartTime_ = std::move(value); }
  bool isScrubbingMedia() const { return isScrubbingMedia_; }
  void setIsScrubbingMedia(bool value) { isScrubbingMedia_ = value; }
  QWidget* unsupportedCodecLayer() const { return unsupportedCodecLayer_; }
  void setUnsupportedCodecLayer(QWidget* value) { unsupportedCodecLayer_ = value; }
  MediaPlayer* selectionPlayer() const { return selectionPlayer_; }
  // currentTimeSeconds, setCurrentTimeSeconds and durationSeconds work on player alone; the time
  // of this second player has to be asked of the player itself.
  void setSelectionPlayer(MediaPlayer* value) { selectionPlayer_ = value; }
  VideoSurfaceWidget* selectionPlayerLayer() const { return selectionPlayerLayer_; }
  void setSelectionPlayerLayer(VideoSurfaceWidget* value) { selectionPlayerLayer_ = value; }
  // The play time in seconds: read from and written to the player (0 and nothing without one).
  double currentTimeSeconds() const;
  // The time is made at 600,000 units a second, so 1.5 seconds corresponds to 900,000 units.
  void setCurrentTimeSeconds(double seconds);
  // The duration of the open media in seconds (0 without a player or before its item is ready).
  double durationSeconds() const;

  // Playhead and highlight.
  const QBWordPtr& currentWord() const { return currentWord_; }
  // Leaves the index, the cached times and the two position flags alone; a caller that moves to
  // another word stores those as well.
  void setCurrentWord(QBWordPtr value) { currentWord_ = std::move(value); }
  qint64 currentWordIndex() const { return currentWordIndex_; }
  // insertWord does not adjust the index. After an insert at 2, the word that stood at 5 stands at
  // 6, and the caller has to move this number on.
  void setCurrentWordIndex(qint64 value) { currentWordIndex_ = value; }
  qint64 currentWordStartTime() const { return currentWordStartTime_; }
  // The start, the end and the next start make up the cached span. Replacing the words or changing
  // their times does not refresh it, so call resetWordFastHighlightTiming() afterwards.
  void setCurrentWordStartTime(qint64 value) { currentWordStartTime_ = value; }
  qint64 currentWordEndTime() const { return currentWordEndTime_; }
  void setCurrentWordEndTime(qint64 value) { currentWordEndTime_ = value; }
  qint64 nextWordStartTime() const { return nextWordStartTime_; }
  // The largest qint64 stands for no next word, which lets the playhead be compared with it
  // without a special case for the last word.
  void setNextWordStartTime(qint64 value) { nextWordStartTime_ = value; }
  bool isAfterCurrentWord() const { return isAfterCurrentWord_; }
  // This flag and isBeforeFirstWord are not part of the cached span:
  // resetWordFastHighlightTiming() resets the three times and leaves both flags as they are.
  void setIsAfterCurrentWord(bool value) { isAfterCurrentWord_ = value; }
  bool isBeforeFirstWord() const { return isBeforeFirstWord_; }
  void setIsBeforeFirstWord(bool value) { isBeforeFirstWord_ = value; }
  qint64 currentSpeakerRangeIndex() const { return currentSpeakerRangeIndex_; }
  void setCurrentSpeakerRangeIndex(qint64 value) { currentSpeakerRangeIndex_ = value; }
  bool autoScrollOnNextHighlightWord() const { return autoScrollOnNextHighlightWord_; }
  // Reading the flag does not clear it, so the code that acts on it has to store false or each
  // later highlight scrolls too.
  void setAutoScrollOnNextHighlightWord(bool value) { autoScrollOnNextHighlightWord_ = value; }
  qint64 relativePositionOfNextHighlightWord() const { return relativePositionOfNextHighlightWord_; }
  void setRelativePositionOfNextHighlightWord(qint64 value) { relativePositionOfNextHighlightWord_ = value; }
  // The animated scroll of the transcript that runs, if any (not owned).
  QBScrollAnimation* currentScrollAnimation() const { return currentScrollAnimation_; }
  // Store null when the animation ends, otherwise the next scroll finds one that no longer runs.
  void setCurrentScrollAnimation(QBScrollAnimation* value) { currentScrollAnimation_ = value; }

  // Selection and pointer.
  const QBWordPtr& selectionWordStart() const { return selectionWordStart_; }
  // Start and end are stored by separate calls, so between them the pair can mix an old and a new
  // selection. Clearing the selection takes an empty pointer in both.
  void setSelectionWordStart(QBWordPtr value) { selectionWordStart_ = std::move(value); }
  const QBWordPtr& selectionWordEnd() const { return selectionWordEnd_; }
  void setSelectionWordEnd(QBWordPtr value) { selectionWordEnd_ = std::move(value); }
  qint64 selectionExtensionDirection() const { return selectionExtensionDirection_; }
  // Not reset when the selection's start or end is stored, so a new selection has to store its own
  // value; 0 is the initial one.
  void setSelectionExtensionDirection(qint64 value) { selectionExtensionDirection_ = value; }
  const QBWordPtr& selectionWordMouseDown() const { return selectionWordMouseDown_; }
  void setSelectionWordMouseDown(QBWordPtr value) { selectionWordMouseDown_ = std::move(value); }
  const QBWordPtr& selectionWordMouseUp() const { return selectionWordMouseUp_; }
  void setSelectionWordMouseUp(QBWordPtr value) { selectionWordMouseUp_ = std::move(value); }
  const std::optional<QPointF>& mouseDownPendingPoint() const { return mouseDownPendingPoint_; }
  // An optional is needed because (0, 0) is a real point; without it, a press in the corner would
  // look like no press.
  void setMouseDownPendingPoint(std::optional<QPointF> value) { mouseDownPendingPoint_ = std::move(value); }
  qint64 mouseDownPendingSpeakerRangeIndex() const { return mouseDownPendingSpeakerRangeIndex_; }
  // Clearing mouseDownPendingPoint leaves this index as it is, so put it back to -1 in the same
  // step.
  void setMouseDownPendingSpeakerRangeIndex(qint64 value) { mouseDownPendingSpeakerRangeIndex_ = value; }
  // The row text view that holds the highlight, the selection or the edit (not owned).
  QBTextView* currentTextView() const { return currentTextView_; }
  // One pointer serves all three uses, so storing the view for one of them replaces the view that
  // another was using.
  void setCurrentTextView(QBTextView* value) { currentTextView_ = value; }

  // Word edit in progress.
  bool isEditing() const { return isEditing_; }
  // Only the flag. The texts, the words and the original data of the edit are stored by their own
  // calls; store them first if code that tests this flag goes on to read them.
  void setIsEditing(bool value) { isEditing_ = value; }
  const QString& editingText() const { return editingText_; }
  void setEditingText(QString value) { editingText_ = std::move(value); }
  const QString& editingTextOriginal() const { return editingTextOriginal_; }
  // Kept apart from editingText, so storing the typed text does not touch it and comparing the two
  // shows whether the text differs from the start of the edit.
  void setEditingTextOriginal(QString value) { editingTextOriginal_ = std::move(value); }
  const std::vector<QBWordPtr>& wordsEditing() const { return wordsEditing_; }
  // Holds the shared words and not copies: a setter called on one of them changes the same word in
  // words().
  void setWordsEditing(std::vector<QBWordPtr> value) { wordsEditing_ = std::move(value); }
  const WordSet& wordsEditingOriginalData() const { return wordsEditingOriginalData_; }
  // The words in wordsEditing change in place, so this set needs copies made before the edit; the
  // same records would change along with them and keep nothing of the original.
  void setWordsEditingOriginalData(WordSet value) { wordsEditingOriginalData_ = std::move(value); }
  bool wordsEditingStartsWithNewParagraph() const { return wordsEditingStartsWithNewParagraph_; }
  void setWordsEditingStartsWithNewParagraph(bool value) { wordsEditingStartsWithNewParagraph_ = value; }
  bool disallowLockTimingOnEditedWords() const { return disallowLockTimingOnEditedWords_; }
  // Not cleared when isEditing becomes false, so the end of an edit has to store false here or the
  // next edit inherits it.
  void setDisallowLockTimingOnEditedWords(bool value) { disallowLockTimingOnEditedWords_ = value; }
  const QString& debugCharacterEditing() const { return debugCharacterEditing_; }
  // Stores the text as given, even beyond the limit; the trim takes place at the next append.
  void setDebugCharacterEditing(QString value) { debugCharacterEditing_ = std::move(value); }
  // Keeps only the last kDebugCharacterEditingLimit characters: cell reuse and row changes append
  // to it for as long as the application runs.
  void appendDebugCharacterEditing(const QString& text);
  // That is 262,144 QChars, which at two bytes each come to half a mebibyte of text. The count is
  // in UTF-16 units, so a character outside the basic plane uses two.
  static constexpr qsizetype kDebugCharacterEditingLimit = 256 * 1024;

  // Speaker-range operations in progress.
  const QBSpeakerRangePtr& pendingNewSpeakerRange() const { return pendingNewSpeakerRange_; }
  // The pending records stay until they are replaced, so finishing and cancelling an operation
  // both have to empty them, or the next operation finds the old range.
  void setPendingNewSpeakerRange(QBSpeakerRangePtr value) { pendingNewSpeakerRange_ = std::move(value); }
  const QBSpeakerRangePtr& pendingNewTailSpeakerRange() const { return pendingNewTailSpeakerRange_; }
  void setPendingNewTailSpeakerRange(QBSpeakerRangePtr value) { pendingNewTailSpeakerRange_ = std::move(value); }
  const QBSpeakerRangePtr& pendingSpeakerMenuRange() const { return pendingSpeakerMenuRange_; }
  void setPendingSpeakerMenuRange(QBSpeakerRangePtr value) { pendingSpeakerMenuRange_ = std::move(value); }
  bool pendingNewSpeakerRangesWereInserted() const { return pendingNewSpeakerRangesWereInserted_; }
  // Storing speakerRanges does not set this flag; the code that inserts the pending ranges has to
  // record it here, and to store false again for the next operation.
  void setPendingNewSpeakerRangesWereInserted(bool value) { pendingNewSpeakerRangesWereInserted_ = value; }
  const QBWordPtr& pendingOriginalPreviousWord() const { return pendingOriginalPreviousWord_; }
  // The previous, current, last and next word are remembered one by one. An empty pointer can be a
  // real entry here, as the first word of a transcript has none before it.
  void setPendingOriginalPreviousWord(QBWordPtr value) { pendingOriginalPreviousWord_ = std::move(value); }
  const QBWordPtr& pendingOriginalCurrentWord() const { return pendingOriginalCurrentWord_; }
  void setPendingOriginalCurrentWord(QBWordPtr value) { pendingOriginalCurrentWord_ = std::move(value); }
  const QBWordPtr& pendingOriginalLastWord() const { return pendingOriginalLastWord_; }
  void setPendingOriginalLastWord(QBWordPtr value) { pendingOriginalLastWord_ = std::move(value); }
  const QBWordPtr& pendingOriginalNextWord() const { return pendingOriginalNextWord_; }
  void setPendingOriginalNextWord(QBWordPtr value) { pendingOriginalNextWord_ = std::move(value); }
  qint32 speakerRangeAddButtonState() const { return speakerRangeAddButtonState_; }
  // Not tied to the button: storing the number does not redraw or toggle speakerRangeAddButton.
  void setSpeakerRangeAddButtonState(qint32 value) { speakerRangeAddButtonState_ = value; }
  const IndexSet& deleteSpeakerRangeButtonsVisible() const { return deleteSpeakerRangeButtonsVisible_; }
  // Visible, fading in and fading out are three sets, and no setter moves an index from one to
  // another. When a fade ends, the caller takes the index out of its set and brings this one up to
  // date.
  void setDeleteSpeakerRangeButtonsVisible(IndexSet value) { deleteSpeakerRangeButtonsVisible_ = std::move(value); }
  const IndexSet& deleteSpeakerRangeButtonsFadingIn() const { return deleteSpeakerRangeButtonsFadingIn_; }
  void setDeleteSpeakerRangeButtonsFadingIn(IndexSet value) { deleteSpeakerRangeButtonsFadingIn_ = std::move(value); }
  const IndexSet& deleteSpeakerRangeButtonsFadingOut() const { return deleteSpeakerRangeButtonsFadingOut_; }
  // The sets hold indexes and not ids. Inserting or deleting a row shifts the rows behind it, and
  // none of the three sets is adjusted here.
  void setDeleteSpeakerRangeButtonsFadingOut(IndexSet value) { deleteSpeakerRangeButtonsFadingOut_ = std::move(value); }

  // Caption operations in progress (captionEditorPopoverOpen has its own setter below).
  const QVariantMap& captionVerticalOffsetSnapshot() const { return captionVerticalOffsetSnapshot_; }
  // QVariantMap is copied on write, so a later change to the map it was taken from does not reach
  // the snapshot.
  void setCaptionVerticalOffsetSnapshot(QVariantMap value) { captionVerticalOffsetSnapshot_ = std::move(value); }
  const QString& captionVerticalOffsetPageUUID() const { return captionVerticalOffsetPageUUID_; }
  // Stored apart from the snapshot, so a snapshot of another page needs its page id stored as
  // well.
  void setCaptionVerticalOffsetPageUUID(QString value) { captionVerticalOffsetPageUUID_ = std::move(value); }
  const std::optional<double>& copiedCaptionVerticalOffset() const { return copiedCaptionVerticalOffset_; }
  // An offset of 0 can be copied like any other; test whether the optional has a value, not
  // whether the number is zero.
  void setCopiedCaptionVerticalOffset(std::optional<double> value) { copiedCaptionVerticalOffset_ = std::move(value); }
  bool openCaptionTemplatePreviewPending() const { return openCaptionTemplatePreviewPending_; }
  // The flag is needed beside the stored template: an empty openCaptionTemplateBeforePreview alone
  // could mean that no preview runs or that there was no template before it.
  void setOpenCaptionTemplatePreviewPending(bool value) { openCaptionTemplatePreviewPending_ = value; }
  const QBOpenCaptionTemplatePtr& openCaptionTemplateBeforePreview() const { return openCaptionTemplateBeforePreview_; }
  // Holds the shared record, not a copy. A preview that changed this same template in place would
  // also change what it has to go back to.
  void setOpenCaptionTemplateBeforePreview(QBOpenCaptionTemplatePtr value) { openCaptionTemplateBeforePreview_ = std::move(value); }
  const QString& pendingCaptionColorActionName() const { return pendingCaptionColorActionName_; }
  void setPendingCaptionColorActionName(QString value) { pendingCaptionColorActionName_ = std::move(value); }

  // Text metrics.
  double lineFragmentPadding() const { return lineFragmentPadding_; }
  void setLineFragmentPadding(double value) { lineFragmentPadding_ = value; }
  double paragraphSpacingDisplay() const { return paragraphSpacingDisplay_; }
  void setParagraphSpacingDisplay(double value) { paragraphSpacingDisplay_ = value; }
  double lineHeightDisplay() const { return lineHeightDisplay_; }
  void setLineHeightDisplay(double value) { lineHeightDisplay_ = value; }
  const ParagraphStyle& paragraphStyleDisplay() const { return paragraphStyleDisplay_; }
  // The style carries its own line spacing and minimum height; storing lineHeightDisplay or
  // paragraphSpacingDisplay does not write them into it.
  void setParagraphStyleDisplay(ParagraphStyle value) { paragraphStyleDisplay_ = std::move(value); }
  const TextAttributes& editingTextAttributes() const { return editingTextAttributes_; }
  // Font, colour and paragraph style are stored as one value, so changing just the colour takes a
  // copy of the struct, an edit and a store.
  void setEditingTextAttributes(TextAttributes value) { editingTextAttributes_ = std::move(value); }
  double paragraphSpacingExport() const { return paragraphSpacingExport_; }
  void setParagraphSpacingExport(double value) { paragraphSpacingExport_ = value; }
  double lineHeightExport() const { return lineHeightExport_; }
  void setLineHeightExport(double value) { lineHeightExport_ = value; }
  const ParagraphStyle& paragraphStyleExport() const { return paragraphStyleExport_; }
  void setParagraphStyleExport(ParagraphStyle value) { paragraphStyleExport_ = std::move(value); }

  // Return and Enter are ignored for a moment after one was handled.
  bool isBlockingReturnEnterKeyPress() const { return isBlockingReturnEnterKeyPress_; }
  // Nothing here ends the block after a time: the code that stores true also has to arrange for
  // false, or the keys stay ignored.
  void setIsBlockingReturnEnterKeyPress(bool value) { isBlockingReturnEnterKeyPress_ = value; }

  // Viewing mode. The window's mode setter stores the mode here and then restyles the window.
  QBViewingMode currentMode() const { return currentMode_; }
  // Takes captions mode without asking captionsModeAllowed(), so the caller makes that test first.
  void setCurrentMode(QBViewingMode mode);
  // Whether the open file may be shown in captions mode (false without one).
  bool captionsModeAllowed() const;

  // YES while a caption editing popover of the timeline is open. Storing it asks, in this order,
  // for the caption toolbar buttons, the navigation controls, the word-attribute buttons, the
  // editing panel's options and the speakers panel's pop-ups to refresh, and then tells whether
  // the transport controls (play/pause, rate, previous and next frame) are enabled: exactly when
  // no popover is open.
  bool captionEditorPopoverOpen() const { return captionEditorPopoverOpen_; }
  // Sends its six signals even if the value is the one already stored. It has to be called with
  // false on each way a popover can close, or the transport controls stay disabled.
  void setCaptionEditorPopoverOpen(bool open);

  // The highlight's cached span of the current word: none, so the next highlight recomputes it.
  void resetWordFastHighlightTiming();

  // Time conversions over the open file's video frame duration and timecode. Without an open file
  // (or without a usable frame duration) they give the failure values of the model's conversions.
  MediaTime convertFramesToCMTime(qint64 frame) const;
  // With a frame duration of 1/25 second a frame lasts 40 ms, so frame 50 lies at 2,000 ms.
  qint64 convertFramesToMilliseconds(qint64 frame) const;
  // Whole frames cannot hold what lies between them: at 40 ms a frame, 50 ms falls between frame 1
  // and frame 2. A time turned into frames and back therefore need not be the same time.
  qint64 convertMillisecondsToFrames(qint64 milliseconds) const;
  // Goes through a conversion of its own in the model, so do not swap it with
  // convertMillisecondsToFrames even where both give the same number.
  qint64 convertMillisecondsToTransitionFrames(qint64 milliseconds) const;
  qint64 convertFramesForHighFrameRate(qint64 frames) const;
  qint64 convertCMTimeToMilliseconds(const MediaTime& time) const;
  qint64 convertCMTimeToFrames(const MediaTime& time) const;
  qint64 convertCMTimeToFloorFrame(const MediaTime& time) const;
  // Worked out from the open file's frame duration on each call, so a value kept across
  // currentFileChanged may no longer fit.
  qint64 pointsPerFrame() const;
  double convertCMTimeToPoints(const MediaTime& time) const;
  // Bound to the open file's frame duration like pointsPerFrame, so a position in points noted for
  // one file may mean another time in the next.
  qint64 convertPointsToMilliseconds(double points) const;
  QString timecodeFromCMTime(const MediaTime& time) const;
  QString timeAsHMSTextFromCMTime(const MediaTime& time, bool useTimecode) const;
  // Language tests of the open file (false without one).
  bool languageIs(const QString& code) const;
  // Not the negation of languageIs: without an open file both give false, so !languageIs(code) is
  // true there while languageIsNot(code) is not.
  bool languageIsNot(const QString& code) const;
  bool languageNeedsCurrencySpace() const;
  // Also works without an open file: the model then gets an empty string for the language.
  QString nbspJoinedTokenForString(const QString& first, const QString& second) const;

 signals:
  // The values views follow. Each is sent when a setter changes its value (not when it stores the
  // same value again).
  void textSizeDisplayChanged(double size);
  void textSizeExportChanged(double size);
  void isConnectedChanged(bool connected);
  void externalServiceStatusChanged(qint64 status);
  void userStatusChanged(qint64 status);
  // Also sent when a file is closed, so receivers have to allow for an empty currentFile().
  void currentFileChanged();
  void isViewingOnlyChanged(bool viewingOnly);
  // Sent on every call of setCurrentMode, a repeated mode included, so a receiver's work has to
  // bear being done twice.
  void currentModeChanged(QBViewingMode mode);
  // This and the four requests after it carry no data: they do not say what changed, and the
  // receiver reads the present state itself.
  void refreshCaptionButtonsRequested();
  void refreshNavigationControlsRequested();
  void refreshWordAttributeButtonsRequested();
  void refreshEditingOptionsRequested();
  void updateSpeakerPopupsEnabledStateRequested();
  void transportControlsEnabledChanged(bool enabled);

 private:

  // Environment: set once at start-up; only the two text sizes change afterwards.
  QString appVersionString_{};
  LaunchRules::OSVersion versionOS_{};
  QString systemID_{};
  Updater* updaterController_ = nullptr;
  // A first setTextSizeDisplay(14) is silent, since 14 is already stored; a view takes its initial
  // size from the getter.
  double textSizeDisplay_ = 14;
  double textSizeExport_ = 12;
  QBColor brandColor_{};
  QBColor defaultTextColor_{};
  QBColor dimmedTextColor_{};
  QBColor editingTextColor_{};
  QBColor strikethroughTextColor_{};
  QBColor overriddenWordTintColor_{};
  QStringList availableLanguagesCodes_{};
  QStringList availableLanguagesLabels_{};
  QStringList availableLanguagesNewSpeakerNames_{};
  QStringList availableLanguagesLyricsNames_{};
  StartWordTable startWords_{};
  StartWordTable startWordsStrong_{};
  StartWordTable startWordsUnitOpeners_{};
  std::vector<QBCaptionTemplatePtr> captionTemplatesBuiltIn_{};
  SpeakerColorPalette speakerColorPalette_{};
  QStringList exportFCPXKeywordTypeCodes_{};
  QStringList exportFCPXKeywordTypeLabels_{};

  // Controllers, managers and panels (not owned).
  QBCaptionsManager* captionsManager_ = nullptr;
  QBTimelineManager* timelineManager_ = nullptr;
  QBFileProcessor* fileProcessor_ = nullptr;
  QBWaveformManager* waveformManager_ = nullptr;
  QThreadPool* waveformGenerationQueue_ = nullptr;
  QBVideoThumbnailManager* videoThumbnailManager_ = nullptr;
  UndoManager* undoManager_ = nullptr;
  UndoManager* undoManagerEmpty_ = nullptr;
  SaveFailures* saveFailures_ = nullptr;
  QBFilesViewController* filesVC_ = nullptr;
  QBFilesPendingViewController* filesPendingVC_ = nullptr;
  QBAudioConfigurationViewController* audioConfigurationVC_ = nullptr;
  QBEditingViewController* editingVC_ = nullptr;
  QBSearchViewController* searchVC_ = nullptr;
  QBSpeakersViewController* speakersVC_ = nullptr;
  QBCustomWordsViewController* wordsVC_ = nullptr;
  QBCaptionStatsViewController* captionControlsVC_ = nullptr;
  QBOpenCaptionStyleControls* openCaptionStyleControls_ = nullptr;
  QBAccountPopoverViewController* accountPopoverViewController_ = nullptr;
  QBAuthViewController* authAccountVC_ = nullptr;
  QBSpeakerRangeControls* speakerRangeControls_ = nullptr;
  LayoutConstraint* speakerRangeControlsHorizontal_ = nullptr;
  LayoutConstraint* speakerRangeControlsVertical_ = nullptr;
  QAbstractButton* speakerRangeAddButton_ = nullptr;
  QAbstractButton* speakerRangeCurrentButton_ = nullptr;
  QAbstractButton* speakerRangeNextButton_ = nullptr;
  QBOverrideWordsControls* overrideWordsControls_ = nullptr;
  LayoutConstraint* overrideWordsControlsHorizontal_ = nullptr;
  LayoutConstraint* overrideWordsControlsVertical_ = nullptr;
  std::vector<LayoutConstraint*> filesTabConstraintsLargeSize_{};
  std::vector<LayoutConstraint*> filesTabConstraintsSmallSize_{};
  QTextDocument* measureHeightTextStorage_ = nullptr;
  QTextFrame* measureHeightTextContainer_ = nullptr;
  QAbstractTextDocumentLayout* measureHeightLayoutManager_ = nullptr;
  // A std::shared_ptr takes its deleter where the object is made, so a declaration of the class is
  // enough here.
  std::shared_ptr<QBShotChangeDetector> shotChangeDetector_{};
  // Runs only need the number to differ from the one they hold; at 64 bits it does not come round
  // again in practice.
  quint64 shotChangeRunGeneration_ = 0;
  std::shared_ptr<QBOpenCaptionVideoExporter> openCaptionVideoExporter_{};
  QBPrintingView* printingView_ = nullptr;
  QBRelinkComplexClipsWC* relinkComplexClipsWC_ = nullptr;

  // Popovers (not owned).
  NSPopover* accountPopover_ = nullptr;
  NSPopover* captionPositionPopover_ = nullptr;
  NSPopover* captionIssuesPopover_ = nullptr;
  NSPopover* missingMediaPopover_ = nullptr;
  NSPopover* viewingOnlyPopover_ = nullptr;

  // Outlets (not owned).
  QAbstractButton* moveWordPreviousLineButton_ = nullptr;
  QAbstractButton* moveWordNextLineButton_ = nullptr;
  QLabel* moveWordPreviousLineCountLabel_ = nullptr;
  QLabel* moveWordNextLineCountLabel_ = nullptr;
  QAbstractButton* splitPageButton_ = nullptr;
  QAbstractButton* mergePagePreviousButton_ = nullptr;
  QAbstractButton* mergePageNextButton_ = nullptr;
  QAbstractButton* moveLineToPreviousPageButton_ = nullptr;
  QAbstractButton* moveLineToNextPageButton_ = nullptr;
  QAbstractButton* captionPositionButton_ = nullptr;
  QAbstractButton* captionIssuesButton_ = nullptr;
  QBScrollViewTranscript* scrollView_ = nullptr;
  QBTimeline* timeline_ = nullptr;
  LayoutConstraint* timelineOrigin_ = nullptr;
  LayoutConstraint* timelineWidth_ = nullptr;
  LayoutConstraint* timelineHeight_ = nullptr;
  QBTimelinePlayhead* timelinePlayhead_ = nullptr;

  // Cloud connection and root references.
  clouddb::Reference fbRef_{};
  clouddb::Reference filesMetadataRef_{};
  clouddb::Reference filesOpenMirrorMetadataRef_{};
  clouddb::Reference statsMetadataRef_{};
  clouddb::Reference statusMetadataRef_{};
  clouddb::Reference transcriptsMetadataRef_{};
  clouddb::Reference usersMetadataRef_{};
  clouddb::Reference usersOnlineMetadataRef_{};
  clouddb::Reference connectionMetadataRef_{};
  bool isConnected_ = false;
  qint64 externalServiceStatus_ = 0;
  clouddb::Reference currentUserOnlineRef_{};
  // Holds the files themselves, so one that has left files_ stays in memory until it is taken out
  // of this set too.
  FileSet syncedTranscripts_{};
  QTimer* syncedTranscriptsTimer_ = nullptr;

  // Signed-in account.
  AuthUserPtr currentUser_{};
  AuthListenerHandle authStateListenerHandle_{};
  bool hasCheckedAuthOnLaunch_ = false;
  bool providerSignInPending_ = false;
  WebAuthenticationSession* appleWebAuthSession_ = nullptr;
  QString closeAccountAppleWebState_{};
  bool hasLoggedSessionStats_ = false;
  qint64 userStatus_ = 0;
  QString userEmailAddress_{};
  QString userFirstName_{};
  QString userLastName_{};
  QMap<QString, QString> userCustomWords_{};
  std::vector<QBCaptionTemplatePtr> captionTemplatesUser_{};
  std::vector<QBOpenCaptionAreaPtr> captionAreasUser_{};
  std::vector<QBOpenCaptionTemplatePtr> openCaptionTemplatesUser_{};
  QString unverifiedAccountMessage_{};
  clouddb::Reference userStatusRef_{};
  clouddb::Reference userEmailAddressRef_{};
  clouddb::Reference userFirstNameRef_{};
  clouddb::Reference userLastNameRef_{};
  clouddb::Reference userCustomWordsRef_{};
  clouddb::Reference userCaptionTemplatesRef_{};
  clouddb::Reference userCaptionAreasRef_{};
  clouddb::Reference userOpenCaptionTemplatesRef_{};
  clouddb::Reference userFilesMetadataRef_{};

  // Files list.
  std::vector<QBFilePtr> files_{};
  qint64 userFilesStillToLoad_ = std::numeric_limits<qint64>::max();
  QSet<QString> pendingUserFilesAdded_{};
  QSet<QString> pendingUserFilesDeleted_{};
  QString pendingUserFilesDelayID_{};

  // Pending imports and the editor's dropped clips.
  std::vector<QBFilePendingPtr> filesPending_{};
  std::vector<QBFilePendingPtr> filesToProcess_{};
  QSet<QString> filesAwaitingCreation_{};
  std::optional<QList<QUrl>> droppedFilesBeforeLaunch_{};
  QStringList droppedFilesAwaitingProcessing_{};
  XmlDocumentPtr droppedXMLDoc_{};
  std::vector<XmlElementPtr> droppedClipsToImport_{};
  std::vector<XmlElementPtr> droppedClipsToExport_{};
  qint64 droppedClipsToExportRemaining_ = 0;
  std::vector<XmlElementPtr> droppedClipsToRelink_{};
  std::optional<std::vector<QBFilePtr>> filesToRelink_{};
  QSet<QString> droppedUsedResourcesIds_{};
  QHash<QString, QStringList> keywordCollections_{};
  std::vector<TimecodeReaderPtr> timecodeReaders_{};

  // The open file.
  QBFilePtr currentFile_{};
  // The optionals from here to shotChangeFrames_ are filled independently: one can have a value
  // while another has none, so test each one that is used.
  std::optional<std::vector<QBWordPtr>> words_{};
  std::optional<WordSet> wordsDeleted_{};
  std::optional<SpeakerSet> speakers_{};
  std::optional<SpeakerSet> speakersDeleted_{};
  std::optional<std::vector<QBSpeakerRangePtr>> speakerRanges_{};
  std::optional<SpeakerRangeSet> speakerRangesDeleted_{};
  // Not an optional: an empty set means that no colour is marked as used, whether or not the
  // speakers are loaded.
  QSet<QString> speakerColorUsed_{};
  std::optional<std::vector<QBCaptionPagePtr>> captionPages_{};
  std::optional<std::vector<QBCaptionWordsOverridePtr>> captionWordsOverrides_{};
  QBCaptionStatsPtr captionStats_{};
  std::optional<std::vector<qint64>> shotChangeFrames_{};
  clouddb::Reference wordsMetadataRef_{};
  clouddb::Reference speakersMetadataRef_{};
  clouddb::Reference speakerRangesMetadataRef_{};
  clouddb::Reference captionPagesMetadataRef_{};
  qint64 wordsStillToLoad_ = 0;
  qint64 speakersStillToLoad_ = 0;
  qint64 speakerRangesStillToLoad_ = 0;
  qint64 waveformsStillToLoad_ = 0;
  QByteArray waveformCombinedData_{};
  float waveformCombinedMax_ = 0.0f;
  qint64 waveformCombinedSampleCount_ = 0;
  QHash<QString, double> rowHeights_{};
  bool loadFileDoTransitionInProgress_ = false;
  bool hasPreloadedRowsToLastMediaTime_ = false;
  qint64 lastMediaTimeSaved_ = -1;
  bool isSavingLocalDataBeforeQuitting_ = false;

  // Access to the open file.
  DatabaseHandle currentFileUsersOnlineHandle_ = 0;
  bool hasFullAccess_ = false;
  bool hasSetInitialFileAccess_ = false;
  bool otherSystemHeldFileAccess_ = false;
  bool isViewingOnly_ = false;

  // Playback.
  MediaPlayer* player_ = nullptr;
  VideoSurfaceWidget* playerLayer_ = nullptr;
  PlayerItemVideoOutput* videoOutput_ = nullptr;
  double viewerAspectMultiplier_ = 0.5625;
  QBDisplayLink* displayLink_ = nullptr;
  qint64 lastDisplayedVideoFrame_ = -1;
  MediaTime playbackStartTime_{};
  bool isScrubbingMedia_ = false;
  QWidget* unsupportedCodecLayer_ = nullptr;
  MediaPlayer* selectionPlayer_ = nullptr;
  VideoSurfaceWidget* selectionPlayerLayer_ = nullptr;

  // Playhead and highlight.
  QBWordPtr currentWord_{};
  qint64 currentWordIndex_ = -1;
  // This value and the two below are the ones resetWordFastHighlightTiming() stores, so a new
  // state and a reset one look alike to the highlight; change them in both places.
  qint64 currentWordStartTime_ = -1;
  qint64 currentWordEndTime_ = -1;
  qint64 nextWordStartTime_ = std::numeric_limits<qint64>::max();
  bool isAfterCurrentWord_ = false;
  bool isBeforeFirstWord_ = false;
  qint64 currentSpeakerRangeIndex_ = -1;
  bool autoScrollOnNextHighlightWord_ = false;
  qint64 relativePositionOfNextHighlightWord_ = -1;
  QBScrollAnimation* currentScrollAnimation_ = nullptr;

  // Selection and pointer.
  QBWordPtr selectionWordStart_{};
  QBWordPtr selectionWordEnd_{};
  qint64 selectionExtensionDirection_ = 0;
  QBWordPtr selectionWordMouseDown_{};
  QBWordPtr selectionWordMouseUp_{};
  std::optional<QPointF> mouseDownPendingPoint_{};
  qint64 mouseDownPendingSpeakerRangeIndex_ = -1;
  QBTextView* currentTextView_ = nullptr;

  // Word edit in progress.
  bool isEditing_ = false;
  QString editingText_{};
  QString editingTextOriginal_{};
  std::vector<QBWordPtr> wordsEditing_{};
  WordSet wordsEditingOriginalData_{};
  bool wordsEditingStartsWithNewParagraph_ = false;
  bool disallowLockTimingOnEditedWords_ = false;
  QString debugCharacterEditing_{};

  // Speaker-range operations in progress.
  QBSpeakerRangePtr pendingNewSpeakerRange_{};
  QBSpeakerRangePtr pendingNewTailSpeakerRange_{};
  QBSpeakerRangePtr pendingSpeakerMenuRange_{};
  bool pendingNewSpeakerRangesWereInserted_ = false;
  QBWordPtr pendingOriginalPreviousWord_{};
  QBWordPtr pendingOriginalCurrentWord_{};
  QBWordPtr pendingOriginalLastWord_{};
  QBWordPtr pendingOriginalNextWord_{};
  qint32 speakerRangeAddButtonState_ = 0;
  IndexSet deleteSpeakerRangeButtonsVisible_{};
  IndexSet deleteSpeakerRangeButtonsFadingIn_{};
  IndexSet deleteSpeakerRangeButtonsFadingOut_{};

  // Caption operations in progress (captionEditorPopoverOpen has its own setter below).
  QVariantMap captionVerticalOffsetSnapshot_{};
  QString captionVerticalOffsetPageUUID_{};
  std::optional<double> copiedCaptionVerticalOffset_{};
  bool openCaptionTemplatePreviewPending_ = false;
  QBOpenCaptionTemplatePtr openCaptionTemplateBeforePreview_{};
  QString pendingCaptionColorActionName_{};

  // Text metrics.
  double lineFragmentPadding_ = 0.0;
  double paragraphSpacingDisplay_ = 0.0;
  // 0 until stored, so a text height multiplied up from it before then comes out as 0 too.
  double lineHeightDisplay_ = 0.0;
  ParagraphStyle paragraphStyleDisplay_{};
  TextAttributes editingTextAttributes_{};
  double paragraphSpacingExport_ = 0.0;
  double lineHeightExport_ = 0.0;
  ParagraphStyle paragraphStyleExport_{};

  bool isBlockingReturnEnterKeyPress_ = false;
  // A new state is in sign-in mode without currentModeChanged having been sent, so the window has
  // to apply the initial mode without waiting for the signal.
  QBViewingMode currentMode_ = QBViewingModeLogIn;
  // Corresponds to enabled transport controls, though no signal says so before the first store.
  bool captionEditorPopoverOpen_ = false;
};
