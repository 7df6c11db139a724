#pragma once

#include "model/QBModelFwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the pending-files list decides, as functions of the state it is given: the gates, the texts,
// the looks of the action bar, the reorder and drop rules, the per-file options and the selection.
// The widgets only show what these answer, so every rule is tested without a display.
namespace pendinglist {

// The application state the gates read, copied when a refresh runs.
struct GateState {
  qint64 userStatus = 0;
  qint64 externalServiceStatus = 1;  // 1 normal, 0 delayed, -1 unavailable
  bool isConnected = false;
  bool droppedXMLDocPresent = false;  // an editor library is being handled
  bool processing = false;            // the file processor is sending
};

// A channel counts as audio when it is enabled and peaks strictly above this (dBFS).
inline constexpr float kAudibleThresholdDb = -50.0f;
inline constexpr int kSpinnerOffsetWithError = 38;
inline constexpr int kSpinnerOffsetWithoutError = 10;
inline constexpr int kSpinnerOffsetHidden = 500;  // the drop-count look moves the spinner out of the bar
inline constexpr int kNoSelectionPanelHeight = 40;

// Some enabled channel of some track of some media file peaks above the threshold.
bool hasAudibleAudio(const QBFilePending& file);
// Some track of some media file is still generating its waveform.
bool isAnalysing(const QBFilePending& file);

enum class ErrorButtonLook { Hidden, Red, Yellow };
enum class SpinnerChange { None, Start, Stop };

struct BusyErrorStatus {
  bool anyAnalysing = false;
  bool anyAudioError = false;
  // Files whose analysis is over: their row spinners stop.
  std::vector<QBFilePendingPtr> finishedAnalysis;
  SpinnerChange spinner = SpinnerChange::None;
  bool isShowingWaveformsIndicator = false;  // the controller's flag after this pass
  QString spinnerToolTip;                    // "Analyzing audio" while it spins, else empty
  ErrorButtonLook errorButton = ErrorButtonLook::Hidden;
  int spinnerOffset = kSpinnerOffsetWithoutError;
  bool transcribeEnabled = false;
};

// One pass of the busy/error rules: sets each file's isGeneratingWaveforms (cleared when done) and
// audioError, and answers what the action bar shows. `showingIndicator` is the controller's flag
// before the pass.
BusyErrorStatus evaluateBusyErrorStatus(const std::vector<QBFilePendingPtr>& files, const GateState& state,
                                        bool showingIndicator);

struct PendingViewState {
  bool listEmpty = true;
  int audioPanelHeight = 0;  // 40 with files, 0 without
  int customWordsHeight = 0;
  bool clearDroppedXMLDoc = false;
  QString instructions;           // the label over an empty list (empty with files)
  bool resendButtonVisible = false;
  bool addFilesEnabled = false;
};

// refreshPendingView's decisions. `awaitingProcessingEmpty`: no submitted file of an editor drop is
// still waiting for the service.
PendingViewState evaluatePendingView(qsizetype fileCount, const GateState& state, bool awaitingProcessingEmpty);

struct TableViewState {
  bool tableEnabled = true;
  bool addFilesEnabled = true;
  bool removeEnabled = false;
  QString transcribeTitle;  // "Cancel" while sending, else "Transcribe"
  bool reloadRowsBehindFirst = false;  // rows 1… show "Pending"
};
TableViewState evaluateTableViewState(bool processing, bool hasSelection);

// Importing (add button, Import menu, drops, opened files once signed in).
bool importAllowed(const GateState& state);
// application:openFiles: takes the paths at all.
bool openFilesAccepted(bool hasCheckedAuthOnLaunch, const GateState& state);

// The error button's explanation: by the connection and the service only.
QString errorPopoverText(bool isConnected, qint64 externalServiceStatus);
// "Import 1 file" / "Import %ld files".
QString dropCountText(qsizetype count);
QString dropLibraryText();

// The preflight's sum: each file's milliseconds / 1000 in double, then single precision, rounded up.
qint64 totalDurationSeconds(const std::vector<QBFilePendingPtr>& files);
struct ConfirmationTexts {
  QString message;
  QString informative;
};
ConfirmationTexts confirmationTexts(qsizetype fileCount, qint64 totalSeconds, bool editorDrop);

// Removal: the rows to remove, highest first, duplicates and rows outside the list dropped.
std::vector<int> removalOrder(const QList<int>& selected, qsizetype count);
void removeRows(std::vector<QBFilePendingPtr>& files, const QList<int>& selected);

enum class RemoveAction { None, AskRemoveSelected, AskRemoveAll };
// The remove button: Option asks about all (files present); else the selection, when any.
RemoveAction removeButtonAction(bool optionHeld, qsizetype fileCount, qsizetype selectedCount);
// The Delete key: nothing while a text field edits or nothing is selected.
RemoveAction deleteKeyAction(bool textEditing, qsizetype selectedCount);
// The remove button's enabling by the Option key handler.
bool removeEnabledForModifiers(bool optionHeld, qsizetype fileCount, qsizetype selectedCount);

// Drag and drop. Operations: none 0, copy 1, move 16.
enum class DropOperation { Above, On };
enum DragOperation : int { kDragNone = 0, kDragCopy = 1, kDragMove = 16 };
struct DraggedRange {
  int location = 0;
  int length = 0;
};
// The rows' range (first, last − first + 1); (0, 0) for none.
DraggedRange draggedRange(const QList<int>& rows);

struct DropProposal {
  bool fromThisTable = false;       // a row drag of this table
  DraggedRange dragged;
  bool hasRowData = false;          // "QBFileURL"
  bool hasFileUrls = false;         // "text/uri-list"
  int mediaUrlCount = 0;            // URLs whose type is audio or movie
  bool hasEditorLibrary = false;    // "com.apple.finalcutpro.xml"
  int proposedRow = 0;
  DropOperation operation = DropOperation::Above;
};
struct DropDecision {
  int operation = kDragNone;
  bool showCount = false;  // switch the bar to the drop count
  QString countText;
  int targetRow = 0;  // -1 with On for an empty list
  DropOperation targetOperation = DropOperation::Above;
};
DropDecision validateDrop(const DropProposal& proposal, const GateState& state, qsizetype fileCount);

// The moves of a row drop in order (from, to); apply each as remove-at-from, insert-at-to.
std::vector<std::pair<int, int>> rowMoves(const QList<int>& dragged, int row);
void applyRowMoves(std::vector<QBFilePendingPtr>& files, const std::vector<std::pair<int, int>>& moves);

// The "QBFileURL" data: the row indexes as a JSON array, and back (nothing for malformed data).
QByteArray encodeRowIndexes(const QList<int>& rows);
std::optional<QList<int>> decodeRowIndexes(const QByteArray& data);

// Per-file options.
struct Language {
  QString code;
  QString label;
};
const std::vector<Language>& availableLanguages();
bool isEnglish(const QString& code);
// The pop-up index of a code; -1 when not in the list.
int languageIndex(const QString& code);
QString englishOnlyToolTip();
// Single speaker (item 0) / Detect speakers (item 1).
QStringList diarizationItems();

// Each applies to `file`, or with Option to every file; answers whether the whole table reloads.
bool applyLanguage(const std::vector<QBFilePendingPtr>& files, const QBFilePendingPtr& file, const QString& code,
                   bool optionHeld);
bool applyDiarization(const std::vector<QBFilePendingPtr>& files, const QBFilePendingPtr& file, bool on, bool optionHeld);
bool applyRemoveProfanities(const std::vector<QBFilePendingPtr>& files, const QBFilePendingPtr& file, bool on,
                            bool optionHeld);

// What a row shows beside the file's own values.
struct RowLook {
  bool nameEditable = false;
  bool popupsEnabled = true;
  bool profanitiesEnabled = false;
  int languageIndex = -1;
  int diarizationIndex = 0;
  QString statusText;  // "Pending" while sending; else empty (the preview position is the widget's)
  QString detailsToolTip;
};
RowLook rowLook(const QBFilePending& file, bool processing);
// A name may be edited only while connected.
bool nameEditingMayBegin(bool isConnected);

// Selection.
struct SelectionLayout {
  bool stale = false;  // the selection outlived the list: nothing changes
  QStringList customWords;
  QString customWordsTitle;     // "Custom Words" / "Shared Custom Words"; empty with no selection
  double customWordsHeight = 0;  // h
  bool panelShown = false;       // exactly one row
  QBFilePendingPtr panelFile;
  double noSelectionLabelAlpha = 0;
  // The audio panel area: h + p with one row (p from the panel), h + 40 with none, h with several.
  double audioPanelHeight(double panelHeight) const;
  double scrollViewHeight(double panelHeight) const;  // p − 40 with one row, else 0
  bool removeEnabled = false;
};
SelectionLayout selectionLayout(const std::vector<QBFilePendingPtr>& files, const QList<int>& selected,
                                double customWordsSectionHeight);
// The first selected file's words kept where every selected file has them.
QStringList sharedCustomWords(const std::vector<QBFilePendingPtr>& files, const QList<int>& selected);

// The name field: refuses "\", ":" and "/" anywhere in the text.
bool isSafeFileName(const QString& partial);

}  // namespace pendinglist
