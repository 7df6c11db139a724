/*
 * Keeps the in-memory file list in step with one user's list of uuids in the database. A first
 * load reads each listed record, turns it into a QBFile through the records controller and counts
 * down to zero before sorting. Later additions and removals are collected in AppState and applied
 * together once a debounce runs out. AppState holds the list, the pending sets and the countdown,
 * while the table model keeps the rows shown. The list and record callbacks carry the load
 * generation they started under and do nothing once a newer load or a stop has raised it. Status
 * changes, deletions and renames go to the object first and then to its record.
 */
#include "cloud/FilesListController.h"

#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "cloud/DatabaseReference.h"
#include "cloud/FileRecordsController.h"
#include "cloud/FilesListRules.h"
#include "cloud/LocalFileData.h"
#include "cloud/MetadataTree.h"
#include "cloud/QBFilesTableModel.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "cloud/SyncedTranscripts.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

Q_LOGGING_CATEGORY(lcFiles, "nivora.files")

namespace key = metadata::file;

// The largest finite double, so no other finite time compares later than it.
constexpr double kNeverEvicted = std::numeric_limits<double>::max();

}  // namespace

FilesListController::FilesListController(AppState& ad, UserDefaults& defaults, FileRecordsController& records,
                                         LocalFileData& localData, QBVideoThumbnailManager& thumbnails,
                                         SyncedTranscripts& syncedTranscripts, QObject* parent)
    : QObject(parent),
      ad_(ad),
      defaults_(defaults),
      records_(records),
      localData_(localData),
      thumbnails_(thumbnails),
      syncedTranscripts_(syncedTranscripts),
      view_(new QBFilesTableModel(ad, this)) {
  // The table hands the typed name back here, because the decision to write it and the write to
  // the record belong to this class.
  view_->setRenameHandler([this](const QBFilePtr& file, const QString& typed) { finishFileNameEditing(file, typed); });
  connect(&syncedTranscripts_, &SyncedTranscripts::fileRowReloadRequested, view_, &QBFilesTableModel::reloadFile);
  connect(&records_, &FileRecordsController::fileRowReloadRequested, view_, &QBFilesTableModel::reloadFile);
}

// Uses AppState, the files' references and the synced transcripts, so those must outlive this
// object.
FilesListController::~FilesListController() { stopFiles(); }

// ---- First load ------------------------------------------------------------------------------

