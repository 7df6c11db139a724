#pragma once

#include "state/StateTypes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Everything the speaker operations ask of other subsystems and of the window: word editing, the
// transcript table and its selection, the speakers panel, the caption pages, the player and the
// file's stamp. The application implements it over its controllers (with the least behaviour
// where a subsystem has not come yet); tests record the calls.
class SpeakersHost {
 public:
  // A copy of every caption page taken before a change; null when none was taken.
  using CaptionPagesSnapshot = std::shared_ptr<const void>;

  virtual ~SpeakersHost() = default;

  // Word editing: commits an open word edit.
  virtual void finishEditingIfNecessary() = 0;

  // The transcript's selection.
  virtual bool hasMultipleWordsSelected() const = 0;
  virtual WordList getSelectedWords() const = 0;
  virtual void clearSelection() = 0;

  // Reloads the transcript table; when it has placed the rows and the next highlight is still to
  // scroll, it makes the words row of `scrollTo` (when given and live).
  virtual void reloadTranscriptTable(const QBSpeakerRangePtr& scrollTo) = 0;
  // Clicks the pop-up of the loaded speaker row of the range at `index`; a row not loaded opens
  // nothing.
  virtual void openSpeakerMenuAtRangeIndex(qint64 index) = 0;

  // The speakers panel and the search panel's speaker filter.
  virtual void reloadSpeakersTable() = 0;
  virtual void refreshSpeakersWithAnimation() = 0;
  virtual void rebuildSearchSpeakerMenu() = 0;
  // The transcript table's row count and whether a row's cell is loaded (cells are not made to
  // answer).
  virtual qint64 transcriptRowCount() const { return 0; }
  virtual bool isTranscriptRowLoaded(qint64 /*row*/) const { return false; }
  // After a rename: the search panel runs its search again with no search string.
  virtual void searchWithoutString() {}
  // The transcript's speaker rows: the name tabs of one speaker's rows after its colour changed,
  // and every row's pop-up after a rename. The timeline's items of one speaker.
  virtual void reloadRowsSpeakerNamesForSpeaker(const QBSpeakerPtr&) {}
  virtual void reloadRowsAllSpeakerNames() {}
  virtual void reloadTimelineItemsForSpeaker(const QBSpeakerPtr&) {}
  // The timeline's add-words popover: whether the speaker is the new one it has not yet added, and
  // a rename of that speaker.
  virtual bool isAddWordsPendingSpeaker(const QBSpeakerPtr&) const { return false; }
  virtual void addWordsSpeakerDidRename(const QBSpeakerPtr&) {}
  // The panel's caption speaker-mode pop-up shows the open file's mode, and its menu of the
  // speakers whose names captions show is built again.
  virtual void refreshSpeakerModePopUpForCurrentFile() = 0;
  virtual void buildVisibilityMenu() = 0;
  // Caption editing hides or shows a range's name in captions, with its pages and its undo.
  virtual void changeSpeakerRangeCaptionVisibility(const QBSpeakerRangePtr& range, bool hidden) = 0;

  // Caption pages around a speaker change in captions mode.
  virtual CaptionPagesSnapshot snapshotsForAllCaptionPages() = 0;
  // Before an edit whose page changes stay close to a stretch of media time: the pages around it,
  // the restore registered from it comparing only the pages the edit writes. By default every page.
  virtual CaptionPagesSnapshot snapshotsForCaptionPagesNearTimes(qint64 startMs, qint64 endMs) {
    (void)startMs;
    (void)endMs;
    return snapshotsForAllCaptionPages();
  }
  virtual void relayoutCaptionPagesForSpeakerRange(const QBSpeakerRangePtr& range) = 0;
  // Several ranges changed by one operation, in order; a host that can refresh the display once
  // for all of them does so.
  virtual void relayoutCaptionPagesForSpeakerRanges(const std::vector<QBSpeakerRangePtr>& ranges) {
    for (const QBSpeakerRangePtr& range : ranges) relayoutCaptionPagesForSpeakerRange(range);
  }
  // A range that went to or came from the Lyrics speaker, by its words.
  virtual void relayoutCaptionPagesForLyricsTransitionWithRangeWords(const WordList& words) = 0;
  // Pages after words left the transcript; whether any page changed.
  virtual bool relayoutCaptionPagesForEditedWords(const WordList& words) = 0;
  virtual void refreshCaptionDisplayAfterSpeakerChange() = 0;
  virtual void reloadCaptionsDisplay() = 0;
  // Every page laid out anew, which also empties the undo history.
  virtual void rebuildAllCaptionPages() = 0;
  virtual void updateNameCaptionForWords(const WordList& words) = 0;
  virtual void deleteWordsOverride(const QBCaptionWordsOverridePtr& override) = 0;
  // Registers, in the undo group that is open, the restore of the pages that changed since
  // `before` (nothing for a null snapshot or when no page changed).
  virtual void registerCaptionPageRestore(const CaptionPagesSnapshot& before, qint64 seekTime,
                                          const QString& actionName, bool registersReverseRestore) = 0;

  // The player: its time (0 without one), and a locate without highlight, play or grid scroll.
  virtual qint64 playerCurrentTimeMilliseconds() const = 0;
  virtual void locateMediaFileToMilliseconds(qint64 milliseconds, std::function<void()> completion) = 0;
  // Highlights, forced, the word at the player's time (no scroll to the centre, no auto-scroll).
  virtual void highlightWordAtPlayerTime() = 0;

  // A warning alert on the main window: `buttons` in order, the first the default, the last the
  // one Escape chooses. `completion` gets the index of the chosen button once it is dismissed.
  virtual void showAlert(const QString& objectName, const QString& message, const QString& informativeText,
                         const QStringList& buttons, std::function<void(int button)> completion) = 0;

  // Where the highlight of the current word stands, in points: its top in the words text view of
  // the range at `index`, that text view's top in its row, the row's top in the table, the scroll
  // offset and the visible height; none when the row or its text view is not loaded.
  struct HighlightPlace {
    double highlightY = 0;
    double textViewY = 0;
    double rowY = 0;
    double scrollY = 0;
    double visibleHeight = 0;
  };
  virtual std::optional<HighlightPlace> highlightPlaceInRangeAtIndex(qint64 index) const = 0;

  // Moving the next range's start back to the current word (auto-select between two ranges of
  // one speaker).
  virtual void changeNextSpeakerRangeStartToCurrentWord() = 0;

  // The window's focus goes back to its content; the open file's updated stamp.
  virtual void resetFocus() = 0;
  virtual void updateCurrentFileTimestamp() = 0;
};
