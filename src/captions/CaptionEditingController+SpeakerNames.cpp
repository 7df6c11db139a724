// Speaker names in closed captions: the file's caption speaker mode, a speaker's name hidden in
// every range, a range's name hidden on its own, and "All Speakers" shown again. Each operation
// changes the flag or the mode in memory, writes that key alone, lets the caption engine lay out
// again the pages whose prefix changed (the engine saves them), and registers one undo step that
// gives back the flags and the pages together.
//
// The page undo compares every page with its record from before the change, not only the pages of
// the range or speaker: a relayout of a range's first page can move words onto a neighbouring page
// and derive that page's edges again, and an undo that left the neighbour as it is would show a
// word on two pages. Only the records that changed are kept.

#include "captions/CaptionEditingController.h"

#include "captions/CaptionEditingHost.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "cloud/MetadataTree.h"
#include "cloud/TranscriptRecords.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "state/AppState.h"
#include "transcript/EditGuards.h"
#include "transcript/SpeakerMenus.h"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_set>

using clouddb::Value;

namespace {

// A missing or empty mode shows no names, as "none" does.
QString modeOrNone(const QString& mode) { return mode.isEmpty() ? QStringLiteral("none") : mode; }

const std::vector<QBSpeakerRangePtr>& liveRanges(const AppState& ad) {
  static const std::vector<QBSpeakerRangePtr> kNone;
  return ad.speakerRanges() ? *ad.speakerRanges() : kNone;
}

// The first live range, or speaker, with the uuid.
QBSpeakerRangePtr rangeWithUUID(const AppState& ad, const QString& uuid) {
  for (const QBSpeakerRangePtr& range : liveRanges(ad))
    if (range->uuid() == uuid) return range;
  return nullptr;
}
QBSpeakerPtr speakerWithUUID(const AppState& ad, const QString& uuid) {
  if (!ad.speakers()) return nullptr;
  for (const QBSpeakerPtr& speaker : *ad.speakers())
    if (speaker && speaker->uuid() == uuid) return speaker;
  return nullptr;
}

// The `hide_in_captions` key of each record under `node`, the other keys untouched, in one update.
template <typename Record>
void writeHideInCaptions(const AppState& ad, const clouddb::Reference& node, const std::vector<Record>& records) {
  if (!node.isValid() || records.empty()) return;
  std::map<QString, Value> values;
  for (const Record& record : records)
    values.insert_or_assign(record->uuid() + QLatin1Char('/') + transcriptrecords::key::kHideInCaptions,
                            Value(record->hideInCaptions()));
  node.updateChildValues(std::move(values), ad.saveCompletion());
}

void writeSpeakerMode(const AppState& ad, const QBFile& file) {
  if (const DatabaseReferencePtr& ref = file.fileMetadataRef())
    ref->child(metadata::file::kCaptionSpeakerMode).setValue(Value(file.captionsSpeakerMode()), ad.saveCompletion());
}

std::vector<QBCaptionPagePtr> captionPagesWhoseRange(const AppState& ad, const QBCaptionsManager& captions,
                                                     const std::function<bool(const QBSpeakerRangePtr&)>& test) {
  std::vector<QBCaptionPagePtr> pages;
  if (!ad.captionPages()) return pages;
  for (const QBCaptionPagePtr& page : *ad.captionPages()) {
    const QBWordPtr first = page->firstWord();
    if (!first) continue;
    const QBSpeakerRangePtr range = captions.speakerRangeAtTime(first->start());
    if (range && test(range)) pages.push_back(page);
  }
  return pages;
}

QStringList uuidsOfSpeakers(const std::vector<QBSpeakerPtr>& speakers) {
  QStringList uuids;
  for (const QBSpeakerPtr& speaker : speakers) uuids << speaker->uuid();
  return uuids;
}

}  // namespace

// --- The pages of a range or speaker ---

std::vector<QBCaptionPagePtr> CaptionEditingController::captionPagesOfSpeakerRange(const QBSpeakerRangePtr& range) const {
  if (!range) return {};
  return captionPagesWhoseRange(ad_, captionsManager_, [&](const QBSpeakerRangePtr& r) { return r == range; });
}

std::vector<QBCaptionPagePtr> CaptionEditingController::captionPagesOfSpeaker(const QBSpeakerPtr& speaker) const {
  if (!speaker) return {};
  return captionPagesWhoseRange(ad_, captionsManager_,
                                [&](const QBSpeakerRangePtr& r) { return r->speaker() == speaker; });
}

// --- Shared steps ---

