// The pending-files list's decisions on the intake controller: the refreshes, the submission, the
// actions, options, selection, custom words and drops. The widgets reach it through
// IntakePendingView; everything here runs on the main thread except the refresh calls, which hop.
#include "intake/IntakeController.h"

#include "state/AppState.h"
#include "intake/CustomWordsTokens.h"
#include "intake/IntakePendingView.h"
#include "intake/PendingFilesModel.h"
#include "intake/QBFileProcessor.h"
#include "intake/ResendWelcomeEmail.h"
#include "model/QBFilePending.h"
#include "platform/auth/AuthClient.h"
#include "platform/system/MainQueue.h"

#include <QFileInfo>
#include <QPointer>
#include <QtDebug>

#include <algorithm>

namespace {
// The processor marks itself busy only when it starts, this long after the confirmation.
constexpr int kProcessorStartDelayMs = 300;
}  // namespace

// The pendinglist rules work on this plain copy of the values rather than on AppState, so callers
// take a new one for each decision instead of keeping it.
pendinglist::GateState IntakeController::gateState() const {
  pendinglist::GateState state;
  state.userStatus = ad_.userStatus();
  state.externalServiceStatus = ad_.externalServiceStatus();
  state.isConnected = ad_.isConnected();
  state.droppedXMLDocPresent = ad_.droppedXMLDoc() != nullptr;
  // Without a processor this is false, so the gates treat the list as idle.
  state.processing = ad_.fileProcessor() && ad_.fileProcessor()->isProcessing();
  return state;
}

void IntakeController::refreshPendingView() {
  emit pendingViewRefreshRequested();
  MainQueue::post(this, [this] {
    // The model is reloaded before the view is told the new state, so the view lays itself out
    // over rows that match the current list.
    model_->reload();
    // Queued before this block's own work ends, as the table's reload asks for it.
    refreshBusyErrorStatus();
    // The state is evaluated while the dropped document is still set; the rules merely ask for its
    // removal, and the next line carries that out before the view is updated.
    const pendinglist::PendingViewState state = pendinglist::evaluatePendingView(
        static_cast<qsizetype>(ad_.filesPending().size()), gateState(), ad_.droppedFilesAwaitingProcessing().isEmpty());
    if (state.clearDroppedXMLDoc) ad_.setDroppedXMLDoc(nullptr);
    if (view_) view_->showPendingViewState(state);
  });
}

void IntakeController::refreshBusyErrorStatus() {
  emit busyErrorStatusRefreshRequested();
  MainQueue::post(this, [this] {
    // The indicator flag is both an input and a result: the previous value goes in and the new one
    // is stored for the next call. Evaluating twice for one change could therefore give a
    // different answer from evaluating once.
    const pendinglist::BusyErrorStatus status =
        pendinglist::evaluateBusyErrorStatus(ad_.filesPending(), gateState(), isShowingWaveformsIndicator_);
    isShowingWaveformsIndicator_ = status.isShowingWaveformsIndicator;
    model_->allRowsChanged();
    if (view_) view_->showBusyErrorStatus(status);
  });
}

void IntakeController::updateTableViewState() {
  emit updateTableViewStateRequested();
  MainQueue::post(this, [this] {
    const bool processing = gateState().processing;
    // With no view the selection counts as empty.
    const pendinglist::TableViewState state =
        pendinglist::evaluateTableViewState(processing, view_ && !view_->selectedRows().isEmpty());
    if (state.reloadRowsBehindFirst) model_->allRowsChanged();
    if (view_) view_->showTableViewState(state);
  });
}

// Row reports go straight to the model, while a start or stop passes through the controller
// because it affects the whole list.
void IntakeController::connectFileProcessor(QBFileProcessor* processor) {
  connect(processor, &QBFileProcessor::rowStatusChanged, model_.get(), &PendingFilesModel::setStatusText);
  connect(processor, &QBFileProcessor::rowProgressAnimated, model_.get(), &PendingFilesModel::setProgress);
  connect(processor, &QBFileProcessor::rowControlsHidden, model_.get(), &PendingFilesModel::hideControls);
  connect(processor, &QBFileProcessor::processingStateChanged, this, [this](bool processing) {
    // On a stop the old row reports are cleared before the reload is queued. The blocks then run
    // in this order: the pending view, the table state queued below, and last the busy status,
    // which the pending view's block queues when it runs. On a start just the table state is
    // updated.
    if (!processing) {
      model_->clearReports();
      refreshPendingView();
    }
    updateTableViewState();
  });
  connect(processor, &QBFileProcessor::pendingFileReturned, this, [this] { refreshPendingView(); });
}

