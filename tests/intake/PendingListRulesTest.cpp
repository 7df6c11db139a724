/*
 * Exercises the rules behind the pending list as plain function calls, creating no widget: files,
 * gate values and user input go in, and a small struct saying what to show or allow comes out.
 * Helpers build the file lists, and ready() supplies a gate state that passes, from which tests
 * alter single fields. Files are held by shared pointer, and some rules write their result into
 * them or reorder the vector they are given. Tests of those rules therefore read the files back
 * after the call and build a new list for the next case.
 */
#include "intake/IntakePendingView.h"
#include "intake/PendingListRules.h"
#include "intake/QBSafeFileNameFormatter.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"

#include <gtest/gtest.h>

using namespace pendinglist;

namespace {

// One channel of a fixture file: whether it is enabled, and the peak level that fileWith() stores
// as the waveform maximum. The audio rule compares that peak with -50.
struct Channel {
  bool enabled;
  float max;
};

// A pending file of one media file with one track of the given channels.
QBFilePendingPtr fileWith(std::vector<Channel> channels, bool trackGenerating = false, QString name = {}) {
  auto track = std::make_shared<QBAudioTrack>();
  // The track and the file (set further down) start with the same generating flag. A test can then
  // clear the track's flag alone and check that the evaluation brings the file's flag into line.
  track->setIsGeneratingWaveform(trackGenerating);
  for (const Channel& c : channels) {
    auto channel = std::make_shared<QBAudioChannel>();
    channel->setEnabled(c.enabled);
    channel->setWaveformMax(c.max);
    // Appending through the getter relies on it handing out the stored list by reference. With a
    // returned copy the channel would be lost and the file would count as silent.
    track->audioChannels() << channel;
  }
  auto media = std::make_shared<QBMediaFile>();
  media->audioTracks() << track;
  auto file = std::make_shared<QBFilePending>();
  file->mediaFiles() << media;
  file->setIsGeneratingWaveforms(trackGenerating);
  file->setName(name);
  return file;
}

// One enabled channel at -12 lies well above the -50 limit, so a file from here carries no audio
// error and leaves the other gates to decide the outcome.
QBFilePendingPtr audible(QString name = {}) { return fileWith({{true, -12.0f}}, false, std::move(name)); }

// Baseline that opens the gates: 30 is the lowest account status the tests see accepted for adding
// files (29 is refused), and service 1 is up, where 0 means delayed and -1 down. The
// dropped-document flag keeps its default, which the tests count on being off.
GateState ready() {
  GateState s;
  s.userStatus = 30;
  s.externalServiceStatus = 1;
  s.isConnected = true;
  return s;
}

// Builds a list in the given order with audible files, so that a row can be recognised by its name
// after a move or a removal.
std::vector<QBFilePendingPtr> named(const QStringList& names) {
  std::vector<QBFilePendingPtr> files;
  for (const QString& n : names) files.push_back(audible(n));
  return files;
}

// Reads the order back from a list, the counterpart of named(), so a whole arrangement is compared
// in one expectation.
QStringList names(const std::vector<QBFilePendingPtr>& files) {
  QStringList out;
  for (const auto& f : files) out << f->name();
  return out;
}

}  // namespace

