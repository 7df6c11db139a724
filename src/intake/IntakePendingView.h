#pragma once

#include "intake/PendingListRules.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

// What the pending-files list's widgets do for the intake controller. The controller decides; the
// view shows, asks the user and reports the selection. Every call comes on the main thread.
class IntakePendingView {
 public:
  virtual ~IntakePendingView() = default;

  // refreshPendingView: the table reloads, the remove button disables, heights, instructions,
  // resend and add buttons (the empty-list look when the list is empty).
  virtual void showPendingViewState(const pendinglist::PendingViewState& state) = 0;
  // refreshBusyErrorStatus: row spinners of finished files stop (the files' audioError and
  // isGeneratingWaveforms are already set), the bar's spinner, the error button, Transcribe.
  virtual void showBusyErrorStatus(const pendinglist::BusyErrorStatus& status) = 0;
  // updateTableViewState.
  virtual void showTableViewState(const pendinglist::TableViewState& state) = 0;

  virtual QList<int> selectedRows() const = 0;
  virtual void clearSelection() = 0;
  // The submission: the audio panel cleared and hidden, its area 40 high, rows deselected.
  virtual void collapseAudioPanelForSubmission() = 0;
  // The label that says no file is selected fades out.
  virtual void hideNoFilesSelectedLabel() = 0;

  // The custom-words field has the focus; endCustomWordsEditing takes it away (which tokenizes and
  // syncs through the controller before returning).
  virtual bool customWordsFieldHasFocus() const = 0;
  virtual void endCustomWordsEditing() = 0;

  // Window-modal sheets; `done(true)` for the first button.
  virtual void askToTranscribe(const pendinglist::ConfirmationTexts& texts, std::function<void(bool)> done) = 0;
  virtual void askToRemove(pendinglist::RemoveAction action, std::function<void(bool)> done) = 0;
  // The open panel for audio and movie files; `done` with the chosen files (none on Cancel).
  virtual void chooseFilesToAdd(std::function<void(const QList<QUrl>&)> done) = 0;

  virtual void setResendButtonEnabled(bool enabled) = 0;
  // The drop count / the buttons.
  virtual void showActionCount(const QString& text) = 0;
  virtual void showActionButtons() = 0;
};

// The alert texts of removal.
namespace pendinglist {
struct AlertTexts {
  QString message;
  QString informative;
  QString confirmButton;
};
AlertTexts removeAlertTexts(RemoveAction action);
}  // namespace pendinglist
