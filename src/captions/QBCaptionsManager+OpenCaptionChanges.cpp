// Changes of the open file's open-caption settings: the template by tier, the caption area, the
// line count and the alignments, each with its undo, and the style snapshots.
#include "captions/CaptionEditingController.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/system/UndoManager.h"
#include "state/AppState.h"
#include "transcript/EditGuards.h"

#include <QMetaObject>
#include <cmath>

namespace {

// Undo actions keep such copies because the file's template can be altered in place; null stays
// null.
QBOpenCaptionTemplatePtr copyOf(const QBOpenCaptionTemplatePtr& t) { return t ? t->copy() : nullptr; }

// The values whose change moves the open timing or the page issues, not the layout.
auto timingValues(const QBOpenCaptionTemplate& t) {
  // The highlighting type counts only as being 2 or not: a change from 0 to 1 leaves the tuples
  // equal, a change from 1 to 2 makes them differ.
  return std::make_tuple(t.shrinkToFit(), t.highlightingType() == 2, t.showUnit(), t.hideUnit(), t.showDurationMs(),
                         t.hideDurationMs(), t.showFadeMs(), t.hideFadeMs(), t.showFadeLinked(), t.hideFadeLinked(),
                         t.holdMs());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared steps

bool QBCaptionsManager::openCaptionSettingsAreEditable() const {
  // The file is tested first, so a true result also lets callers use currentFile() without another
  // null check.
  return ad_.currentFile() && EditGuards::fileIsEditable(ad_);
}

// The true forces the display, which drops the page's bake, so that the caption is drawn with the
// settings now in force.
void QBCaptionsManager::redisplayCaptionAtPlayerTime() { displayCaptionPageAtTime(playerCurrentTime(), true); }

void QBCaptionsManager::persistCaptionSettings() {
  if (captionEditing_) captionEditing_->persistCaptionSettingsForCurrentFile();
}

void QBCaptionsManager::refreshCaptionControlsPanel() {
  if (captionEditing_) captionEditing_->refreshCaptionControlsPanelVisibility();
}

void QBCaptionsManager::markOpenCaptionAreaOverlayForRedraw() {
  // The overlay is a widget of the window; the engine knows it only as an object with a slot.
  if (openCaptionAreaOverlay_) QMetaObject::invokeMethod(openCaptionAreaOverlay_.data(), "update");
}

void QBCaptionsManager::invalidateOpenCaptionBakes() {
  if (openLayoutEngine_) openLayoutEngine_->invalidateOpenCaptionBakes();
}

// Without an editing controller this is an empty set and not an absent one, so an undo action that
// holds it still takes the page-restoring path of restoreOpenCaptionSettings.
QBCaptionPageSnapshots QBCaptionsManager::snapshotsForAllCaptionPages() {
  return captionEditing_ ? captionEditing_->snapshotsForAllCaptionPages() : QBCaptionPageSnapshots{};
}

// ---------------------------------------------------------------------------------------------
// The template

int64_t QBCaptionsManager::openTemplateApplyTierFromTemplate(const QBOpenCaptionTemplatePtr& from,
                                                             const QBOpenCaptionTemplatePtr& to) {
  // The costliest need wins. A missing template or a different display type or measurement
  // identity asks for a new layout, whatever else changed; only then are the timing values
  // compared. A change of both the measurement identity and holdMs is thus a relayout, and one of
  // holdMs alone a retime.
  if (!from || !to || from->displayType() != to->displayType() ||
      from->measurementIdentity() != to->measurementIdentity())
    return kOpenTemplateRelayout;
  if (timingValues(*from) != timingValues(*to)) return kOpenTemplateRetime;
  return kOpenTemplateRestyle;
}

// Two null templates are the same, one null is not. The uuid and name count too, so a renamed
// template with identical settings is a different one.
bool QBCaptionsManager::isSameOpenCaptionTemplate(const QBOpenCaptionTemplatePtr& a, const QBOpenCaptionTemplatePtr& b) {
  if (!a || !b) return !a && !b;
  // QString compares a null string equal to an empty one, as an absent uuid or name counts.
  return a->uuid() == b->uuid() && a->name() == b->name() && a->serializedDictionary() == b->serializedDictionary();
}

// Applies a template in a fixed order: find the old one, register the undo with the pages as they
// still are, store the new one, drop the bakes and persist, then do as much work as the tier asks
// for. Taking the page snapshots after the rebuild would make undo return the new layout.
void QBCaptionsManager::applyOpenCaptionTemplate(const QBOpenCaptionTemplatePtr& openTemplate,
                                                 const QString& actionName) {
  if (!openTemplate || !openCaptionSettingsAreEditable()) return;
  const QBFilePtr file = ad_.currentFile();
  // A preview alters the file's template in place: the change is measured from before it.
  const QBOpenCaptionTemplatePtr old =
      ad_.openCaptionTemplateBeforePreview() ? ad_.openCaptionTemplateBeforePreview() : openCaptionTemplate();
  // Already read into old above; left in place, it would be the baseline of the next apply as
  // well.
  ad_.setOpenCaptionTemplateBeforePreview(nullptr);
  const int64_t tier = openTemplateApplyTierFromTemplate(old, openTemplate);
  // An identical template adds no undo step, but it is still stored and displayed, which also ends
  // a pending preview.
  if (!isSameOpenCaptionTemplate(old, openTemplate)) {
    if (UndoManager* undo = ad_.undoManager()) {
      std::optional<QBCaptionPageSnapshots> pages;
      // Only a relayout replaces the pages. For the lighter tiers the snapshots stay absent, and
      // undo then works by tier too.
      if (tier == kOpenTemplateRelayout) pages = snapshotsForAllCaptionPages();
      undo->registerUndo(this, [this, old = copyOf(old), pages = std::move(pages)] {
        restoreOpenCaptionSettings(old, nullptr, std::nullopt, std::nullopt, std::nullopt, pages);
      });
      undo->setActionName(actionName);
    }
  }
  // The file gets its own copy, so later edits of its template do not reach the caller's object,
  // which may be an entry of the snapshot list.
  file->setOpenCaptionSettings(openTemplate->copy());
  ad_.setOpenCaptionTemplatePreviewPending(false);
  invalidateOpenCaptionBakes();
  persistCaptionSettings();
  if (tier == kOpenTemplateRelayout) {
    rebuildAllCaptionPagesFromSnapshots(std::nullopt, false);
  } else {
    // The pages stay for both lighter tiers; a retime only recomputes the stats, and does so
    // before the caption is shown again.
    if (tier == kOpenTemplateRetime) recalculateCaptionStats();
    redisplayCaptionAtPlayerTime();
  }
  refreshCaptionControlsPanel();
}

// The common undo and redo step of all the settings here. A null pointer or an empty optional
// means that the value is left alone. Undoing a line count change from 2 to 3 arrives with 2,
// records 3 and the present pages as its reverse and sets 2; the redo arrives with 3 and does the
// same the other way round.
void QBCaptionsManager::restoreOpenCaptionSettings(const QBOpenCaptionTemplatePtr& openTemplate,
                                                   const QBOpenCaptionAreaPtr& area,
                                                   std::optional<int64_t> maxLinesPerPage,
                                                   std::optional<int64_t> verticalAlignment,
                                                   std::optional<int64_t> horizontalAlignment,
                                                   const std::optional<QBCaptionPageSnapshots>& pageSnapshots) {
  if (!openCaptionSettingsAreEditable()) return;
  const QBFilePtr file = ad_.currentFile();
  const QBCaptionSettingsPtr settings = file->captionSettings();
  // The reverse first, for exactly the values given, so that undo and redo alternate.
  if (UndoManager* undo = ad_.undoManager()) {
    const QBOpenCaptionTemplatePtr reverseTemplate = openTemplate ? copyOf(openCaptionTemplate()) : nullptr;
    const QBOpenCaptionAreaPtr reverseArea = area ? captionArea()->copy() : nullptr;
    std::optional<int64_t> reverseLines;
    // The 0 only fills the place of a count when there are no settings; in that case the setter
    // below is skipped as well.
    if (maxLinesPerPage) reverseLines = settings ? settings->maxLinesPerPage() : 0;
    std::optional<int64_t> reverseVertical;
    if (verticalAlignment) reverseVertical = file->openCaptionVerticalAlignment();
    std::optional<int64_t> reverseHorizontal;
    if (horizontalAlignment) reverseHorizontal = file->openCaptionHorizontalAlignment();
    std::optional<QBCaptionPageSnapshots> reversePages;
    if (pageSnapshots) reversePages = snapshotsForAllCaptionPages();
    undo->registerUndo(this, [=, this] {
      restoreOpenCaptionSettings(reverseTemplate, reverseArea, reverseLines, reverseVertical, reverseHorizontal,
                                 reversePages);
    });
  }
  int64_t tier = kOpenTemplateRestyle;
  if (openTemplate) {
    // The tier compares against the template still in force, so it has to be found before the
    // setter runs.
    tier = openTemplateApplyTierFromTemplate(openCaptionTemplate(), openTemplate);
    file->setOpenCaptionSettings(openTemplate->copy());
  }
  if (area) {
    file->setCaptionArea(area->copy());
    markOpenCaptionAreaOverlayForRedraw();
  }
  if (maxLinesPerPage && settings) settings->setMaxLinesPerPage(*maxLinesPerPage);
  if (verticalAlignment) file->setOpenCaptionVerticalAlignment(*verticalAlignment);
  if (horizontalAlignment) file->setOpenCaptionHorizontalAlignment(*horizontalAlignment);
  ad_.setOpenCaptionTemplatePreviewPending(false);
  ad_.setOpenCaptionTemplateBeforePreview(nullptr);
  invalidateOpenCaptionBakes();
  persistCaptionSettings();
  if (pageSnapshots) {
    // The pages come back as they were, uuids and hand work included, instead of a new layout.
    rebuildAllCaptionPagesReplacingWith(
        [&] {
          if (captionEditing_) captionEditing_->pageStore().replaceAllCaptionPagesFromSnapshots(*pageSnapshots);
        },
        false);
    return;
  }
  // Reached only without page snapshots, and nothing is laid out from here on: a template of the
  // relayout tier would merely be redisplayed. That is why the apply methods attach snapshots to
  // each change that rebuilds the pages.
  if (tier == kOpenTemplateRetime) recalculateCaptionStats();
  redisplayCaptionAtPlayerTime();
  refreshCaptionControlsPanel();
}

// ---------------------------------------------------------------------------------------------
// Area, line count and alignments

void QBCaptionsManager::applyCaptionArea(const QBOpenCaptionAreaPtr& area, bool registersUndo) {
  if (!area || !openCaptionSettingsAreEditable()) return;
  const QBFilePtr file = ad_.currentFile();
  const QBOpenCaptionAreaPtr old = captionArea();
  // Insets nearer than this count as equal, so rounding noise does not rebuild the pages: 0.1
  // against 0.10005 is no change, 0.1 against 0.1002 is one. All four sides must match.
  constexpr double kSameInset = 0.0001;
  const bool insetsEqual = std::abs(old->topInset() - area->topInset()) < kSameInset &&
                           std::abs(old->leftInset() - area->leftInset()) < kSameInset &&
                           std::abs(old->bottomInset() - area->bottomInset()) < kSameInset &&
                           std::abs(old->rightInset() - area->rightInset()) < kSameInset;
  const bool presetsEqual = old->presetUUID() == area->presetUUID();
  // A new preset with the same insets is worth an undo step but leaves the layout as it is, so
  // pages are captured only when an inset moved.
  if (registersUndo && !(insetsEqual && presetsEqual)) {
    if (UndoManager* undo = ad_.undoManager()) {
      std::optional<QBCaptionPageSnapshots> pages;
      if (!insetsEqual) pages = snapshotsForAllCaptionPages();
      undo->registerUndo(this, [this, old = old->copy(), pages = std::move(pages)] {
        restoreOpenCaptionSettings(nullptr, old, std::nullopt, std::nullopt, std::nullopt, pages);
      });
      undo->setActionName(QStringLiteral("Caption Area"));
    }
  }
  // Leaving a built-in area keeps its safe area on screen.
  if (old->isBuiltIn() && !area->isBuiltIn())
    file->setOpenCaptionSafeArea(openCaptionArea::safeAreaForBuiltInUUID(old->presetUUID()));
  file->setCaptionArea(area->copy());
  persistCaptionSettings();
  markOpenCaptionAreaOverlayForRedraw();
  // With equal insets the line breaks still hold. The area is already stored and the overlay
  // marked by now, so only the controls need refreshing.
  if (insetsEqual) {
    refreshCaptionControlsPanel();
    return;
  }
  invalidateOpenCaptionBakes();
  rebuildAllCaptionPagesFromSnapshots(std::nullopt, false);
}

void QBCaptionsManager::applyOpenCaptionMaxLinesPerPage(int64_t count) {
  if (!openCaptionSettingsAreEditable()) return;
  const QBCaptionSettingsPtr settings = ad_.currentFile()->captionSettings();
  // An unchanged count returns before an undo action is registered; otherwise the user would meet
  // an undo step that does nothing.
  if (!settings || settings->maxLinesPerPage() == count) return;
  if (UndoManager* undo = ad_.undoManager()) {
    const int64_t old = settings->maxLinesPerPage();
    // The snapshots are taken while the capture is built, before the setter runs, so undo brings
    // back the pages made for the old count.
    undo->registerUndo(this, [this, old, pages = snapshotsForAllCaptionPages()] {
      restoreOpenCaptionSettings(nullptr, nullptr, old, std::nullopt, std::nullopt, pages);
    });
    undo->setActionName(QStringLiteral("Max Lines"));
  }
  settings->setMaxLinesPerPage(count);
  invalidateOpenCaptionBakes();
  persistCaptionSettings();
  rebuildAllCaptionPagesFromSnapshots(std::nullopt, false);
}

// An alignment moves no line break, so undo carries no page snapshots and dropping the bakes plus
// a redisplay is enough. The new value is compared with the manager's
// openCaptionVerticalAlignment(), while undo keeps the value stored in the file.
void QBCaptionsManager::applyOpenCaptionVerticalAlignment(int64_t alignment) {
  if (!openCaptionSettingsAreEditable() || alignment == openCaptionVerticalAlignment()) return;
  const QBFilePtr file = ad_.currentFile();
  if (UndoManager* undo = ad_.undoManager()) {
    undo->registerUndo(this, [this, old = file->openCaptionVerticalAlignment()] {
      restoreOpenCaptionSettings(nullptr, nullptr, std::nullopt, old, std::nullopt, std::nullopt);
    });
    undo->setActionName(QStringLiteral("Vertical Alignment"));
  }
  file->setOpenCaptionVerticalAlignment(alignment);
  invalidateOpenCaptionBakes();
  persistCaptionSettings();
  redisplayCaptionAtPlayerTime();
  refreshCaptionControlsPanel();
}

// Same steps as for the vertical alignment, but the comparison reads the file's stored value
// directly.
void QBCaptionsManager::applyOpenCaptionHorizontalAlignment(int64_t alignment) {
  if (!openCaptionSettingsAreEditable()) return;
  const QBFilePtr file = ad_.currentFile();
  if (alignment == file->openCaptionHorizontalAlignment()) return;
  if (UndoManager* undo = ad_.undoManager()) {
    undo->registerUndo(this, [this, old = file->openCaptionHorizontalAlignment()] {
      restoreOpenCaptionSettings(nullptr, nullptr, std::nullopt, std::nullopt, old, std::nullopt);
    });
    undo->setActionName(QStringLiteral("Horizontal Alignment"));
  }
  file->setOpenCaptionHorizontalAlignment(alignment);
  invalidateOpenCaptionBakes();
  persistCaptionSettings();
  redisplayCaptionAtPlayerTime();
  refreshCaptionControlsPanel();
}

// ---------------------------------------------------------------------------------------------
// Style snapshots

const std::vector<QBOpenCaptionTemplatePtr>& QBCaptionsManager::openCaptionSnapshots() {
  const QBFilePtr& file = ad_.currentFile();
  const QString uuid = file ? file->uuid() : QString();
  // The list belongs to one file, known by its uuid. The first access after a switch empties it
  // and sets the cursor to -1; with an empty uuid this happens on every access. All snapshot
  // methods therefore go through this one before they touch the storage or the cursor.
  if (uuid.isEmpty() || openCaptionSnapshotsFileUUID_ != uuid) {
    openCaptionSnapshotsStorage_.clear();
    openCaptionSnapshotCursor_ = -1;
    openCaptionSnapshotsFileUUID_ = uuid;
  }
  return openCaptionSnapshotsStorage_;
}

void QBCaptionsManager::takeOpenCaptionSnapshot() {
  if (!ad_.currentFile()) return;
  // The call drops another file's snapshots, and the reference is to the very storage that is
  // appended to below.
  const std::vector<QBOpenCaptionTemplatePtr>& list = openCaptionSnapshots();
  const QBOpenCaptionTemplatePtr current = openCaptionTemplate();
  // A template already in the list is not added again; the cursor just moves to it, so stepping
  // goes on from there.
  for (size_t i = 0; i < list.size(); ++i) {
    if (isSameOpenCaptionTemplate(list[i], current)) {
      openCaptionSnapshotCursor_ = int64_t(i);
      return;
    }
  }
  // Copied because the current template can be altered in place, which would change the snapshot
  // too.
  openCaptionSnapshotsStorage_.push_back(current->copy());
  openCaptionSnapshotCursor_ = int64_t(openCaptionSnapshotsStorage_.size()) - 1;
}

// Only the sign of the step counts, and 0 goes forward. With three snapshots and the cursor at 1,
// a step back gives 0 if the current template still equals snapshot 1, but 1 if it was edited
// since, so the first step back returns to the snapshot itself. A step forward gives 2, and from 2
// there is none. Nothing moves here; recallOpenCaptionSnapshotAtIndex sets the cursor.
int64_t QBCaptionsManager::openCaptionSnapshotIndexForStep(int64_t step) {
  const std::vector<QBOpenCaptionTemplatePtr>& list = openCaptionSnapshots();
  const int64_t count = int64_t(list.size());
  const int64_t cursor = openCaptionSnapshotCursor_;
  if (cursor < 0 || cursor >= count) return kNoSnapshotIndex;
  if (step < 0) {
    if (!isSameOpenCaptionTemplate(openCaptionTemplate(), list[size_t(cursor)])) return cursor;
    return cursor == 0 ? kNoSnapshotIndex : cursor - 1;
  }
  return cursor + 1 < count ? cursor + 1 : kNoSnapshotIndex;
}

// An index outside the list is ignored. The entry is applied like any other template, with its own
// undo step, and since the file receives a copy the list entry stays as it was taken.
void QBCaptionsManager::recallOpenCaptionSnapshotAtIndex(int64_t index) {
  const std::vector<QBOpenCaptionTemplatePtr>& list = openCaptionSnapshots();
  if (index < 0 || index >= int64_t(list.size())) return;
  openCaptionSnapshotCursor_ = index;
  applyOpenCaptionTemplate(list[size_t(index)], QStringLiteral("Recall Snapshot"));
}

void QBCaptionsManager::clearOpenCaptionSnapshots() {
  // Called for its side effect: it ties the storage to the current file before the list is
  // emptied.
  openCaptionSnapshots();
  openCaptionSnapshotsStorage_.clear();
  openCaptionSnapshotCursor_ = -1;
}