namespace {

// After the flags changed and their ranges were laid out again: a relayout that changed no page
// has not put the names on them, so they are put on here and the caption shown again.
void showNamesUnlessLaidOut(const AppState& ad, QBCaptionsManager& captions, CaptionEditingController& editing,
                            bool laidOut) {
  if (laidOut || ad.currentMode() != QBViewingModeCaptions || !ad.captionPages() || ad.captionPages()->empty()) return;
  captions.applySpeakerNamesToLoadedCaptionPages();
  editing.reloadTimelineItems();
  captions.displayCaptionPageAtTime(captions.playerCurrentTime(), true);
}

// The transcript's speaker rows and the speakers panel's visibility menu follow the flags.
void refreshSpeakerNameViews(CaptionEditingHost* host) {
  if (!host) return;
  host->reloadRowsAllSpeakerNames();
  host->buildVisibilityMenu();
}

// An undo's page steps: the pages put back (one save), the caption shown again and the caption
// buttons refreshed; the restore that leads back.
CaptionPageRestore restorePagesAndShow(CaptionEditingController& editing, const CaptionPageRestore& pages) {
  CaptionPageRestore back = editing.pageStore().applyCaptionPageRestore(pages);
  editing.reloadCaptionsDisplay();
  editing.refreshCaptionButtons();
  return back;
}

// The ranges the test picks, in range order, laid out again for their new prefixes together.
bool relayoutRanges(const AppState& ad, QBCaptionsManager& captions,
                    const std::function<bool(const QBSpeakerRangePtr&)>& test) {
  std::vector<QBSpeakerRangePtr> picked;
  for (const QBSpeakerRangePtr& range : liveRanges(ad))
    if (test(range)) picked.push_back(range);
  return captions.relayoutCaptionPagesForSpeakerRangePrefixes(picked);
}

}  // namespace

// --- One range ---

void CaptionEditingController::changeSpeakerRangeCaptionVisibility(const QBSpeakerRangePtr& range, bool hidden) {
  if (!range || range->hideInCaptions() == hidden || !EditGuards::fileIsEditable(ad_)) return;
  const UndoGroup group(undoManager_,
                        hidden ? tr("Hide Speaker Name for This Range") : tr("Show Speaker Name for This Range"));
  const QBCaptionPageSnapshots before = pageStore_.snapshotsForAllCaptionPages();
  range->setHideInCaptions(hidden);
  writeHideInCaptions(ad_, ad_.speakerRangesMetadataRef(), std::vector<QBSpeakerRangePtr>{range});
  showNamesUnlessLaidOut(ad_, captionsManager_, *this, captionsManager_.relayoutCaptionPagesForSpeakerRange(range, true));
  if (!undoManager_) return;
  undoManager_->registerUndo(this, [this, uuid = range->uuid(), previous = !hidden,
                                    pages = pageStore_.captionPageRestoreSince(before)] {
    undoChangeSpeakerRangeCaptionVisibility(uuid, previous, pages);
  });
}

void CaptionEditingController::undoChangeSpeakerRangeCaptionVisibility(const QString& rangeUUID, bool hidden,
                                                                       const CaptionPageRestore& pages) {
  if (!EditGuards::fileIsEditable(ad_)) return;
  const QBSpeakerRangePtr range = rangeWithUUID(ad_, rangeUUID);
  const bool noted = range ? range->hideInCaptions() : !hidden;
  if (range) {
    range->setHideInCaptions(hidden);
    writeHideInCaptions(ad_, ad_.speakerRangesMetadataRef(), std::vector<QBSpeakerRangePtr>{range});
  }
  const CaptionPageRestore back = restorePagesAndShow(*this, pages);
  if (range && host_) {
    const std::vector<QBSpeakerRangePtr>& ranges = liveRanges(ad_);
    host_->rebuildSpeakerRangePopupForRangeIndex(qint64(std::find(ranges.begin(), ranges.end(), range) - ranges.begin()));
  }
  // Registered while undoing (or redoing), the step keeps the name of the one it reverses.
  if (undoManager_)
    undoManager_->registerUndo(this, [this, rangeUUID, noted, back] {
      undoChangeSpeakerRangeCaptionVisibility(rangeUUID, noted, back);
    });
}

// --- The caption speaker mode ---

