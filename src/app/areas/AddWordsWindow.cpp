/*
 * Runs the popover for typing words into a selected stretch of the timeline. present() opens a
 * session for the frame range, fills the popover's speaker menu from it, and places the popover
 * over the selection. The content's callbacks lead back here: a speaker change goes to the
 * session, Add goes through add(), and Cancel goes to close(). The open-popover flag in AppState
 * is shared with other caption editors, so it is tested before opening, set as the popover shows
 * and cleared in close().
 */
#include "AddWordsWindow.h"

#include "app/MainWindow.h"
#include "captions/QBEditorPopover.h"
#include "model/QBSpeaker.h"
#include "state/AppState.h"
#include "timeline/AddWordsSession.h"
#include "timeline/QBAddWordsPopoverViewController.h"
#include "timeline/QBTimeline.h"
#include "timeline/QBTimelineManager.h"
#include "timeline/TimelineGeometry.h"

AddWordsWindow::AddWordsWindow(MainWindow& window, QBTimelineManager& manager, AppState& state,
                               SpeakersController& speakers, AlertFactory makeAlert)
    : window_(window),
      manager_(manager),
      state_(state),
      session_(std::make_unique<AddWordsSession>(state, speakers)),
      makeAlert_(std::move(makeAlert)) {}

// The popover's parent is the main window, so it could outlive this object and is deleted here.
// didClose goes first because its lambda captures this and would reach into the session during
// destruction.
AddWordsWindow::~AddWordsWindow() {
  if (popover_) {
    popover_->didClose = nullptr;
    delete popover_;
  }
}

QBAddWordsPopoverViewController* AddWordsWindow::content() const {
  return popover_ ? qobject_cast<QBAddWordsPopoverViewController*>(popover_->content()) : nullptr;
}

// The frame range is half-open, and pointsPerFrame is the timeline's scale at the time of the
// call, used only to place the popover.
void AddWordsWindow::present(qint64 startFrame, qint64 endFrame, double pointsPerFrame) {
  // One editor popover at a time.
  if (popover_ || state_.captionEditorPopoverOpen()) {
    // No popover will open whose closing could drop this selection, so it is dropped here.
    manager_.clearAddWordsSelection();
    return;
  }
  // The session must have its range before it is asked for speaker items and for the speakers
  // before and after.
  session_->open(startFrame, endFrame);
  auto* popover = new QBEditorPopover(&window_);
  auto* content = new QBAddWordsPopoverViewController;
  popover->setContent(content);
  const QList<addwords::SpeakerItem> items = session_->speakerItems(
      {tr("New Speaker"), tr("Lyrics"), tr("Previous Speaker (%1)"), tr("Next Speaker (%1)")});
  content->reloadSpeakerPopup(items, addwords::initialSelectionIndex(items, session_->previousSpeaker(),
                                                                       session_->nextSpeaker()));
  content->onCancel = [this] { close(); };
  content->onSpeakerSelectionChanged = [this](int tag, const QBSpeakerPtr&) { session_->speakerSelectionChanged(tag); };
  content->onAdd = [this](const QString& text, int tag, const QBSpeakerPtr& speaker) { add(text, tag, speaker); };

  // Above the selection's band: from the timeline's coordinates (y up) to the screen.
  QBTimeline* timeline = window_.timeline();
  const QPointF topLeft = timeline->widgetPointForTimelinePoint(
      QPointF(double(startFrame) * pointsPerFrame, timelinegeometry::addWordsBandTopY));
  const QPoint global = timeline->mapToGlobal(topLeft.toPoint());
  // Frames 100 to 150 at 2 points per frame give x 200 and width 100. A short stretch at a small
  // scale, such as 10 frames at 0.05, truncates to 0 and is raised to 1 so the anchor is never
  // empty.
  const int width = std::max(1, int(double(endFrame - startFrame) * pointsPerFrame));
  popover->setAnchor(QRect(global, QSize(width, int(timelinegeometry::wordViewHeight))));
  popover->applyPopoverWidth(QBAddWordsPopoverViewController::kWidth);
  // Both hooks are set before present(), so they are in place when the popover appears.
  popover->willShow = [this] { state_.setCaptionEditorPopoverOpen(true); };
  popover->didClose = [this] {
    session_->close();
    manager_.clearAddWordsSelection();
  };
  popover_ = popover;
  popover->present();
  content->focusTextField();
}

void AddWordsWindow::add(const QString& text, int tag, const QBSpeakerPtr& speaker) {
  switch (session_->add(text, tag, speaker)) {
    case AddWordsSession::AddResult::TooShort: {
      // The popover and its text stay for the user to shorten the text or widen the selection.
      QMessageBox* alert = makeAlert_ ? makeAlert_(QMessageBox::Critical, QStringLiteral("cannotAddWordsAlert"),
                                                   tr("Cannot Add Words"),
                                                   tr("Minimum word duration can't be met. Enter fewer words or "
                                                      "extend the timeline selection."))
                                      : nullptr;
      // Without an alert factory the refusal is silent, but the popover still stays open.
      if (alert) alert->open();
      return;
    }
    case AddWordsSession::AddResult::Added:
    case AddWordsSession::AddResult::NoWords:
    case AddWordsSession::AddResult::Refused:
      close();
      return;
  }
}

// Clears the shared flag and asks the popover to go; ending the session and dropping the selection
// are left to didClose.
void AddWordsWindow::close() {
  state_.setCaptionEditorPopoverOpen(false);
  if (popover_) popover_->dismiss();
}
