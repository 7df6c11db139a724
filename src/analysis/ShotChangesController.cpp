/*
 * Runs shot-change detection for the open file and applies the user's edits to the list of cut
 * frames that AppState holds. Detection starts either with a progress sheet of its own or with
 * callbacks from the caller, and both ways make their detector the current one in AppState. An
 * edit copies the list without the marker, changes it, then stores, saves and redraws it through
 * applyFrames. It also registers its inverse for undo, and adding or moving may offer to fix
 * captions whose timing the edit made illegal. Host, managers and undo are optional: without one,
 * its step is left out.
 */
#include "ShotChangesController.h"

#include "analysis/QBShotChangeDetector.h"
#include "analysis/ShotChangesHost.h"
#include "state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "timeline/QBTimelineManager.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <unordered_set>

Q_DECLARE_LOGGING_CATEGORY(lcShotChanges)

using shotchange::kErrorCancelled;

namespace {

constexpr qint64 kMarker = QBShotChangeDetector::kNoShotChangesMarker;

// The frames of the open file without the no-shot-changes marker.
std::vector<qint64> realFrames(const AppState& state) {
  // A missing list, an empty one and one holding only the marker all come out empty. The result is
  // a copy, and the edits that use it rely on it being in ascending order.
  std::vector<qint64> frames = state.shotChangeFrames().value_or(std::vector<qint64>{});
  std::erase(frames, kMarker);
  return frames;
}

bool contains(const std::vector<qint64>& sorted, qint64 frame) {
  return std::binary_search(sorted.begin(), sorted.end(), frame);
}

// A hand edit never leaves the list empty: empty reads as "not detected yet", and the store keeps
// the marker for it, so detection would bring back every cut the user deleted.
std::vector<qint64> markedWhenEmpty(std::vector<qint64> frames) {
  if (frames.empty()) frames.push_back(kMarker);
  return frames;
}

// Both domain and code must match, so a media error that happens to have the same number is not
// taken for a cancel.
bool isCancel(const std::optional<shotchange::ShotChangeError>& error) {
  return error && error->isDetectorError(kErrorCancelled);
}

}  // namespace

ShotChangesController::ShotChangesController(AppState& ad, QObject* parent)
    : QObject(parent), ad_(ad), mediaSource_([](const QBFilePtr& file) {
        // A null file passes through as null media.
        return shotchange::makeShotChangeMedia(file ? file->asset() : nullptr);
      }) {}

// --- Detection ---

std::shared_ptr<QBShotChangeDetector> ShotChangesController::makeRunningDetector() {
  // The old run is cancelled before it is replaced. Its completion may still arrive later, which
  // is why completeCaptionedFileDetection compares detectors before it touches anything but the
  // sheet.
  if (const std::shared_ptr<QBShotChangeDetector> running = ad_.shotChangeDetector()) running->cancel();
  auto detector = std::make_shared<QBShotChangeDetector>(ad_);
  ad_.setShotChangeDetector(detector);
  return detector;
}

void ShotChangesController::detectMissingShotChangesForCaptionedFile() {
  const QBFilePtr file = ad_.currentFile();
  // A list with only the marker is not empty, so a file found to have no cuts is not searched
  // again.
  if (!file || (ad_.shotChangeFrames() && !ad_.shotChangeFrames()->empty())) return;
  // A file whose detection failed is not tried again from here, which would bring the failure
  // alert back each time.
  if (!ad_.captionPages() || ad_.captionPages()->empty() || file->shotChangeDetectionFailed()) return;

  const std::shared_ptr<QBShotChangeDetector> detector = makeRunningDetector();
  qCInfo(lcShotChanges).noquote()
      << QStringLiteral("shot changes cache miss for captioned file %1, running detection").arg(file->uuid());
  // Held weakly so that neither the sheet's cancel handler nor the completion keeps the detector
  // alive.
  const std::weak_ptr<QBShotChangeDetector> weak = detector;
  // Cancelling only tells the detector; the cleanup follows when the run completes. Without a host
  // the number is 0, which no sheet has, and the calls that use it are skipped.
  const int sheet = s_.host ? s_.host->openShotChangeDetectionSheet([weak] {
    if (const std::shared_ptr<QBShotChangeDetector> cancelled = weak.lock()) cancelled->cancel();
  })
                            : 0;
  QPointer<ShotChangesController> self(this);
  detector->detectShotChangesInMedia(
      mediaSource_(file),
      [self, sheet](double value) {
        // The detector reports a fraction and the sheet takes a percentage: 0.42 becomes 42.
        if (self && self->s_.host) self->s_.host->setShotChangeDetectionProgress(sheet, value * 100);
      },
      nullptr,
      [self, weak, sheet](const std::optional<std::vector<qint64>>&, const std::optional<Error>& error) {
        // Once more through the main queue, so that the sheet ends after any progress queued
        // before the completion.
        if (!self) return;
        MainQueue::post(self.data(), [self, weak, sheet, error] {
          if (self) self->completeCaptionedFileDetection(weak.lock(), sheet, error);
        });
      });
}

