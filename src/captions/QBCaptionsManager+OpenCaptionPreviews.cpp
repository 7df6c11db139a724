// The loop previews of open captions: the template hover preview and the animation preview, and
// the loop they share (its bounds, the seek to its start, the playback tick and the stop).
#include "captions/CaptionDisplayView.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/OpenCaptionPreviewLoop.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "platform/system/UserDefaults.h"

#include <QMetaObject>

// ---------------------------------------------------------------------------------------------
// The style preview

void QBCaptionsManager::previewOpenCaptionTemplate(const QBOpenCaptionTemplatePtr& style) {
  const QBCaptionPagePtr page = currentCaptionPage_;
  // The preview is baked for one page, so it needs the engine and a current page with a uuid and
  // lines; without them nothing changes.
  if (!style || !openLayoutEngine_ || !page || page->uuid().isEmpty() || page->captionLines().isEmpty()) return;
  // The pending flag is set only after a successful bake. It stays up until the template is
  // applied or restored, or the preview is ended or dropped.
  if (!openLayoutEngine_->bakeStylePreviewOfCaptionPage(page, style)) return;
  ad_.setOpenCaptionTemplatePreviewPending(true);
  // Not forced: a forced display would drop the page's bake, the preview itself.
  displayCaptionPageAtTime(playerCurrentTime(), false);
}

// Forgets the preview marks but does not touch the file's template; the forced redisplay draws
// whichever template is in force.
void QBCaptionsManager::endOpenCaptionTemplatePreview() {
  ad_.setOpenCaptionTemplatePreviewPending(false);
  ad_.setOpenCaptionTemplateBeforePreview(nullptr);
  invalidateOpenCaptionBakes();
  redisplayCaptionAtPlayerTime();
}

// ---------------------------------------------------------------------------------------------
// The hover preview

std::vector<QBWordPtr> QBCaptionsManager::hoverPreviewWindowWordsAroundTime(const MediaTime& time) {
  if (sourceWords().empty()) prepareCaptionSourceWordsForLayout();
  const std::vector<QBWordPtr>& words = sourceWords();
  // Fractions of a millisecond are cut off, so 1.2345 s becomes 1234, and an invalid time counts
  // as 0.
  const int64_t ms = time.isValid() ? int64_t(time.seconds() * 1000) : 0;
  const auto [from, to] = previewloop::windowWordRange(words, ms);
  // The range is half open: from 4 to 9 copies words 4 to 8.
  return std::vector<QBWordPtr>(words.begin() + long(from), words.begin() + long(to));
}

// The first hover saves the position, the mute state and the words around that position. Moving on
// to another template while the preview is up reuses them, so each template is shown on the same
// words and the saved position never becomes one inside the loop.
void QBCaptionsManager::showOpenCaptionTemplateHoverPreview(const QBOpenCaptionTemplatePtr& hovered) {
  if (!hovered || !isCaptionTypeOpen()) return;
  if (!openCaptionHoverPreviewTemplate_) {
    // While a restoring seek is in flight the saved time is the position it restores, not the
    // position of the loop that was just left.
    if (!previewSeeking_) previewSavedTime_ = playerCurrentTime();
    // Must be read before startPreviewLoopFrom mutes the player. It also holds during a restoring
    // seek, because the stop puts the mute state back before it seeks.
    previewSavedMuted_ = displayPlayer_ && displayPlayer_->isMuted();
    hoverPreviewWindowWords_ = hoverPreviewWindowWordsAroundTime(previewSavedTime_);
  }
  setOpenCaptionPreviewLabelShown(true);
  // Set before the loop bounds are looked up, since hoverPreviewLoopAroundTime picks its pages by
  // whether this is set.
  openCaptionHoverPreviewTemplate_ = hovered;
  if (openLayoutEngine_) openLayoutEngine_->layOutHoverPreviewPages(hovered, hoverPreviewWindowWords_);
  resetCaptionFastHighlightTiming();
  invalidateOpenCaptionBakes();
  MediaTime start, end;
  if (hoverPreviewLoopAroundTime(previewSavedTime_, start, end)) {
    startPreviewLoopFrom(start, end);
  } else {
    redisplayCaptionAtPlayerTime();
  }
}

// Whether a preview was up is noted first, because the reset below erases it. The cleanup runs in
// either case; only the redisplay depends on it.
void QBCaptionsManager::endHoverPreview(bool redisplays) {
  const bool wasUp = openCaptionHoverPreviewTemplate_ != nullptr;
  stopOpenCaptionHoverPreviewPlaybackRestoringPosition(true);
  setOpenCaptionPreviewLabelShown(false);
  openCaptionHoverPreviewTemplate_.reset();
  resetCaptionFastHighlightTiming();
  hoverPreviewWindowWords_.clear();
  if (openLayoutEngine_) openLayoutEngine_->dropHoverPreviewPages();
  if (!wasUp || !redisplays) return;
  invalidateOpenCaptionBakes();
  // A restoring seek in flight redisplays when it completes.
  if (!previewSeeking_) redisplayCaptionAtPlayerTime();
}

