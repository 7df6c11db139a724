#pragma once

#include "state/StateTypes.h"

#include "model/QBColor.h"
#include "transcript/SpeakerMenus.h"
#include "transcript/SpeakerRangeControls.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/SpeakerRename.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

class AppState;
class UndoManager;
class QBCaptionsManager;
class SpeakersHost;
struct CaptionPageRestore;
using QBCaptionPageSnapshots = QHash<QString, clouddb::Value>;

// Speakers and speaker ranges of the open transcript: the speakers and their colours, adding a
// range at the current word (with its undo, redo and cancel), changing a range's speaker, deleting
// a range with its words, removing all ranges but the first, and the speaker menus of the rows.
// Each range edit is computed by speakerrangeedits, applied here in one database update and
// registered as one named undo step; undo and redo replay the inverse through the same apply step.
// Main thread only.
class SpeakersController : public QObject {
  Q_OBJECT

 public:
  SpeakersController(AppState& ad, UndoManager& undoManager, QBCaptionsManager& captionsManager,
                     QObject* parent = nullptr);
  ~SpeakersController() override;

  // Not owned; without one the operations change the records and the database only.
  void setHost(SpeakersHost* host) { host_ = host; }

  // --- Ranges ---
  void addSpeakerRangeAutoSelect(bool autoSelect);
  // Makes the selected words (the current word alone without a selection) a range of their own:
  // a head range at the first and a tail range with the old speaker after the last. Auto-selected
  // (after a first range), the head takes the previous speaker at once as one undo step "Insert
  // Speaker Range"; otherwise it stays pending with its speaker menu open.
  void insertSpeakerRangesAutoSelect(bool autoSelect);
  // Moves the start of the current word's range forward to it (not for the first range), or the
  // next range's start back to it; one undo step "Speaker Range Start Time".
  void changeSpeakerRangeStartToCurrentWord();
  void changeNextSpeakerRangeStartToCurrentWord();
  // Moves `range`'s start to `word`: the words in between change range, the new turn ends the
  // word before with a sentence and starts with a capital, and the pages of both ranges are laid
  // out again.
  void changeSpeakerRangeStartToWord(const QBSpeakerRangePtr& range, const QBWordPtr& word);
  void showSpeakerMenuForCurrentRange();
  void removeSpeakerRanges();
  // Takes back a pending addition or insertion: the saved words get their texts back, the pending
  // ranges become tombstones; nothing is registered for undo.
  void cancelAddNewSpeakerRange();
  // The add button of the speaker-range controls, by its state: 1 add, 2 insert, 3 the menu.
  void buttonPressedAddSpeakerRange();
  void showAddOrInsertSpeakerRangeMenu();
  // A pick in the add-or-insert menu, by the item's tag (1 to 4).
  void selectedSpeakerRangeMenuItem(int tag);
  // A row's speaker menu closed: a range still pending 0.2 s later (no speaker was picked) is
  // cancelled.
  void menuDidClose();
  // A pick in a row's speaker menu (the item's tag and speaker): a change of the range's speaker
  // (tags 0, 1, 2, 4, -1), a merge (-2) or the name's visibility in captions (-3).
  void changedSpeakerPopup(const QBSpeakerRangePtr& range, int tag, const QBSpeakerPtr& speaker);
  void toggleHideInCaptions(const QBSpeakerRangePtr& range);

