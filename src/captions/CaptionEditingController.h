#pragma once

#include "captions/CaptionPageStore.h"
#include "state/StateTypes.h"
#include "model/QBStyledText.h"
#include "platform/clouddb/Value.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class AppState;
class CaptionEditingHost;
class CaptionsMode;
class QBCaptionsManager;
class UndoManager;

// Caption pages in the application: captions mode, saving pages, navigation and the caption
// toolbar's page, line and word moves.
class CaptionEditingController : public QObject {
  Q_OBJECT

 public:
  CaptionEditingController(AppState& ad, QBCaptionsManager& captionsManager, QObject* parent = nullptr);
  ~CaptionEditingController() override;

  // The window's undo manager; set at launch. Without one, changes register no undo.
  void setUndoManager(UndoManager* undoManager) { undoManager_ = undoManager; }
  UndoManager* undoManager() const { return undoManager_; }
  // The window's side of caption editing, captions mode's and the page store's; set at launch.
  // Without one only the state and the database change.
  void setHost(CaptionEditingHost* host) {
    host_ = host;
    pageStore_.setHost(host);
  }
  CaptionEditingHost* host() const { return host_; }

  // The frame where line `lineIndex` of a custom page of a words override starts. Until hand-set
  // line starts of custom pages exist, every line starts with its page. Virtual, as the timeline's
  // tests give the lines their own starts.
  virtual int64_t customCaptionLineStartFrameForPage(const QBCaptionPagePtr& page, int64_t lineIndex) const;
  // The page the caption toolbar acts on; none until the toolbar has a context page.
  virtual QBCaptionPagePtr captionToolbarContextPage() const { return nullptr; }

  // The Captions button was switched on or off (CaptionsMode.h).
  void buttonPressedCaptions(bool isOn);
  void deleteCaptionsAndLeaveCaptionsMode();
  void resetCaptionsData();
  // Whether the pages changed for the edited words; false outside captions mode.
  bool relayoutCaptionPagesForWords(const WordList& words);
  // The records of the open file's caption data, their saving and the page undo. The operations
  // below that carry the same names forward to it; the savers are virtual so that the engine's
  // callers can be checked with a fake.
  CaptionPageStore& pageStore() { return pageStore_; }
  virtual void saveAllCaptionPages();
  // Writes the given pages' records (their times among them) in one update.
  virtual void saveUpdatedCaptionPages(const std::vector<QBCaptionPagePtr>& pages);
  // Replaces all caption pages with pages made from page snapshots (page uuid to page record).
  virtual void replaceAllCaptionPagesFromSnapshots(const QVariantMap& snapshots);
  void saveCaptionPagesRemovingPages(const std::vector<QBCaptionPagePtr>& removing,
                                     const std::vector<QBCaptionPagePtr>& adding);
  // An edit's removed, added and updated pages in one update (the removals first).
  virtual void saveCaptionPageChanges(const std::vector<QBCaptionPagePtr>& removed,
                                      const std::vector<QBCaptionPagePtr>& added,
                                      const std::vector<QBCaptionPagePtr>& updated);
  // After a caption edit, a paused playhead moves forward onto the current word's page when that
  // page now begins inside the current word. Comes with the caption page edits; until then the
  // playhead stays where it is.
  void nudgePlayheadToCurrentWordPageAfterCaptionEdit() {}
  void persistCaptionSettingsForCurrentFile() { pageStore_.persistCaptionSettingsForCurrentFile(); }
  void saveCaptionFrameDurationIfMissing() { pageStore_.saveCaptionFrameDurationIfMissing(); }
  void saveCaptionWordsOverride(const QBCaptionWordsOverridePtr& o) { pageStore_.saveCaptionWordsOverride(o); }
  QBCaptionPageSnapshots snapshotsForAllCaptionPages() { return pageStore_.snapshotsForAllCaptionPages(); }
  void registerCaptionPageRestoreWithPagesBefore(const QBCaptionPageSnapshots& before, qint64 seekTime,
                                                 const QString& actionName, bool registersReverseRestore) {
    pageStore_.registerCaptionPageRestoreWithPagesBefore(before, seekTime, actionName, registersReverseRestore);
  }
  QBCaptionPagePtr captionPageForUUID(const QString& uuid) const { return pageStore_.captionPageForUUID(uuid); }
  void updateNameCaptionForWords(const WordList& words);
  QString defaultLyricsSpeakerName() const;
  bool wordsContainOverriddenWord(const WordList& words) const;
  void reloadCaptionsDisplay();
  // Inserts the page into the open file's pages before the first page that starts later.
  void insertCaptionPageAtCorrectPosition(const QBCaptionPagePtr& page);
  // Sets the open file's lyrics format, with undo "Change Lyrics Format". The pages are not laid
  // out again: the formats differ only in the note and the italics.
  void changeCaptionsLyricsFormat(const QString& format);
  void moveToCaptionLineWithOffset(int offset);
  void moveToCaptionPageWithOffset(int offset);
  void splitCaptionPage();
  void mergeCaptionPagePrevious();
  void mergeCaptionPageNext();
  void moveLineToPreviousPage();
  void moveLineToNextPage();
  void moveWordToPreviousCaptionLine();
  void moveWordToNextCaptionLine();
  void overrideAdd();
  void overrideDelete();