// Walks the combinations of audio, connection, service and account. Red wins over yellow, and an
// empty list shows no button however bad the gates are. An unverified account blocks Transcribe
// without showing a button, so a disabled Transcribe does not imply a visible error.
TEST(PendingGates, BusyErrorTruthTable) {
  struct Case {
    const char* what;
    std::vector<QBFilePendingPtr> files;
    GateState state;
    bool showingIndicator;
    ErrorButtonLook button;
    bool transcribe;
    std::vector<bool> audioErrors;
  };
  // Two gates fail together here. The states after it change one field of ready() each, so a
  // failing case points at a single gate.
  GateState offlineDown = ready();
  offlineDown.isConnected = false;
  offlineDown.externalServiceStatus = -1;
  GateState delayed = ready();
  delayed.externalServiceStatus = 0;
  GateState down = ready();
  down.externalServiceStatus = -1;
  GateState unverified = ready();
  unverified.userStatus = 29;
  GateState offline = ready();
  offline.isConnected = false;
  // The limit itself counts as silence: -50.0 gives an error, -49.99 does not. Disabled channels
  // are left out, so with -3 disabled and -60 enabled the file is silent. A file still being
  // analysed gets no error even at -100, because its peak may yet rise.
  const std::vector<Case> cases = {
      {"all audible", {audible(), audible()}, ready(), false, ErrorButtonLook::Hidden, true, {false, false}},
      {"still generating, silent so far", {fileWith({{true, -100.0f}}, true)}, ready(), true, ErrorButtonLook::Hidden,
       false, {false}},
      {"exactly -50.0 is silent", {fileWith({{true, -50.0f}})}, ready(), false, ErrorButtonLook::Red, false, {true}},
      {"just above -50 is audio", {fileWith({{true, -49.99f}})}, ready(), false, ErrorButtonLook::Hidden, true, {false}},
      {"loud channel disabled", {fileWith({{false, -3.0f}, {true, -60.0f}})}, ready(), false, ErrorButtonLook::Red, false,
       {true}},
      {"no media files", {std::make_shared<QBFilePending>()}, ready(), false, ErrorButtonLook::Red, false, {true}},
      {"everything failing", {fileWith({{true, -80.0f}})}, offlineDown, false, ErrorButtonLook::Red, false, {true}},
      {"offline", {audible()}, offline, false, ErrorButtonLook::Red, false, {false}},
      {"service down", {audible()}, down, false, ErrorButtonLook::Red, false, {false}},
      {"delayed is yellow and may transcribe", {audible()}, delayed, false, ErrorButtonLook::Yellow, true, {false}},
      {"empty list, offline and down", {}, offlineDown, false, ErrorButtonLook::Hidden, false, {}},
      {"empty list delayed", {}, delayed, false, ErrorButtonLook::Hidden, false, {}},
      {"unverified", {audible()}, unverified, false, ErrorButtonLook::Hidden, false, {false}},
      {"spinner withholds Transcribe", {audible(), fileWith({{true, -10.0f}}, true)}, ready(), false,
       ErrorButtonLook::Hidden, false, {false, false}},
  };
  for (const Case& c : cases) {
    // The call also writes audioError into the files. The case is const, but its pointers lead to
    // mutable files, which is why the loop below can read the result from c.files.
    const BusyErrorStatus s = evaluateBusyErrorStatus(c.files, c.state, c.showingIndicator);
    EXPECT_EQ(s.errorButton, c.button) << c.what;
    EXPECT_EQ(s.transcribeEnabled, c.transcribe) << c.what;
    // Red and yellow both shift the spinner from 10 to 38, so the offset depends on whether the
    // button shows and not on its colour.
    EXPECT_EQ(s.spinnerOffset, c.button == ErrorButtonLook::Hidden ? 10 : 38) << c.what;
    // Runs over the expected errors, so the empty-list cases check nothing here. A case must not
    // list more errors than it has files, or the index would run past the end.
    for (size_t i = 0; i < c.audioErrors.size(); ++i) EXPECT_EQ(c.files[i]->audioError(), c.audioErrors[i]) << c.what;
  }
}

// Follows one silent file through two passes, the first during analysis and the second after it.
// The error has to appear in the pass that notices the end of the analysis, not one refresh later.
TEST(PendingGates, FinishedAnalysisGetsItsErrorInTheSamePassAndTheSpinnerFollows) {
  QBFilePendingPtr silent = fileWith({{true, -70.0f}}, true);
  BusyErrorStatus first = evaluateBusyErrorStatus({silent}, ready(), false);
  EXPECT_EQ(first.spinner, SpinnerChange::Start);
  EXPECT_EQ(first.spinnerToolTip, "Analyzing audio");
  EXPECT_FALSE(silent->audioError());
  EXPECT_TRUE(first.finishedAnalysis.empty());

  // Clears the track's flag and leaves the file's own flag set. The second pass has to work out
  // from the tracks that the file is finished, clear the file's flag and then judge its audio, in
  // that order.
  silent->mediaFiles().first()->audioTracks().first()->setIsGeneratingWaveform(false);
  // The caller carries the indicator flag from one pass to the next. The spinner change is the
  // difference between that flag and the files' present state, so passing false here would give
  // None in place of Stop, as the last expectation shows.
  BusyErrorStatus second = evaluateBusyErrorStatus({silent}, ready(), first.isShowingWaveformsIndicator);
  EXPECT_FALSE(silent->isGeneratingWaveforms());
  EXPECT_TRUE(silent->audioError());
  EXPECT_EQ(second.spinner, SpinnerChange::Stop);
  EXPECT_FALSE(second.isShowingWaveformsIndicator);
  EXPECT_TRUE(second.spinnerToolTip.isEmpty());
  // Stops the test if the finished file was not reported. The first pass reported none, so the
  // list holds what finished during this pass and not the files that are idle anyway.
  ASSERT_EQ(second.finishedAnalysis.size(), 1u);
  EXPECT_EQ(second.errorButton, ErrorButtonLook::Red);

  // Nothing changes while the flag already matches.
  EXPECT_EQ(evaluateBusyErrorStatus({silent}, ready(), false).spinner, SpinnerChange::None);
}