  // The change types of a range's speaker change.
  enum ChangeType { kChangeToSpeaker = -1, kChangeToNewSpeaker = 1, kChangeToPrevious = 2, kChangeToNext = 3, kChangeToLyrics = 4 };
  // Resolves the target (-1 `speaker`, 2 and 3 the neighbours' speakers, 4 Lyrics), asks before a
  // change to Lyrics removes caption words overrides, and otherwise runs the change 50 ms later
  // when a word edit was just committed (`withDelay`), else on the next turn.
  void changeSpeakerRange(const QBSpeakerRangePtr& range, const QBSpeakerPtr& speaker, int changeType, bool withDelay);
  void changeSpeakerToPreviousOnSpeakerRange(const QBSpeakerRangePtr& range);
  void changeSpeakerToNextOnSpeakerRange(const QBSpeakerRangePtr& range);
  // Gives a live range `speaker`, joins a neighbour of the same speaker into it, and registers the
  // way back as one undo step ("Change Speaker"; "Add Speaker Range" or "Insert Speaker Range"
  // when it completes a pending range, whose undo also takes that range back).
  void changeSpeakerRangeToSpeaker(const QBSpeakerRangePtr& range, const QBSpeakerPtr& speaker);
  // The previous (-1) or next (+1) neighbour of a range: one range away, two while a new range is
  // pending; none outside the list.
  QBSpeakerRangePtr neighbourRange(const QBSpeakerRangePtr& range, int direction) const;
  // The alert asking whether a change to Lyrics may remove caption overrides is open.
  bool isLyricsAlertOpen() const { return lyricsAlertOpen_; }

  // Deletes a range with its words as one undo step "Delete Speaker Range".
  void deleteSpeakerRange(const QBSpeakerRangePtr& range);
  // Gives a live range a speaker created for it (its name opens for editing in the speakers
  // panel): one undo step "Add New Speaker", or "Add Speaker Range" / "Insert Speaker Range" when
  // it completes a pending range, whose undo then also removes exactly the ranges the addition
  // made and gives the changed words their texts back.
  void addNewSpeakerForRange(const QBSpeakerRangePtr& range);
  // Gives every range of `speaker` to `into`, joins the ranges of `into` that then meet and deletes
  // `speaker`: one undo step "Merge Speaker" (in captions mode with the pages of the changed
  // ranges laid out again). Undo restores `speaker` and its ranges; redo merges anew.
  void mergeSpeakerIntoSpeaker(const QBSpeakerPtr& speaker, const QBSpeakerPtr& into);

  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const;
  qint64 getEndTimeForSpeakerRange(const QBSpeakerRangePtr& range, const std::vector<QBSpeakerRangePtr>& ranges) const;
  // The caption words overrides with a word in the range (in their order).
  std::vector<QBCaptionWordsOverridePtr> wordsOverridesIntersectingSpeakerRange(const QBSpeakerRangePtr& range) const;
  static QString nameEndingSentenceAtSpeakerBoundary(const QString& name) {
    return speakerrangeedits::nameEndingSentenceAtSpeakerBoundary(name);
  }

  // --- Speakers ---
  // Gives the speaker another palette colour: one undo step "Speaker Color"; the same colour or a
  // file only viewed does nothing.
  void changeSpeakerToColorName(const QBSpeakerPtr& speaker, const QString& colorName);
  // Renames the speaker (a name already trimmed of spaces and tabs, never empty). A reserved or
  // duplicate name is refused with its alert. The undo step "Edit Speaker Name" is registered here,
  // or, when the rename changes the length of the speaker's caption prefix, by the caption engine
  // after its relayout (registerCaptionPageRestoreForRenamedSpeaker); the pending speaker of the
  // timeline's add-words popover gets none.
  void editSpeakerNameFinish(const QBSpeakerPtr& speaker, const QString& newName);
  // A speaker row's name edit ended with `text`: trimmed of spaces and tabs it goes to the rename;
  // empty, the focus resets and false tells the row to beep and show the name it had.
  bool endSpeakerNameEdit(const QBSpeakerPtr& speaker, const QString& text);
  speakerrename::RenameCheck checkSpeakerRename(const QBSpeakerPtr& speaker, const QString& newName) const;
  // The undo of a rename that moved caption pages: the name and the pages come back together (the
  // pages the relayout made are removed), in one update of the pages node and without a stamp.
  void registerCaptionPageRestoreForRenamedSpeaker(const QBSpeakerPtr& speaker, const QString& previousName,
                                                   const QBCaptionPageSnapshots& pagesBefore);
  void undoEditSpeakerName(const QBSpeakerPtr& speaker, const QString& name, const CaptionPageRestore& pages);

