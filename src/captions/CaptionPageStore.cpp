/*
 * Keeps the caption pages of the current file in step with the database and makes edits to them
 * undoable. Saving turns pages into records through a cache that reuses the last record of an
 * unchanged page, then writes one node or one update when the file may be edited. An edit is
 * undone by comparing records taken before it with the live pages; the difference names the
 * records to put back, the pages to delete and the pages to recreate. A restore collects its own
 * reverse while it runs. The record cache, the collected written pages and the app state's page
 * list are shared by both halves.
 */
#include "CaptionPageStore.h"

#include "captions/CaptionEditingHost.h"
#include "captions/CaptionPageOrder.h"
#include "captions/CaptionTimelineViews.h"
#include "captions/CaptionsLog.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "cloud/MetadataTree.h"
#include "cloud/TranscriptRecords.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/system/UndoManager.h"
#include "state/AppState.h"
#include "transcript/EditGuards.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <type_traits>
#include <unordered_set>
#include <utility>

using clouddb::Value;
namespace records = transcriptrecords;

namespace {

// Key that restoreDataForWordsOverride adds to an override's record, so that the restore can read
// back which override the data belongs to.
const QString kUUID = QStringLiteral("uuid");
// This name and the next are path prefixes for the combined update in finishRestore, which runs on
// the parent of the pages node.
const QString kPagesNode = QStringLiteral("pages");
const QString kWordsOverridesNode = QStringLiteral("words_overrides");

// Gives a reference into the app state, or to a shared empty list when no pages are loaded, so
// callers can loop without a null test. A caller that changes the list works on a copy, as Restore
// does.
const std::vector<QBCaptionPagePtr>& livePages(const AppState& ad) {
  static const std::vector<QBCaptionPagePtr> kNone;
  return ad.captionPages() ? *ad.captionPages() : kNone;
}

const WordList& liveWords(const AppState& ad) {
  static const WordList kNone;
  return ad.words() ? *ad.words() : kNone;
}

// The first page of each uuid (as a shared page, or as a plain pointer where only read).
template <typename Page = QBCaptionPagePtr>
QHash<QString, Page> pagesByUUID(const std::vector<QBCaptionPagePtr>& pages) {
  // Pages without a uuid are left out. Where a uuid occurs twice, the page that comes first in the
  // list is kept.
  QHash<QString, Page> index;
  index.reserve(qsizetype(pages.size()));
  for (const QBCaptionPagePtr& page : pages) {
    if (page->uuid().isEmpty() || index.contains(page->uuid())) continue;
    if constexpr (std::is_pointer_v<Page>)
      index.insert(page->uuid(), page.get());
    else
      index.insert(page->uuid(), page);
  }
  return index;
}

}  // namespace

// The working state of one restore: the page list it changes, the pages by uuid, the words its
// records name by uuid, and what it collects for the save and the reverse step.
struct CaptionPageStore::Restore {
  // The index is built from the member list, not from the state, so pages must stay declared
  // before byUUID: members are initialised in the order of their declaration.
  explicit Restore(const AppState& state) : ad(state), pages(livePages(state)), byUUID(pagesByUUID<>(pages)) {}

  // One index of the words the restore's records name, made on first use.
  const QHash<QString, QBWordPtr>& wordIndex() {
    // The index covers the uuids gathered up to this moment and is not rebuilt. Names added to
    // namedWordUUIDs after the first call would not be found, so they must be complete before
    // pages are applied or recreated.
    if (!words) words = records::wordsByUUID(liveWords(ad), namedWordUUIDs);
    return *words;
  }

  const AppState& ad;
  // A copy of the live list. Deletions and recreations change this copy, and finishRestore hands
  // it to the app state when pages were removed or added.
  std::vector<QBCaptionPagePtr> pages;
  // Follows the copy through the restore: deletePages takes entries out and applyAndRecreate puts
  // the recreated pages in.
  QHash<QString, QBCaptionPagePtr> byUUID;
  QSet<QString> namedWordUUIDs;
  std::optional<QHash<QString, QBWordPtr>> words;
  // The words held by the pages in the copied list, gathered when the first page is to be
  // recreated and extended with the words of each page that comes back.
  std::optional<QSet<QString>> heldWordUUIDs;
  // Records of the pages as they stood before this restore touched them, for the pages it changes
  // as well as those it deletes.
  QBCaptionPageSnapshots reverse;
  // Pages the reverse step must delete, because this restore sets out to recreate them.
  QStringList reverseDelete;
  // Pages the reverse step must recreate, because this restore deleted them; their records are in
  // reverse.
  QStringList reverseRecreate;
  std::vector<QBCaptionPagePtr> removed;
  std::vector<QBCaptionPagePtr> added;
  std::vector<QBCaptionPagePtr> updated;
};

CaptionPageStore::CaptionPageStore(AppState& ad, QBCaptionsManager& captionsManager)
    : ad_(ad), captionsManager_(captionsManager) {}

// Gives the page's record and serializes again only when the page differs from its last one. An
// unchanged page thus hands out the same record each time, which is what lets
// pageKeepsItsLastRecord compare identities.
Value CaptionPageStore::recordOf(QBCaptionPage& page) {
  // The cache belongs to one file: when the current file is another one, the records of the former
  // file are dropped before the lookup.
  if (recordsFile_.lock() != ad_.currentFile()) {
    records_.clear();
    recordsFile_ = ad_.currentFile();
  }
  if (!page.uuid().isEmpty()) {
    const auto known = records_.find(page.uuid());
    if (known != records_.end()) {
      if (known->signature.matches(page)) return known->record;
      // The signature can fail to match although the content is the same. The page is then
      // compared with the record itself, and a match renews the signature so that the next call
      // can end at the first test.
      if (records::captionPageMatchesRecord(page, known->record)) {
        known->signature = records::CaptionPageSignature(page);
        return known->record;
      }
    }
  }
  Value record = records::serializedDataForCaptionPage(page);
  // While written pages are being collected, the first record replaced for a uuid is set aside. If
  // a page goes from record A to B and then to C, A stays here, since that is the state an undo
  // must return to.
  if (writtenPages_ && !page.uuid().isEmpty()) {
    const auto known = records_.constFind(page.uuid());
    if (known != records_.constEnd() && !replacedRecords_.contains(page.uuid()))
      replacedRecords_.insert(page.uuid(), known->record);
  }
  records_.insert(page.uuid(), LastRecord{record, records::CaptionPageSignature(page)});
  return record;
}

// Quick test for an untouched page: the given record must be the very one in the cache, by
// identity and not by content, and the page must still match the signature. False does not prove a
// change; captionPageRestoreOver then compares the page with the record.
bool CaptionPageStore::pageKeepsItsLastRecord(const QBCaptionPage& page, const Value& record) const {
  const auto known = records_.constFind(page.uuid());
  return known != records_.constEnd() && known->record.identity() == record.identity() && record.isObject() &&
         known->signature.matches(page);
}

