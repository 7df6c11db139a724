/*
 * The tests drive the pending-list controller without any real widgets: a fake view logs what it
 * is asked to show and answers the confirmation sheets, and a held converter keeps a started run
 * from finishing. Each test sets state on `ad`, calls the controller as a button, key or drop
 * would, then checks the list, the log and the signals. Refreshes are posted to the main queue, so
 * checks on them first wait or advance a virtual clock. The closing tests script a service
 * transport and pass file paths between two channel objects under one name.
 */
#include "ProcessorFixtures.h"
#include "intake/IntakeController.h"
#include "intake/IntakePendingView.h"
#include "intake/OpenFilesChannel.h"
#include "intake/PendingFilesModel.h"
#include "intake/ResendWelcomeEmail.h"
#include "platform/service/UserIdToken.h"
#include "platform/system/MainQueue.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBMediaFile.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <atomic>
#include <QThread>

using namespace processorfixtures;

namespace {

// Records what the controller asks of the widgets, and answers the sheets as told.
class FakeView : public IntakePendingView {
 public:
  // One log for different kinds of call, so tests can check their order against each other and not
  // just that they happened.
  QStringList calls;
  QList<int> selection;
  bool fieldFocused = false;
  // The reply given at once to both the transcribe and the remove question; false plays the user
  // pressing Cancel.
  bool answer = true;
  std::vector<pendinglist::ConfirmationTexts> confirmations;
  std::vector<std::function<void(bool)>> heldConfirmations;  // with holdConfirmations
  bool holdConfirmations = false;
  std::vector<pendinglist::RemoveAction> removals;
  std::vector<pendinglist::BusyErrorStatus> busy;
  std::vector<pendinglist::PendingViewState> pending;
  // Runs inside endCustomWordsEditing(), which lets a test commit text at the moment when the
  // field loses focus.
  std::function<void()> onEndEditing;