  QString defaultNewSpeakerName() const;
  // A palette name picked at random, retried while a used one comes up and fewer names than the
  // palette holds are in use; remembered as used.
  QString chooseRandomColorName();
  // Forgets a colour when no live speaker has it any more.
  void decrementUseOfSpeakerColor(const QString& colorName);
  // The display colour of a palette name; "lyrics" is mid grey; unknown names have none.
  std::optional<QBColor> colorForColorName(const QString& name) const;
  QBSpeakerPtr createNewSpeaker();
  QBSpeakerPtr lyricsSpeakerFindOrCreate();
  void restoreSpeaker(const QBSpeakerPtr& speaker);
  void setAddedSpeaker(const QBSpeakerPtr& speaker, bool deleted);
  void deleteSpeaker(const QBSpeakerPtr& speaker);
  // Deletes every live speaker left without a range.
  void consolidateSpeakersWithAnimation(bool animated);

  // Words typed into a gap of the timeline (SpeakersController+AddWords.cpp): the new records join
  // the transcript with the range changes that give them their speaker, written in one update, as
  // one undo step "Add Words" (with the caption page restore in captions mode). Undo and redo
  // replay `undo` and its inverse. A speaker made for this add was counted for its island when it
  // was made. Nothing is written when the file is not editable (false).
  struct AddedWords {
    WordList words;
    std::map<QString, clouddb::Value> values;
    speakerrangeedits::ChangeSet rangeChanges;
    speakerrangeedits::ChangeSet undo;
    QBSpeakerPtr newSpeaker;
  };
  bool addWordsInGap(const AddedWords& added);

  // Decides which of the speaker-range controls show and what the add button does (stored as
  // the state's add button state), then asks the controls to follow.
  void refreshSpeakerRangeChangesAllowed();
  const speakerrangecontrols::Controls& speakerRangeControls() const { return controls_; }
  // The delete button of speaker row `row` fades in and every other out (-1: all out). A file
  // only viewed, a file of one range and a range with an overridden word show none.
  void makeDeleteSpeakerRangeButtonVisibleForIndex(qint64 row);
  // A row's fade ended (the cells report it); a fade out still current hides the button.
  void deleteSpeakerRangeButtonFadeFinished(qint64 row, bool fadedIn);
  void resetDeleteSpeakerRangeButtonStateForRowIndexes(const std::vector<qint64>& rows);
  void resetAllDeleteSpeakerRangeButtonStates();
  void setRelativePositionOfNextHighlightWord(qint64 points);
  void updateSpeakerPopupsEnabledState();

  // --- The speakers panel's list ---
  // The listed speakers (all but the Lyrics speaker) by name; the speaker menus and the search
  // panel's filter list them in this order.
  const std::vector<QBSpeakerPtr>& speakersList() const { return speakersList_; }
  // Rebuilds the list from the open file's speakers.
  void buildSpeakersList();
  void sortSpeakersList() { speakermenus::sortSpeakersList(speakersList_); }
  // A speaker just created, whose row takes the keyboard focus when the panel next makes it.
  const QBSpeakerPtr& pendingNewSpeaker() const { return pendingNewSpeaker_; }
  void setPendingNewSpeaker(QBSpeakerPtr speaker) { pendingNewSpeaker_ = std::move(speaker); }

  // What a transcript speaker row's pop-up shows: its title (the selected entry of `titles`), the
  // colour of its name tab, whether it may be used, and its menu.
  struct SpeakerRangePopup {
    QStringList titles;
    int selected = -1;
    std::optional<QBColor> color;
    bool showMenu = false;
    bool enabled = true;
    speakermenus::SpeakerRangeMenu menu;
  };
  // The pop-up of the speaker row of range `index`. With `showMenu` the menu opens 0.1 s later.
  SpeakerRangePopup buildSpeakerRangePopupForDataRow(qint64 index, bool showMenu) const;
  // The menu alone.
  speakermenus::SpeakerRangeMenu speakerRangeMenuForDataRow(qint64 index) const;

