/*
 * Keeps the connection, presence and file access held in AppState in step with the database, and
 * tells the host window when editing must stop. A connection writes the user's entry and, after a
 * delay, the open file's; writing the file's entry also starts the observer whose snapshots decide
 * which computer may edit. Mode, connection and that decision meet in updateViewingOnlyStatus.
 * Leaving a file stops the observer before its entry is removed, so the removal is not taken for a
 * change of access. Replies from the database can arrive late, so they check that the controller
 * still exists.
 */
#include "CloudController.h"

#include "app/state/AppState.h"
#include "app/state/SaveFailures.h"
#include "cloud/DatabaseReference.h"
#include "cloud/PresenceHost.h"
#include "cloud/SyncedTranscripts.h"
#include "model/QBFile.h"
#include "platform/auth/AuthClient.h"
#include "platform/system/MainQueue.h"

#include <QPointer>

#include <algorithm>

namespace {

bool inTranscriptOrCaptions(qint64 mode) { return mode == QBViewingModeTranscript || mode == QBViewingModeCaptions; }

// Null when nobody is signed in; the callers test for an empty uid before they build a path from
// it.
QString signedInUid(const AppState& ad) { return ad.currentUser() ? ad.currentUser()->uid() : QString(); }

// Presence entries keep the application's own books: a refusal is logged, the user not interrupted.
clouddb::Completion presenceLogged() { return savefailures::loggedCompletion(QStringLiteral("A presence entry")); }

}  // namespace

CloudController::CloudController(AppState& ad, QObject* parent)
    : QObject(parent), ad_(ad), syncedTranscripts_(std::make_unique<SyncedTranscripts>(ad)) {}

// Defined here because the header only forward-declares SyncedTranscripts, and the unique_ptr
// needs the complete type to delete it.
CloudController::~CloudController() = default;

void CloudController::setupConnectionObserver() {
  // A valid connection reference doubles as the mark that the observer is in place, so a second
  // call does nothing. Without a root reference no mark is left, and the call can be made again
  // later.
  if (ad_.connectionMetadataRef().isValid() || !ad_.fbRef().isValid()) return;
  ad_.setConnectionMetadataRef(ad_.fbRef().child(QStringLiteral(".info/connected")));
  QPointer<CloudController> self(this);
  ad_.connectionMetadataRef().observeEvent(clouddb::EventType::Value, [self](const clouddb::Snapshot& snapshot) {
    if (!self || !snapshot.exists()) return;
    self->connectionChanged(snapshot.boolValue());
  });
}

void CloudController::connectionChanged(bool connected) {
  // Set before anything else, since the status update and the text shown for it read the
  // connection from the state.
  ad_.setIsConnected(connected);
  if (connected) {
    if (ad_.currentUser()) userOnlineAdd();
    if (ad_.currentFile()) {
      // The entries of the last connection are gone from the server; the new one sorts after those
      // of the computers that stayed connected.
      MainQueue::after(kReconnectFileEntryDelayMs, this, [this] {
        // Asked again after the delay, as the connection may have dropped within that second. The
        // open file is also read afresh by the call, so one closed or switched meanwhile is
        // handled there.
        if (ad_.isConnected()) currentFileUserOnlineAdd();
      });
    }
  } else {
    // The server removes the entry of the connection that ended.
    ad_.setCurrentUserOnlineRef({});
    if (ad_.currentFile()) stopAccessObserver();
  }
  updateViewingOnlyStatus();
  if (host_) {
    host_->connectionStatusChanged();
    if (host_->viewingOnlyPopoverShown()) host_->closeViewingOnlyPopover();
  }
}

void CloudController::setupStatusObserver() {
  const clouddb::Reference& status = ad_.statusMetadataRef();
  if (!status.isValid()) return;
  status.observeEvent(clouddb::EventType::Value, [this, self = QPointer<CloudController>(this)](const clouddb::Snapshot& snapshot) {
    if (!self || !snapshot.exists()) return;
    if (snapshot.isString()) {
      const QString value = snapshot.stringValue();
      if (value == QLatin1String("normal"))
        ad_.setExternalServiceStatus(1);
      else if (value == QLatin1String("delayed"))
        ad_.setExternalServiceStatus(0);
      else if (value == QLatin1String("unavailable"))
        ad_.setExternalServiceStatus(-1);
    }
    emit refreshPendingViewRequested();
  });
}

void CloudController::updateViewingOnlyStatus() {
  const qint64 mode = ad_.currentMode();
  bool viewingOnly = false;
  // A lost connection is enough by itself, while missing access counts only with a file open:
  // connected, without a file and without full access gives false. Log-in mode stays false even
  // offline.
  if (mode != QBViewingModeLogIn) viewingOnly = !ad_.isConnected() || (ad_.currentFile() && !ad_.hasFullAccess());
  ad_.setIsViewingOnly(viewingOnly);
  const bool editingMode = inTranscriptOrCaptions(mode);
  // The first two flags are not opposites: offline in a mode other than transcript or captions,
  // the host gets false, false, false.
  if (host_) host_->viewingOnlyStatusShown(viewingOnly && editingMode, !viewingOnly, editingMode);
  emit viewingOnlyStatusChanged(viewingOnly);
}