TEST(PendingGates, PendingViewByAccountAndService) {
  const QString verify =
      "The email address on this account\nneeds to be verified before the\nfirst file can be transcribed.\n\n"
      "Please check your mailbox\nfor a welcome email and click\nthe verification link.";
  const QString import = "Import files\nby clicking the + button\nor dropping here";
  const QString unavailable = "Transcription is not available\nplease try again later";
  struct Case {
    qint64 userStatus;
    qint64 service;
    QString text;
    bool resend;
    bool add;
  };
  // Statuses 1, 15 and 29 get the verification text, which wins over a service that is down, as
  // {1, -1} shows. Statuses 0 and -5 fall through to the import or unavailable text, yet -5 still
  // offers the resend button. Adding files needs status 30 and a service that is not down; delayed
  // is enough.
  const std::vector<Case> cases = {
      {15, 1, verify, true, false},   {1, -1, verify, true, false},      {29, 1, verify, true, false},
      {30, 1, import, false, true},   {0, 1, import, false, false},      {30, -1, unavailable, false, false},
      {30, 0, import, false, true},   {-5, 1, import, true, false},      {0, -1, unavailable, false, false},
  };
  for (const Case& c : cases) {
    GateState s = ready();
    s.userStatus = c.userStatus;
    s.externalServiceStatus = c.service;
    // The instructions belong to an empty list, hence the count of 0. The last argument says that
    // nothing is awaited any more, which matters when a dropped library document is present.
    const PendingViewState v = evaluatePendingView(0, s, true);
    EXPECT_EQ(v.instructions, c.text) << c.userStatus << " " << c.service;
    EXPECT_EQ(v.resendButtonVisible, c.resend) << c.userStatus;
    EXPECT_EQ(v.addFilesEnabled, c.add) << c.userStatus << " " << c.service;
    EXPECT_EQ(v.audioPanelHeight, 0);
  }
  // With files listed the instructions are empty and the panel takes its 40 for the no-selection
  // state, while the custom words stay closed at 0.
  const PendingViewState filled = evaluatePendingView(3, ready(), true);
  EXPECT_EQ(filled.audioPanelHeight, 40);
  EXPECT_EQ(filled.customWordsHeight, 0);
  EXPECT_TRUE(filled.instructions.isEmpty());
}

TEST(PendingGates, FinishedLibraryDropStopsBlockingImportsOnlyWhenNothingAwaits) {
  GateState s = ready();
  // A dropped library document blocks adding files until it is cleared. The evaluation does not
  // change the state it is given; it asks for the clearing through clearDroppedXMLDoc, and the
  // caller has to act on it.
  s.droppedXMLDocPresent = true;
  const PendingViewState waiting = evaluatePendingView(0, s, false);
  EXPECT_FALSE(waiting.clearDroppedXMLDoc);
  EXPECT_FALSE(waiting.addFilesEnabled);
  const PendingViewState done = evaluatePendingView(0, s, true);
  EXPECT_TRUE(done.clearDroppedXMLDoc);
  // Adding is allowed in the same pass that asks for the clearing, although the state passed in
  // still holds the document. Otherwise the button would stay disabled until another refresh.
  EXPECT_TRUE(done.addFilesEnabled);
  // With files listed the document stays.
  EXPECT_FALSE(evaluatePendingView(2, s, true).clearDroppedXMLDoc);
}