// The pages' changes as children of one node: removals first, then the records of the added and
// updated pages, which win over a removal of the same uuid.
void CaptionPageStore::addPageChanges(std::map<QString, Value>& values, const QString& prefix,
                                      const std::vector<QBCaptionPagePtr>& removed,
                                      const std::vector<QBCaptionPagePtr>& added,
                                      const std::vector<QBCaptionPagePtr>& updated) {
  // Pages are noted here, before it is known whether the write goes ahead. An edit in a view-only
  // file is therefore collected too.
  if (writtenPages_)
    for (const auto* list : {&removed, &added, &updated}) writtenPages_->insert(writtenPages_->end(), list->begin(), list->end());
  // An empty Value marks the child for removal. Pages without a uuid are passed over, since they
  // have no child of their own.
  for (const QBCaptionPagePtr& page : removed)
    if (page && !page->uuid().isEmpty()) values.insert_or_assign(prefix + page->uuid(), Value());
  for (const auto* list : {&added, &updated}) {
    for (const QBCaptionPagePtr& page : *list) {
      if (!page) continue;
      Value record = recordOf(*page);
      values.insert_or_assign(prefix + page->uuid(), std::move(record));
    }
  }
}

// Asked last in the conditions before a write, after the reference has been tested, so the log
// names only writes that the view-only state held back.
bool CaptionPageStore::mayWrite(const QString& what) const {
  if (EditGuards::fileIsEditable(ad_)) return true;
  qCInfo(lcCaptions).noquote() << QStringLiteral("%1 not written: the file is view-only").arg(what);
  return false;
}

// Fills in the state's pages reference from the transcripts reference and the file's uuid while
// the state has no valid one. The result can still be invalid, for instance without a current
// file, so callers test it before writing.
clouddb::Reference CaptionPageStore::captionPagesRef() {
  const QBFilePtr& file = ad_.currentFile();
  if (!ad_.captionPagesMetadataRef().isValid() && file && ad_.transcriptsMetadataRef().isValid())
    ad_.setCaptionPagesMetadataRef(ad_.transcriptsMetadataRef().child(file->uuid()).child(metadata::transcript::kCaptionPages));
  return ad_.captionPagesMetadataRef();
}

clouddb::Reference CaptionPageStore::wordsOverridesRef() const {
  const QBFilePtr& file = ad_.currentFile();
  if (!file || !ad_.transcriptsMetadataRef().isValid()) return {};
  return ad_.transcriptsMetadataRef().child(file->uuid()).child(metadata::transcript::kWordsOverrides);
}

// --- Saving ---

void CaptionPageStore::saveAllCaptionPages() {
  // Sets the whole pages node in one write instead of updating children, then brings the file's
  // caption type and frame duration along. Without a current file or a page list nothing happens;
  // a list that is loaded but empty is a different case and removes the node.
  const QBFilePtr file = ad_.currentFile();
  if (!file || !ad_.captionPages()) return;
  const std::vector<QBCaptionPagePtr>& pages = *ad_.captionPages();
  const clouddb::Reference ref = captionPagesRef();
  if (pages.empty()) {
    // Pages a rebuild left out must leave the database too, or the next load brings them back.
    if (ref.isValid() && mayWrite(QStringLiteral("removal of the caption pages"))) {
      ref.removeValue(ad_.saveCompletion());
      qCInfo(lcCaptions).noquote() << QStringLiteral("removed all caption pages of file %1").arg(file->uuid());
    }
    // With no pages left, the caption type and the frame duration stay as they are.
    return;
  }

  // Tells takeWrittenPages that the collected pages no longer describe the edit, so that the undo
  // comparison looks at the full live list.
  wroteAllPages_ = true;
  Value::Object records;
  // The records are made before the right to write is tested, so the cache follows the pages in a
  // view-only file as well.
  for (const QBCaptionPagePtr& page : pages) {
    Value record = recordOf(*page);
    records.insert_or_assign(page->uuid(), std::move(record));
  }
  if (ref.isValid() && mayWrite(QStringLiteral("%1 caption page(s)").arg(pages.size()))) {
    ref.setValue(Value(std::move(records)), ad_.saveCompletion());
    qCInfo(lcCaptions).noquote() << QStringLiteral("saved %1 caption page(s)").arg(pages.size());
  }

  // A file that has pages but no type yet counts as closed captions. The file object takes the
  // type in any case; only the database write depends on the file being editable.
  const QString type = file->captionType().isEmpty() ? QStringLiteral("closed") : file->captionType();
  file->setCaptionType(type);
  if (file->fileMetadataRef() && mayWrite(QStringLiteral("caption type")))
    file->fileMetadataRef()->child(metadata::file::kCaptionType).setValue(Value(type), ad_.saveCompletion());

  if (host_) {
    host_->refreshWordAttributeButtons();
    host_->refreshCurrentFileCaptionTypeBadge();
    host_->refreshLyricsFormatPopUpForCurrentFile();
  }
  // Has to come after the type is set, because it returns at once for a file whose caption type is
  // empty.
  saveCaptionFrameDurationIfMissing();
}

void CaptionPageStore::saveCaptionPagesRemovingPages(const std::vector<QBCaptionPagePtr>& removing,
                                                     const std::vector<QBCaptionPagePtr>& adding) {
  saveCaptionPageChanges(removing, adding, {});
}

void CaptionPageStore::saveUpdatedCaptionPages(const std::vector<QBCaptionPagePtr>& pages) {
  saveCaptionPageChanges({}, {}, pages);
}

// Writes only the pages named in the three lists; other children of the pages node are left alone.
// The prefix is empty because the update runs on the pages node itself.
void CaptionPageStore::saveCaptionPageChanges(const std::vector<QBCaptionPagePtr>& removed,
                                              const std::vector<QBCaptionPagePtr>& added,
                                              const std::vector<QBCaptionPagePtr>& updated) {
  if (!ad_.currentFile()) return;
  std::map<QString, Value> values;
  addPageChanges(values, QString(), removed, added, updated);
  writePageChanges(std::move(values), QStringLiteral("%1 removed, %2 added, %3 updated")
                                          .arg(removed.size())
                                          .arg(added.size())
                                          .arg(updated.size()));
}

// An empty map ends here, before the reference is looked up, so an edit that changed no page
// causes neither a write nor a log line.
void CaptionPageStore::writePageChanges(std::map<QString, Value> values, const QString& summary) {
  if (values.empty()) return;
  const clouddb::Reference ref = captionPagesRef();
  if (!ref.isValid() || !mayWrite(QStringLiteral("caption page changes"))) return;
  ref.updateChildValues(std::move(values), ad_.saveCompletion());
  qCInfo(lcCaptions).noquote() << QStringLiteral("saved caption pages: %1").arg(summary);
}