QString CloudController::viewingOnlyText() const {
  // The text about another user needs a live connection. Offline, the connection text wins even
  // when full access is missing too.
  if (inTranscriptOrCaptions(ad_.currentMode()) && ad_.isConnected() && !ad_.hasFullAccess()) return tr(kAnotherUserText);
  return tr(kNoConnectionText);
}

void CloudController::viewingOnlyPressed() {
  if (!host_) return;
  if (host_->viewingOnlyPopoverShown()) {
    host_->closeViewingOnlyPopover();
    return;
  }
  host_->showViewingOnlyPopover(viewingOnlyText(), kViewingOnlyPopoverWidth);
}

void CloudController::evictExpiredSyncedTranscripts() { syncedTranscripts_->evictExpiredSyncedTranscripts(); }

QString CloudController::userPresenceLabel() const {
  return QStringLiteral("Linux App (%1)%2").arg(ad_.appVersionString(), QString());
}

void CloudController::userOnlineAdd() {
  const QString uid = signedInUid(ad_);
  if (uid.isEmpty() || !ad_.usersOnlineMetadataRef().isValid()) return;
  const clouddb::Reference entry = ad_.usersOnlineMetadataRef().child(uid).child(ad_.systemID()).childByAutoId();
  ad_.setCurrentUserOnlineRef(entry);
  // The removal is registered before the value is written, so a connection that drops between the
  // two leaves no entry behind.
  entry.removeOnDisconnect(presenceLogged());
  entry.setValue(clouddb::Value(userPresenceLabel()), presenceLogged());
}

void CloudController::currentFileUserOnlineAdd() {
  const QBFilePtr file = ad_.currentFile();
  const QString uid = signedInUid(ad_);
  if (!file || file->uuid().isEmpty() || uid.isEmpty() || !ad_.filesMetadataRef().isValid()) return;
  const QString uuid = file->uuid();
  const clouddb::Reference users = ad_.filesMetadataRef().child(uuid).child(QStringLiteral("users_online")).child(uid);
  const clouddb::Reference entry = users.childByAutoId();
  // Kept on the file record, where currentFileUserOnlineRemoveWithCallbackBlock looks for the node
  // to remove.
  file->setUserSystemOnlineRef(makeDatabaseReference(entry));
  entry.removeOnDisconnect(presenceLogged());
  entry.setValue(clouddb::Value(ad_.systemID()), presenceLogged());
  if (ad_.filesOpenMirrorMetadataRef().isValid()) {
    const clouddb::Reference mirror =
        ad_.filesOpenMirrorMetadataRef().child(uid).child(ad_.systemID()).child(uuid).child(entry.key());
    mirror.removeOnDisconnect(presenceLogged());
    mirror.setValue(clouddb::Value(true), presenceLogged());
  }
  // One access observer at a time: an entry written again replaces the observer of the last one.
  stopAccessObserver();
  accessObserverRef_ = users;
  QPointer<CloudController> self(this);
  // Listens on the parent of all the user's entries for this file, not on the new entry alone:
  // access depends on which of the siblings is the oldest.
  ad_.setCurrentFileUsersOnlineHandle(users.observeEvent(clouddb::EventType::Value, [self](const clouddb::Snapshot& s) {
    if (self) self->decideFileAccess(s);
  }));
}

void CloudController::stopAccessObserver() {
  // A handle of 0 means no observer. Handle and reference are reset together, because the handle
  // can only be removed at the place it was obtained from.
  if (ad_.currentFileUsersOnlineHandle() != 0 && accessObserverRef_.isValid())
    accessObserverRef_.removeObserver(ad_.currentFileUsersOnlineHandle());
  ad_.setCurrentFileUsersOnlineHandle(0);
  accessObserverRef_ = clouddb::Reference();
}