TEST(PendingGates, TableViewStateAndOpenFilesGates) {
  // The first argument means that a run is under way. It overrides the second, so removal is off
  // here although (false, true) allows it.
  const TableViewState sending = evaluateTableViewState(true, true);
  EXPECT_FALSE(sending.tableEnabled);
  EXPECT_FALSE(sending.removeEnabled);
  EXPECT_EQ(sending.transcribeTitle, "Cancel");
  EXPECT_TRUE(sending.reloadRowsBehindFirst);
  EXPECT_EQ(evaluateTableViewState(false, true).transcribeTitle, "Transcribe");
  EXPECT_TRUE(evaluateTableViewState(false, true).removeEnabled);
  EXPECT_FALSE(evaluateTableViewState(false, false).removeEnabled);

  struct Case {
    bool checked;
    qint64 user;
    bool doc;
    qint64 service;
    bool accepted;
  };
  // With the check off, the account status is ignored and 0 is accepted; with it on, 15 is
  // refused. A dropped document or a service that is down refuses the files even with the check
  // off. A delayed service does not.
  const std::vector<Case> cases = {
      {false, 0, false, 1, true},  {true, 30, false, 1, true},  {true, 15, false, 1, false},
      {false, 30, true, 1, false}, {false, 30, false, -1, false}, {true, 30, false, 0, true},
  };
  for (const Case& c : cases) {
    GateState s = ready();
    s.userStatus = c.user;
    s.droppedXMLDocPresent = c.doc;
    s.externalServiceStatus = c.service;
    EXPECT_EQ(openFilesAccepted(c.checked, s), c.accepted) << c.checked << c.user << c.doc << c.service;
  }
}

TEST(PendingTexts, PopoverByConnectionAndServiceOnly) {
  EXPECT_EQ(errorPopoverText(false, -1), "File(s) cannot be transcribed\nbecause there is no internet connection");
  // The connection is looked at first: offline gives the same text for a down and a delayed
  // service.
  EXPECT_EQ(errorPopoverText(false, 0), "File(s) cannot be transcribed\nbecause there is no internet connection");
  EXPECT_EQ(errorPopoverText(true, 0), "Files may take longer\nthan usual to process");
  EXPECT_EQ(errorPopoverText(true, -1), "Transcription is not available\nplease try again later");
  EXPECT_EQ(errorPopoverText(true, 1), "One or more files do not have\na valid audio channel enabled");
  // An unknown service value such as 7 falls through to the audio message, just as 1 does.
  EXPECT_EQ(errorPopoverText(true, 7), "One or more files do not have\na valid audio channel enabled");
}

TEST(PendingTexts, DurationSumsPerFileInSinglePrecision) {
  // Builds one file per duration, in milliseconds, and returns the total in whole seconds.
  const auto sum = [](std::vector<int64_t> ms) {
    std::vector<QBFilePendingPtr> files;
    for (int64_t m : ms) {
      files.push_back(std::make_shared<QBFilePending>());
      files.back()->setDuration(m);
    }
    return totalDurationSeconds(files);
  };
  // 1001 ms is 1.001 s and rounds up to 2, while an exact 1000 ms stays 1.
  EXPECT_EQ(sum({1001}), 2);
  EXPECT_EQ(sum({1000}), 1);
  EXPECT_EQ(sum({0}), 0);
  // Rounding happens per file before adding: three times 0.2 s gives 1 + 1 + 1 = 3. Rounding the
  // sum of 0.6 s would give 1.
  EXPECT_EQ(sum({200, 200, 200}), 3);
  EXPECT_EQ(sum({}), 0);
  // 16777217 ms is 16777.217 s, which single precision holds as 16777.216…: still rounded up.
  EXPECT_EQ(sum({3600000, 1}), 3601);
}

TEST(PendingTexts, ConfirmationSingularPluralAndEditorNote) {
  const QString single =
      "\n\nAfter submitting the file, please wait for processing to finish so the updated clip can be sent back to "
      "Final Cut Pro. You should choose to replace the clip when prompted.";
  const QString plural =
      "\n\nAfter submitting the files, please wait for processing to finish so the updated clips can be sent back to "
      "Final Cut Pro. You should choose to replace clips when prompted.";
  struct Case {
    qsizetype count;
    bool editor;
    QString message;
    QString note;
  };
  const std::vector<Case> cases = {
      {1, false, "Transcribe 1 file?", ""},
      {1, true, "Transcribe 1 file?", single},
      {3, false, "Transcribe 3 files?", ""},
      {3, true, "Transcribe 3 files?", plural},
  };
  for (const Case& c : cases) {
    const ConfirmationTexts t = confirmationTexts(c.count, 3725, c.editor);
    EXPECT_EQ(t.message, c.message);
    // Only the start and the end of the text are compared, so the wording of the duration for 3725
    // seconds is left open by this test.
    EXPECT_TRUE(t.informative.startsWith("The total duration is ")) << t.informative.toStdString();
    EXPECT_TRUE(t.informative.endsWith(c.note.isEmpty() ? "." : c.note)) << t.informative.toStdString();
    // The blank line comes with the editor note, so its presence tells whether the note was added,
    // whatever the file count.
    EXPECT_EQ(t.informative.contains("\n\n"), c.editor);
  }
}