// Writes the caption settings and the template uuid together. The open caption fields are added
// only for a file of type open; for other types they stay unset and the record is made from the
// settings alone.
void CaptionPageStore::persistCaptionSettingsForCurrentFile() {
  const QBFilePtr file = ad_.currentFile();
  if (!file || !file->fileMetadataRef() || !file->captionSettings()) return;
  std::optional<metadata::OpenCaptionSettingsFields> open;
  if (file->captionType() == QLatin1String("open")) {
    const QBOpenCaptionTemplatePtr openTemplate = captionsManager_.openCaptionTemplate();
    metadata::OpenCaptionSettingsFields fields;
    // Without a template the style and the name stay unset, while area, alignments and safe area
    // are still taken from the file.
    if (openTemplate) {
      fields.style = openTemplate->serializedDictionary();
      fields.templateName = openTemplate->name();
      // Must happen before the uuid is read from the file further down, or the update would carry
      // the former template's uuid.
      file->setCaptionTemplateUUID(openTemplate->uuid());
    }
    if (const QBOpenCaptionAreaPtr& area = file->captionArea()) fields.captionArea = openCaptionArea::serializedDictionary(*area);
    fields.verticalAlignment = file->openCaptionVerticalAlignment();
    fields.horizontalAlignment = file->openCaptionHorizontalAlignment();
    fields.safeArea = file->openCaptionSafeArea();
    open = std::move(fields);
  }
  if (!mayWrite(QStringLiteral("caption settings"))) return;
  const QString templateUUID = file->captionTemplateUUID();
  // Both children go in one update, so settings and template uuid change together. An empty
  // template uuid is sent as an empty Value, which clears the child instead of storing an empty
  // string.
  file->fileMetadataRef()->updateChildValues(
      {{metadata::file::kCaptionSettings, metadata::captionSettingsRecord(*file->captionSettings(), open)},
       {metadata::file::kCaptionTemplateUUID, templateUUID.isEmpty() ? Value() : Value(templateUUID)}},
      ad_.saveCompletion());
}

// Takes the video's frame duration as the caption frame duration, once: a file that has a valid
// one keeps it. It waits while the file has no caption type, misses media files or has no valid
// video frame duration.
void CaptionPageStore::saveCaptionFrameDurationIfMissing() {
  const QBFilePtr file = ad_.currentFile();
  if (!file || file->captionType().isEmpty() || file->captionFrameDuration().isValid() || file->hasMissingMediaFiles() ||
      !file->videoFrameDuration().isValid())
    return;
  // The page frames count in it from now on, on this computer too when it only views the file.
  file->setCaptionFrameDuration(file->videoFrameDuration());
  if (!file->fileMetadataRef()) return;
  if (!mayWrite(QStringLiteral("caption frame duration"))) {
    // The value now lives in the file object alone. The file is remembered so that
    // writeCaptionFrameDurationKeptWhileViewing can store it once editing is allowed.
    frameDurationKeptWhileViewing_ = file;
    return;
  }
  writeCaptionFrameDuration(*file);
}

// Expects a file with a metadata reference and a valid caption frame duration; both callers see to
// that before they call.
void CaptionPageStore::writeCaptionFrameDuration(const QBFile& file) const {
  file.fileMetadataRef()
      ->child(metadata::file::kCaptionFrameDuration)
      .setValue(Value(qbtime::convertToStringTime(file.captionFrameDuration())), ad_.saveCompletion());
}

// Stores the frame duration that could not be written while the file was view-only. If the file is
// not the current one or still not editable, the note is kept and a later call can try again.
// Editability is asked directly, without mayWrite, so waiting calls leave no log lines.
void CaptionPageStore::writeCaptionFrameDurationKeptWhileViewing() {
  const QBFilePtr file = frameDurationKeptWhileViewing_.lock();
  if (!file || file != ad_.currentFile() || !EditGuards::fileIsEditable(ad_)) return;
  // Cleared before the write, so the value goes out once for each time it was kept.
  frameDurationKeptWhileViewing_.reset();
  if (file->captionFrameDuration().isValid() && file->fileMetadataRef()) writeCaptionFrameDuration(*file);
}

// The override is set as the child named by its uuid, hence the early return without one. Its
// pages are not written here.
void CaptionPageStore::saveCaptionWordsOverride(const QBCaptionWordsOverridePtr& wordsOverride) {
  if (!wordsOverride || wordsOverride->uuid().isEmpty()) return;
  const clouddb::Reference ref = wordsOverridesRef();
  if (!ref.isValid() || !mayWrite(QStringLiteral("words override"))) return;
  ref.child(wordsOverride->uuid()).setValue(records::wordsOverrideRecord(*wordsOverride), ad_.saveCompletion());
}

void CaptionPageStore::removeAllCaptionWordsOverrides() {
  const clouddb::Reference ref = wordsOverridesRef();
  if (!ref.isValid() || !mayWrite(QStringLiteral("removal of the words overrides"))) return;
  ref.removeValue(ad_.saveCompletion());
  // The current file can be used without a test, because wordsOverridesRef gives a valid reference
  // only when there is one.
  qCInfo(lcCaptions).noquote() << QStringLiteral("removed the words overrides of file %1").arg(ad_.currentFile()->uuid());
}

// The uuid is tested first: without it there is no single child to remove.
void CaptionPageStore::removeCaptionWordsOverride(const QString& uuid) {
  const clouddb::Reference ref = wordsOverridesRef();
  if (uuid.isEmpty() || !ref.isValid() || !mayWrite(QStringLiteral("removal of a words override"))) return;
  ref.child(uuid).removeValue(ad_.saveCompletion());
}

// --- Removing ---

const QStringList& CaptionPageStore::fileCaptionKeys() {
  namespace key = metadata::file;
  // The children of the file's record that removeCaptionData clears. A further caption key stored
  // there has to join this list to be removed with the rest.
  static const QStringList keys{key::kCaptionSettings,    key::kCaptionWordsMode,   key::kCaptionTemplateUUID,
                                key::kCaptionSpeakerMode, key::kCaptionLyricsFormat, key::kCaptionType,
                                key::kCaptionFrameDuration};
  return keys;
}

// Removes the captions node of the transcript and the caption keys on the file's record. The
// answer is true when at least one removal was issued; it says nothing about completion, which
// goes to the save completions.
bool CaptionPageStore::removeCaptionData(const QBFilePtr& file) {
  if (!file) return false;
  if (!EditGuards::fileIsEditable(ad_)) {
    qCInfo(lcCaptions).noquote()
        << QStringLiteral("caption data of file %1 not removed: the file can only be viewed").arg(file->uuid());
    return false;
  }
  bool wrote = false;
  if (ad_.transcriptsMetadataRef().isValid() && !file->uuid().isEmpty()) {
    ad_.transcriptsMetadataRef().child(file->uuid()).child(metadata::transcript::kCaptions).removeValue(ad_.saveCompletion());
    wrote = true;
  }
  if (const DatabaseReferencePtr& record = file->fileMetadataRef()) {
    // The keys are removed one by one, because the record itself has to stay with its other
    // children.
    for (const QString& key : fileCaptionKeys()) record->child(key).removeValue(ad_.saveCompletion());
    wrote = true;
  }
  return wrote;
}