void ShotChangesController::completeCaptionedFileDetection(const std::shared_ptr<QBShotChangeDetector>& detector,
                                                           int sheet,
                                                           const std::optional<Error>& error) {
  // Comes before the check below because the sheet belongs to this run even when the run is no
  // longer the current one.
  if (s_.host) s_.host->endShotChangeDetectionSheet(sheet, ShotChangesHost::kSheetEndedByCompletion);
  // A run replaced by another, or by opening a file, completes as cancelled: it only ends its sheet.
  if (!detector || ad_.shotChangeDetector() != detector) return;

  if (!error) {
    // The detector has set the list; a computer that only views keeps it without writing it.
    if (!ad_.isViewingOnly()) emit saveShotChangesRequested();
    recalculateCaptionReadingSpeeds();
  } else if (!isCancel(error)) {
    qCInfo(lcShotChanges).noquote() << QStringLiteral("shot change detection failed: %1").arg(error->message);
    // Both ways into detection check this flag before they start a run.
    if (const QBFilePtr& file = ad_.currentFile()) file->setShotChangeDetectionFailed(true);
    if (s_.host) s_.host->showShotChangeDetectionFailedAlert();
  }
  // Reached after success, failure and cancel alike. The items are rebuilt only in the two modes
  // tested here and while the timeline is not hidden; without a host it counts as shown.
  const bool timelineMode = ad_.currentMode() == QBViewingModeTranscript || ad_.currentMode() == QBViewingModeCaptions;
  if (timelineMode && s_.timelineManager && !(s_.host && s_.host->isTimelineHidden())) {
    s_.timelineManager->reloadTimelineItems();
  }
  // Done last, since the check above needs the detector to be the current one. The caller's
  // temporary pointer keeps it alive until this method returns.
  ad_.setShotChangeDetector(nullptr);
}

void ShotChangesController::recalculateCaptionReadingSpeeds() {
  if (!ad_.captionPages()) return;
  // Pages first: the manager's statistics and indicators are refreshed once every page has its new
  // speed.
  for (const QBCaptionPagePtr& page : *ad_.captionPages()) page->calculateReadingSpeed();
  if (s_.captionsManager) {
    s_.captionsManager->recalculateCaptionStats();
    s_.captionsManager->updateWordMoveIndicators();
  }
}

// Only Started hands the callbacks to a detector. For NotNeeded and Failed the completion is not
// called, so the caller has to go on by itself.
ShotChangesController::FirstEntryDetection ShotChangesController::detectShotChangesForFirstCaptionEntry(
    ProgressBlock progress, StatusBlock status,
    CompletionBlock completion) {
  const QBFilePtr file = ad_.currentFile();
  if (!file || (ad_.shotChangeFrames() && !ad_.shotChangeFrames()->empty())) return FirstEntryDetection::NotNeeded;
  if (file->shotChangeDetectionFailed()) return FirstEntryDetection::Failed;

  // From here the list exists but is empty. The check above still reads that as not detected, so a
  // run that ends early does not count as done.
  ad_.setShotChangeFrames(std::vector<qint64>{});
  const std::shared_ptr<QBShotChangeDetector> detector = makeRunningDetector();
  qCInfo(lcShotChanges).noquote()
      << QStringLiteral("shot changes cache miss while entering captions for file %1, running detection").arg(file->uuid());
  QPointer<ShotChangesController> self(this);
  detector->detectShotChangesInMedia(
      mediaSource_(file), std::move(progress), std::move(status),
      [self, completion = std::move(completion)](const std::optional<std::vector<qint64>>& cutFrames,
                                                 const std::optional<Error>& error) {
        // The controller may be gone by now, so its own work depends on `self`, while the caller's
        // completion runs in any case, after the save request and the failed flag.
        if (self && !error) {
          if (!self->ad_.isViewingOnly()) emit self->saveShotChangesRequested();
        } else if (self && !isCancel(error)) {
          qCInfo(lcShotChanges).noquote() << QStringLiteral("shot change detection failed: %1").arg(error->message);
          if (const QBFilePtr& open = self->ad_.currentFile()) open->setShotChangeDetectionFailed(true);
        }
        if (completion) completion(cutFrames, error);
      });
  return FirstEntryDetection::Started;
}