TEST(PendingActions, RemovalHighestFirstWhateverTheSelectionOrder) {
  // The last selection repeats row 3 and names row 9, which a list of five does not have.
  // Duplicates and rows out of range have to drop out before anything is removed.
  for (const QList<int>& selection : {QList<int>{1, 3}, QList<int>{3, 1}, QList<int>{3, 1, 3, 9}}) {
    auto files = named({"A", "B", "C", "D", "E"});
    // Going from the highest row down keeps the lower numbers valid. Removing 3 (D) and then 1 (B)
    // leaves A, C, E. Starting with row 1 would move E into row 3, and E would be lost in place of
    // D.
    EXPECT_EQ(removalOrder(selection, 5), (std::vector<int>{3, 1}));
    removeRows(files, selection);
    EXPECT_EQ(names(files), (QStringList{"A", "C", "E"}));
  }
}

TEST(PendingActions, RemoveButtonAndDeleteKey) {
  // The action is computed while the table of cases is built, so the loop below compares two
  // finished values, and one table can cover both the button and the key.
  struct Case {
    const char* what;
    RemoveAction action;
    RemoveAction expected;
  };
  // The button takes Option, the number of listed files and the number selected. Option looks at
  // the listed count and ignores the selection; without it the selection decides. The Delete key
  // does nothing during text editing, so that the keystroke can edit the text.
  const std::vector<Case> cases = {
      {"Option with rows selected asks about all", removeButtonAction(true, 5, 2), RemoveAction::AskRemoveAll},
      {"Option on an empty list", removeButtonAction(true, 0, 0), RemoveAction::None},
      {"selection", removeButtonAction(false, 5, 2), RemoveAction::AskRemoveSelected},
      {"no selection", removeButtonAction(false, 5, 0), RemoveAction::None},
      {"Delete while a text field edits", deleteKeyAction(true, 2), RemoveAction::None},
      {"Delete with nothing selected", deleteKeyAction(false, 0), RemoveAction::None},
      {"Delete with a selection", deleteKeyAction(false, 1), RemoveAction::AskRemoveSelected},
  };
  for (const Case& c : cases) EXPECT_EQ(c.action, c.expected) << c.what;
  // Follows the same split as the button's action: with Option three listed files are enough,
  // without it a selected row is needed.
  EXPECT_TRUE(removeEnabledForModifiers(true, 3, 0));
  EXPECT_FALSE(removeEnabledForModifiers(true, 0, 0));
  EXPECT_FALSE(removeEnabledForModifiers(false, 3, 0));
  EXPECT_TRUE(removeEnabledForModifiers(false, 3, 1));
  EXPECT_EQ(removeAlertTexts(RemoveAction::AskRemoveAll).message, "Remove all imported files?");
  EXPECT_EQ(removeAlertTexts(RemoveAction::AskRemoveSelected).confirmButton, "Remove Selected");
}

TEST(PendingDrops, ReorderValidationAndMoves) {
  struct Case {
    QList<int> dragged;
    int row;
    int operation;
    QStringList result;  // empty when refused
  };
  // A slot touching the dragged block would change nothing and is refused: for rows 1 and 2 that
  // includes slot 3, right after the pair. Slot 5 is one past the last of five rows and means the
  // end of the list.
  const std::vector<Case> cases = {
      {{2}, 3, kDragNone, {}},                                    // the slot right after it
      {{2}, 2, kDragNone, {}},                                    // its own slot
      {{2}, 0, kDragMove, {"C", "A", "B", "D", "E"}},             // to the top
      {{0, 1}, 3, kDragMove, {"C", "A", "B", "D", "E"}},          // before D
      {{3, 4}, 1, kDragMove, {"A", "D", "E", "B", "C"}},          // before B
      {{0}, 5, kDragMove, {"B", "C", "D", "E", "A"}},             // to the end
      {{1, 2}, 3, kDragNone, {}},                                 // right after the pair
  };
  for (const Case& c : cases) {
    DropProposal p;
    p.fromThisTable = true;
    p.hasRowData = true;
    p.dragged = draggedRange(c.dragged);
    // Slots are counted in the list as it stands before the move. Rows 0 and 1 dropped at slot 3
    // land before D, the row at index 3, giving C, A, B, D, E.
    p.proposedRow = c.row;
    const DropDecision d = validateDrop(p, ready(), 5);
    EXPECT_EQ(d.operation, c.operation) << c.dragged.first() << "→" << c.row;
    // A refused drop has no arrangement to compare, and no moves are computed for it.
    if (d.operation != kDragMove) continue;
    auto files = named({"A", "B", "C", "D", "E"});
    // The moves are applied one after another to a list that shifts under them, so rowMoves() has
    // to allow for earlier steps. Dragging 3 and 4 to slot 1 must keep D ahead of E: A, D, E, B,
    // C.
    applyRowMoves(files, rowMoves(c.dragged, c.row));
    EXPECT_EQ(names(files), c.result) << c.dragged.first() << "→" << c.row;
  }
  DropProposal on;
  on.fromThisTable = true;
  on.dragged = draggedRange({2});
  on.proposedRow = 0;
  on.operation = DropOperation::On;
  EXPECT_EQ(validateDrop(on, ready(), 5).operation, kDragNone);
}