// Works out who may edit from the full set of entries. With keys "a1" for system A and "b2" for
// system B, A edits and B views; once "a1" is gone, the next snapshot has "b2" first and B gains
// access.
void CloudController::decideFileAccess(const clouddb::Snapshot& snapshot) {
  if (!snapshot.exists()) return;
  // files/<uuid>/users_online/<uid>: an event still on its way for a file left is not this one's.
  const clouddb::Path path = snapshot.path();
  const QBFilePtr& file = ad_.currentFile();
  if (path.size() < 2 || !file || path.at(1) != file->uuid()) return;
  std::vector<QString> keys;
  for (const clouddb::Snapshot& child : snapshot.children()) keys.push_back(child.key());
  if (keys.empty()) return;
  // Keys are made in order of creation: the first is the oldest entry.
  const QString first = *std::min_element(keys.begin(), keys.end());
  const clouddb::Snapshot holder = snapshot.childSnapshot(first);
  // Compares the system id stored in the entry rather than its key, so an older entry of this same
  // computer still gives it access.
  ad_.setHasFullAccess(holder.isString() && holder.stringValue() == ad_.systemID());
  if (!ad_.hasFullAccess()) ad_.setOtherSystemHeldFileAccess(true);

  // True only for a computer that had been kept out by another and now gets the file; the first
  // decision after opening cannot qualify. It reads isViewingOnly as the previous decision left
  // it, so it must come before updateViewingOnlyStatus.
  const bool regained = ad_.hasSetInitialFileAccess() && ad_.isViewingOnly() && ad_.hasFullAccess() &&
                        ad_.isConnected() && ad_.otherSystemHeldFileAccess();
  if (regained && host_) {
    QPointer<CloudController> self(this);
    // This branch leaves the viewing-only state alone until the alert is answered: the reload
    // comes first, then the status. A file that is no longer the open one is not reloaded.
    host_->showFileAccessChangedAlert(tr(kAccessChangedMessage), tr(kAccessChangedInformative), [self, file] {
      if (!self) return;
      if (self->host_ && self->ad_.currentFile() == file) self->host_->reloadFile(file);
      self->updateViewingOnlyStatus();
    });
  } else {
    updateViewingOnlyStatus();
  }
  // Cleared only now, since the test for regained access above depends on it.
  if (ad_.hasFullAccess()) ad_.setOtherSystemHeldFileAccess(false);
  ad_.setHasSetInitialFileAccess(true);
}

void CloudController::currentFileUserOnlineRemoveWithCallbackBlock(std::function<void()> callbackBlock) {
  const QBFilePtr file = ad_.currentFile();
  if (file) stopAccessObserver();
  const DatabaseReferencePtr entry = file ? file->userSystemOnlineRef() : nullptr;
  if (!entry || !entry->isValid()) {
    if (callbackBlock) callbackBlock();
    return;
  }
  // Taken now: the completion may come after another file was opened, or another user signed in.
  clouddb::Reference mirror;
  const QString uid = signedInUid(ad_);
  if (ad_.filesOpenMirrorMetadataRef().isValid() && !uid.isEmpty())
    mirror = ad_.filesOpenMirrorMetadataRef().child(uid).child(ad_.systemID()).child(file->uuid());
  if (!ad_.isConnected()) {
    // Queued by the client, sent when the connection comes back.
    entry->removeValue(presenceLogged());
    if (mirror.isValid()) mirror.removeValue(presenceLogged());
    file->setUserSystemOnlineRef(nullptr);
    if (callbackBlock) callbackBlock();
    return;
  }
  QPointer<CloudController> self(this);
  entry->removeValue([self, file, entry, mirror, callbackBlock = std::move(callbackBlock)](const clouddb::Error&,
                                                                                          const clouddb::Reference&) {
    // Another entry may have been written for the same file while the removal was under way; its
    // reference must stay.
    if (file->userSystemOnlineRef() == entry) file->setUserSystemOnlineRef(nullptr);
    // The error is not looked at, so a refused removal does not hold the caller's block back.
    auto finish = [self, callbackBlock](const clouddb::Error&, const clouddb::Reference&) {
      if (self && callbackBlock) callbackBlock();
    };
    // The mirror goes after the entry, and the block runs after both.
    if (mirror.isValid()) {
      mirror.removeValue(finish);
    } else {
      finish({}, {});
    }
  });
}

void CloudController::userOnlineRemoveAndTerminateApp(bool terminate, std::function<void()> done) {
  QPointer<CloudController> self(this);
  // Runs `done` before the termination is answered, so its work comes before the application may
  // quit. Neither happens once the controller is gone.
  auto reply = [self, terminate, done = std::move(done)] {
    if (!self) return;
    if (done) done();
    if (terminate) emit self->terminationReply(true);
  };
  const clouddb::Reference entry = ad_.currentUserOnlineRef();
  if (!ad_.isConnected()) {
    if (entry.isValid()) {
      entry.removeValue(presenceLogged());
      ad_.setCurrentUserOnlineRef({});
    }
    // The client may still send the queued removal meanwhile.
    MainQueue::after(kOfflineTerminationDelayMs, this, reply);
    return;
  }
  if (!entry.isValid()) {
    reply();
    return;
  }
  entry.removeValue([self, entry, reply](const clouddb::Error&, const clouddb::Reference&) {
    if (!self) return;
    // Cleared only if it is still the entry just removed: a reconnection may have stored a new
    // one.
    if (self->ad_.currentUserOnlineRef() == entry) self->ad_.setCurrentUserOnlineRef({});
    reply();
  });
}