// --- Snapshots and undo ---

QBCaptionPageSnapshots CaptionPageStore::snapshotsForAllCaptionPages() {
  // The records come from recordOf, so taking a snapshot also brings the cache up to date, and
  // pages unchanged since then are recognised by identity when the snapshot is compared.
  const std::vector<QBCaptionPagePtr>& pages = livePages(ad_);
  QBCaptionPageSnapshots snapshots;
  snapshots.reserve(qsizetype(pages.size()));
  for (const QBCaptionPagePtr& page : pages)
    if (!page->uuid().isEmpty()) snapshots.insert(page->uuid(), recordOf(*page));
  return snapshots;
}

// Takes the pages as given, whether or not they are in the live list, and passes over null entries
// and pages without a uuid.
QBCaptionPageSnapshots CaptionPageStore::snapshotsForCaptionPages(const std::vector<QBCaptionPagePtr>& pages) {
  QBCaptionPageSnapshots snapshots;
  for (const QBCaptionPagePtr& page : pages)
    if (page && !page->uuid().isEmpty()) snapshots.insert(page->uuid(), recordOf(*page));
  return snapshots;
}

namespace {

// What the shared handles hold: the records before an edit and, for an edit near a stretch of
// time, the pages listed then (the written pages are compared instead of every page).
struct PagesBefore {
  // When listed is unset, these records must cover the live pages as a whole; otherwise they cover
  // a stretch and are completed at comparison time.
  QBCaptionPageSnapshots records;
  // Used to tell a page that existed before the edit from a new one. The pointers are compared as
  // addresses and not followed, so it does no harm if a page is gone by then.
  std::optional<std::vector<const QBCaptionPage*>> listed;
};

}  // namespace

// The handle hides PagesBefore from callers; they keep it during the edit and give it back to
// registerCaptionPageRestore. This form collects no written pages, since the full snapshot can be
// compared by itself.
std::shared_ptr<const void> CaptionPageStore::sharedSnapshotsForAllCaptionPages() {
  return std::make_shared<const PagesBefore>(PagesBefore{snapshotsForAllCaptionPages(), std::nullopt});
}

// Snapshots only the pages near the stretch and starts collecting written pages to catch changes
// elsewhere. The collection is shared by the store, so a handle has to be registered before the
// next one is taken: taking another starts the collection afresh.
std::shared_ptr<const void> CaptionPageStore::sharedSnapshotsForCaptionPagesNearTimes(qint64 startMs, qint64 endMs,
                                                                                   size_t reach) {
  const std::vector<QBCaptionPagePtr>& pages = livePages(ad_);
  PagesBefore before;
  before.listed.emplace();
  before.listed->reserve(pages.size());
  for (const QBCaptionPagePtr& page : pages) before.listed->push_back(page.get());
  // The list is in start order: the first page that starts at or after the end, and the pages
  // before it that may reach into the stretch, widened by `reach` on both sides.
  const auto after = std::partition_point(pages.begin(), pages.end(),
                                          [endMs](const QBCaptionPagePtr& page) { return page->start() < endMs; });
  // Searched only up to the end found above, so the start cannot fall behind it. A page that ends
  // exactly at startMs is included.
  auto from = std::partition_point(pages.begin(), after,
                                   [startMs](const QBCaptionPagePtr& page) { return page->end() < startMs; });
  // Stops at the front of the list. With five pages of 1000 ms from 0, a stretch of 2200 to 2800
  // and a reach of 1, the first page ending at or after 2200 is at index 2, and this moves the
  // start to 1.
  from -= std::min<std::ptrdiff_t>(std::ptrdiff_t(reach), from - pages.begin());
  // One more than the reach, because the page found as the end lies past the stretch and the range
  // excludes its own end. In the same example that page is at index 3 and the range ends at 5, so
  // the pages at 1 to 4 are taken.
  const auto to = after + std::min<std::ptrdiff_t>(std::ptrdiff_t(reach) + 1, pages.end() - after);
  for (auto it = from; it != to; ++it)
    if (!(*it)->uuid().isEmpty()) before.records.insert((*it)->uuid(), recordOf(**it));
  // Comes after the snapshot, so records renewed while taking it do not count as replaced by the
  // edit.
  beginCollectingWrittenPages();
  return std::make_shared<const PagesBefore>(std::move(before));
}

void CaptionPageStore::registerCaptionPageRestore(const std::shared_ptr<const void>& handle, qint64 seekTime,
                                                  const QString& actionName, bool registersReverseRestore) {
  if (!handle) return;
  // The handle carries no type, so it must come from one of the two shared snapshot functions
  // above.
  const PagesBefore& before = *std::static_pointer_cast<const PagesBefore>(handle);
  if (!before.listed) {
    registerCaptionPageRestoreWithPagesBefore(before.records, seekTime, actionName, registersReverseRestore);
    return;
  }
  // Every page counts as written when the store was handed them all.
  const std::vector<QBCaptionPagePtr> written = takeWrittenPages().value_or(livePages(ad_));
  // The pages have to be taken before this comparison, which also ends the collecting. The
  // replaced records outlive that step, and the comparison reads them for pages outside the
  // snapshot.
  registerCaptionPageRestore(captionPageRestoreSince(before.records, written, *before.listed), seekTime, actionName,
                             registersReverseRestore);
}

void CaptionPageStore::registerCaptionPageRestoreWithPagesBefore(const QBCaptionPageSnapshots& before, qint64 seekTime,
                                                                 const QString& actionName,
                                                                 bool registersReverseRestore) {
  registerCaptionPageRestore(captionPageRestoreSince(before), seekTime, actionName, registersReverseRestore);
}

// Registers no undo step when there is nothing to restore, so an edit without effect leaves no
// empty step behind. The action name is not set here; it is passed on for the restore to set when
// it runs.
void CaptionPageStore::registerCaptionPageRestore(CaptionPageRestore restore, qint64 seekTime,
                                                  const QString& actionName, bool registersReverseRestore) {
  UndoManager* undo = ad_.undoManager();
  if (!undo || restore.isEmpty()) return;
  undo->registerUndo(this, [this, restore = std::move(restore), seekTime, actionName, registersReverseRestore] {
    restoreCaptionPagesFromSnapshots(restore.records, restore.deletePageUUIDs, restore.recreatePageUUIDs, seekTime,
                                     actionName, registersReverseRestore);
  });
}

// Compares against the full live list, so the snapshot has to cover it as well: a live page with a
// uuid that is missing from it counts as new and would be deleted by the undo.
CaptionPageRestore CaptionPageStore::captionPageRestoreSince(const QBCaptionPageSnapshots& before) const {
  const std::vector<QBCaptionPagePtr>& pages = livePages(ad_);
  return captionPageRestoreOver(before, pages, pagesByUUID<const QBCaptionPage*>(pages));
}