  void showPendingViewState(const pendinglist::PendingViewState& s) override {
    pending.push_back(s);
    calls << "pendingView";
  }
  void showBusyErrorStatus(const pendinglist::BusyErrorStatus& s) override {
    busy.push_back(s);
    calls << "busy";
  }
  // Only the button title goes into the log, which is enough to tell Transcribe from Cancel.
  void showTableViewState(const pendinglist::TableViewState& s) override { calls << "table:" + s.transcribeTitle; }
  QList<int> selectedRows() const override { return selection; }
  void clearSelection() override {
    selection.clear();
    calls << "clearSelection";
  }
  void collapseAudioPanelForSubmission() override { calls << "collapsePanel"; }
  void hideNoFilesSelectedLabel() override { calls << "hideLabel"; }
  bool customWordsFieldHasFocus() const override { return fieldFocused; }
  void endCustomWordsEditing() override {
    calls << "endEditing";
    // Focus is dropped before the callback, so code that the callback runs already sees the field
    // as no longer being edited.
    fieldFocused = false;
    if (onEndEditing) onEndEditing();
  }
  // Normally `done` runs before this returns, as if the sheet were answered at once. With
  // holdConfirmations it is kept instead, and the test decides when and in which order to answer.
  void askToTranscribe(const pendinglist::ConfirmationTexts& t, std::function<void(bool)> done) override {
    confirmations.push_back(t);
    calls << "askTranscribe";
    if (holdConfirmations)
      heldConfirmations.push_back(std::move(done));
    else
      done(answer);
  }
  // Recorded in `removals` only, not in `calls`, and answered at once even while transcribe
  // confirmations are held.
  void askToRemove(pendinglist::RemoveAction a, std::function<void(bool)> done) override {
    removals.push_back(a);
    done(answer);
  }
  void chooseFilesToAdd(std::function<void(const QList<QUrl>&)> done) override {
    calls << "openPanel";
    // An empty list plays a panel that was closed without choosing a file.
    done({});
  }
  void setResendButtonEnabled(bool enabled) override { calls << QString("resend:%1").arg(enabled); }
  void showActionCount(const QString& text) override { calls << "count:" + text; }
  void showActionButtons() override { calls << "buttons"; }
};

// Builds one media file with one track of one channel and a set peak. The appends with << depend
// on audioChannels() and audioTracks() giving access to the object's own list, not a copy.
QBMediaFilePtr audibleMedia() {
  auto channel = std::make_shared<QBAudioChannel>();
  channel->setWaveformMax(-6.0f);
  auto track = std::make_shared<QBAudioTrack>();
  track->audioChannels() << channel;
  auto media = std::make_shared<QBMediaFile>();
  media->audioTracks() << track;
  return media;
}

// Shares the count of `owner` but points elsewhere, so no XmlElement is ever created or deleted.
// Different values of n give different addresses, which is all that a comparison by identity
// needs.
XmlElementPtr fakeClip(const std::shared_ptr<int>& owner, int n) {
  // Clips are compared by identity only; these never get dereferenced.
  return XmlElementPtr(owner, reinterpret_cast<XmlElement*>(owner.get() + n));
}

class PendingListController : public Processor {
 protected:
  // The base fixture goes first because it provides the processor that is wired in here. The state
  // set last is the ordinary one for a signed-in user, and tests that need another change it
  // themselves.
  void SetUp() override {
    Processor::SetUp();
    ad.setFileProcessor(processor.get());
    intake.setPendingView(&view);
    intake.connectFileProcessor(processor.get());
    // Keeps a conversion from completing, so the first file stays at "Converting" while a test
    // looks at it.
    converter.hold = true;
    ad.setIsConnected(true);
    ad.setUserStatus(30);
  }
  // Hides the base fixture's version, which returns a std::vector, so that names can be compared
  // with a QStringList.
  QStringList pendingNames() const {
    QStringList out;
    for (const auto& f : ad.filesPending()) out << f->name();
    return out;
  }
  IntakeController intake{ad};
  FakeView view;
};

TEST_F(PendingListController, RefreshesFromAWorkerRunInCallOrderAndReadTheStateWhenTheyRun) {
  addPending("A")->mediaFiles() << audibleMedia();
  ad.setExternalServiceStatus(1);
  // The three refreshes are requested off the main thread, which may not touch widgets, so each
  // has to be posted there.
  QThread* worker = QThread::create([this] {
    intake.refreshBusyErrorStatus();
    intake.updateTableViewState();
    intake.refreshPendingView();
  });
  worker->start();
  // Waiting blocks the main thread without running its queue, so the posted blocks are still
  // pending when the log is checked.
  worker->wait();
  delete worker;
  // Nothing ran on the worker; the state changes before the blocks run and they see it.
  EXPECT_TRUE(view.calls.isEmpty());
  ad.setExternalServiceStatus(0);
  ASSERT_TRUE(testsupport::waitUntil([&] { return view.calls.size() >= 4; }));
  EXPECT_EQ(view.calls, (QStringList{"busy", "table:Transcribe", "pendingView", "busy"}));
  // The status was 1 when the refresh was requested and 0 when its block ran; the look must come
  // from the later value.
  EXPECT_EQ(view.busy.front().errorButton, pendinglist::ErrorButtonLook::Yellow);
  ad.setFilesPending({});
  intake.refreshBusyErrorStatus();
  // The first round left two entries in `busy`, so a third one shows that the new refresh has run.
  ASSERT_TRUE(testsupport::waitUntil([&] { return view.busy.size() == 3; }));
  EXPECT_EQ(view.busy.back().errorButton, pendinglist::ErrorButtonLook::Hidden);
}

TEST_F(PendingListController, HandOffAfterThreeTenthsOfASecondAndASecondConfirmationIgnored) {
  // Replaces real waiting, so the delay can be checked to the millisecond.
  VirtualClock clock;
  QSignalSpy started(processor.get(), &QBFileProcessor::processingStateChanged);
  QSignalSpy searchReset(&intake, &IntakeController::filesListSearchResetRequested);
  addPending("A");
  addPending("B");
  // Only one of the two rows is selected, yet the question below names 2 files: transcribing
  // covers the whole list, not the selection.
  view.selection = {1};
  view.holdConfirmations = true;
  intake.transcribeButtonPressed();
  intake.transcribeButtonPressed();  // a second sheet before the first is answered
  ASSERT_EQ(view.heldConfirmations.size(), 2u);
  EXPECT_EQ(view.confirmations.front().message, "Transcribe 2 files?");

  // Accepting takes a snapshot of the list into filesToProcess and starts the delay; processing
  // itself has not begun.
  view.heldConfirmations[0](true);
  EXPECT_TRUE(intake.isSubmitting());
  EXPECT_EQ(ad.filesToProcess().size(), 2u);
  EXPECT_TRUE(view.calls.contains("collapsePanel"));
  EXPECT_EQ(searchReset.count(), 1);
  addPending("C");  // added after the confirmation: not part of this submission
  // The second yes arrives during a submission and must change nothing. A search reset count still
  // at 1 shows that it did not start another.
  view.heldConfirmations[1](true);
  EXPECT_EQ(searchReset.count(), 1);

  // 299 ms is one short of the 300 ms hand-off, and the next single millisecond completes it.
  clock.advance(299);
  EXPECT_EQ(started.count(), 0);
  clock.advance(1);
  ASSERT_EQ(started.count(), 1);
  EXPECT_TRUE(started.front().front().toBool());
  EXPECT_FALSE(intake.isSubmitting());
  // A second timer left over from the ignored confirmation would fire within this extra second and
  // raise the count.
  clock.advance(1000);
  EXPECT_EQ(started.count(), 1);
  EXPECT_EQ(converter.starts, 1);
  EXPECT_EQ(ad.filesToProcess().size(), 1u);  // A taken from the head; C never joined

  // While sending, the file being sent shows its status and the others "Pending"; Transcribe reads
  // Cancel and stops the run, after which the rows show no status.
  clock.advance(0);
  EXPECT_TRUE(view.calls.contains("table:Cancel"));
  PendingFilesModel& model = *intake.pendingFilesModel();
  const auto status = [&](int row) { return model.data(model.index(row), PendingFilesModel::StatusTextRole).toString(); };
  EXPECT_EQ(status(0), "Converting");
  EXPECT_EQ(status(1), "Pending");
  // The settings of a queued row are locked during a run, even though its own turn has not come.
  EXPECT_FALSE(model.data(model.index(1), PendingFilesModel::PopupsEnabledRole).toBool());
  // The same button that started the run now cancels it, without a confirmation sheet.
  intake.transcribeButtonPressed();
  EXPECT_FALSE(processor->isProcessing());
  clock.advance(0);
  EXPECT_EQ(status(0), "");
  EXPECT_EQ(status(1), "");
  EXPECT_TRUE(view.calls.endsWith("busy"));
}

// The check first drops the imported clips that no pending file refers to any more, and only then
// asks. Pressing Cancel must not bring those clips back, and it must leave the list as it was.
TEST_F(PendingListController, CancelKeepsForgottenClipsForgotten) {
  auto owner = std::make_shared<int>(0);
  const XmlElementPtr kept = fakeClip(owner, 0), removed = fakeClip(owner, 1);
  addPending("A")->setClip(kept);
  ad.setDroppedClipsToImport({kept, removed});
  view.answer = false;
  intake.preflightCheckPendingFiles();
  ASSERT_EQ(ad.droppedClipsToImport().size(), 1u);
  EXPECT_EQ(ad.droppedClipsToImport().front(), kept);
  EXPECT_TRUE(ad.filesToProcess().empty());
  EXPECT_EQ(pendingNames(), QStringList{"A"});
}

// Each case sets every piece of state that decides, so none inherits from the one before. Opening
// a file has three outcomes: import now, keep for after the sign-in check, or ignore. Only the
// first two raise the window. A service that is down wins over waiting for the check, so the third
// row keeps nothing.
TEST_F(PendingListController, OpenFilesGates) {
  struct Case {
    const char* what;
    bool checked;
    qint64 user;
    qint64 service;
    bool doc;
    bool imported;
    bool keptForLater;
  };
  const std::vector<Case> cases = {
      {"before the sign-in check", false, 0, 1, false, false, true},
      {"after the check, unverified", true, 15, 1, false, false, false},
      {"service down", false, 0, -1, false, false, false},
      {"editor drop in progress", true, 30, 1, true, false, false},
      {"verified", true, 30, 1, false, true, false},
  };
  auto owner = std::make_shared<int>(0);
  for (const Case& c : cases) {
    ad.setHasCheckedAuthOnLaunch(c.checked);
    ad.setUserStatus(c.user);
    ad.setExternalServiceStatus(c.service);
    // Only whether the document is null matters, so the pointer merely borrows an address and is
    // never followed.
    ad.setDroppedXMLDoc(c.doc ? XmlDocumentPtr(owner, reinterpret_cast<XmlDocument*>(owner.get())) : nullptr);
    ad.setDroppedFilesBeforeLaunch(std::nullopt);
    QSignalSpy raised(&intake, &IntakeController::mainWindowRaiseRequested);
    // The file does not exist, but a batch is still begun for it; the count is read at once,
    // before that batch can end.
    intake.openFiles({QDir(dir.path()).filePath("missing.wav")});
    EXPECT_EQ(intake.batchesInProgress() == 1, c.imported) << c.what;
    EXPECT_EQ(ad.droppedFilesBeforeLaunch().has_value(), c.keptForLater) << c.what;
    if (c.keptForLater)
      EXPECT_EQ(ad.droppedFilesBeforeLaunch()->front().toLocalFile(), QDir(dir.path()).filePath("missing.wav"));
    EXPECT_EQ(raised.count(), c.imported || c.keptForLater ? 1 : 0) << c.what;
    // The batch has to finish here, or it would be counted in the next case.
    ASSERT_TRUE(testsupport::waitUntil([&] { return intake.batchesInProgress() == 0; }));
  }
}

TEST_F(PendingListController, RemovingSelectedAllAndByDelete) {
  for (const char* n : {"A", "B", "C", "D", "E"}) addPending(n);
  // The rows are given in descending order on purpose and name D and B. If rows were removed one
  // by one from the lowest up, taking out B would shift the rest, and row 3 would then be E
  // instead of D.
  view.selection = {3, 1};
  EXPECT_FALSE(intake.deleteKeyPressed(true));  // a text field edits: the key is its
  EXPECT_TRUE(view.removals.empty());
  EXPECT_TRUE(intake.deleteKeyPressed(false));
  EXPECT_EQ(pendingNames(), (QStringList{"A", "C", "E"}));
  EXPECT_TRUE(view.selection.isEmpty());

  view.selection = {0};
  view.answer = false;
  intake.removePendingFilesPressed(true);  // Option asks about all even with a selection
  EXPECT_EQ(view.removals.back(), pendinglist::RemoveAction::AskRemoveAll);
  EXPECT_EQ(pendingNames().size(), 3);
  view.answer = true;
  intake.removePendingFilesPressed(true);
  EXPECT_TRUE(ad.filesPending().empty());
  view.selection.clear();  // the emptied table keeps no selection
  const size_t asked = view.removals.size();
  // With nothing selected the key is not consumed and no question is asked.
  EXPECT_FALSE(intake.deleteKeyPressed(false));
  EXPECT_EQ(view.removals.size(), asked);
}

TEST_F(PendingListController, TranscribeSavesTheWordBeingTypedFirst) {
  addPending("A");
  view.selection = {0};
  view.fieldFocused = true;
  view.answer = false;
  // Plays the field handing over its text as editing ends, which saves it to the selected file.
  view.onEndEditing = [this] { intake.syncCustomWordsToSelectedFiles({"Kubernetes"}); };
  intake.transcribeButtonPressed();
  ASSERT_GE(view.calls.size(), 2);
  // Editing must end before the sheet appears; otherwise the word still in the field would be
  // missing from the files about to be sent.
  EXPECT_EQ(view.calls.mid(0, 2), (QStringList{"endEditing", "askTranscribe"}));
  // The sheet was answered with Cancel, and the word is kept all the same.
  EXPECT_EQ(ad.filesPending().front()->customWords(), QStringList{"Kubernetes"});
}

TEST_F(PendingListController, RowDropsMoveTheListAndTheModelAlike) {
  for (const char* n : {"A", "B", "C", "D", "E"}) addPending(n);
  PendingFilesModel& model = *intake.pendingFilesModel();
  // Brings the model level with the list before the move, as the spy and the comparison below
  // depend on both starting out equal.
  model.reload();
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  // D and E, rows 3 and 4, are dropped in front of row 1. They keep their order, and B and C move
  // down behind them.
  intake.acceptRowDrop({3, 4}, 1);
  EXPECT_EQ(pendingNames(), (QStringList{"A", "D", "E", "B", "C"}));
  // One move per row, so views can follow the rows instead of resetting.
  EXPECT_EQ(moved.count(), 2);
  QStringList shown;
  for (int r = 0; r < model.rowCount(); ++r) shown << model.data(model.index(r), Qt::DisplayRole).toString();
  EXPECT_EQ(shown, pendingNames());

  // The processor's row reports reach the row of their file.
  emit processor->rowStatusChanged(ad.filesPending()[1], "Converting");
  // D is at row 1 after the move; the report names a file and not a row, so it must be matched to
  // the file's present place.
  EXPECT_EQ(model.data(model.index(1), PendingFilesModel::StatusTextRole).toString(), "Converting");
  // A colon is refused in a name, while an empty name is accepted and stored as it is.
  EXPECT_FALSE(model.setData(model.index(0), "a:b", Qt::EditRole));
  EXPECT_TRUE(model.setData(model.index(0), "", Qt::EditRole));
  EXPECT_EQ(ad.filesPending()[0]->name(), "");
}

TEST_F(PendingListController, DropValidationShowsTheCountAndFileDropsAppendToAnEmptyList) {
  pendinglist::DropProposal p;
  p.hasFileUrls = true;
  // This count goes into the text shown during the drag.
  p.mediaUrlCount = 2;
  p.proposedRow = 0;
  ad.setExternalServiceStatus(1);
  EXPECT_EQ(intake.validateDrop(p).operation, pendinglist::kDragCopy);
  EXPECT_EQ(view.calls.back(), "count:Import 2 files");
  // Row 3 lies beyond the end of the empty list and must not matter. Accepting the drop also puts
  // the buttons back in place of the count.
  intake.acceptFileDrop({QUrl::fromLocalFile(QDir(dir.path()).filePath("nothing.wav"))}, 3);
  EXPECT_EQ(view.calls.back(), "buttons");
  EXPECT_EQ(intake.batchesInProgress(), 1);
  ASSERT_TRUE(testsupport::waitUntil([&] { return intake.batchesInProgress() == 0; }));
}

// Answers each request with the next scripted status, on a later turn.
class ScriptedTransport : public service::ServiceTransport {
 public:
  std::vector<service::ServiceRequest> sent;
  std::vector<service::ServiceResponse> answers;
  size_t answered = 0;
  void send(const service::ServiceRequest& request, Completion completion) override {
    sent.push_back(request);
    // The request was just added, so its index is one less than the size. at() throws if a test
    // sends more requests than it scripted.
    service::ServiceResponse answer = answers.at(sent.size() - 1);
    // Answers on a later turn, as a network would. The block captures `this`, so the transport has
    // to live until the block has run.
    MainQueue::post([this, answer, completion] {
      completion(answer);
      // Counted after the completion, so a test that waits for the count knows that the completion
      // has returned.
      ++answered;
    });
  }
};

TEST_F(PendingListController, ResendCarriesTheCredentialAndOnlyASuccessDisablesTheButton) {
  ScriptedTransport transport;
  // A refusal by the server, a failed connection with status 0, and a success without a body, in
  // that order.
  transport.answers = {{404, {}, {}}, {0, {}, "Connection refused"}, {204, {}, {}}};
  intake.setResendWelcomeEmail([&transport] { return &transport; }, [](auto done) { done(QByteArrayLiteral("id.token")); });
  for (int i = 0; i < 3; ++i) {
    // Clears the log so that each press is judged by its own calls alone.
    view.calls.clear();
    intake.resendWelcomeEmailPressed();
    ASSERT_TRUE(testsupport::waitUntil([&] { return transport.answered == size_t(i + 1); }));
    // Work posted by the completion runs before a block posted after it.
    bool flushed = false;
    MainQueue::post([&] { flushed = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return flushed; }));
    const bool disabled = view.calls.contains("resend:0");
    // Only the third answer, the 204, may disable the button; after a failure the user must be
    // able to try again.
    EXPECT_EQ(disabled, i == 2) << i;
  }
  const service::ServiceRequest& r = transport.sent.front();
  EXPECT_EQ(r.path, "resend-welcome-email");
  ASSERT_EQ(r.query.size(), 1u);
  // The user's id travels in the query in scrambled form, while the credential goes in the header.
  EXPECT_EQ(r.query.front(), std::pair(QStringLiteral("token"), service::scrambleUserUUID("owner-uid-1")));
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers.front().second, "Bearer id.token");

  // No user, no request.
  ad.setCurrentUser(nullptr);
  intake.resendWelcomeEmailPressed();
  // The three earlier requests are still the only ones.
  EXPECT_EQ(transport.sent.size(), 3u);
}

}  // namespace