  // --- Speaker names in captions (CaptionEditingController+SpeakerNames.cpp) ---
  // Each changes a flag or the file's caption speaker mode, writes that key alone, lays out again
  // the pages whose name prefix changed and registers one undo step that gives back the flags and
  // the pages together and, replayed, leads forward again. Nothing is done or registered for a
  // null argument, an unchanged value or a file that is only viewed. The file's `updated` is not
  // stamped.
  void changeSpeakerRangeCaptionVisibility(const QBSpeakerRangePtr& range, bool hidden);
  void changeCaptionsSpeakerMode(const QString& mode);
  // Shows the names of every listed speaker (all but Lyrics) hidden in captions; the ranges' own
  // flags stay.
  void showAllSpeakersInCaptions();
  // Hiding a speaker also clears the own flags of its ranges; showing one leaves them.
  void changeSpeakerCaptionVisibility(const QBSpeakerPtr& speaker, bool hidden);
  // The undo steps the four register, each registering itself back with the arguments that lead
  // the other way. They hold uuids and records, never a page, range or speaker.
  void undoChangeSpeakerRangeCaptionVisibility(const QString& rangeUUID, bool hidden, const CaptionPageRestore& pages);
  void undoChangeCaptionsSpeakerMode(const QString& mode, const QBCaptionPageSnapshots& beforeSnapshots,
                                     const QStringList& createdPageUUIDs);
  void undoShowAllSpeakersInCaptions(const QStringList& speakerUUIDs, bool hidden, const CaptionPageRestore& pages);
  void undoChangeSpeakerCaptionVisibility(const QString& speakerUUID, bool hidden, const CaptionPageRestore& pages,
                                          const QStringList& clearedRangeUUIDs);
  // The live pages whose first word lies in the range, or in a range of the speaker.
  std::vector<QBCaptionPagePtr> captionPagesOfSpeakerRange(const QBSpeakerRangePtr& range) const;
  std::vector<QBCaptionPagePtr> captionPagesOfSpeaker(const QBSpeakerPtr& speaker) const;

  void refreshCaptionButtons();
  void refreshCaptionControlsPanelVisibility();
  void refreshCurrentFileCaptionTypeBadge();
  void refreshOverrideControls();
  // The caption issues button: the count of pages with issues, or a checkmark.
  void refreshCaptionIssuesButton();
  void refreshLyricsFormatPopUpForCurrentFile() { emit lyricsFormatPopUpRefreshRequested(); }
  void reloadTimelineItems() { emit timelineItemsReloadRequested(); }
  // The open-caption style controls get their template browser ready for an open-caption file;
  // they come with their subsystem, until then there is nothing to prepare.
  void prepareTemplateBrowser() {}
  // The styled custom text of a caption line's stored runs.
  static QBStyledText attributedCustomTextFromRuns(const clouddb::Value& runs);

 signals:
  void captionButtonsRefreshRequested();
  void captionControlsPanelVisibilityRefreshRequested();
  void captionTypeBadgeRefreshRequested();
  void overrideControlsRefreshRequested();
  void captionIssuesButtonRefreshRequested();
  void timelineItemsReloadRequested();
  void lyricsFormatPopUpRefreshRequested();
  void currentFileTimestampUpdateRequested();

 private:
  AppState& ad_;
  QBCaptionsManager& captionsManager_;
  UndoManager* undoManager_ = nullptr;
  CaptionPageStore pageStore_;
  CaptionEditingHost* host_ = nullptr;
  std::unique_ptr<CaptionsMode> captionsMode_;
};
