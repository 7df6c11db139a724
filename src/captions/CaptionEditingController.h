#pragma once

#include "captions/CaptionPageStore.h"
#include "captions/CaptionIssuesRules.h"
#include "captions/CaptionToolbarRules.h"
#include "captions/OverrideControlsRules.h"
#include "state/StateTypes.h"
#include "model/MediaTime.h"
#include "model/QBStyledText.h"
#include "platform/clouddb/Value.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppState;
class CaptionEditingHost;
class QMouseEvent;
class CaptionsMode;
class CaptionEditorPresenter;
class QBCaptionsManager;
class UndoManager;
namespace captionnav {
struct CaptionNavigationInput;
}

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
  // The host, or a window that does nothing while none is set.
  CaptionEditingHost& window() const;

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
  // Registers the page restore as one named undo step, seeking back to the player's time of now
  // (nothing without an undo manager). The timeline's boundary drags register through it too.
  void registerPageRestoreStep(const QString& actionName, const QBCaptionPageSnapshots& snapshots,
                               const QStringList& deleteUUIDs, const QStringList& recreateUUIDs);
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
  // After a caption edit, a paused playhead in captions mode moves forward onto the current word's
  // page when that page (its start not set by hand) now lands inside the current word.
  void nudgePlayheadToCurrentWordPageAfterCaptionEdit();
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
  // The transport's and the keys' steps through captions: the previous (-1) or next (+1) caption
  // line, across pages, or caption page. Each clears the selection, stops playback when it goes
  // somewhere, and seeks with no tolerance (CaptionNavigation.h decides where).
  void moveToCaptionLineWithOffset(int offset);
  void moveToCaptionPageWithOffset(int offset);
  int64_t captionIssuesCount() const;
  // The rows of the caption issues list, one per page with issues in page order.
  std::vector<captionissues::IssueRow> captionIssueRows() const;
  // A row of the caption issues list: the player goes to the landing of that page with issues
  // (pausing first when playing); an index out of range (the list changed) does nothing.
  void moveToCaptionIssueRow(int64_t index);
  // Where a jump to the page lands, for the open file; invalid for null.
  MediaTime navigationLandingTimeForCaptionPage(const QBCaptionPagePtr& page) const;
  qint64 navigationLandingFrameForCaptionPage(const QBCaptionPagePtr& page) const;
  // The frame where line `lineIndex` of a custom page starts. Virtual, as the timeline's tests give
  // the lines their own starts.
  virtual qint64 customCaptionLineStartFrameForPage(const QBCaptionPagePtr& page, qint64 lineIndex) const;
  // The page the caption toolbar acts on with at most one word selected: the current word's page,
  // while paused, no caption editor popover is open, the file can be edited and no custom page is
  // shown; in the gap after the current word only while that page is still shown.
  virtual QBCaptionPagePtr captionToolbarContextPage() const;
  // With several words selected, under the same conditions: the one page they lie on (none when
  // they span two pages or it is custom), and the one line of it they lie on.
  QBCaptionPagePtr captionToolbarSelectionPage() const;
  QBCaptionLinePtr captionToolbarSelectionLine() const;
  // The words the toolbar's word moves hand on (CaptionToolbarRules.h).
  QBWordPtr captionToolbarWordMoveAnchorPrevious() const;
  QBWordPtr captionToolbarWordMoveAnchorNext() const;
  // The toolbar as the last refresh found it; the toolbar view applies it on
  // `captionButtonsRefreshRequested`.
  const captiontoolbar::CaptionToolbarState& captionToolbarState() const { return toolbarState_; }
  // The toolbar's seven actions: the merges and line moves on the selection page with several
  // words selected, else on the context page; the word moves on their anchors; the split at the
  // current word. Without a target they do nothing.
  void splitCaptionPage();
  void mergeCaptionPagePrevious();
  void mergeCaptionPageNext();

  // Hand edits of pages. Each refuses silently (nothing changes, nothing is saved, no undo step)
  // on a view-only file, for a page not among the open file's pages, across a change of speaker,
  // with a custom page, and where the engine declines; otherwise it re-derives the seam's timing,
  // recomputes reading speeds, removes an emptied page, saves in one update, recomputes the
  // statistics and registers one named undo step that restores the pages' records.
  void mergeCaptionPageWithNext(const QBCaptionPagePtr& page);
  void mergeCaptionPageWithPrevious(const QBCaptionPagePtr& page);
  // Starts a new page at the word, which begins a line of the page.
  void splitCaptionPageAtLineForWord(const QBWordPtr& word, const QBCaptionPagePtr& page);
  // Starts a new line at the word.
  void splitCaptionLineAtWord(const QBWordPtr& word, const QBCaptionPagePtr& page);
  void moveLineToPreviousPageFromPage(const QBCaptionPagePtr& page);
  void moveLineToNextPageFromPage(const QBCaptionPagePtr& page);
  // The word and the rest of its line go to the front of the next line, or the start of its line
  // through the word to the end of the previous line, across a page boundary at the page's last or
  // first line; the word (or the first word left behind) becomes a hand-set line start. Refused
  // when the word's move flag is not set.
  void moveWordToNextLine(const QBWordPtr& word);
  void moveWordToPreviousLine(const QBWordPtr& word);
  // Forgets the hand-set line start at the word and breaks its page's lines again.
  void releaseManualLineStartForWord(const QBWordPtr& word);
  // Forgets a hand-set start and / or end of the page (only the edges whose bit is set) and
  // derives them again from the words and the timing rules.
  void releaseManualTimingAdjustmentForPage(const QBCaptionPagePtr& page, bool releaseStart, bool releaseEnd);
  // Both hand-set edges at the seam in one step; where only one is hand-set, that edge's own reset.
  void releaseManualTimingAdjustmentsAtSeamFromPage(const QBCaptionPagePtr& earlier, const QBCaptionPagePtr& later);
  // The seam after the page, when it is among the file's pages and not the last.
  void releaseManualTimingAdjustmentsAtSeamAfterPage(const QBCaptionPagePtr& page);
  // The timeline's context menus hand over the page or the word they were opened on.
  void contextMenuReleaseCaptionPageStart(const QBCaptionPagePtr& page) {
    releaseManualTimingAdjustmentForPage(page, true, false);
  }
  void contextMenuReleaseCaptionPageEnd(const QBCaptionPagePtr& page) {
    releaseManualTimingAdjustmentForPage(page, false, true);
  }
  void contextMenuReleaseCaptionSeam(const QBCaptionPagePtr& page) { releaseManualTimingAdjustmentsAtSeamAfterPage(page); }
  void contextMenuReleaseCaptionLineStart(const QBWordPtr& word) { releaseManualLineStartForWord(word); }
  // A mouse-down on a caption page's edge on the timeline, handed to the timeline's boundary drag;
  // true when the drag took it. A view-only file takes no drag.
  bool handleTimelineCaptionBoundaryMouseDown(QMouseEvent* event, QObject* captionView);
  // Whether the two words' speaker ranges have the same speaker; two words without a range count
  // as the same speaker.
  bool captionWordsShareSpeaker(const QBWordPtr& a, const QBWordPtr& b) const;
  void moveLineToPreviousPage();
  void moveLineToNextPage();
  void moveWordToPreviousCaptionLine();
  void moveWordToNextCaptionLine();
  // --- Words overrides (CaptionEditingController+WordsOverrides.cpp) ---
  // Alt+O and the button's add form: checks the selection (each refusal writes its log line), then
  // opens the editor with one card per caption page the selection touches; the override will cover
  // every word of those pages. Alt+Shift+O: asks, then removes the override around the current
  // word. The button's edit form reopens that override's editor at the page under the word.
  void overrideAdd();
  void overrideDelete();
  void overrideEdit();
  // A double click on an override's page on the timeline; typing into or deleting an overridden
  // word. Nothing when no override holds them.
  void reopenWordsOverrideForPage(const QBCaptionPagePtr& page);
  void reopenWordsOverrideForWord(const QBWordPtr& word);
  // A double click on a custom page: its own editor, or its override's.
  void reopenCustomCaptionPage(const QBCaptionPagePtr& page);
  // The editor's Done for a new override: the words leave the caption layout and pages of the
  // texts cover their time (the prefix, which the first text starts with, cut off and set as the
  // first line's speaker name), undo "Override Words". Silent refusals change nothing.
  void createWordsOverrideForWords(const WordList& words, const QList<QBStyledText>& texts,
                                   const QString& speakerNamePrefix);
  // The editor's Done for a reopened override: as many texts with lines as pages keep the pages and
  // replace their lines; another count builds the pages again. Undo "Edit Override".
  void updateWordsOverride(QBCaptionWordsOverridePtr wordsOverride, const QList<QBStyledText>& texts,
                           const QString& speakerNamePrefix);
  // Frees the words and lays them out again (hand-set outer edges carried onto the new pages),
  // undo "Remove Override".
  void deleteWordsOverride(QBCaptionWordsOverridePtr wordsOverride);
  // The first override whose words hold the word; none.
  QBCaptionWordsOverridePtr wordsOverrideForWord(const QBWordPtr& word) const;
  // Where the editor opens; set at launch (the timeline). Without one nothing opens.
  void setEditorPresenter(CaptionEditorPresenter* presenter) { editorPresenter_ = presenter; }
  // The button's form for the state as it is now.
  overridecontrols::Form overrideControlsForm() const;

  // --- Custom caption pages (CaptionEditingController+CustomPages.cpp) ---
  // Pages of typed text: one page per text that has a line (a newline separates lines), sharing
  // the frames from start to end by their characters (customcaptions::planPages), each line custom
  // text; a non-empty prefix goes on the first line of the first page as its speaker name. Not
  // inserted or saved; empty when nothing can be built.
  std::vector<QBCaptionPagePtr> buildCustomCaptionPagesWithTexts(const QList<QBStyledText>& texts, int64_t startFrame,
                                                                 int64_t endFrame, const QString& speakerNamePrefix) const;
  // Inserts and saves the pages of the texts over the span, their outer edges set by hand, with
  // undo "Add Caption". Nothing when nothing is built or the file is only viewed.
  void createCustomCaptionPagesWithTexts(const QList<QBStyledText>& texts, int64_t startFrame, int64_t endFrame);
  // Replaces the page's lines by the text's (its frames and hand-set edges stay), with undo "Edit
  // Caption". A text without lines, a page not among the file's or a view-only file changes nothing.
  // (The page and override arguments are held by value: they may live in the lists these change.)
  void updateCustomCaptionPage(QBCaptionPagePtr page, const QBStyledText& text);
  // Removes the page, with undo "Delete Caption" (which recreates it under its uuid).
  void deleteCustomCaptionPage(QBCaptionPagePtr page);
  // The text being typed drawn as a page over the video (with each line's character count); a
  // text without lines hides the caption until a later preview has lines or the preview ends.
  void showCustomCaptionPreviewForText(const QBStyledText& text);
  void clearCustomCaptionPreview();
  // The statistics panel shows the reading speed of the page the active card would make over the
  // window (its first |prefix| characters, the editor's protected prefix, not compared but cut).
  void updateLiveReadingSpeedForCreatePageTexts(const QStringList& texts, int64_t activeIndex,
                                                const QString& speakerNamePrefix, int64_t windowStartFrame,
                                                int64_t windowEndFrame);
  // The same for one text over an existing page's frames.
  void updateLiveReadingSpeedForReopenText(const QBStyledText& text, int64_t pageStartFrame, int64_t pageEndFrame,
                                           const QString& speakerNamePrefix);
  // The index of the active card's page among the pages the texts build: the cards before it that
  // have a line; not found (customcaptions::kNotFound) when the index is out of range or the card
  // has no line.
  static int64_t builtPageIndexForActiveTextIndex(int64_t activeIndex, const QStringList& texts);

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

  // Recomputes the toolbar (its move flags made sure of first), the position button and the
  // timeline's context highlight, then asks the toolbar view to follow.
  void refreshCaptionButtons();
  // The caption settings sheet over the pages the file has (a later pass); nothing on a view-only
  // file.
  void buttonPressedCaptionSettings();
  void refreshCaptionControlsPanelVisibility();
  void refreshCurrentFileCaptionTypeBadge();
  void refreshOverrideControls();
  // The caption issues button: the count of pages with issues, or a checkmark.
  void refreshCaptionIssuesButton();
  void refreshLyricsFormatPopUpForCurrentFile() { emit lyricsFormatPopUpRefreshRequested(); }
  void reloadTimelineItems() { emit timelineItemsReloadRequested(); }
  // The open-caption style controls get their template browser ready for an open-caption file.
  void prepareTemplateBrowser();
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
  captionnav::CaptionNavigationInput navigationInput() const;
  // The player's time for an undo step's seek, in milliseconds; -1 without a player.
  qint64 undoSeekTime() const;
  // The frames an override's pages may cover, or nothing.
  std::optional<std::pair<int64_t, int64_t>> wordsOverrideSpan(const WordList& words, const QBCaptionPagePtr& firstPage,
                                                               const QBCaptionPagePtr& lastPage,
                                                               const std::vector<QBCaptionPagePtr>& replacedPages) const;
  // The pages of the texts over the words' span, carrying the replaced pages' hand-set outer edges;
  // none when there is no room or no text has a line.
  std::vector<QBCaptionPagePtr> buildWordsOverridePages(const WordList& words, const QList<QBStyledText>& texts,
                                                        const QString& speakerNamePrefix,
                                                        const QBCaptionPagePtr& firstPage,
                                                        const QBCaptionPagePtr& lastPage,
                                                        const std::vector<QBCaptionPagePtr>& replacedPages) const;
  // Registers the override restore as one named step.
  void registerOverrideRestoreStep(const QString& actionName, const CaptionPageRestore& restore,
                                   const QString& removeOverrideUUID, const clouddb::Value& restoreOverrideData);
  struct PageEdit;
  // The common end of a page edit that went ahead: reading speeds, the emptied page removed, one
  // save, statistics, the undo step, then the move flags, the display and the toolbar.
  void finishCaptionPageEdit(PageEdit& edit);
  bool isCaptionPageEditable(const QBCaptionPagePtr& page) const;
  // Paused, no caption editor popover, editable, and no custom page shown.
  bool toolbarMayEdit() const;
  // The selection page with several words selected, else the context page.
  QBCaptionPagePtr captionToolbarPage() const;

  AppState& ad_;
  QBCaptionsManager& captionsManager_;
  UndoManager* undoManager_ = nullptr;
  CaptionPageStore pageStore_;
  CaptionEditingHost* host_ = nullptr;
  CaptionEditorPresenter* editorPresenter_ = nullptr;
  std::unique_ptr<CaptionsMode> captionsMode_;
  captiontoolbar::CaptionToolbarState toolbarState_;
};
