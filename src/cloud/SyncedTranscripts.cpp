/*
 * Keeps the transcripts of chosen files synced and follows a file in transcription through two
 * chained watchers. The first transcript value that exists ends the transcript watch and starts
 * one on the file's status; the transcribed status then stamps an eviction time, asks for the row
 * to be redrawn and ends that watch too. The set of cached files lives in AppState, while the
 * status watchers are held here by uuid.
 */
#include "cloud/SyncedTranscripts.h"

#include "state/AppState.h"
#include "cloud/DatabaseReference.h"
#include "cloud/FilesListRules.h"
#include "model/QBFile.h"
#include "platform/system/MainQueue.h"

#include <QPointer>

#include <limits>

SyncedTranscripts::SyncedTranscripts(AppState& ad, QObject* parent)
    : QObject(parent), ad_(ad) {}

void SyncedTranscripts::addFileToSyncedTranscripts(const QBFilePtr& file) {
  if (!file || ad_.syncedTranscripts().count(file)) return;
  const clouddb::Reference transcript = ad_.transcriptsMetadataRef().child(file->uuid());
  file->setTranscriptMetadataRef(makeDatabaseReference(transcript));
  transcript.keepSynced(true);
  if (file->status() < filesList::kStatusTranscribed) {
    // The watcher keeps neither the file nor the cache alive; once either is gone, its callback
    // does nothing.
    std::weak_ptr<QBFile> weak = file;
    transcript.observeEvent(clouddb::EventType::Value, [self = QPointer<SyncedTranscripts>(this), weak](const clouddb::Snapshot& snapshot) {
      if (const QBFilePtr watched = weak.lock(); self && watched) self->transcriptChanged(watched, snapshot);
    });
  }
  ad_.addSyncedTranscript(file);
}

void SyncedTranscripts::transcriptChanged(const QBFilePtr& file, const clouddb::Snapshot& snapshot) {
  if (!snapshot.exists()) return;  // no transcript yet
  // Looked up again by uuid, as the list may hold another object for this file than the one
  // watched.
  const QBFilePtr listed = filesList::listedFileWithUUID(ad_.files(), file->uuid());
  if (!listed || listed->status() > filesList::kStatusProcessing) return;
  if (const auto& transcript = listed->transcriptMetadataRef()) transcript->removeAllObservers();
  if (!listed->fileMetadataRef() || statusWatches_.contains(listed->uuid())) return;
  const clouddb::Reference status = listed->fileMetadataRef()->child(QStringLiteral("status"));
  // Stored before observing, so a value delivered at once would find the entry that
  // stopWatchingStatus has to remove.
  statusWatches_.insert(listed->uuid(), status);
  std::weak_ptr<QBFile> weak = listed;
  status.observeEvent(clouddb::EventType::Value, [self = QPointer<SyncedTranscripts>(this), weak](const clouddb::Snapshot& value) {
    if (const QBFilePtr watched = weak.lock(); self && watched) self->statusChanged(watched, value);
  });
}

void SyncedTranscripts::statusChanged(const QBFilePtr& file, const clouddb::Snapshot& snapshot) {
  if (!snapshot.exists() || !snapshot.isNumber() || snapshot.intValue() != filesList::kStatusTranscribed) return;
  if (file->status() == filesList::kStatusTranscribed) return;
  file->setStatus(filesList::kStatusTranscribed);
  // Stamped at 1000 with a delay of 900 seconds, the file can go at the first tick after 1900.
  file->setSyncedTranscriptEvictionTime(nowSeconds() + kEvictionDelaySeconds);
  MainQueue::post(this, [this, file] { emit fileRowReloadRequested(file); });
  stopWatchingStatus(file->uuid());
}

void SyncedTranscripts::stopWatchingStatus(const QString& uuid) {
  const auto it = statusWatches_.find(uuid);
  if (it == statusWatches_.end()) return;
  it->removeAllObservers();
  statusWatches_.erase(it);
}

// The file's reference is cleared last, and it is also the mark that makes a second call return
// early.
void SyncedTranscripts::removeFileFromSyncedTranscripts(const QBFilePtr& file) {
  if (!file || !file->transcriptMetadataRef()) return;
  file->setSyncedTranscriptEvictionTime(0);
  const DatabaseReferencePtr transcript = file->transcriptMetadataRef();
  transcript->keepSynced(false);
  transcript->removeAllObservers();
  // A status watcher started for this transcript goes with it.
  stopWatchingStatus(file->uuid());
  ad_.removeSyncedTranscript(file);
  file->setTranscriptMetadataRef(nullptr);
}

void SyncedTranscripts::evictExpiredSyncedTranscripts() {
  if (ad_.syncedTranscripts().empty()) return;
  const double now = nowSeconds();
  // Removing a file changes the set in AppState, so the loop walks a copy.
  const FileSet copy = ad_.syncedTranscripts();
  for (const QBFilePtr& file : copy) {
    if (ad_.currentFile() && (file == ad_.currentFile() || file->uuid() == ad_.currentFile()->uuid())) continue;
    const double evictionTime = file->syncedTranscriptEvictionTime();
    // Zero means no stamp: the file goes at this tick, whatever its status.
    if (evictionTime == 0) {
      removeFileFromSyncedTranscripts(file);
    } else if (file->status() < filesList::kStatusTranscribed) {
      // The watchers still have to see this file become transcribed, so a passed eviction time
      // does not count yet.
      continue;
    } else if (evictionTime < now) {
      removeFileFromSyncedTranscripts(file);
    }
  }
}

// Unlike the tick, this spares neither the open file nor those still being transcribed.
void SyncedTranscripts::evictAllSyncedTranscripts() {
  if (ad_.syncedTranscripts().empty()) return;
  const FileSet copy = ad_.syncedTranscripts();
  for (const QBFilePtr& file : copy) removeFileFromSyncedTranscripts(file);
}

#include "moc_SyncedTranscripts.cpp"