TEST(OpenFilesChannel, ASecondInstanceHandsItsPathsToTheFirst) {
  // The process id keeps test runs going on at the same time from claiming each other's name.
  const QString name = QStringLiteral("nivora-test-open-files-%1").arg(QCoreApplication::applicationPid());
  OpenFilesChannel first;
  ASSERT_TRUE(first.listen(name));
  OpenFilesChannel second;
  EXPECT_FALSE(second.listen(name));  // one listener per name
  QSignalSpy opened(&first, &OpenFilesChannel::filesOpened);

  // The sender waits for the answer, so it runs beside the listener's event loop.
  const auto send = [&](QStringList paths) {
    // -1 means that no answer has come yet, so the wait below can tell a pending send from one
    // that failed with 0.
    std::atomic<int> result{-1};
    QThread* sender = QThread::create([&] { result = OpenFilesChannel::sendToRunningInstance(name, paths) ? 1 : 0; });
    sender->start();
    // Waiting this way keeps the listener's event loop turning; a plain wait() here would block
    // the very thread that has to answer.
    EXPECT_TRUE(testsupport::waitUntil([&] { return result >= 0; }));
    // The thread uses `result` and `paths` by reference, so it must have ended before they go out
    // of scope.
    sender->wait();
    delete sender;
    return result == 1;
  };
  // A space and a non-ASCII letter check that paths cross the channel unchanged.
  EXPECT_TRUE(send({"/media/a b.wav", "/media/ü.mp4"}));
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened.front().front().toStringList(), (QStringList{"/media/a b.wav", "/media/ü.mp4"}));
  // An empty list is still delivered and signalled, so a second instance started without files
  // also reaches the first.
  EXPECT_TRUE(send({}));
  EXPECT_EQ(opened.count(), 2);
  EXPECT_FALSE(OpenFilesChannel::sendToRunningInstance(name + "-nobody", {"/x"}, 500));
}