// --- Submission -------------------------------------------------------------------------------

void IntakeController::preflightCheckPendingFiles() {
  const std::vector<QBFilePendingPtr>& files = ad_.filesPending();
  // Clips the user removed from the list are forgotten, whatever the answer below.
  if (!ad_.droppedClipsToImport().empty()) {
    // The kept clips are gathered in a separate vector because the loop is still walking the list
    // being replaced. With clips A, B and C dropped and pending files left for A and C, the result
    // is A, C in the original order.
    std::vector<XmlElementPtr> kept;
    for (const XmlElementPtr& clip : ad_.droppedClipsToImport()) {
      const bool referred = std::any_of(files.begin(), files.end(),
                                        [&](const QBFilePendingPtr& f) { return f && f->clip() == clip; });
      if (referred) kept.push_back(clip);
    }
    ad_.setDroppedClipsToImport(std::move(kept));
  }
  const pendinglist::ConfirmationTexts texts = pendinglist::confirmationTexts(
      static_cast<qsizetype>(files.size()), pendinglist::totalDurationSeconds(files), ad_.droppedXMLDoc() != nullptr);
  // Without a view nobody can confirm, so nothing is submitted, though the clips above have
  // already been pruned.
  if (!view_) return;
  view_->askToTranscribe(texts, [this](bool confirmed) {
    // A second sheet confirmed before the processor started would send the same files twice.
    if (!confirmed || submitting_) return;
    // Posted rather than emitted here, so the request comes after the scroll and search requests
    // that processPendingFiles makes directly.
    MainQueue::post(this, [this] { emit filesListTableShowRequested(); });
    processPendingFiles();
  });
}

// The flag goes up before anything else, so code reached through the signals below already sees a
// submission under way. It stays up until the delayed block at the end runs.
void IntakeController::processPendingFiles() {
  submitting_ = true;
  emit filesListScrollToTopRequested();
  ad_.setFilesToProcess(ad_.filesPending());
  if (ad_.droppedXMLDoc()) {
    // The new ids are added to those still waiting from earlier submissions: two waiting and three
    // pending files make five. refreshPendingView passes on whether this list is empty when the
    // rules decide about clearing the dropped document, so the ids are recorded before processing
    // starts.
    QStringList awaiting = ad_.droppedFilesAwaitingProcessing();
    for (const QBFilePendingPtr& file : ad_.filesPending())
      if (file) awaiting << file->uuid();
    ad_.setDroppedFilesAwaitingProcessing(std::move(awaiting));
  }
  if (view_ && !view_->selectedRows().isEmpty()) view_->collapseAudioPanelForSubmission();
  if (view_) view_->hideNoFilesSelectedLabel();
  emit filesListSearchResetRequested();
  MainQueue::after(kProcessorStartDelayMs, this, [this] {
    // Lowered even when there is no processor, since otherwise each later confirmation would be
    // ignored. From here on the processor's own busy state tells transcribeButtonPressed to stop
    // the run instead of submitting again.
    submitting_ = false;
    if (QBFileProcessor* processor = ad_.fileProcessor()) processor->startProcessing();
  });
}

void IntakeController::openFiles(const QStringList& paths) {
  if (!pendinglist::openFilesAccepted(ad_.hasCheckedAuthOnLaunch(), gateState())) return;
  QList<QUrl> urls;
  // A relative path is resolved against the current working directory here, as the URL may be used
  // much later.
  for (const QString& path : paths) urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  // A status of 30 imports at once, while 29 puts the files on the waiting list.
  if (ad_.userStatus() > 29) {
    addFilesData(createFileDataFromURLs(urls), -1);
  } else {
    // The list may not exist yet, which counts as empty. New files go behind those already
    // waiting, so the order of opening is kept.
    QList<QUrl> waiting = ad_.droppedFilesBeforeLaunch().value_or(QList<QUrl>{});
    waiting << urls;
    ad_.setDroppedFilesBeforeLaunch(std::move(waiting));
  }
  emit mainWindowRaiseRequested();
}

void IntakeController::addFilesButtonPressed() {
  if (!view_) return;
  view_->chooseFilesToAdd([this](const QList<QUrl>& urls) {
    if (!urls.isEmpty()) addFilesData(createFileDataFromURLs(urls), -1);
  });
}

// --- Actions ----------------------------------------------------------------------------------