TEST(PendingDrops, RowIndexesRoundTripAndMalformedData) {
  // The rows come back in the order they were given, unsorted.
  EXPECT_EQ(decodeRowIndexes(encodeRowIndexes({3, 0, 4})), (QList<int>{3, 0, 4}));
  // Drag data is decoded as a JSON array of whole, non-negative numbers. An object, a string
  // element, -1, 1.5 and plain text each yield no value; one bad element rejects the whole array,
  // as with the 1 before "x".
  for (const QByteArray& bad : {QByteArray("{}"), QByteArray("[1,\"x\"]"), QByteArray("[-1]"), QByteArray("[1.5]"),
                                QByteArray("not json")})
    EXPECT_FALSE(decodeRowIndexes(bad).has_value()) << bad.constData();
}

TEST(PendingDrops, FileAndLibraryDropValidation) {
  struct Case {
    const char* what;
    int mediaUrls;
    bool library;
    qint64 service;
    qint64 user;
    bool doc;
    qsizetype listed;
    int operation;
    QString text;
    int targetRow;
  };
  // A delayed service still accepts files, while a down service, status 29 or a library being
  // handled refuses them. The target row is compared for accepted drops only.
  const std::vector<Case> cases = {
      {"text file only", 0, false, 1, 30, false, 2, kDragNone, "", 0},
      {"text file only with a library beside it", 0, true, 1, 30, false, 2, kDragNone, "", 0},
      {"service down", 2, false, -1, 30, false, 2, kDragNone, "", 0},
      {"service delayed", 2, false, 0, 30, false, 2, kDragCopy, "Import 2 files", 1},
      {"one file", 1, false, 1, 30, false, 2, kDragCopy, "Import 1 file", 1},
      {"empty list appends", 2, false, 1, 30, false, 0, kDragCopy, "Import 2 files", -1},
      {"unverified", 2, false, 1, 29, false, 2, kDragNone, "", 0},
      {"library being handled", 2, false, 1, 30, true, 2, kDragNone, "", 0},
  };
  for (const Case& c : cases) {
    DropProposal p;
    // The label is part of the input: a name beginning with "text" marks a drop that has file URLs
    // but no media among them. Rewording such a label would change what the case tests.
    p.hasFileUrls = c.mediaUrls > 0 || std::string(c.what).starts_with("text");
    p.mediaUrlCount = c.mediaUrls;
    p.hasEditorLibrary = c.library;
    p.proposedRow = 1;
    GateState s = ready();
    s.externalServiceStatus = c.service;
    s.userStatus = c.user;
    s.droppedXMLDocPresent = c.doc;
    const DropDecision d = validateDrop(p, s, c.listed);
    EXPECT_EQ(d.operation, c.operation) << c.what;
    EXPECT_EQ(d.countText, c.text) << c.what;
    if (d.operation == kDragNone) continue;
    EXPECT_EQ(d.targetRow, c.targetRow) << c.what;
    // With files listed, the drop goes above the proposed row. An empty list has no row to aim at,
    // so the target becomes row -1 with On.
    EXPECT_EQ(d.targetOperation, c.listed ? DropOperation::Above : DropOperation::On) << c.what;
  }
  // A library with no file URLs beside it is accepted and gets its own text instead of a count.
  // The same library next to a text file was refused in the table above.
  DropProposal library;
  library.hasEditorLibrary = true;
  library.proposedRow = 2;
  const DropDecision d = validateDrop(library, ready(), 3);
  EXPECT_EQ(d.operation, kDragCopy);
  EXPECT_EQ(d.countText, "Import Final Cut Pro Library");
  GateState down = ready();
  down.externalServiceStatus = -1;
  EXPECT_EQ(validateDrop(library, down, 3).operation, kDragNone);
}