// Limits the comparison to the pages the edit touched. Say a, b and c are involved, with a and b
// in the snapshot: if b was removed and c is new, naming b and c gives b to recreate and c to
// delete, and a is not looked at.
CaptionPageRestore CaptionPageStore::captionPageRestoreSince(const QBCaptionPageSnapshots& before,
                                                             const std::vector<QBCaptionPagePtr>& changedPages) const {
  // Only the named pages are compared and looked for among the live ones (one pass of pointer
  // tests over the list, which keeps the appeared pages in list order).
  std::unordered_set<const QBCaptionPage*> named;
  QBCaptionPageSnapshots namedBefore;
  for (const QBCaptionPagePtr& page : changedPages) {
    if (!page) continue;
    named.insert(page.get());
    if (const auto it = before.constFind(page->uuid()); it != before.constEnd()) namedBefore.insert(it.key(), it.value());
  }
  // Changed pages that are no longer live drop out here. Their records stay in namedBefore, which
  // is how the comparison finds that they must be recreated.
  std::vector<QBCaptionPagePtr> listed;
  for (const QBCaptionPagePtr& page : livePages(ad_))
    if (named.count(page.get()) != 0) listed.push_back(page);
  return captionPageRestoreOver(namedBefore, listed, pagesByUUID<const QBCaptionPage*>(listed));
}

// Adds to the snapshot the earlier records of pages that were changed outside it. Without them a
// page that existed before the edit would look new and land in the delete list.
CaptionPageRestore CaptionPageStore::captionPageRestoreSince(const QBCaptionPageSnapshots& before,
                                                             const std::vector<QBCaptionPagePtr>& changedPages,
                                                             const std::vector<const QBCaptionPage*>& listedBefore) const {
  QBCaptionPageSnapshots completed = before;
  for (const QBCaptionPagePtr& page : changedPages) {
    if (!page || page->uuid().isEmpty() || completed.contains(page->uuid())) continue;
    // Left out of the completed snapshot on purpose: the comparison takes a live page without an
    // earlier record as one that appeared, and the undo deletes it.
    if (std::find(listedBefore.begin(), listedBefore.end(), page.get()) == listedBefore.end()) continue;  // a new page
    // The replaced record is preferred, as it dates from before the first rewrite since collecting
    // began, while the cache holds the newest one.
    if (const auto replaced = replacedRecords_.constFind(page->uuid()); replaced != replacedRecords_.constEnd()) {
      completed.insert(page->uuid(), replaced.value());
    } else if (const auto known = records_.constFind(page->uuid()); known != records_.constEnd()) {
      completed.insert(page->uuid(), known->record);  // written as it was: nothing to restore
    } else {
      qCWarning(lcCaptions).noquote()
          << QStringLiteral("caption page %1 changed outside the edit's snapshot and has no earlier record: its "
                            "change cannot be undone")
                 .arg(page->uuid());
    }
  }
  return captionPageRestoreSince(completed, changedPages);
}

// Takes the given pages and up to reach neighbours on both sides, by their place in the live list.
// Pages that are not listed contribute nothing.
QBCaptionPageSnapshots CaptionPageStore::snapshotsForCaptionPagesAround(const std::vector<QBCaptionPagePtr>& pages,
                                                                       size_t reach) {
  const std::vector<QBCaptionPagePtr>& listed = livePages(ad_);
  std::vector<std::pair<size_t, size_t>> spans;
  for (const QBCaptionPagePtr& page : pages) {
    const int64_t i = captionpages::placeOfCaptionPage(listed, page.get());
    if (i < 0) continue;
    const size_t at = static_cast<size_t>(i);
    // A half-open span cut to the list; the comparison avoids an unsigned value below zero. In a
    // list of ten with reach 2, a page at place 1 gives 0 to 4, so the pages at 0 to 3.
    spans.emplace_back(at > reach ? at - reach : 0, std::min(listed.size(), at + reach + 1));
  }
  QBCaptionPageSnapshots snapshots;
  for (const auto& [from, to] : spans) {
    for (size_t i = from; i < to; ++i) {
      QBCaptionPage& page = *listed[i];
      // Spans of pages that stand close together overlap, so a page already taken is passed over.
      if (!page.uuid().isEmpty() && !snapshots.contains(page.uuid())) snapshots.insert(page.uuid(), recordOf(page));
    }
  }
  return snapshots;
}

// Starts from nothing: pages, replaced records and the mark for a full save left by an earlier
// edit are dropped.
void CaptionPageStore::beginCollectingWrittenPages() {
  writtenPages_.emplace();
  wroteAllPages_ = false;
  replacedRecords_.clear();
}

// Ends the collecting and hands over the pages. The result is empty in two cases, when nothing was
// being collected and when all pages were saved at once; the caller then uses the full live list.
std::optional<std::vector<QBCaptionPagePtr>> CaptionPageStore::takeWrittenPages() {
  std::optional<std::vector<QBCaptionPagePtr>> written = std::move(writtenPages_);
  // Moving from an optional leaves it engaged, so without this reset recordOf and addPageChanges
  // would go on collecting.
  writtenPages_.reset();
  if (wroteAllPages_) written.reset();
  wroteAllPages_ = false;
  return written;
}

// Compares records with pages, where live must be the index of the same pages. With a, b and c in
// the records and a unchanged, b changed, c gone and d new, the result restores b and c, recreates
// c and deletes d.
CaptionPageRestore CaptionPageStore::captionPageRestoreOver(const QBCaptionPageSnapshots& before,
                                                            const std::vector<QBCaptionPagePtr>& pages,
                                                            const QHash<QString, const QBCaptionPage*>& live) const {
  CaptionPageRestore restore;
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    const QBCaptionPage* page = live.value(it.key());
    // The identity test comes first and spares the comparison with the record for pages untouched
    // since the snapshot.
    if (page && (pageKeepsItsLastRecord(*page, it.value()) || records::captionPageMatchesRecord(*page, it.value())))
      continue;
    restore.records.insert(it.key(), it.value());
    // A page that is gone is named here in addition to its record, because applyAndRecreate brings
    // back only pages on the recreate list.
    if (!page) restore.recreatePageUUIDs.append(it.key());
  }
  for (const QBCaptionPagePtr& page : pages)
    if (!page->uuid().isEmpty() && !before.contains(page->uuid())) restore.deletePageUUIDs.append(page->uuid());
  return restore;
}