void FilesListController::loadFiles(const QString& uid) {
  // A second call (sign-up then sign-in) must not leave the first load's observers behind.
  stopFiles();
  // Taken after stopFiles, which raises the counter too. If it stood at 4, stopFiles makes it 5
  // and this load runs as 6, so callbacks that captured 4 no longer match.
  const quint64 generation = ++loadGeneration_;

  // The uid names one node: a text that would reach another path is refused.
  if (uid.isEmpty() || uid.contains(QLatin1Char('/'))) {
    // On this return and the next one the earlier list is already unhooked, and filesLoaded is not
    // emitted.
    qCWarning(lcFiles).noquote() << "files list not loaded: the user id is not a single key";
    return;
  }
  const clouddb::Reference list = ad_.usersMetadataRef().child(uid).child(metadata::user::kFiles);
  if (!list.isValid()) {
    qCWarning(lcFiles).noquote() << "files list not loaded:" << list.error().message;
    return;
  }
  // Stored before any observer is attached, because stopFiles takes the list reference from
  // AppState to remove them.
  ad_.setUserFilesMetadataRef(list);
  list.keepSynced(true);

  // Watched before the first read, so a key removed while records are still being fetched is
  // queued instead of missed. The queue is held until the load ends.
  childRemovedHandle_ = list.observeEvent(clouddb::EventType::ChildRemoved, [this, self = QPointer<FilesListController>(this), generation](const clouddb::Snapshot& s) {
    if (!self) return;
    if (generation != loadGeneration_ || !s.exists()) return;
    ad_.addPendingUserFileDeleted(s.key());
    restartDebounce();
  });

  list.readOnce(
      [this, self = QPointer<FilesListController>(this), generation](const clouddb::Snapshot& snapshot) {
        if (!self) return;
        if (generation != loadGeneration_) return;
        const std::vector<clouddb::Snapshot> children = snapshot.children();
        // Set before the first record read starts, since each outcome lowers it by one. With three
        // children, two records read and one failed give 3, 2, 1, 0, and whichever comes last
        // finishes the load.
        ad_.setUserFilesStillToLoad(static_cast<qint64>(children.size()));
        ad_.setFiles({});
        // With no children no record callback would ever reach finishFirstLoadIfDone, so the load
        // is ended here.
        if (children.empty()) {
          view_->searchForFile();
          applyChangesHeldDuringLoad();
          setupUserFilesObservers();
          emit filesLoaded();
          return;
        }
        for (const clouddb::Snapshot& child : children) {
          const QString uuid = child.key();
          const clouddb::Reference fileRef = ad_.filesMetadataRef().child(uuid);
          // Switched on ahead of the read and off again when the record is missing or unreadable,
          // so only listed files stay synced.
          fileRef.keepSynced(true);
          fileRef.readOnce(
              [this, self = QPointer<FilesListController>(this), generation, uuid, fileRef](const clouddb::Snapshot& record) {
                if (!self) return;
                recordArrived(generation, uuid, fileRef, record);
              },
              [this, self = QPointer<FilesListController>(this), generation, uuid, fileRef](const clouddb::Error& error) {
                if (!self) return;
                if (generation != loadGeneration_) return;
                // A record that cannot be read is over as far as the load is concerned.
                qCWarning(lcFiles).noquote() << QStringLiteral("file data for %1 could not be read: %2")
                                                    .arg(uuid, error.message);
                fileRef.keepSynced(false);
                recordCountedAsLoaded(generation);
              });
        }
      },
      [this, self = QPointer<FilesListController>(this), generation](const clouddb::Error& error) {
        if (!self) return;
        if (generation != loadGeneration_) return;
        // Without the list there is nothing to wait for; the list stays empty.
        qCWarning(lcFiles).noquote() << "files list could not be read:" << error.message;
        // Zero also lets the debounce through again, as it holds changes back while this count is
        // positive.
        ad_.setUserFilesStillToLoad(0);
        ad_.setFiles({});
        view_->searchForFile();
        applyChangesHeldDuringLoad();
        emit filesLoaded();
      });
}

// Handles one record of the first load. Every outcome under the current generation lowers the
// count exactly once, otherwise the load would never end or would end early.
void FilesListController::recordArrived(quint64 generation, const QString& uuid, const clouddb::Reference& fileRef,
                                        const clouddb::Snapshot& snapshot) {
  if (generation != loadGeneration_) return;
  if (!snapshot.exists()) {
    qCWarning(lcFiles).noquote() << QStringLiteral("file data for %1 could not be found").arg(uuid);
    // Nothing will follow a file that is not listed.
    fileRef.keepSynced(false);
    recordCountedAsLoaded(generation);
    return;
  }
  ad_.setUserFilesStillToLoad(ad_.userFilesStillToLoad() - 1);
  // A uuid that is already listed is counted but not created again, so one uuid never gets two
  // QBFile objects with two sets of observers.
  if (!isListed(uuid)) {
    const QBFilePtr file = records_.createFileFromSnapshot(snapshot, uuid, makeDatabaseReference(fileRef));
    ad_.appendFile(file);
    keepSyncedWhileTranscribing(file);
  }
  // Checked after the append, so the last file to arrive takes part in the sort.
  finishFirstLoadIfDone();
}

// Counts a record that yields no file. The generation test keeps a late callback of an earlier
// load from lowering the count of the current one.
void FilesListController::recordCountedAsLoaded(quint64 generation) {
  if (generation != loadGeneration_) return;
  ad_.setUserFilesStillToLoad(ad_.userFilesStillToLoad() - 1);
  finishFirstLoadIfDone();
}

// Most recently opened first. The sort is stable, so files with equal times keep their order of
// arrival: 50, 90, 90 becomes 90, 90, 50 with the two 90s unswapped. addedRecordArrived relies on
// this descending order to find its insertion point.
void FilesListController::sortFilesByLastOpened() {
  std::vector<QBFilePtr> files = ad_.files();
  std::stable_sort(files.begin(), files.end(),
                   [](const QBFilePtr& a, const QBFilePtr& b) { return a->lastOpened() > b->lastOpened(); });
  ad_.setFiles(std::move(files));
  view_->searchForFile();
}