void QBCaptionsManager::hideOpenCaptionTemplateHoverPreview() { endHoverPreview(true); }

// The apply that follows draws the caption itself, so none is redisplayed here, though the
// position is still restored.
void QBCaptionsManager::dropOpenCaptionTemplateHoverPreviewForApply() { endHoverPreview(false); }

// ---------------------------------------------------------------------------------------------
// The animation preview

void QBCaptionsManager::openCaptionAnimationPreviewFieldActionIsMidDrag(bool midDrag) {
  if (!midDrag) {
    // After the calling handler has applied its change.
    cancelOpenCaptionAnimationPreviewShowRequest();
    animationPreviewShowRequest_ = MainQueue::post(this, [this] { showOpenCaptionAnimationPreview(); });
    return;
  }
  // During a drag a running loop is only paused. The end of the drag posts a single show request
  // in place of any waiting one, and that restarts the loop with the final values.
  if (openCaptionAnimationPreviewUp_ && previewLooping_ && displayPlayer_) displayPlayer_->setRate(0);
}

// The hover preview has precedence. The checks for running playback and for the user's default
// apply only to the first show; once the preview is up, a further call keeps the saved position
// and restarts the loop.
void QBCaptionsManager::showOpenCaptionAnimationPreview() {
  if (!isCaptionTypeOpen() || openCaptionHoverPreviewTemplate_) return;
  if (!openCaptionAnimationPreviewUp_) {
    if (playerRate() != 0) return;
    if (!defaults_.boolForKey(QString::fromLatin1(DefaultsKeys::QBAutoPreviewAfterAnimationChange))) return;
    openCaptionAnimationPreviewUp_ = true;
    previewSavedTime_ = playerCurrentTime();
    previewSavedMuted_ = displayPlayer_ && displayPlayer_->isMuted();
    setOpenCaptionPreviewLabelShown(true);
  }
  startOpenCaptionAnimationPreviewLoop();
}

// The bounds are found anew around the saved position, not the player's, which is somewhere inside
// the old loop.
void QBCaptionsManager::startOpenCaptionAnimationPreviewLoop() {
  if (!openCaptionAnimationPreviewUp_) return;
  MediaTime start, end;
  if (hoverPreviewLoopAroundTime(previewSavedTime_, start, end)) startPreviewLoopFrom(start, end);
}

void QBCaptionsManager::hideOpenCaptionAnimationPreviewRestoringPosition(bool restoringPosition,
                                                                         std::function<void()> completion) {
  if (!openCaptionAnimationPreviewUp_) {
    if (completion) completion();
    return;
  }
  openCaptionAnimationPreviewUp_ = false;
  cancelOpenCaptionAnimationPreviewShowRequest();
  // Stored before the stop, because the completion of the restoring seek looks for it in this
  // member.
  animationPreviewRestoreCompletion_ = std::move(completion);
  stopOpenCaptionHoverPreviewPlaybackRestoringPosition(restoringPosition);
  setOpenCaptionPreviewLabelShown(false);
  // Otherwise the restoring seek's completion runs it.
  if (!previewSeeking_) runOpenCaptionAnimationPreviewRestoreCompletion();
}

void QBCaptionsManager::runOpenCaptionAnimationPreviewRestoreCompletion() {
  // Taken out of the member before it is called, so that a completion which hides another preview
  // can store its own without losing it.
  std::function<void()> completion = std::move(animationPreviewRestoreCompletion_);
  animationPreviewRestoreCompletion_ = nullptr;
  if (completion) completion();
}

// ---------------------------------------------------------------------------------------------
// The loop

bool QBCaptionsManager::hoverPreviewLoopAroundTime(const MediaTime& time, MediaTime& start, MediaTime& end) {
  const bool hover = openCaptionHoverPreviewTemplate_ != nullptr;
  std::vector<QBCaptionPagePtr> hoverPages;
  if (hover && openLayoutEngine_) hoverPages = openLayoutEngine_->hoverPreviewPages().value_or(hoverPages);
  static const std::vector<QBCaptionPagePtr> kNone;
  // The hover preview loops over the engine's trial pages, the animation preview over the loaded
  // ones; if these are absent the list is empty.
  const std::vector<QBCaptionPagePtr>& pages = hover ? hoverPages : ad_.captionPages() ? *ad_.captionPages() : kNone;
  const QBFilePtr& file = ad_.currentFile();
  const std::optional<previewloop::LoopBounds> bounds = previewloop::loopBounds(
      pages, ad_.convertCMTimeToFrames(time.isValid() ? time : MediaTime::zero()), !hover, file ? file->duration() : 0);
  // Without bounds start and end stay untouched, so callers must test the result first.
  if (!bounds) return false;
  if (hover && openLayoutEngine_) openLayoutEngine_->keepHoverPreviewPages(bounds->firstPage, bounds->lastPage);
  // The bounds are in milliseconds, hence the timescale of 1000: a startMs of 2500 is 2.5 s.
  start = MediaTime::make(bounds->startMs, 1000);
  end = MediaTime::make(bounds->endMs, 1000);
  return true;
}