// Collects what the reverse step needs, so it must run before pages are deleted or changed: the
// records have to show them as they stand now.
void CaptionPageStore::beginRestore(Restore& r, const QBCaptionPageSnapshots& snapshots,
                                    const QStringList& deletePageUUIDs, const QStringList& recreatePageUUIDs) {
  // A page to recreate goes into the reverse delete list even when it is not recreated after all
  // (a live page holds its words): the reverse step then passes over it.
  for (auto it = snapshots.cbegin(); it != snapshots.cend(); ++it) {
    if (const QBCaptionPagePtr page = r.byUUID.value(it.key()))
      r.reverse.insert(it.key(), recordOf(*page));
    else if (recreatePageUUIDs.contains(it.key()))
      r.reverseDelete.append(it.key());
    // Gathered from every record, including those of pages that exist, because applying a record
    // needs its words too.
    r.namedWordUUIDs.unite(records::wordUUIDsOfCaptionPageRecord(it.value()));
  }
  for (const QString& uuid : deletePageUUIDs) {
    // Pages to be deleted are not usually part of the snapshots. Without their records here the
    // reverse step could not bring them back.
    if (const QBCaptionPagePtr page = r.byUUID.value(uuid)) r.reverse.insert(uuid, recordOf(*page));
  }
}

void CaptionPageStore::deletePages(Restore& r, const QStringList& deletePageUUIDs, bool removeTimelineViews) {
  for (const QString& uuid : deletePageUUIDs) {
    // Taking the page out of the index means that a repeated uuid is passed over and that
    // applyAndRecreate does not update a deleted page.
    const QBCaptionPagePtr page = r.byUUID.take(uuid);
    if (!page) continue;
    // The words let go of the page, or they would keep pointing at one that is no longer in the
    // list.
    for (const QBWordPtr& word : page->words()) word->setCaptionPage(nullptr);
    if (removeTimelineViews) removeTimelineView(*page);
    // The search finds the page, because the index entries come from this same list.
    r.pages.erase(std::find(r.pages.begin(), r.pages.end(), page));
    r.removed.push_back(page);
    r.reverseRecreate.append(uuid);
  }
}

void CaptionPageStore::applyAndRecreate(Restore& r, const QBCaptionPageSnapshots& snapshots,
                                        const QStringList& recreatePageUUIDs) {
  // Pages that exist are changed in place, so the page object stays the same for whoever holds it.
  // Snapshots of missing pages do nothing in this loop; those are handled below if they are on the
  // recreate list.
  for (auto it = snapshots.cbegin(); it != snapshots.cend(); ++it) {
    if (const QBCaptionPagePtr page = r.byUUID.value(it.key())) {
      records::applyCaptionPageRecord(page, it.value(), r.wordIndex());
      r.updated.push_back(page);
    }
  }
  // In uuid order, so that pages that start together come back in the same order every time.
  QStringList recreate;
  // A page comes back only with a record, when no page has its uuid now, and once even if named
  // twice. This also makes the record lookup below certain to succeed.
  for (const QString& uuid : recreatePageUUIDs)
    if (snapshots.contains(uuid) && !r.byUUID.contains(uuid) && !recreate.contains(uuid)) recreate.append(uuid);
  recreate.sort();
  for (const QString& uuid : recreate) {
    const Value& record = *snapshots.constFind(uuid);
    // A page whose words another page holds by now stays away.
    if (!r.heldWordUUIDs) {
      // Filled after the deletions and after the records were applied, so words freed by either
      // are available to the pages that come back.
      r.heldWordUUIDs.emplace();
      for (const QBCaptionPagePtr& page : r.pages)
        for (const QBWordPtr& word : page->words()) r.heldWordUUIDs->insert(word->uuid());
    }
    // One shared word is enough to keep the page away, since a word belongs to one page at a time.
    if (records::wordUUIDsOfCaptionPageRecord(record).intersects(*r.heldWordUUIDs)) continue;
    const QBCaptionPagePtr page =
        records::captionPageFromRecord(uuid, record, r.wordIndex(), captionsManager_.captionContext()).page;
    captionpages::insertCaptionPageAtCorrectPosition(r.pages, page);
    r.byUUID.insert(uuid, page);
    // Pages later in the loop must see these words as held. If two records name the same word, the
    // one with the lower uuid comes back and the other stays away.
    for (const QBWordPtr& word : page->words()) r.heldWordUUIDs->insert(word->uuid());
    r.added.push_back(page);
  }
}

void CaptionPageStore::removeTimelineView(QBCaptionPage& page) {
  // The page forgets its view in any case, even when there is no timeline to take it out of.
  if (QObject* view = page.timelineCaptionView(); view && captionsManager_.timelineViews())
    captionsManager_.timelineViews()->removeViewFromTimeline(view);
  page.setTimelineCaptionView(nullptr);
}

// Puts the changed list in place, saves, and then refreshes what is derived from it. It relies on
// the lists of removed, added and updated pages being complete.
void CaptionPageStore::finishRestore(Restore& r, std::map<QString, Value> overrideChanges) {
  // Updated pages are the same objects as before, so the list is set again only when pages came or
  // went.
  if (!r.removed.empty() || !r.added.empty()) ad_.setCaptionPages(r.pages);
  if (overrideChanges.empty()) {
    saveCaptionPageChanges(r.removed, r.added, r.updated);
  } else {
    // The override and its pages change together, in one update of the captions node.
    std::map<QString, Value> values;
    // The update runs one level above the pages node, so the keys are paths: an override o1 and a
    // page p1 become words_overrides/o1 and pages/p1.
    for (auto& [uuid, value] : overrideChanges)
      values.insert_or_assign(kWordsOverridesNode + QLatin1Char('/') + uuid, std::move(value));
    addPageChanges(values, kPagesNode + QLatin1Char('/'), r.removed, r.added, r.updated);
    const clouddb::Reference pages = captionPagesRef();
    if (ad_.currentFile() && pages.isValid() && mayWrite(QStringLiteral("words override and its caption pages")))
      pages.parent().updateChildValues(std::move(values), ad_.saveCompletion());
  }
  captionsManager_.applySpeakerNamesToLoadedCaptionPages();
  for (const auto* list : {&r.updated, &r.added})
    for (const QBCaptionPagePtr& page : *list) page->calculateReadingSpeed();
  // The issue marks change on the pages put back and on the pages whose page before changed: the
  // one after each of those (the statistics do that) and the one now where each removed page was.
  std::vector<QBCaptionPagePtr> changed = r.updated;
  changed.insert(changed.end(), r.added.begin(), r.added.end());
  // Read after the list was set, so the neighbours found below are those of the restored list.
  const std::vector<QBCaptionPagePtr>& live = livePages(ad_);
  for (const QBCaptionPagePtr& page : r.removed) {
    const auto next = std::partition_point(live.begin(), live.end(), [&page](const QBCaptionPagePtr& other) {
      return other->startFrame() < page->startFrame();
    });
    // Where the removed page was the last one, no page follows and there is nothing to mark.
    // Otherwise, with a page removed at frame 100 and pages left at 50 and 120, the one at 120 is
    // added.
    if (next != live.end()) changed.push_back(*next);
  }
  captionsManager_.recalculateCaptionStatsForChangedPages(changed);
  captionsManager_.updateWordMoveIndicators();
  captionsManager_.resetCaptionFastHighlightTiming();
}