// Runs its steps once the count reaches zero. Sorting comes first so that held changes meet an
// ordered list, and additions are watched only after the loaded files are in place, where isListed
// can recognise them.
void FilesListController::finishFirstLoadIfDone() {
  if (ad_.userFilesStillToLoad() != 0) return;
  sortFilesByLastOpened();
  if (!defaults_.boolForKey(DefaultsKeys::QBBetaLegacyFilesMigrationComplete))
    defaults_.setBool(DefaultsKeys::QBBetaLegacyFilesMigrationComplete, true);
  applyChangesHeldDuringLoad();
  setupUserFilesObservers();
  emit filesLoaded();
}

void FilesListController::applyChangesHeldDuringLoad() {
  // Leaving early when nothing is held also avoids a userFilesUpdated signal with no change behind
  // it.
  if (ad_.pendingUserFilesAdded().isEmpty() && ad_.pendingUserFilesDeleted().isEmpty()) return;
  // Applied here and now: a debounce still waiting must not apply an empty update after it.
  ad_.setPendingUserFilesDelayID(QString());
  updateUserFiles();
}

// Applies only below kStatusTranscribed; a file at or past it is left as it is. The eviction time
// is set before the file is handed over.
void FilesListController::keepSyncedWhileTranscribing(const QBFilePtr& file) {
  if (file->status() >= filesList::kStatusTranscribed) return;
  file->setSyncedTranscriptEvictionTime(kNeverEvicted);
  syncedTranscripts_.addFileToSyncedTranscripts(file);
}

// Keeps at most one watch per uuid. The entry holds both the reference and the handle, because
// both are needed to remove the observer later.
void FilesListController::watchDroppedFileUntilTakenUp(const QBFilePtr& file) {
  if (!file->fileMetadataRef() || droppedStatusWatches_.contains(file->uuid())) return;
  const QString uuid = file->uuid();
  StatusWatch watch;
  watch.status = file->fileMetadataRef()->child(key::kStatus);
  watch.handle = watch.status.observeEvent(
      clouddb::EventType::Value, [self = QPointer<FilesListController>(this), uuid](const clouddb::Snapshot& value) {
        // A missing or non-numeric status, or one below kStatusProcessing, leaves the watch in
        // place for the next value.
        if (!self || !value.exists() || !value.isNumber() || value.intValue() < filesList::kStatusProcessing) return;
        // Out of the observer's own call before it is removed.
        MainQueue::post(self, [self, uuid] {
          if (self) self->droppedFileTakenUp(uuid);
        });
      });
  droppedStatusWatches_.insert(uuid, watch);
}

void FilesListController::droppedFileTakenUp(const QString& uuid) {
  const auto it = droppedStatusWatches_.find(uuid);
  // Several status values can each post this call before the observer is gone; the later ones find
  // no entry and stop here.
  if (it == droppedStatusWatches_.end()) return;
  // Removed before the erase, which destroys the reference and handle it needs.
  it->status.removeObserver(it->handle);
  droppedStatusWatches_.erase(it);
  // The watch is gone by now even if the document was dropped or the uuid is no longer awaited.
  // With A and B awaited, A leaves B behind and nothing is sent; B then empties the set and the
  // signal goes out.
  if (!ad_.droppedXMLDoc() || !ad_.droppedFilesAwaitingProcessing().contains(uuid)) return;
  ad_.removeDroppedFileAwaitingProcessing(uuid);
  if (ad_.droppedFilesAwaitingProcessing().isEmpty()) emit sendBackDroppedXMLRequested();
}

void FilesListController::stopDroppedFileWatches() {
  for (StatusWatch& watch : droppedStatusWatches_) watch.status.removeObserver(watch.handle);
  droppedStatusWatches_.clear();
}