void CaptionEditingController::changeCaptionsSpeakerMode(const QString& mode) {
  const QBFilePtr file = ad_.currentFile();
  if (!file || mode.isEmpty() || !EditGuards::fileIsEditable(ad_)) return;
  const QString previous = modeOrNone(file->captionsSpeakerMode());
  if (mode == previous) return;
  const UndoGroup group(undoManager_, tr("Caption Speaker Format"));

  if (!captionsManager_.speakerPrefixLengthChangesFromMode(previous, mode)) {
    // Every prefix keeps its length: no page is laid out, only the names change.
    file->setCaptionsSpeakerMode(mode);
    writeSpeakerMode(ad_, *file);
    captionsManager_.applySpeakerNamesToLoadedCaptionPages();
    reloadTimelineItems();
    captionsManager_.displayCaptionPageAtTime(captionsManager_.playerCurrentTime(), true);
    if (host_) host_->refreshSpeakerModePopUpForCurrentFile();
    if (undoManager_) undoManager_->registerUndo(this, [this, previous] { changeCaptionsSpeakerMode(previous); });
    return;
  }

  const QBCaptionPageSnapshots before = pageStore_.snapshotsForAllCaptionPages();
  file->setCaptionsSpeakerMode(mode);
  writeSpeakerMode(ad_, *file);
  const bool hasPages = ad_.captionPages() && !ad_.captionPages()->empty();
  if (hasPages) captionsManager_.relayoutCaptionPagesForSpeakerModeChangeFromMode(previous, mode);
  captionsManager_.applySpeakerNamesToLoadedCaptionPages();
  QStringList created;
  if (ad_.captionPages()) {
    for (const QBCaptionPagePtr& page : *ad_.captionPages()) {
      page->calculateReadingSpeed();
      created << page->uuid();
    }
  }
  captionsManager_.recalculateCaptionStats();
  captionsManager_.updateWordMoveIndicators();
  reloadTimelineItems();
  captionsManager_.displayCaptionPageAtTime(captionsManager_.playerCurrentTime(), true);
  refreshCaptionButtons();
  if (undoManager_)
    undoManager_->registerUndo(this, [this, previous, before, created] {
      undoChangeCaptionsSpeakerMode(previous, before, created);
    });
}

void CaptionEditingController::undoChangeCaptionsSpeakerMode(const QString& mode,
                                                             const QBCaptionPageSnapshots& beforeSnapshots,
                                                             const QStringList& createdPageUUIDs) {
  const QBFilePtr file = ad_.currentFile();
  if (!file || !EditGuards::fileIsEditable(ad_)) return;
  const QString noted = modeOrNone(file->captionsSpeakerMode());
  QBCaptionPageSnapshots now = pageStore_.snapshotsForAllCaptionPages();
  file->setCaptionsSpeakerMode(mode);
  writeSpeakerMode(ad_, *file);
  // The whole page set is made again from the records: every page that exists now goes, so no
  // word can stay on a page the change made.
  if (ad_.captionPages() || !beforeSnapshots.isEmpty())
    pageStore_.replaceAllCaptionPagesFromSnapshotsAndSave(beforeSnapshots, createdPageUUIDs);
  captionsManager_.recalculateCaptionStats();
  captionsManager_.updateWordMoveIndicators();
  captionsManager_.resetCaptionFastHighlightTiming();
  reloadCaptionsDisplay();
  refreshCaptionButtons();
  if (host_) host_->refreshSpeakerModePopUpForCurrentFile();
  if (undoManager_)
    undoManager_->registerUndo(this, [this, noted, now = std::move(now), restored = beforeSnapshots.keys()] {
      undoChangeCaptionsSpeakerMode(noted, now, restored);
    });
}

// --- Every speaker ---

void CaptionEditingController::showAllSpeakersInCaptions() {
  if (!ad_.speakers() || !EditGuards::fileIsEditable(ad_)) return;
  std::vector<QBSpeakerPtr> hidden;
  for (const QBSpeakerPtr& speaker : speakermenus::buildSpeakersList(*ad_.speakers()))
    if (speaker->hideInCaptions()) hidden.push_back(speaker);
  if (hidden.empty()) return;
  const UndoGroup group(undoManager_, tr("Show All Speaker Names in Captions"));
  const QBCaptionPageSnapshots before = pageStore_.snapshotsForAllCaptionPages();
  for (const QBSpeakerPtr& speaker : hidden) speaker->setHideInCaptions(false);
  writeHideInCaptions(ad_, ad_.speakersMetadataRef(), hidden);
  const std::unordered_set<const QBSpeaker*> shown = [&] {
    std::unordered_set<const QBSpeaker*> set;
    for (const QBSpeakerPtr& speaker : hidden) set.insert(speaker.get());
    return set;
  }();
  // The ranges' own flags stay: a range hidden by itself keeps its name hidden.
  const bool laidOut =
      relayoutRanges(ad_, captionsManager_, [&](const QBSpeakerRangePtr& r) { return shown.count(r->speaker().get()); });
  showNamesUnlessLaidOut(ad_, captionsManager_, *this, laidOut);
  refreshSpeakerNameViews(host_);
  if (!undoManager_) return;
  undoManager_->registerUndo(this, [this, uuids = uuidsOfSpeakers(hidden), pages = pageStore_.captionPageRestoreSince(before)] {
    undoShowAllSpeakersInCaptions(uuids, true, pages);
  });
}