void IntakeController::removePendingFilesPressed(bool optionHeld) {
  // With Option held the selection plays no part: the question concerns the whole list, and an
  // empty list raises none.
  if (optionHeld) {
    if (ad_.filesPending().empty() || !view_) return;
    view_->askToRemove(pendinglist::RemoveAction::AskRemoveAll, [this](bool confirmed) {
      if (confirmed) removeAllPendingFiles();
    });
    return;
  }
  removeSelectedPendingFiles();
}

void IntakeController::removeSelectedPendingFiles() {
  if (!view_ || view_->selectedRows().isEmpty()) return;
  view_->askToRemove(pendinglist::RemoveAction::AskRemoveSelected, [this](bool confirmed) {
    // The view is checked again because the answer may arrive after the widgets have been
    // detached.
    if (!confirmed || !view_) return;
    // Generation is stopped before the list changes and started again at the end for the files
    // that remain.
    cancelWaveformGeneration();
    std::vector<QBFilePendingPtr> files = ad_.filesPending();
    // The selection is read at the time of the answer, and must be read before it is cleared
    // below, because its rows are positions in this list.
    pendinglist::removeRows(files, view_->selectedRows());
    ad_.setFilesPending(std::move(files));
    // Old row numbers would point at other files after the removal. With rows 1 and 2 of four
    // removed, row 1 is now the former row 3.
    view_->clearSelection();
    refreshPendingView();
    createAllWaveforms();
  });
}

// Asks nothing itself; the Option path above has already had the user's confirmation. No waveforms
// are restarted, as no files are left.
void IntakeController::removeAllPendingFiles() {
  cancelWaveformGeneration();
  ad_.setFilesPending({});
  refreshPendingView();
}

bool IntakeController::deleteKeyPressed(bool textEditing) {
  const qsizetype selected = view_ ? view_->selectedRows().size() : 0;
  if (pendinglist::deleteKeyAction(textEditing, selected) == pendinglist::RemoveAction::None) return false;
  removeSelectedPendingFiles();
  return true;
}

void IntakeController::transcribeButtonPressed() {
  // The words being typed are saved to the selected files before anything is sent.
  if (view_ && view_->customWordsFieldHasFocus()) view_->endCustomWordsEditing();
  // The same button stops a run in progress, and the return keeps that press from also opening a
  // new submission.
  if (QBFileProcessor* processor = ad_.fileProcessor(); processor && processor->isProcessing()) {
    processor->stopProcessing();
    return;
  }
  preflightCheckPendingFiles();
}

void IntakeController::setResendWelcomeEmail(std::function<service::ServiceTransport*()> transport,
                                             std::function<void(std::function<void(const QByteArray&)>)> idTokenSource) {
  resendTransport_ = std::move(transport);
  resendIdTokens_ = std::move(idTokenSource);
}

void IntakeController::resendWelcomeEmailPressed() {
  const AuthUserPtr user = ad_.currentUser();
  if (!user || user->uid().isEmpty() || !resendTransport_ || !resendIdTokens_) return;
  const QString uid = user->uid();
  // Both the token and the response arrive through callbacks that may outlive the controller, so
  // each one checks this guarded pointer before using it.
  QPointer<IntakeController> self(this);
  resendIdTokens_([self, uid](const QByteArray& idToken) {
    service::ServiceTransport* transport = self && self->resendTransport_ ? self->resendTransport_() : nullptr;
    if (!transport) return;
    if (idToken.isEmpty()) {
      qWarning().noquote() << "Error: no ID token for the welcome e-mail request";
      return;
    }
    transport->send(resendwelcome::request(uid, idToken), [self](const service::ServiceResponse& response) {
      if (!self) return;
      if (!resendwelcome::succeeded(response)) {
        // Nothing is shown: the button stays, so the user may ask again.
        qWarning().noquote() << QStringLiteral("Error: %1").arg(
            response.answered() ? QStringLiteral("HTTP status %1").arg(response.status) : response.error);
        return;
      }
      // The view is looked up inside the queued block, so a view detached in the meantime is
      // simply skipped.
      MainQueue::post(self, [self] {
        if (self->view_) self->view_->setResendButtonEnabled(false);
      });
    });
  });
}

QString IntakeController::errorPopoverText() const {
  return pendinglist::errorPopoverText(ad_.isConnected(), ad_.externalServiceStatus());
}

bool IntakeController::removeEnabledForModifiers(bool optionHeld) const {
  return pendinglist::removeEnabledForModifiers(optionHeld, static_cast<qsizetype>(ad_.filesPending().size()),
                                                view_ ? view_->selectedRows().size() : 0);
}