// Raises the generation first, so callbacks already under way return without touching the list.
// The files themselves stay in AppState; a load that follows empties them when its list read
// answers.
void FilesListController::stopFiles() {
  ++loadGeneration_;
  stopDroppedFileWatches();
  clouddb::Reference list = ad_.userFilesMetadataRef();
  if (list.isValid()) {
    // A handle of 0 means no observer is attached.
    if (childRemovedHandle_) list.removeObserver(childRemovedHandle_);
    if (childAddedHandle_) list.removeObserver(childAddedHandle_);
    list.keepSynced(false);
  }
  childRemovedHandle_ = 0;
  childAddedHandle_ = 0;
  for (const QBFilePtr& file : ad_.files()) stopFollowingFile(file);
  // The transcripts kept for this list (files still being transcribed, files changed elsewhere)
  // go with it: a reload or another user's list starts from its own files only.
  for (const QBFilePtr& file : ad_.files()) syncedTranscripts_.removeFileFromSyncedTranscripts(file);
  ad_.setUserFilesMetadataRef(clouddb::Reference());
  // Changes queued for this list must not reach the next one, and replacing the token makes a
  // waiting debounce return without applying anything.
  ad_.setPendingUserFilesAdded({});
  ad_.setPendingUserFilesDeleted({});
  ad_.setPendingUserFilesDelayID(QString());
}

// Detaches one file from the database, both when the whole list stops and when a single file is
// removed. Each reference may be null and is tested on its own.
void FilesListController::stopFollowingFile(const QBFilePtr& file) {
  if (!file) return;
  if (const auto& ref = file->customWordsRef()) ref->removeAllObservers();
  if (const auto& ref = file->fileMetadataRef()) {
    ref->removeAllObservers();
    ref->keepSynced(false);
    // The record's own watchers sit on its children.
    ref->child(key::kCompleted).removeAllObservers();
    ref->child(key::kServiceMessage).removeAllObservers();
  }
  if (const auto& ref = file->updatedMetadataRef()) ref->removeAllObservers();
  if (const auto& ref = file->userSystemOnlineRef()) ref->removeAllObservers();
}

bool FilesListController::isListed(const QString& uuid) const {
  return filesList::listedFileWithUUID(ad_.files(), uuid) != nullptr;
}

// ---- Following the list ----------------------------------------------------------------------

void FilesListController::setupUserFilesObservers() {
  const clouddb::Reference& list = ad_.userFilesMetadataRef();
  if (!list.isValid()) return;
  // setupUserFilesObservers replaces its own earlier observer, so one addition is not reported
  // through two of them.
  if (childAddedHandle_) list.removeObserver(childAddedHandle_);
  const quint64 generation = loadGeneration_;
  // Keys reported here may already be listed. That costs nothing, because updateUserFiles skips
  // them before reading any record.
  childAddedHandle_ = list.observeEvent(clouddb::EventType::ChildAdded, [this, self = QPointer<FilesListController>(this), generation](const clouddb::Snapshot& s) {
    if (!self) return;
    if (generation != loadGeneration_ || !s.exists()) return;
    ad_.addPendingUserFileAdded(s.key());
    restartDebounce();
  });
}

// Each call stores a fresh token and starts its own timer, and a timer acts only if its token is
// still the stored one. Three changes in quick succession start three timers, but only the third
// applies the batch, kDebounceMs after the last change.
void FilesListController::restartDebounce() {
  const QString token = createUUID();
  ad_.setPendingUserFilesDelayID(token);
  MainQueue::after(kDebounceMs, this, [this, token] {
    if (ad_.pendingUserFilesDelayID() != token) return;
    // During the first load a removal would miss a file whose record is still on its way, and the
    // record would then list it: the first load's end applies what was queued until then.
    if (ad_.userFilesStillToLoad() > 0) return;
    updateUserFiles();
  });
}

void FilesListController::updateUserFiles() {
  const quint64 generation = loadGeneration_;
  // Both sets are copied and emptied before they are worked through, so a key arriving meanwhile
  // waits for the next batch. Removals take effect in this call, while added files appear only
  // when their records have been read, possibly after userFilesUpdated.
  const QSet<QString> added = ad_.pendingUserFilesAdded();
  ad_.setPendingUserFilesAdded({});
  for (const QString& uuid : added) {
    if (isListed(uuid)) continue;
    const clouddb::Reference fileRef = ad_.filesMetadataRef().child(uuid);
    fileRef.readOnce([this, self = QPointer<FilesListController>(this), generation, uuid, fileRef](const clouddb::Snapshot& record) {
      if (!self) return;
      addedRecordArrived(generation, uuid, fileRef, record);
    });
  }

  const QSet<QString> deleted = ad_.pendingUserFilesDeleted();
  ad_.setPendingUserFilesDeleted({});
  if (!deleted.isEmpty()) {
    for (const QString& uuid : deleted) {
      // Only a key that names a file in the thumbnails folder removes anything.
      const QString thumbnail = thumbnails_.thumbnailPathForFileUUID(uuid);
      if (!thumbnail.isEmpty()) QFile::remove(thumbnail);
      const QBFilePtr listed = filesList::listedFileWithUUID(ad_.files(), uuid);
      // The thumbnail and the local data are cleared even for a uuid that is not listed; the steps
      // below need its QBFile.
      if (!listed) continue;
      syncedTranscripts_.removeFileFromSyncedTranscripts(listed);
      // Observers go before the file leaves the list, because stopFiles walks only the listed
      // files and would not reach it afterwards.
      stopFollowingFile(listed);
      ad_.removeFile(listed);
      view_->removeFile(listed);
    }
    localData_.removeEntriesForFileUUIDs(deleted);
  }
  emit userFilesUpdated();
}

