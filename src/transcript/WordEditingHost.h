#pragma once

#include "state/StateTypes.h"
#include "model/QBModelFwd.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class EditableTextView;

// What an in-place word edit asks of the rest of the application: the row's text view, the
// selection and row reloads, the player, the panels and controls an open edit disables, the
// window's alerts and the signed-in account. The application implements it over its controllers;
// an operation whose owner is not built does the least there.
class WordEditingHost {
 public:
  virtual ~WordEditingHost() = default;

  // The text view of the row holding the selection (the application's current text view), or null.
  virtual EditableTextView* currentTextView() const = 0;
  // The selected words sorted by start; the current word alone without a selection.
  virtual WordList selectedWords() const = 0;
  virtual bool hasMultipleWordsSelected() const = 0;
  virtual void clearSelection() = 0;
  virtual QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const = 0;
  // Redraws words row `row` of the table from the stored words.
  virtual void reloadWordsRow(qint64 row) = 0;

  // The main player.
  virtual double playerRate() const = 0;
  virtual void stopPlayback() = 0;
  // Starts playback again after an edit (when the player stands).
  virtual void resumePlayback() = 0;
  // Seeks exactly to `ms`; `landed` runs once the seek has completed.
  virtual void seekToMilliseconds(qint64 ms, std::function<void()> landed) = 0;

  // The panels and controls an open edit holds still.
  virtual void setSpeakersPanelEditable(bool editable) = 0;
  virtual void refreshSpeakerRangeChangesAllowed() = 0;
  virtual void refreshOverrideControls() = 0;
  // A selected word lies under a words override: its editor opens instead of an edit.
  virtual void reopenWordsOverrideForWord(const QBWordPtr& word) = 0;
  // The edit button of the word-editing panel.
  virtual void setEditButtonOn(bool on) = 0;
  virtual void refreshEditingOptions() = 0;
  virtual void setSearchFieldEnabled(bool enabled) = 0;
  // The refusal sound.
  virtual void beep() {}
  // Gives the keyboard back to the window.
  virtual void resetFocus() = 0;
  virtual void setArrowCursor() = 0;

  // The window-modal sheet of a commit made without a connection: `answer` gets true for
  // "Try Again", false for "Discard Changes", once the user has chosen.
  virtual void askToRetryOfflineCommit(std::function<void(bool tryAgain)> answer) = 0;
  // A critical alert that only informs ("Word Editing Error" and its text); returns at once.
  virtual void showWordEditingError(const QString& informativeText) = 0;

  // The uid of the signed-in account; empty when nobody is signed in.
  virtual QString signedInUid() const = 0;

  // What the attribute toggles and the file-wide removals ask besides.
  // Open captions: the page timing and the caption statistics computed again.
  virtual void recalculateCaptionStats() {}
  // Selects the run from `first` to `last` (one speaker range) as the user would, which locates
  // the player and refreshes the attribute buttons.
  virtual void highlightFromWord(const QBWordPtr& /*first*/, const QBWordPtr& /*last*/, bool /*isForced*/) {}
  // The window-modal warning of a change to the whole file that cannot be undone: `remove` runs
  // once the user has chosen the first button; any other answer changes nothing.
  virtual void confirmFileWideRemoval(const QString& /*message*/, const QString& /*informativeText*/,
                                      const QString& /*removeButton*/, const QString& /*cancelButton*/,
                                      std::function<void()> /*remove*/) {}
  virtual void resetAllDeleteSpeakerRangeButtonStates() {}
  // Every row of the transcript table built again.
  virtual void reloadTranscriptTable() {}

  // What committing an edit asks besides. Until the caption pages follow word edits, the
  // application answers with the least here: no captions mode, no snapshot, no page change.
  // A copy of every caption page taken before a change; null when none was taken.
  using CaptionPagesSnapshot = std::shared_ptr<const void>;
  virtual bool isModeCaptions() const { return false; }
  virtual CaptionPagesSnapshot snapshotsForAllCaptionPages() { return nullptr; }
  // Registers, in the undo group that is open, the restore of the pages changed since `before`
  // (nothing for a null snapshot).
  virtual void registerCaptionPageRestore(const CaptionPagesSnapshot& /*before*/, qint64 /*seekTime*/,
                                          const QString& /*actionName*/, bool /*registersReverseRestore*/) {}
  // Lays out again the pages of the touched words; true when a page changed.
  virtual bool relayoutCaptionPagesForEditedWords(const WordList& /*words*/) { return false; }
  virtual void reloadCaptionsDisplay() {}
  virtual void updateNameCaptionForWords(const WordList& /*words*/) {}
  // Redraws the rows holding `words`.
  virtual void reloadRowsForWords(const WordList& /*words*/) {}
  virtual void resetWordFastHighlightTiming() {}
  // Moves the player to `ms` with the word highlighted, without playing; `completion` runs once
  // it is there.
  virtual void locateMediaFileToMilliseconds(qint64 /*ms*/, std::function<void()> completion) {
    if (completion) completion();
  }
  // The open file's duration (ms); 0 when unknown.
  virtual qint64 currentFileDuration() const { return 0; }

  // What deleting words asks of the speakers and the transcript table. The application answers
  // the least where the owner is not built.
  // Deletes a range with all its words (its own undo step).
  virtual void deleteSpeakerRange(const QBSpeakerRangePtr& /*range*/) {}
  // Deletes the speakers left without a live range.
  virtual void consolidateSpeakersWithAnimation(bool /*animated*/) {}
  // A speaker deleted with its last range comes back with that range.
  virtual void restoreSpeaker(const QBSpeakerPtr& /*speaker*/) {}
  virtual void refreshSpeakersWithAnimation() {}
  virtual void resetDeleteSpeakerRangeButtonStateForRowIndexes(const std::vector<qint64>& /*rows*/) {}
  // Table rows (speaker range k: rows 2k and 2k+1): new heights and reloaded words rows; rows that
  // went (sliding up) or came back (sliding down).
  virtual void reloadRowsForTableViewIndexes(const std::vector<qint64>& /*rows*/) {}
  virtual void removeTableRows(const std::vector<qint64>& /*rows*/) {}
  virtual void insertTableRows(const std::vector<qint64>& /*rows*/) {}
  // Highlights, forced, the word at the player's time, without centring or scrolling.
  virtual void highlightWordAtPlayerTime() {}
  // Moves the player to the word once the changed rows are laid out.
  virtual void locateMediaFileToWord(const QBWordPtr& /*word*/) {}
};