// --- Hand edits ---

bool ShotChangesController::handEditsAllowed() const { return !ad_.isViewingOnly(); }

// Without an undo manager nothing is ever a replay, and edits behave as made by hand.
bool ShotChangesController::isReplaying() const {
  return s_.undoManager && (s_.undoManager->isUndoing() || s_.undoManager->isRedoing());
}

std::vector<QBCaptionPagePtr> ShotChangesController::illegalPages() const {
  return s_.captionsManager ? s_.captionsManager->captionPagesWithIllegalShotChangeEdges()
                            : std::vector<QBCaptionPagePtr>{};
}

// The state is set first so that it already holds the new list when the save request is handled
// and the lines are redrawn. `frames` must be ascending and, to keep the file marked as detected,
// not empty.
void ShotChangesController::applyFrames(std::vector<qint64> frames) {
  ad_.setShotChangeFrames(std::move(frames));
  emit saveShotChangesRequested();
  if (s_.timelineManager) s_.timelineManager->reloadShotChangeLines();
}

void ShotChangesController::showFrameWhenReplaying(qint64 frame) {
  // Undo and redo show the change they make instead of offering the timing fix.
  if (!isReplaying() || !s_.host) return;
  const MediaTime time = ad_.convertFramesToCMTime(frame);
  // A frame that does not convert to a valid time leaves the player where it is.
  if (time.isValid()) s_.host->seekPlayerToTime(time);
}

// Inserts in order: adding 180 to 100, 250 finds 250 as the first frame not below it and gives
// 100, 180, 250. A frame already present returns early, with no save and no undo step. A marker is
// dropped on the way, so a marker-only list plus 40 becomes just 40.
void ShotChangesController::addShotChangeAtFrame(qint64 frame) {
  if (frame < 0 || !handEditsAllowed()) return;
  std::vector<qint64> frames = realFrames(ad_);
  const auto at = std::lower_bound(frames.begin(), frames.end(), frame);
  if (at != frames.end() && *at == frame) return;
  // Has to be taken before the list changes; afterwards, pages that were illegal already could not
  // be told from those this edit made illegal.
  const std::vector<QBCaptionPagePtr> previouslyIllegal = illegalPages();
  frames.insert(at, frame);
  applyFrames(std::move(frames));
  showFrameWhenReplaying(frame);
  if (s_.undoManager) {
    const UndoGroup group(s_.undoManager, tr("Add Shot Change"));
    // The inverse is the ordinary delete, which registers an add in its turn, so undo and redo
    // keep feeding each other. It also checks again that edits are allowed at that moment.
    s_.undoManager->registerUndo(this, [this, frame] { deleteShotChangeAtFrame(frame); });
  }
  offerShotChangeTimingFixWithPreviouslyIllegal(previouslyIllegal);
}

void ShotChangesController::deleteShotChangeAtFrame(qint64 frame) {
  if (frame < 0 || !handEditsAllowed()) return;
  std::vector<qint64> frames = realFrames(ad_);
  const auto at = std::lower_bound(frames.begin(), frames.end(), frame);
  // A frame that is not in the list changes nothing and registers nothing, so undo never adds a
  // cut that was not there.
  if (at == frames.end() || *at != frame) return;
  frames.erase(at);
  // Deleting the last real cut, say 180 from a list of only 180, stores the marker alone.
  applyFrames(markedWhenEmpty(std::move(frames)));
  // Zones and popover may still be showing for the line that has just been removed.
  hideShotChangeExclusionZones();
  dismissShotChangePopover();
  showFrameWhenReplaying(frame);
  if (s_.undoManager) {
    const UndoGroup group(s_.undoManager, tr("Delete Shot Change"));
    s_.undoManager->registerUndo(this, [this, frame] { addShotChangeAtFrame(frame); });
  }
}