// The undo step itself: restores the pages, refreshes the display and, if asked, registers the way
// back. Timeline views of deleted pages are not taken out one by one here; the captions display is
// reloaded instead.
void CaptionPageStore::restoreCaptionPagesFromSnapshots(const QBCaptionPageSnapshots& snapshots,
                                                        const QStringList& deletePageUUIDs,
                                                        const QStringList& recreatePageUUIDs, qint64 seekTime,
                                                        const QString& actionName, bool registersReverseRestore) {
  CaptionPageRestore back = restorePages(snapshots, deletePageUUIDs, recreatePageUUIDs, false);
  // A negative time leaves the player where it is.
  if (seekTime >= 0 && host_) host_->seekPlayerToMilliseconds(seekTime);
  if (host_) {
    host_->reloadCaptionsDisplay();
    host_->refreshCaptionButtons();
  }
  UndoManager* undo = ad_.undoManager();
  if (!undo) return;
  if (registersReverseRestore) {
    // The reverse step passes true for its own registration, so the two states can be exchanged
    // any number of times.
    undo->registerUndo(this, [this, back = std::move(back), seekTime, actionName] {
      restoreCaptionPagesFromSnapshots(back.records, back.deletePageUUIDs, back.recreatePageUUIDs, seekTime, actionName,
                                       true);
    });
  }
  undo->setActionName(actionName);
}

// The order matters: the reverse records are taken first, then pages are deleted to free their
// words, and only then are pages changed and recreated.
CaptionPageRestore CaptionPageStore::restorePages(const QBCaptionPageSnapshots& snapshots,
                                                  const QStringList& deletePageUUIDs,
                                                  const QStringList& recreatePageUUIDs, bool removeTimelineViews) {
  Restore r(ad_);
  beginRestore(r, snapshots, deletePageUUIDs, recreatePageUUIDs);
  deletePages(r, deletePageUUIDs, removeTimelineViews);
  applyAndRecreate(r, snapshots, recreatePageUUIDs);
  finishRestore(r, {});
  // The roles swap here: pages this restore recreated are to be deleted by the reverse, and pages
  // it deleted are to be recreated.
  return {std::move(r.reverse), std::move(r.reverseDelete), std::move(r.reverseRecreate)};
}

// For callers that handle undo themselves: it returns the reverse and neither registers a step nor
// moves the player. Timeline views of deleted pages are removed as well.
CaptionPageRestore CaptionPageStore::applyCaptionPageRestore(const CaptionPageRestore& restore) {
  return restorePages(restore.records, restore.deletePageUUIDs, restore.recreatePageUUIDs, true);
}

Value CaptionPageStore::restoreDataForWordsOverride(const QBCaptionWordsOverride& wordsOverride) {
  Value data = records::wordsOverrideRecord(wordsOverride);
  // The record is stored under the uuid and the restore reads it from inside the data, so it is
  // added to this copy.
  data.editObject().insert_or_assign(kUUID, Value(wordsOverride.uuid()));
  return data;
}

// Restores pages and at the same time removes one words override, puts one back, or both. The old
// override is detached before the pages change, and the restored one is attached after them, so
// that it can also take in pages that were just recreated.
void CaptionPageStore::restoreCaptionPagesAndOverrideFromSnapshots(const QBCaptionPageSnapshots& snapshots,
                                                                   const QStringList& deletePageUUIDs,
                                                                   const QStringList& recreatePageUUIDs,
                                                                   const QString& removeOverrideUUID,
                                                                   const Value& restoreOverrideData, qint64 seekTime,
                                                                   const QString& actionName) {
  Restore r(ad_);
  beginRestore(r, snapshots, deletePageUUIDs, recreatePageUUIDs);
  // These words have to be named before the word index is first used in applyAndRecreate, or the
  // restored override would not find them.
  for (const auto& [uuid, place] : restoreOverrideData.child(records::key::kOverriddenWordUUIDs).toObject())
    r.namedWordUUIDs.insert(uuid);

  std::vector<QBCaptionWordsOverridePtr> overrides = ad_.captionWordsOverrides().value_or(std::vector<QBCaptionWordsOverridePtr>{});
  // An empty uuid means that no override is to be removed; the same holds when none in the list
  // has the given uuid.
  const auto removing =
      removeOverrideUUID.isEmpty()
          ? overrides.end()
          : std::find_if(overrides.begin(), overrides.end(),
                         [&](const QBCaptionWordsOverridePtr& o) { return o->uuid() == removeOverrideUUID; });
  // Keeps the override alive, as it is still needed after the list entry has been erased.
  const QBCaptionWordsOverridePtr removed = removing == overrides.end() ? nullptr : *removing;
  // Taken before the override is detached, so the reverse step can rebuild it with its words and
  // pages.
  const Value reverseOverrideData = removed ? restoreDataForWordsOverride(*removed) : Value();
  // Data that is not an object gives an empty uuid, and the block that puts an override back is
  // then skipped.
  const QString reverseRemoveUUID = restoreOverrideData.isObject() ? restoreOverrideData.child(kUUID).toString() : QString();

  WordList changedWords;
  std::map<QString, Value> overrideChanges;
  if (removed) {
    for (const QBWordPtr& word : removed->overriddenWords()) {
      // Cleared before the restored override sets its own words, so a word that belongs to both
      // ends up overridden.
      word->setIsOverridden(false);
      changedWords.push_back(word);
    }
    for (const QBCaptionPagePtr& page : removed->captionPages()) page->setWordsOverride(nullptr);
    overrides.erase(removing);
    overrideChanges.insert_or_assign(removed->uuid(), Value());
  }

  deletePages(r, deletePageUUIDs, true);
  applyAndRecreate(r, snapshots, recreatePageUUIDs);

  if (!reverseRemoveUUID.isEmpty()) {
    auto restored = std::make_shared<QBCaptionWordsOverride>();
    restored->setContext(captionsManager_.captionContext());
    restored->setUuid(reverseRemoveUUID);
    // The values in the data give the position, so the words return in their former order.
    for (const QString& uuid :
         records::keysInAscendingOrderOfValue(restoreOverrideData.child(records::key::kOverriddenWordUUIDs))) {
      const QBWordPtr word = r.wordIndex().value(uuid);
      // Words that no longer exist are left out, and the same goes for pages below; the override
      // comes back with the rest.
      if (!word) continue;
      word->setIsOverridden(true);
      restored->overriddenWords().append(word);
      changedWords.push_back(word);
    }
    for (const QString& uuid : records::keysInAscendingOrderOfValue(restoreOverrideData.child(records::key::kPageUUIDs))) {
      const QBCaptionPagePtr page = r.byUUID.value(uuid);
      if (!page) continue;
      page->setWordsOverride(restored);
      restored->captionPages().append(page);
    }
    overrides.push_back(restored);
    // Written after the removal, so when the removed and the restored override share a uuid, the
    // record replaces the removal in the update.
    overrideChanges.insert_or_assign(reverseRemoveUUID, records::wordsOverrideRecord(*restored));
  }
  if (removed || !reverseRemoveUUID.isEmpty()) ad_.setCaptionWordsOverrides(std::move(overrides));

  finishRestore(r, std::move(overrideChanges));
  // The callers hand in the player's time: the override restore always goes there.
  if (host_) {
    host_->seekPlayerToMilliseconds(seekTime);
    host_->reloadCaptionsDisplay();
    host_->reloadTranscriptRowsForWords(changedWords);
    host_->refreshOverrideControls();
    host_->refreshSpeakerRangeChangesAllowed();
  }
  UndoManager* undo = ad_.undoManager();
  if (!undo) return;
  // The reverse step swaps the two overrides: the one restored now is to be removed, and the data
  // of the one removed now is to be put back.
  undo->registerUndo(this, [this, reverse = std::move(r.reverse), deleted = std::move(r.reverseDelete),
                            recreate = std::move(r.reverseRecreate), reverseRemoveUUID, reverseOverrideData, seekTime,
                            actionName] {
    restoreCaptionPagesAndOverrideFromSnapshots(reverse, deleted, recreate, reverseRemoveUUID, reverseOverrideData,
                                                seekTime, actionName);
  });
  undo->setActionName(actionName);
}