TEST(PendingOptions, LanguageDiarizationAndProfanity) {
  // Each pair is a file's language and its profanity setting, the two values that a language
  // change can affect together.
  const auto make = [](std::vector<std::pair<QString, bool>> rows) {
    std::vector<QBFilePendingPtr> files;
    for (const auto& [lang, prof] : rows) {
      files.push_back(std::make_shared<QBFilePending>());
      files.back()->setLanguage(lang);
      files.back()->setRemoveProfanities(prof);
    }
    return files;
  };
  // Writes each file as language/flag, the flag as 1 or 0, so one list comparison also catches
  // changes to rows that should have been left alone.
  const auto state = [](const std::vector<QBFilePendingPtr>& files) {
    QStringList out;
    for (const auto& f : files) out << QString("%1/%2").arg(f->language()).arg(f->removeProfanities());
    return out;
  };
  {  // French turns the box off; English again leaves it off.
    auto files = make({{"en-US", true}, {"en-GB", true}});
    // The last argument is Option. The result is false for a change to one row and true when the
    // change went to the whole list.
    EXPECT_FALSE(applyLanguage(files, files[0], "fr", false));
    EXPECT_FALSE(rowLook(*files[0], false).profanitiesEnabled);
    applyLanguage(files, files[0], "en-US", false);
    // The flag cleared by French does not return with English: the row ends as en-US/0, although
    // its box can be used again. The other row keeps its 1.
    EXPECT_EQ(state(files), (QStringList{"en-US/0", "en-GB/1"}));
    EXPECT_TRUE(rowLook(*files[0], false).profanitiesEnabled);
    EXPECT_EQ(rowLook(*files[0], false).languageIndex, 4);
  }
  {  // Option German everywhere.
    auto files = make({{"en-US", true}, {"sv", false}, {"en-AU", true}});
    EXPECT_TRUE(applyLanguage(files, files[1], "de", true));
    // The change reaches rows on both sides of the one it was made in, and a language other than
    // English clears the flag there too.
    EXPECT_EQ(state(files), (QStringList{"de/0", "de/0", "de/0"}));
  }
  {  // Option profanity with English and Swedish; off for all.
    auto files = make({{"en-US", false}, {"sv", false}, {"en-GB", false}});
    EXPECT_TRUE(applyRemoveProfanities(files, files[0], true, true));
    // Switching on for all skips Swedish, because the option applies to English variants only:
    // en-US and en-GB become 1, sv stays 0.
    EXPECT_EQ(state(files), (QStringList{"en-US/1", "sv/0", "en-GB/1"}));
    applyRemoveProfanities(files, files[2], false, true);
    EXPECT_EQ(state(files), (QStringList{"en-US/0", "sv/0", "en-GB/0"}));
  }
  {  // A file no longer listed is left alone.
    auto files = make({{"en-US", true}});
    // Stands for a row whose file left the list while its control was still in use. The file is
    // looked up in the list first, so a change for it goes nowhere.
    auto gone = std::make_shared<QBFilePending>();
    gone->setLanguage("en-US");
    applyLanguage(files, gone, "fr", false);
    EXPECT_EQ(gone->language(), "en-US");
  }
  {  // Speaker detection for one row, then with Option for all.
    auto files = make({{"en-US", false}, {"fr", false}});
    EXPECT_FALSE(applyDiarization(files, files[1], true, false));
    EXPECT_FALSE(files[0]->diarisation());
    EXPECT_TRUE(files[1]->diarisation());
    EXPECT_TRUE(applyDiarization(files, files[1], false, true));
    EXPECT_FALSE(files[0]->diarisation() || files[1]->diarisation());
  }
  // An unknown code gives -1. Known codes are numbered from zero, so Swedish at 10 is the last of
  // the 11 languages.
  EXPECT_EQ(languageIndex("xx-OLD"), -1);
  EXPECT_EQ(languageIndex("sv"), 10);
  EXPECT_EQ(availableLanguages().size(), 11u);
  EXPECT_EQ(diarizationItems(), (QStringList{"Single speaker", "Detect speakers"}));
}

