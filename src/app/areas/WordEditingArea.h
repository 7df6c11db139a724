/*
 * Gives word-editing code a single WordEditingHost to call, behind which stand the window, the
 * application state and the panel controllers. The constructor takes everything except the
 * transcript table, which is handed over separately through setTable. Plain queries return their
 * result directly, while requests that may have to wait, such as a seek or a question to the user,
 * take a function to call instead. Row-based calls use qint64 row numbers, and word-based calls
 * take the words themselves.
 */
#pragma once

#include "AreaControllers.h"
#include "transcript/WordEditingHost.h"

#include <QMessageBox>

#include <functional>

// Forward declarations are enough for these three because the class holds them only by reference
// or pointer. AreaControllers is held by value, so its header has to be included.
class AppState;
class MainWindow;
class QBTableViewTranscript;

// What a word edit in a transcript row asks of the application, over the window and the
// controllers (the speakers panel, the words-override editor, the editing panel's button).
// Caption page snapshots and their restore are the caption page store's; the pages of edited words
// are laid out again by caption editing (in captions mode only).
class WordEditingArea : public WordEditingHost {
 public:
  using AlertMaker = std::function<QMessageBox*(QMessageBox::Icon icon, const QString& objectName,
                                                const QString& message, const QString& informativeText)>;

  // The window and the state are kept as references, so both must outlive this object. The
  // controllers are copied, and the two functions are moved into the members.
  WordEditingArea(MainWindow& window, AppState& state, AreaControllers controllers, AlertMaker makeAlert,
                  std::function<void()> refreshEditingOptions)
      : window_(window), state_(state), controllers_(controllers), makeAlert_(std::move(makeAlert)),
        refreshEditingOptions_(std::move(refreshEditingOptions)) {}
  // The transcript table, which the file-wide removals rebuild whole.
  void setTable(QBTableViewTranscript* table) { table_ = table; }

  EditableTextView* currentTextView() const override;
  WordList selectedWords() const override;
  bool hasMultipleWordsSelected() const override;
  void clearSelection() override;
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const override;
  void reloadWordsRow(qint64 row) override;

  double playerRate() const override;
  void stopPlayback() override;
  void resumePlayback() override;
  void seekToMilliseconds(qint64 ms, std::function<void()> landed) override;

  void setSpeakersPanelEditable(bool editable) override;
  void refreshSpeakerRangeChangesAllowed() override;
  void refreshOverrideControls() override;
  void reopenWordsOverrideForWord(const QBWordPtr& word) override;
  void setEditButtonOn(bool on) override;
  void refreshEditingOptions() override;
  void setSearchFieldEnabled(bool enabled) override;
  void beep() override;
  void resetFocus() override;
  void setArrowCursor() override;

  // The choice arrives through `answer` and not as a return value, so work that depends on it
  // belongs inside that function.
  void askToRetryOfflineCommit(std::function<void(bool tryAgain)> answer) override;
  void showWordEditingError(const QString& informativeText) override;
  QString signedInUid() const override;

  void recalculateCaptionStats() override;
  void highlightFromWord(const QBWordPtr& first, const QBWordPtr& last, bool isForced) override;
  // The removal itself comes in as `remove`, which keeps this call free of any knowledge of what
  // is being removed.
  void confirmFileWideRemoval(const QString& message, const QString& informativeText, const QString& removeButton,
                              const QString& cancelButton, std::function<void()> remove) override;
  void resetAllDeleteSpeakerRangeButtonStates() override;
  void reloadTranscriptTable() override;

  bool isModeCaptions() const override;
  CaptionPagesSnapshot snapshotsForAllCaptionPages() override;
  // `before` has to be a snapshot taken ahead of the edit; one taken afterwards would already hold
  // the changed pages.
  void registerCaptionPageRestore(const CaptionPagesSnapshot& before, qint64 seekTime, const QString& actionName,
                                  bool registersReverseRestore) override;
  bool relayoutCaptionPagesForEditedWords(const WordList& words) override;
  void reloadCaptionsDisplay() override;
  void updateNameCaptionForWords(const WordList& words) override;
  void reloadRowsForWords(const WordList& words) override;
  void resetWordFastHighlightTiming() override;
  void locateMediaFileToMilliseconds(qint64 ms, std::function<void()> completion) override;
  qint64 currentFileDuration() const override;

  void deleteSpeakerRange(const QBSpeakerRangePtr& range) override;
  void consolidateSpeakersWithAnimation(bool animated) override;
  void restoreSpeaker(const QBSpeakerPtr& speaker) override;
  void refreshSpeakersWithAnimation() override;
  void resetDeleteSpeakerRangeButtonStateForRowIndexes(const std::vector<qint64>& rows) override;
  void reloadRowsForTableViewIndexes(const std::vector<qint64>& rows) override;
  void removeTableRows(const std::vector<qint64>& rows) override;
  void insertTableRows(const std::vector<qint64>& rows) override;
  void highlightWordAtPlayerTime() override;
  void locateMediaFileToWord(const QBWordPtr& word) override;

 private:
  MainWindow& window_;
  AppState& state_;
  AreaControllers controllers_;
  // Calling an empty std::function throws std::bad_function_call, so both of these need a real
  // target before they are used.
  AlertMaker makeAlert_;
  std::function<void()> refreshEditingOptions_;
  // Null until setTable is called. The class declares no destructor, so the table is not deleted
  // along with it.
  QBTableViewTranscript* table_ = nullptr;
};