// Moving 100 to 180 in 100, 250 gives 180, 250, and the reverse move undoes it. Moving 100 to 250
// merges the two into 250 alone; a reverse move would give only 100, so that case restores the
// saved list. A source that is not in the list still puts the target in, and is undone by
// restoring as well.
void ShotChangesController::moveShotChangeFromFrame(qint64 fromFrame, qint64 toFrame) {
  if (fromFrame == toFrame || fromFrame < 0 || toFrame < 0 || !handEditsAllowed()) return;
  // Kept with its marker, and marked if it was empty, because undo may store this list as it is.
  const std::vector<qint64> before = markedWhenEmpty(ad_.shotChangeFrames().value_or(std::vector<qint64>{}));
  const std::vector<QBCaptionPagePtr> previouslyIllegal = illegalPages();
  std::vector<qint64> frames = realFrames(ad_);
  const bool hadFrom = std::erase(frames, fromFrame) > 0;
  const bool hadTo = contains(frames, toFrame);
  if (!hadTo) frames.insert(std::lower_bound(frames.begin(), frames.end(), toFrame), toFrame);
  // Copied before `frames` is moved away. It always contains toFrame, so it needs no marker.
  const std::vector<qint64> after = frames;
  applyFrames(std::move(frames));
  showFrameWhenReplaying(toFrame);
  if (s_.undoManager) {
    const UndoGroup group(s_.undoManager, tr("Move Shot Change"));
    if (hadFrom && !hadTo) {
      s_.undoManager->registerUndo(this, [this, fromFrame, toFrame] { moveShotChangeFromFrame(toFrame, fromFrame); });
    } else {
      // The reverse move would lose the shot change that stood at the target (or add one where
      // none stood): undo puts the exact list back.
      s_.undoManager->registerUndo(this, [this, before, fromFrame, after, toFrame] {
        restoreFrames(before, fromFrame, after, toFrame);
      });
    }
  }
  offerShotChangeTimingFixWithPreviouslyIllegal(previouslyIllegal);
}

// Puts back one whole list and registers the other, swapping the two pairs each time: undo applies
// `before` and leaves `after` for redo, and the reverse. The frame beside each list is where the
// player goes when that list is shown.
void ShotChangesController::restoreFrames(std::vector<qint64> frames, qint64 frame, std::vector<qint64> inverse,
                                          qint64 inverseFrame) {
  if (!handEditsAllowed()) return;
  applyFrames(frames);
  showFrameWhenReplaying(frame);
  if (s_.undoManager) {
    const UndoGroup group(s_.undoManager, tr("Move Shot Change"));
    s_.undoManager->registerUndo(this, [this, inverse, inverseFrame, frames, frame] {
      restoreFrames(inverse, inverseFrame, frames, frame);
    });
  }
}

// --- The line views' requests ---

void ShotChangesController::showShotChangeExclusionZonesForFrame(qint64 frame) {
  if (s_.timelineManager) s_.timelineManager->showExclusionZonesForShotChangeAtFrame(frame);
}

void ShotChangesController::hideShotChangeExclusionZones() {
  if (!s_.timelineManager) return;
  // The hover state is cleared along with the zones, so that a line which has gone does not remain
  // marked as hovered.
  s_.timelineManager->setShotChangeLineHovered(false);
  s_.timelineManager->hideContextualShotExclusionZonesForced();
}

void ShotChangesController::showShotChangePopoverForFrame(qint64 frame, QObject* lineView) {
  if (s_.timelineManager) s_.timelineManager->showShotChangePopoverFromView(lineView, frame);
}

void ShotChangesController::updateShotChangePopoverForFrame(qint64 frame) {
  if (s_.timelineManager) s_.timelineManager->updateShotChangePopoverForFrame(frame);
}

void ShotChangesController::dismissShotChangePopover() {
  if (s_.timelineManager) s_.timelineManager->dismissShotChangePopover();
}

// --- The timing fix ---