// --- Options ----------------------------------------------------------------------------------

namespace {
// The rows follow after the control's action has finished.
void reloadLater(IntakeController* owner, PendingFilesModel* model, bool wholeTable, const QBFilePendingPtr& file) {
  // The file handle is captured by value, because the caller's reference may be gone by the time
  // the block runs.
  MainQueue::post(owner, [model, wholeTable, file] {
    if (wholeTable)
      model->allRowsChanged();
    else
      model->fileChanged(file);
  });
}
}  // namespace

void IntakeController::changeFileLanguage(const QBFilePendingPtr& file, const QString& code, bool optionHeld) {
  const auto& files = ad_.filesPending();
  // A row's control can still report a file that has since left the list; such a change is
  // dropped.
  if (std::find(files.begin(), files.end(), file) == files.end()) return;
  // applyLanguage makes the change while the arguments are evaluated, and its result chooses
  // between redrawing the whole table and just this file's row.
  reloadLater(this, model_.get(), pendinglist::applyLanguage(files, file, code, optionHeld), file);
}

void IntakeController::changeDiarization(const QBFilePendingPtr& file, bool on, bool optionHeld) {
  // A true result redraws the whole table, so the file passed along is not used for the redraw; a
  // false one queues nothing.
  if (pendinglist::applyDiarization(ad_.filesPending(), file, on, optionHeld)) reloadLater(this, model_.get(), true, file);
}

void IntakeController::changeRemoveProfanities(const QBFilePendingPtr& file, bool on, bool optionHeld) {
  if (pendinglist::applyRemoveProfanities(ad_.filesPending(), file, on, optionHeld))
    reloadLater(this, model_.get(), true, file);
}

// --- Selection, custom words, drops -----------------------------------------------------------

pendinglist::SelectionLayout IntakeController::selectionChanged(double customWordsSectionHeight) {
  const QList<int> selected = view_ ? view_->selectedRows() : QList<int>{};
  pendinglist::SelectionLayout layout =
      pendinglist::selectionLayout(ad_.filesPending(), selected, customWordsSectionHeight);
  // These words are the baseline handed to syncCustomWordsToSelectedFiles along with the field's
  // contents. A stale layout must not replace them, or the next sync would work from words the
  // field did not show.
  if (!layout.stale) customWordsShown_ = layout.customWords;
  return layout;
}

void IntakeController::syncCustomWordsToSelectedFiles(const QStringList& fieldWords) {
  if (!view_) return;
  customwords::syncToSelectedFiles(ad_.filesPending(), view_->selectedRows(), fieldWords, customWordsShown_);
}

pendinglist::DropDecision IntakeController::validateDrop(const pendinglist::DropProposal& proposal) {
  const pendinglist::DropDecision decision =
      pendinglist::validateDrop(proposal, gateState(), static_cast<qsizetype>(ad_.filesPending().size()));
  if (decision.showCount && view_) view_->showActionCount(decision.countText);
  return decision;
}

void IntakeController::acceptRowDrop(const QList<int>& dragged, int row) {
  // The moves are worked out once from the dropped rows and must be applied in the order given,
  // since each one shifts the positions of other rows.
  for (const auto& [from, to] : pendinglist::rowMoves(dragged, row)) model_->moveFile(from, to);
  refreshBusyErrorStatus();
}

void IntakeController::acceptFileDrop(const QList<QUrl>& mediaUrls, int row) {
  if (ad_.droppedXMLDoc()) return;
  // In an empty list the drop row has no meaning, so the files are appended. The rows appear
  // later, once the batch has been probed.
  addFilesData(createFileDataFromURLs(mediaUrls), ad_.filesPending().empty() ? -1 : row);
  if (view_) view_->showActionButtons();
}

void IntakeController::acceptEditorLibraryDrop(const librarydrop::Pasteboard& pasteboard) {
  if (!pendinglist::importAllowed(gateState())) return;
  // The size is checked before the signal, so an oversized library is logged and does not reach
  // the receivers.
  if (!pasteboard.withinLimit()) {
    qInfo() << "a dropped library larger than" << librarydrop::kMaximumLibraryBytes << "bytes is not read";
    return;
  }
  emit editorLibraryDropped(pasteboard);
  if (view_) view_->showActionButtons();
}

void IntakeController::renamePendingFile(const QBFilePendingPtr& file, const QString& name) {
  // A rejected name leaves the file as it was, and no row is redrawn.
  if (!file || !pendinglist::isSafeFileName(name)) return;
  file->setName(name);
  model_->fileChanged(file);
}