  // Random source of chooseRandomColorName (tests fix it): returns a value in [0, bound).
  void setRandomSource(std::function<int(int bound)> source) { random_ = std::move(source); }
  // Source of new range uuids (tests fix it).
  void setUUIDSource(std::function<QString()> source) { newUUID_ = std::move(source); }

 signals:
  void speakerRangeChangesAllowedRefreshRequested();
  void deleteSpeakerRangeButtonsChanged();
  // The cell of `row` is to fade its delete button in or out, and, after a fade out, hide it.
  void deleteSpeakerRangeButtonFadeRequested(qint64 row, bool in);
  void deleteSpeakerRangeButtonHideRequested(qint64 row);
  void speakerPopupsEnabledStateRefreshRequested();
  // The add button's menu is to pop up with these items.
  void addOrInsertSpeakerRangeMenuRequested(const std::vector<speakermenus::AddOrInsertItem>& items);

 private:
  // `makeRange` false only tells whether the addition would be refused (no uuid is taken).
  speakerrangeedits::AddPlan planAddition(bool autoSelect, bool makeRange) const;
  // Puts a change into the records and the shared state and writes it in one update. True when it
  // took the current word out of the transcript.
  bool applyChangeSet(const speakerrangeedits::ChangeSet& changes);
  void applyRangeChanges(const speakerrangeedits::ChangeSet& changes);
  bool applyWordChanges(const speakerrangeedits::ChangeSet& changes);
  // Registers the inverse of `changes`; replaying it registers the change again.
  void registerInverse(const speakerrangeedits::ChangeSet& changes, const QString& selector);
  // Registers `changes` to be replayed by the next undo (or redo, while undoing).
  void registerReplay(const speakerrangeedits::ChangeSet& changes, const QString& selector);
  void replayChangeSet(const speakerrangeedits::ChangeSet& changes, const QString& selector);
  // In captions mode, lays out the pages of words typed into a gap as newly authored words, and
  // registers the restore of the pages they changed in the open undo group.
  void relayoutCaptionPagesForAddedWords(const WordList& words);
  static bool isAddWordsReplay(const QString& selector);
  bool isLiveRange(const QBSpeakerRangePtr& range) const;
  void undoMergeSpeaker(const QBSpeakerPtr& speaker, const QBSpeakerPtr& into, const speakerrangeedits::ChangeSet& back);
  // Records where the current word stands in the visible transcript, for the next highlight.
  void keepCurrentWordPlace();
  // Reloads the transcript, making the words row of the range playing at the player's time.
  void reloadTranscriptAtPlayTime();
  // Gives `range` `speaker` as one undo step named `changeName` (or after the pending addition it
  // completes); false when refused.
  bool giveRangeToSpeaker(const QBSpeakerRangePtr& range, const QBSpeakerPtr& speaker, const QString& changeName,
                          bool newSpeaker);
  // The open file's live words and ranges (empty before they are loaded).
  const WordList& liveWordList() const;
  const std::vector<QBSpeakerRangePtr>& liveRangeList() const;
  QString fileLanguage() const;
  bool hasPendingRange() const;
  void clearPendingState();
  // What cancelling the pending range would change now.
  speakerrangeedits::ChangeSet pendingCancelChanges() const;
  void removeSpeakerRangesConfirmed();
  void clearCurrentTextView(const QString& selector);
  void setLiveSpeaker(const QBSpeakerPtr& speaker, bool live);
  void writeSpeaker(const QBSpeakerPtr& speaker, const std::map<QString, clouddb::Value>& values, bool wholeNode);

  AppState& ad_;
  UndoManager& undoManager_;
  QBCaptionsManager& captionsManager_;
  SpeakersHost* host_ = nullptr;
  std::function<int(int)> random_;
  std::function<QString()> newUUID_;
  std::vector<QBSpeakerPtr> speakersList_;
  QBSpeakerPtr pendingNewSpeaker_;
  bool lyricsAlertOpen_ = false;
  speakerrangecontrols::Controls controls_;
};