// --- Pages from records ---

void CaptionPageStore::applyCaptionPageSnapshot(const Value& record, const QBCaptionPagePtr& page) {
  // Changes the page in place without saving it or updating the list. Only the words named in the
  // record are indexed.
  if (!page) return;
  records::applyCaptionPageRecord(page, record,
                                  records::wordsByUUID(liveWords(ad_), records::wordUUIDsOfCaptionPageRecord(record)));
}

// The new page is not put in the live list and not saved; both are left to the caller.
QBCaptionPagePtr CaptionPageStore::captionPageFromSnapshot(const Value& record, const QString& uuid) {
  return records::captionPageFromRecord(
             uuid, record, records::wordsByUUID(liveWords(ad_), records::wordUUIDsOfCaptionPageRecord(record)),
             captionsManager_.captionContext())
      .page;
}

// Rebuilds the whole page set in memory as new page objects, without writing to the database.
// Existing pages are not reused, so words and words overrides have to be moved over from the old
// ones.
void CaptionPageStore::replaceAllCaptionPagesFromSnapshots(const QBCaptionPageSnapshots& snapshots) {
  // A word is released only if it still points at the page that lists it; one that points at
  // another page is left alone.
  for (const QBCaptionPagePtr& page : livePages(ad_))
    for (const QBWordPtr& word : page->words())
      if (word->captionPage() == page) word->setCaptionPage(nullptr);
  // The index takes in all live words, as the snapshots stand for the complete set of pages.
  const QHash<QString, QBWordPtr> words = records::wordsByUUID(liveWords(ad_));
  // By start frame; pages that start together in uuid order.
  std::vector<std::pair<double, QString>> order;
  order.reserve(size_t(snapshots.size()));
  for (auto it = snapshots.cbegin(); it != snapshots.cend(); ++it)
    order.emplace_back(it.value().child(records::key::kStartFrame).toDouble(0), it.key());
  // Pairs sort by start and then by uuid, and a record without a start frame counts as 0. Starts
  // of 40 for c and 0 for b and a give a, b, c.
  std::sort(order.begin(), order.end());
  std::vector<QBCaptionPagePtr> pages;
  pages.reserve(order.size());
  for (const auto& [start, uuid] : order) {
    QBCaptionPagePtr page =
        records::captionPageFromRecord(uuid, snapshots.value(uuid), words, captionsManager_.captionContext()).page;
    page->calculateReadingSpeed();
    pages.push_back(std::move(page));
  }
  // The words overrides keep their pages: the new page of each uuid takes the old one's place.
  if (ad_.captionWordsOverrides()) {
    const QHash<QString, QBCaptionPagePtr> byUUID = pagesByUUID<>(pages);
    for (const QBCaptionWordsOverridePtr& wordsOverride : *ad_.captionWordsOverrides()) {
      QList<QBCaptionPagePtr> kept;
      for (const QBCaptionPagePtr& old : wordsOverride->captionPages()) {
        // A page without a successor in the new set drops out of the override.
        if (const QBCaptionPagePtr page = old ? byUUID.value(old->uuid()) : nullptr) {
          page->setWordsOverride(wordsOverride);
          kept.append(page);
        }
      }
      wordsOverride->setCaptionPages(std::move(kept));
    }
  }
  // The pages are moved away here, so the index for the overrides has to be made and used before.
  ad_.setCaptionPages(std::move(pages));
  captionsManager_.applySpeakerNamesToLoadedCaptionPages();
}

void CaptionPageStore::replaceAllCaptionPagesFromSnapshotsAndSave(const QBCaptionPageSnapshots& snapshots,
                                                                  const QStringList& removedPageUUIDs) {
  // Done while the old pages are still listed; after the replacement the live list gives the new
  // ones, and the old views could no longer be reached from it.
  for (const QBCaptionPagePtr& page : livePages(ad_)) removeTimelineView(*page);
  replaceAllCaptionPagesFromSnapshots(snapshots);
  if (!ad_.currentFile()) return;
  std::map<QString, Value> values;
  // The update touches named children only, so the caller must name the pages that are to leave
  // the database. A uuid that is also in the new set is overwritten with its record below.
  for (const QString& uuid : removedPageUUIDs)
    if (!uuid.isEmpty()) values.insert_or_assign(uuid, Value());
  const std::vector<QBCaptionPagePtr>& pages = livePages(ad_);
  for (const QBCaptionPagePtr& page : pages) values.insert_or_assign(page->uuid(), recordOf(*page));
  writePageChanges(std::move(values), QStringLiteral("the page set replaced by %1 page(s), %2 uuid(s) removed")
                                          .arg(pages.size())
                                          .arg(removedPageUUIDs.size()));
}

// Walks the list and returns the first match, or null when no page has the uuid.
QBCaptionPagePtr CaptionPageStore::captionPageForUUID(const QString& uuid) const {
  for (const QBCaptionPagePtr& page : livePages(ad_))
    if (page->uuid() == uuid) return page;
  return nullptr;
}

// Tells whether bringing back the recorded page would clash with a live one, by the same rule as
// applyAndRecreate: a single shared word is enough. A record that names no words clashes with
// nothing.
bool CaptionPageStore::liveCaptionPageHoldsWordsFromSnapshot(const Value& record) const {
  const QSet<QString> uuids = records::wordUUIDsOfCaptionPageRecord(record);
  if (uuids.isEmpty()) return false;
  for (const QBCaptionPagePtr& page : livePages(ad_))
    for (const QBWordPtr& word : page->words())
      if (uuids.contains(word->uuid())) return true;
  return false;
}