void CaptionEditingController::undoShowAllSpeakersInCaptions(const QStringList& speakerUUIDs, bool hidden,
                                                             const CaptionPageRestore& pages) {
  if (!EditGuards::fileIsEditable(ad_)) return;
  std::vector<QBSpeakerPtr> speakers;
  for (const QString& uuid : speakerUUIDs) {
    if (const QBSpeakerPtr speaker = speakerWithUUID(ad_, uuid)) {
      speaker->setHideInCaptions(hidden);
      speakers.push_back(speaker);
    }
  }
  writeHideInCaptions(ad_, ad_.speakersMetadataRef(), speakers);
  const CaptionPageRestore back = restorePagesAndShow(*this, pages);
  refreshSpeakerNameViews(host_);
  if (undoManager_)
    undoManager_->registerUndo(this, [this, speakerUUIDs, hidden, back] {
      undoShowAllSpeakersInCaptions(speakerUUIDs, !hidden, back);
    });
}

// --- One speaker ---

void CaptionEditingController::changeSpeakerCaptionVisibility(const QBSpeakerPtr& speaker, bool hidden) {
  if (!speaker || speaker->hideInCaptions() == hidden || !EditGuards::fileIsEditable(ad_)) return;
  const UndoGroup group(undoManager_, hidden ? tr("Hide Speaker Name in Captions") : tr("Show Speaker Name in Captions"));
  const QBCaptionPageSnapshots before = pageStore_.snapshotsForAllCaptionPages();
  speaker->setHideInCaptions(hidden);
  writeHideInCaptions(ad_, ad_.speakersMetadataRef(), std::vector<QBSpeakerPtr>{speaker});
  // Hiding the speaker takes over from the ranges hidden one by one; showing it leaves them hidden.
  std::vector<QBSpeakerRangePtr> cleared;
  QStringList clearedUUIDs;
  if (hidden) {
    for (const QBSpeakerRangePtr& range : liveRanges(ad_)) {
      if (range->speaker() != speaker || !range->hideInCaptions()) continue;
      range->setHideInCaptions(false);
      cleared.push_back(range);
      clearedUUIDs << range->uuid();
    }
    writeHideInCaptions(ad_, ad_.speakerRangesMetadataRef(), cleared);
  }
  const bool laidOut =
      relayoutRanges(ad_, captionsManager_, [&](const QBSpeakerRangePtr& r) { return r->speaker() == speaker; });
  showNamesUnlessLaidOut(ad_, captionsManager_, *this, laidOut);
  refreshSpeakerNameViews(host_);
  if (!undoManager_) return;
  undoManager_->registerUndo(this, [this, uuid = speaker->uuid(), previous = !hidden,
                                    pages = pageStore_.captionPageRestoreSince(before), clearedUUIDs] {
    undoChangeSpeakerCaptionVisibility(uuid, previous, pages, clearedUUIDs);
  });
}

void CaptionEditingController::undoChangeSpeakerCaptionVisibility(const QString& speakerUUID, bool hidden,
                                                                  const CaptionPageRestore& pages,
                                                                  const QStringList& clearedRangeUUIDs) {
  if (!EditGuards::fileIsEditable(ad_)) return;
  const QBSpeakerPtr speaker = speakerWithUUID(ad_, speakerUUID);
  const bool noted = speaker ? speaker->hideInCaptions() : !hidden;
  if (speaker) {
    speaker->setHideInCaptions(hidden);
    writeHideInCaptions(ad_, ad_.speakersMetadataRef(), std::vector<QBSpeakerPtr>{speaker});
  }
  // The ranges whose own flag the hiding cleared: hidden again when the speaker is shown again,
  // cleared again when it is hidden again.
  std::vector<QBSpeakerRangePtr> ranges;
  for (const QString& uuid : clearedRangeUUIDs) {
    if (const QBSpeakerRangePtr range = rangeWithUUID(ad_, uuid)) {
      range->setHideInCaptions(!hidden);
      ranges.push_back(range);
    }
  }
  writeHideInCaptions(ad_, ad_.speakerRangesMetadataRef(), ranges);
  const CaptionPageRestore back = restorePagesAndShow(*this, pages);
  refreshSpeakerNameViews(host_);
  if (undoManager_)
    undoManager_->registerUndo(this, [this, speakerUUID, noted, back, clearedRangeUUIDs] {
      undoChangeSpeakerCaptionVisibility(speakerUUID, noted, back, clearedRangeUUIDs);
    });
}