TEST(PendingRows, RowLookAndNames) {
  struct Case {
    qint64 type;
    bool processing;
    bool editable;
    QString status;
  };
  // Types 0 and 1 allow the name to be edited, 3 and 5 do not. Processing locks even type 0 and
  // also disables the pop-ups, which the file type alone leaves enabled.
  for (const Case& c : std::vector<Case>{{0, false, true, ""}, {1, false, true, ""}, {3, false, false, ""},
                                         {5, false, false, ""}, {0, true, false, "Pending"}}) {
    QBFilePending f;
    f.setFileType(c.type);
    const RowLook look = rowLook(f, c.processing);
    EXPECT_EQ(look.nameEditable, c.editable) << c.type << c.processing;
    EXPECT_EQ(look.popupsEnabled, !c.processing);
    EXPECT_EQ(look.statusText, c.status);
  }
  QBFilePending clip;
  clip.setFileType(4);
  clip.setFcpxEventName("Day 1");
  clip.setFcpxClipName("Interview");
  EXPECT_EQ(rowLook(clip, false).detailsToolTip, "Day 1 > Interview");
  // Without a clip name the tooltip is dropped altogether, so no half-filled "Day 1 > " can
  // appear.
  clip.setFcpxClipName({});
  EXPECT_TRUE(rowLook(clip, false).detailsToolTip.isEmpty());
  EXPECT_FALSE(nameEditingMayBegin(false));

  QBSafeFileNameFormatter formatter;
  for (const char* bad : {"a:b", "a\\b", "a/b", ":"}) {
    QString text = QString::fromUtf8(bad);
    // validate() takes text and position by reference, as QValidator defines it, and could rewrite
    // them. Both must be variables, and the text is compared afterwards.
    int position = 0;
    // Invalid, and not Intermediate, is what makes a QLineEdit refuse the keystroke outright.
    // Intermediate would let the character into the field.
    EXPECT_EQ(formatter.validate(text, position), QValidator::Invalid) << bad;
    EXPECT_EQ(text, QString::fromUtf8(bad));  // nothing proposed in its place
  }
  // An empty name is acceptable to the validator, so the field can be cleared while typing.
  for (const char* good : {"", "Interview take 2", "Ünïcode — ok.mov"}) {
    QString text = QString::fromUtf8(good);
    int position = 0;
    EXPECT_EQ(formatter.validate(text, position), QValidator::Acceptable) << good;
  }
}

TEST(PendingSelection, SharedWordsTitlesAndHeights) {
  auto files = named({"A", "B", "C"});
  files[0]->setCustomWords({"Alpha", "Beta"});
  files[1]->setCustomWords({"Beta", "Alpha", "Gamma"});
  // Row 1 is selected first and lists Beta before Alpha, yet the shared words come out as Alpha,
  // Beta: the order is that of the earlier row. Gamma drops out because only one of the two files
  // has it.
  const SelectionLayout both = selectionLayout(files, {1, 0}, 120);
  EXPECT_EQ(both.customWords, (QStringList{"Alpha", "Beta"}));
  EXPECT_EQ(both.customWordsTitle, "Shared Custom Words");
  EXPECT_FALSE(both.panelShown);
  // For several files the area holds the custom words alone, so the 200 offered for the audio
  // content does not count and the height stays 120.
  EXPECT_EQ(both.audioPanelHeight(200), 120);
  EXPECT_EQ(both.scrollViewHeight(200), 0);

  const SelectionLayout second = selectionLayout(files, {1}, 120);
  EXPECT_EQ(second.customWords, (QStringList{"Beta", "Alpha", "Gamma"}));
  EXPECT_EQ(second.customWordsTitle, "Custom Words");
  EXPECT_TRUE(second.panelShown);
  EXPECT_EQ(second.panelFile, files[1]);
  // One selected file shows both parts: 120 for the words plus 200 for the audio content is 320.
  // The scroll view gets the 200 less the panel's fixed 40, which is 160.
  EXPECT_EQ(second.audioPanelHeight(200), 320);
  EXPECT_EQ(second.scrollViewHeight(200), 160);

  const SelectionLayout none = selectionLayout(files, {}, 120);
  EXPECT_TRUE(none.customWords.isEmpty());
  EXPECT_EQ(none.customWordsHeight, 0);
  // With nothing selected, 40 remains for the no-selection label, whatever content height is
  // passed.
  EXPECT_EQ(none.audioPanelHeight(200), 40);
  EXPECT_EQ(none.noSelectionLabelAlpha, 1);
  EXPECT_FALSE(none.removeEnabled);

  // One row past the end marks the whole layout as stale, even though row 1 is still valid. That
  // covers a selection read before the list became shorter.
  EXPECT_TRUE(selectionLayout(files, {1, 3}, 120).stale);
  EXPECT_TRUE(selectionLayout({}, {0}, 120).stale);
}
