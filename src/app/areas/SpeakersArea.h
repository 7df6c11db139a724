#pragma once

#include "AreaControllers.h"
#include "transcript/SpeakersHost.h"

#include <QMessageBox>

#include <functional>

class AppState;
class FileRecordsController;
class MainWindow;
class QBTableViewTranscript;

// What the speaker operations ask of the rest of the application, over the window and the
// controllers. Caption page snapshots and their restore are the caption page store's, a range's
// name in captions caption editing's; the speakers panel's rows, caption pop-ups and visibility
// menu are the window's panel, the speaker filter the search panel's. A range that goes to
// or comes from the Lyrics speaker has its pages rebuilt by the caption engine, which also relays
// out the pages of a changed range and refreshes the caption display after a speaker change; the
// edited-words relayout is captions mode's; the removal of a words override is not built yet and
// does nothing. Alerts are the application's window alerts, in plain text.
class SpeakersArea : public SpeakersHost {
 public:
  using MakeAlert = std::function<QMessageBox*(QMessageBox::Icon, const QString& objectName, const QString& message,
                                               const QString& informative)>;

  SpeakersArea(MainWindow& window, AppState& state, AreaControllers controllers, QBTableViewTranscript* table,
               FileRecordsController* fileRecords, MakeAlert makeAlert)
      : window_(window),
        state_(state),
        c_(controllers),
        table_(table),
        fileRecords_(fileRecords),
        makeAlert_(std::move(makeAlert)) {}

  void finishEditingIfNecessary() override;
  bool hasMultipleWordsSelected() const override;
  WordList getSelectedWords() const override;
  void clearSelection() override;
  void reloadTranscriptTable(const QBSpeakerRangePtr& scrollTo) override;
  void openSpeakerMenuAtRangeIndex(qint64 index) override;
  void reloadSpeakersTable() override;
  void refreshSpeakersWithAnimation() override;
  void rebuildSearchSpeakerMenu() override;
  qint64 transcriptRowCount() const override;
  bool isTranscriptRowLoaded(qint64 row) const override;
  void refreshSpeakerModePopUpForCurrentFile() override;
  void buildVisibilityMenu() override;
  void updateSpeakerPopupsEnabledState();
  void changeSpeakerRangeCaptionVisibility(const QBSpeakerRangePtr& range, bool hidden) override;
  CaptionPagesSnapshot snapshotsForAllCaptionPages() override;
  CaptionPagesSnapshot snapshotsForCaptionPagesNearTimes(qint64 startMs, qint64 endMs) override;
  void relayoutCaptionPagesForSpeakerRange(const QBSpeakerRangePtr& range) override;
  void relayoutCaptionPagesForSpeakerRanges(const std::vector<QBSpeakerRangePtr>& ranges) override;
  void relayoutCaptionPagesForLyricsTransitionWithRangeWords(const WordList& words) override;
  bool relayoutCaptionPagesForEditedWords(const WordList& words) override;
  void refreshCaptionDisplayAfterSpeakerChange() override;
  void reloadCaptionsDisplay() override;
  void rebuildAllCaptionPages() override;
  void updateNameCaptionForWords(const WordList& words) override;
  void deleteWordsOverride(const QBCaptionWordsOverridePtr& wordsOverride) override;
  void highlightWordAtPlayerTime() override;
  void showAlert(const QString& objectName, const QString& message, const QString& informativeText,
                 const QStringList& buttons, std::function<void(int)> completion) override;
  void registerCaptionPageRestore(const CaptionPagesSnapshot& before, qint64 seekTime, const QString& actionName,
                                  bool registersReverseRestore) override;
  qint64 playerCurrentTimeMilliseconds() const override;
  void locateMediaFileToMilliseconds(qint64 milliseconds, std::function<void()> completion) override;
  std::optional<HighlightPlace> highlightPlaceInRangeAtIndex(qint64 index) const override;
  void changeNextSpeakerRangeStartToCurrentWord() override;
  void resetFocus() override;
  void updateCurrentFileTimestamp() override;
  void reloadRowsSpeakerNamesForSpeaker(const QBSpeakerPtr& speaker) override;
  void reloadRowsAllSpeakerNames() override;
  void reloadTimelineItemsForSpeaker(const QBSpeakerPtr& speaker) override;

 private:
  MainWindow& window_;
  AppState& state_;
  AreaControllers c_;
  QBTableViewTranscript* table_;
  FileRecordsController* fileRecords_;
  MakeAlert makeAlert_;
};