void QBCaptionsManager::startPreviewLoopFrom(const MediaTime& start, const MediaTime& end) {
  previewLoopStart_ = start;
  previewLoopEnd_ = end;
  previewPlaying_ = true;
  previewLooping_ = true;
  // Forgets a seek of an earlier loop or restore; the seek started below sets it again.
  previewSeeking_ = false;
  if (displayPlayer_) {
    displayPlayer_->setPlaybackStartTime(start);
    // Paused until the seek lands, so nothing plays from the old position.
    displayPlayer_->setRate(0);
    displayPlayer_->setMuted(true);
  }
  seekHoverPreviewToLoopStartAndPlay();
}

void QBCaptionsManager::seekHoverPreviewToLoopStartAndPlay() {
  if (!displayPlayer_) return;
  // A seek overtaken by a switch to another template starts nothing.
  const QBOpenCaptionTemplate* hovered = openCaptionHoverPreviewTemplate_.get();
  // Set before seeking: while it is up the tick asks for no further seek, even if the player still
  // reports a time past the end.
  previewSeeking_ = true;
  // The completion may run after the manager is destroyed; the guarded pointer is null by then.
  const QPointer<QBCaptionsManager> self(this);
  displayPlayer_->seekExactlyToTime(previewLoopStart_, [self, hovered](bool) {
    if (!self) return;
    self->previewSeeking_ = false;
    if (!self->previewLooping_ || self->openCaptionHoverPreviewTemplate_.get() != hovered) return;
    // The caption of the loop's start is put up before playback resumes, replacing the one from
    // its end.
    self->displayCaptionPageAtTime(self->previewLoopStart_, true);
    if (self->displayPlayer_) self->displayPlayer_->setRate(1.0);
  });
}

// The end itself already wraps: in a loop from 2000 to 4500 ms, a tick at 4500 or 4510 seeks back
// to 2000.
void QBCaptionsManager::tickOpenCaptionHoverPreviewPlaybackAtTime(const MediaTime& time) {
  if (previewLooping_ && !previewSeeking_ && MediaTime::compare(time, previewLoopEnd_) >= 0)
    seekHoverPreviewToLoopStartAndPlay();
}

void QBCaptionsManager::stopOpenCaptionHoverPreviewPlaybackRestoringPosition(bool restoringPosition) {
  if (!previewLooping_) return;
  // Cleared first, so a loop seek still in flight finds no loop and does not start the player
  // again.
  previewLooping_ = false;
  if (displayPlayer_) {
    displayPlayer_->setRate(0);
    displayPlayer_->setMuted(previewSavedMuted_);
  }
  // With no position to restore the preview is over at once; otherwise previewPlaying_ stays true
  // until the restoring seek has landed.
  if (!restoringPosition || !previewSavedTime_.isValid() || !displayPlayer_) {
    previewPlaying_ = false;
    return;
  }
  previewSeeking_ = true;
  const QPointer<QBCaptionsManager> self(this);
  displayPlayer_->seekExactlyToTime(previewSavedTime_, [self](bool) {
    if (!self) return;
    self->previewSeeking_ = false;
    // A loop begun meanwhile keeps playing.
    if (self->previewLooping_) return;
    self->previewPlaying_ = false;
    self->redisplayCaptionAtPlayerTime();
    // hideOpenCaptionAnimationPreviewRestoringPosition leaves its completion to this point, when
    // the position is back and the caption redrawn.
    self->runOpenCaptionAnimationPreviewRestoreCompletion();
  });
}

void QBCaptionsManager::dropOpenCaptionPreviews() {
  // The file they preview is going: no position is restored and nothing is redisplayed, and a
  // seek still in flight finds no loop to continue.
  cancelOpenCaptionAnimationPreviewShowRequest();
  openCaptionAnimationPreviewUp_ = false;
  // Discarded without being called, unlike in a normal hide.
  animationPreviewRestoreCompletion_ = nullptr;
  // Still pauses the player and gives back its mute state; only the seek is left out.
  stopOpenCaptionHoverPreviewPlaybackRestoringPosition(false);
  previewPlaying_ = false;
  previewSeeking_ = false;
  previewSavedTime_ = MediaTime::invalid();
  openCaptionHoverPreviewTemplate_.reset();
  hoverPreviewWindowWords_.clear();
  if (openLayoutEngine_) openLayoutEngine_->dropHoverPreviewPages();
  ad_.setOpenCaptionTemplatePreviewPending(false);
  ad_.setOpenCaptionTemplateBeforePreview(nullptr);
  setOpenCaptionPreviewLabelShown(false);
}

void QBCaptionsManager::setOpenCaptionPreviewLabelShown(bool shown) {
  // The label is known only as an object, so its slot is called by name.
  if (openCaptionPreviewLabel_) QMetaObject::invokeMethod(openCaptionPreviewLabel_.data(), "setVisible", Q_ARG(bool, shown));
}