void FilesListController::addedRecordArrived(quint64 generation, const QString& uuid, const clouddb::Reference& fileRef,
                                             const clouddb::Snapshot& snapshot) {
  if (generation != loadGeneration_ || !snapshot.exists()) return;
  // Two additions of one uuid may both have been read; the first one lists it.
  if (isListed(uuid)) return;
  // Sync starts only here, once the file is certain to be listed.
  fileRef.keepSynced(true);
  const QBFilePtr file = records_.createFileFromSnapshot(snapshot, uuid, makeDatabaseReference(fileRef));

  const auto& files = ad_.files();
  // Finds the first file not opened later than the new one, which keeps the descending order. In
  // 90, 70, 50 a new 70 goes to index 1, ahead of the equal one, and a new 10 finds no match and
  // goes to the end at index 3.
  const auto at = std::find_if(files.begin(), files.end(),
                               [&file](const QBFilePtr& f) { return f->lastOpened() <= file->lastOpened(); });
  ad_.insertFile(at - files.begin(), file);
  // Must come before the search test below, which requires this set to be empty.
  ad_.removeFileAwaitingCreation(uuid);

  keepSyncedWhileTranscribing(file);
  // The shown rows are a filtered view of the list, so the file gets a row only if it fits the
  // status being searched.
  if (filesList::addedFileJoinsShownList(*file, view_->searchStatus())) view_->insertFileSorted(file);

  if (ad_.filesPending().empty() && ad_.filesToProcess().empty() && ad_.filesAwaitingCreation().isEmpty())
    emit view_->enableSearchRequested(true);

  if (ad_.droppedXMLDoc()) {
    // A file listed while it still waits for the service is taken up later; one that arrives
    // already transcribed was taken up too.
    if (file->status() >= filesList::kStatusProcessing)
      ad_.removeDroppedFileAwaitingProcessing(uuid);
    else if (ad_.droppedFilesAwaitingProcessing().contains(uuid))
      watchDroppedFileUntilTakenUp(file);
    // Also reached when this file was the last one awaited, or when none was awaited at all.
    if (ad_.droppedFilesAwaitingProcessing().isEmpty()) emit sendBackDroppedXMLRequested();
  }
  emit view_->refreshUIRequested();
}

// ---- Status, deletion, renaming --------------------------------------------------------------

void FilesListController::changeFile(const QBFilePtr& file, qint64 status, bool updateUI) {
  // An unchanged status returns before the write and the stamp, so choosing the same value again
  // does not mark the file as updated.
  if (!file || file->status() == status) return;
  file->setStatus(status);
  if (const auto& ref = file->fileMetadataRef()) ref->updateChildValues({{key::kStatus, clouddb::Value(status)}}, ad_.saveCompletion());
  records_.updateTimestampForFile(file);
  const bool undoingOrRedoing = undoManager_ && (undoManager_->isUndoing() || undoManager_->isRedoing());
  // An undo or redo redraws the row even when updateUI is false, the value
  // changeFileStatusFromPopUp passes.
  if (updateUI || undoingOrRedoing) {
    // The posted redraw holds the file weakly, so it neither keeps a removed file alive nor
    // touches one that is gone.
    std::weak_ptr<QBFile> weak = file;
    MainQueue::post(this, [this, weak] {
      if (const QBFilePtr changed = weak.lock()) view_->reloadFile(changed);
    });
  }
}