void ShotChangesController::offerShotChangeTimingFixWithPreviouslyIllegal(
    const std::vector<QBCaptionPagePtr>& previouslyIllegal) {
  // Undo and redo must not offer a fix: they bring back earlier edits, and a fix has its own undo
  // step.
  if (isReplaying() || !ad_.captionPages() || ad_.captionPages()->empty() || !s_.host) return;
  std::unordered_set<const QBCaptionPage*> before;
  for (const QBCaptionPagePtr& page : previouslyIllegal) before.insert(page.get());
  std::vector<QBCaptionPagePtr> newlyIllegal = illegalPages();
  // Only pages this edit made illegal are offered, compared by object: with A illegal before and A
  // and B now, only B remains. With none left, no alert is shown.
  std::erase_if(newlyIllegal, [&](const QBCaptionPagePtr& page) { return before.count(page.get()) != 0; });
  if (newlyIllegal.empty()) return;
  QPointer<ShotChangesController> self(this);
  // The alert does not block, so the answer may come after the controller is gone. The pages are
  // those found now, not looked up again on the click.
  s_.host->showShotChangeTimingFixAlert([self, newlyIllegal] {
    if (self) self->fixShotChangeTiming(newlyIllegal);
  });
}

void ShotChangesController::fixShotChangeTiming(const std::vector<QBCaptionPagePtr>& pages) {
  if (!s_.captionsManager) return;
  std::vector<PageFrames> before;
  before.reserve(pages.size());
  // The old edges must be noted before the manager moves them, both to see what changed and to
  // undo it.
  for (const QBCaptionPagePtr& page : pages) before.push_back({page, page->startFrame(), page->endFrame()});
  s_.captionsManager->fixShotChangeTimingForPages(pages);

  // The engine changes the pages in memory only: what it moved is saved here, and undone as a step
  // of its own, so that the next load keeps the fix and undo takes back the fix before the edit.
  std::erase_if(before, [](const PageFrames& f) {
    // Drops pages the fix left alone: one going from 100-150 to 102-150 stays with its old
    // 100-150, while one still at 200-240 is removed.
    return f.page->startFrame() == f.startFrame && f.page->endFrame() == f.endFrame;
  });
  // Nothing moved, so nothing is saved and undo gets no step without effect.
  if (before.empty()) return;
  saveCaptionPages(before);
  if (s_.undoManager) {
    const UndoGroup group(s_.undoManager, tr("Fix Caption Timing"));
    s_.undoManager->registerUndo(this, [this, before] { restoreCaptionPageFrames(before); });
  }
}

void ShotChangesController::restoreCaptionPageFrames(const std::vector<PageFrames>& frames) {
  if (!handEditsAllowed()) return;
  std::vector<PageFrames> inverse;
  inverse.reserve(frames.size());
  for (const PageFrames& f : frames) {
    // The current edges are read before they are overwritten; they are what the next undo or redo
    // puts back.
    inverse.push_back({f.page, f.page->startFrame(), f.page->endFrame()});
    f.page->setStartFrame(f.startFrame);
    f.page->setEndFrame(f.endFrame);
  }
  // The pages already carry the restored edges here, so this writes the same state that is on
  // screen after the reload below.
  saveCaptionPages(frames);
  if (s_.undoManager) s_.undoManager->registerUndo(this, [this, inverse] { restoreCaptionPageFrames(inverse); });
  if (s_.captionsManager) {
    if (CaptionEditingController* editing = s_.captionsManager->captionEditing()) editing->reloadTimelineItems();
    s_.captionsManager->displayCaptionPageAtTime(s_.captionsManager->playerCurrentTime(), true);
  }
}

// Uses only the page pointers, not the recorded edges: the pages are passed on as they now stand,
// so they must be changed before this call. Without an editing controller nothing is saved.
void ShotChangesController::saveCaptionPages(const std::vector<PageFrames>& frames) {
  CaptionEditingController* editing = s_.captionsManager ? s_.captionsManager->captionEditing() : nullptr;
  if (!editing) return;
  std::vector<QBCaptionPagePtr> pages;
  pages.reserve(frames.size());
  for (const PageFrames& f : frames) pages.push_back(f.page);
  editing->saveUpdatedCaptionPages(pages);
}

#include "moc_ShotChangesController.cpp"