void FilesListController::deleteFile(const QBFilePtr& file) {
  if (!file) return;
  file->setDeleted(1);
  if (const auto& ref = file->fileMetadataRef())
    ref->updateChildValues({{key::kDeleted, clouddb::Value::serverTimestamp()}}, ad_.saveCompletion());
  syncedTranscripts_.removeFileFromSyncedTranscripts(file);
  records_.updateTimestampForFile(file);
  removeRowLater(file);
}

void FilesListController::restoreFile(const QBFilePtr& file) {
  if (!file) return;
  file->setDeleted(0);
  if (const auto& ref = file->fileMetadataRef()) ref->child(key::kDeleted).removeValue(ad_.saveCompletion());
  records_.updateTimestampForFile(file);
  // A restored file leaves the shown rows just as a deleted one does, and the rebuild that follows
  // decides where it belongs.
  removeRowLater(file);
}

// Works in two delayed steps: the row is removed after kRowRemovalDelayMs, then the shown list is
// rebuilt after kRowSlideMs. If the file is gone or its row is no longer shown when the first step
// runs, neither happens.
void FilesListController::removeRowLater(const QBFilePtr& file) {
  std::weak_ptr<QBFile> weak = file;
  MainQueue::after(kRowRemovalDelayMs, this, [this, weak] {
    const QBFilePtr changed = weak.lock();
    if (!changed || !view_->isShown(changed)) return;
    view_->removeFile(changed);
    // The shown list is rebuilt once the row has slid away.
    MainQueue::after(filesList::kRowSlideMs, this, [this] { view_->searchForFile(); });
  });
}

void FilesListController::changeFileStatusFromPopUp(const QBFilePtr& file, qint64 tag) {
  if (!file) return;
  // The tag is a status to set, except for the one value that stands for deletion and must not be
  // written as a status.
  if (tag == filesList::kStatusItemDeleted)
    deleteFile(file);
  else
    changeFile(file, tag, false);
}

// Returns true only when a new name was accepted. What gets stored is the name from the decision,
// not the typed text itself.
bool FilesListController::finishFileNameEditing(const QBFilePtr& file, const QString& typed) {
  if (!file) return false;
  const filesList::RenameDecision decision = filesList::renameDecision(file->name(), typed);
  if (!decision.write) return false;
  file->setName(decision.name);
  if (const auto& ref = file->fileMetadataRef()) {
    ref->updateChildValues({{key::kName, clouddb::Value(decision.name)}}, ad_.saveCompletion());
    // The stamp is written straight to the record with the server's time, without going through
    // updateTimestampForFile.
    ref->child(key::kUpdated).setValue(clouddb::Value::serverTimestamp(), ad_.saveCompletion());
  }
  return true;
}

// ---- Opening ---------------------------------------------------------------------------------

void FilesListController::openSelectedFile(int row) {
  if (ad_.currentMode() != QBViewingModeFiles) return;
  const QBFilePtr file = view_->fileAtRow(row);
  if (!file || file->deleted() > 0) return;
  // Choosing the file that is already open returns before the access flags are reset, so its
  // access is kept.
  if (ad_.currentFile() && ad_.currentFile()->uuid() == file->uuid()) {
    emit returnToCurrentFileRequested();
    return;
  }
  // The access of the file left says nothing of the new one: until its first access decision this
  // computer is not its editor, so its load chain prunes and creates nothing.
  ad_.setHasFullAccess(false);
  ad_.setHasSetInitialFileAccess(false);
  ad_.setOtherSystemHeldFileAccess(false);
  // Emitted after the three flags are cleared, since a directly connected slot runs inside this
  // call and would otherwise see the previous file's access.
  emit loadFileRequested(file);
}

void FilesListController::didDoubleClickOnRow(int row) {
  const QBFilePtr file = view_->fileAtRow(row);
  // A row without a file or one that is not selectable is ignored. openSelectedFile looks the row
  // up again and applies its own tests for mode and deletion.
  if (file && filesList::rowIsSelectable(*file)) openSelectedFile(row);
}

// ---- Log out ---------------------------------------------------------------------------------

void FilesListController::deleteFirebaseCache() {
  if (!database_) return;
  // Without offline persistence there is no cache of the client's own on disk: nothing to remove.
  if (!database_->persistenceEnabled() && !QFileInfo::exists(database_->localCacheFolder())) return;
  // Reached with persistence on, or with it off while a cache folder still exists on disk.
  database_->deleteLocalCache();
}

#include "moc_FilesListController.cpp"
