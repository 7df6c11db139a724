#pragma once

#include "model/QBModelFwd.h"
#include "platform/clouddb/Database.h"

#include <QHash>
#include <QObject>
#include <QString>

class AppState;
class FileRecordsController;
class LocalFileData;
class QBFilesTableModel;
class QBVideoThumbnailManager;
class SyncedTranscripts;
class UndoManager;
class UserDefaults;

// The signed-in user's files list: the first load of users/<uid>/files with one read per listed
// file, then the additions and removals of that list applied through a 0.1-second debounce; the
// status, deletion, restoring and renaming of listed files; opening the selected file; and the
// removal of the database client's offline cache at log out. The rows the view shows are the
// table model's (QBFilesTableModel), which this controller owns. Main thread only.
class FilesListController : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDebounceMs = 100;
  // Rows of a deleted or restored file leave the shown list this long after the change.
  static constexpr int kRowRemovalDelayMs = 100;

  FilesListController(AppState& ad, UserDefaults& defaults, FileRecordsController& records, LocalFileData& localData,
                      QBVideoThumbnailManager& thumbnails, SyncedTranscripts& syncedTranscripts,
                      QObject* parent = nullptr);
  ~FilesListController() override;

  // Not owned. Changes of status made while undoing or redoing redraw their rows.
  void setUndoManager(const UndoManager* undoManager) { undoManager_ = undoManager; }
  // Not owned; its offline cache is what deleteFirebaseCache removes.
  void setDatabase(clouddb::Database* database) { database_ = database; }

  QBFilesTableModel& filesView() { return *view_; }

  // Starts the list of the user with this uid. Calling it again (a sign-in after a sign-up, or a
  // new user) drops the observers of the earlier load, whose outstanding reads then do nothing.
  void loadFiles(const QString& uid);
  // Stops following the list and every listed file (sign-out); the next load starts afresh.
  void stopFiles();
  // Follows additions to the user's list; started when the first load ends.
  void setupUserFilesObservers();
  // Applies the queued additions and removals; run by the debounce.
  void updateUserFiles();

  // Status, deletion and restoring (written at once, not waiting for the database).
  void changeFile(const QBFilePtr& file, qint64 status, bool updateUI);
  void deleteFile(const QBFilePtr& file);
  void restoreFile(const QBFilePtr& file);
  // A row's status pop-up: -1 deletes, any other value sets that status.
  void changeFileStatusFromPopUp(const QBFilePtr& file, qint64 tag);
  // A committed name edit. Returns whether a new name was written.
  bool finishFileNameEditing(const QBFilePtr& file, const QString& typed);

  // Sorts the listed files by lastOpened, newest first, and rebuilds the shown list (after a file
  // was opened).
  void sortFilesByLastOpened();

  // Opens the shown file at `row` (double click or the show-transcript command).
  void openSelectedFile(int row);
  // A double click on a row: opens it when it is shown and transcribed.
  void didDoubleClickOnRow(int row);

  // Removes the database client's own offline cache (queued writes and synced copies); the
  // database's data, in whatever store holds it, is never touched.
  void deleteFirebaseCache();

 signals:
  // The open file was chosen again: return to its transcript without loading it.
  void returnToCurrentFileRequested();
  // Another file was chosen: load it.
  void loadFileRequested(const QBFilePtr& file);
  // A library dropped from the video editor has all its clips transcribed: send it back.
  void sendBackDroppedXMLRequested();
  // One application of queued additions and removals happened.
  void userFilesUpdated();
  // The first load is over (also with an empty list).
  void filesLoaded();

 private:
  void recordArrived(quint64 generation, const QString& uuid, const clouddb::Reference& fileRef,
                     const clouddb::Snapshot& snapshot);
  void recordCountedAsLoaded(quint64 generation);
  void finishFirstLoadIfDone();
  // Additions and removals queued while the first load ran, applied once it is over.
  void applyChangesHeldDuringLoad();
  // A file not yet transcribed stays in the synced-transcript cache until it is.
  void keepSyncedWhileTranscribing(const QBFilePtr& file);
  void addedRecordArrived(quint64 generation, const QString& uuid, const clouddb::Reference& fileRef,
                          const clouddb::Snapshot& snapshot);
  void restartDebounce();
  void removeRowLater(const QBFilePtr& file);
  void stopFollowingFile(const QBFilePtr& file);
  bool isListed(const QString& uuid) const;
  // A file of an editor drop that arrives before the service has taken it up is followed until
  // its status reaches processing; the library goes back once no such file is left.
  void watchDroppedFileUntilTakenUp(const QBFilePtr& file);
  void droppedFileTakenUp(const QString& uuid);
  void stopDroppedFileWatches();

  AppState& ad_;
  UserDefaults& defaults_;
  FileRecordsController& records_;
  LocalFileData& localData_;
  QBVideoThumbnailManager& thumbnails_;
  SyncedTranscripts& syncedTranscripts_;
  const UndoManager* undoManager_ = nullptr;
  clouddb::Database* database_ = nullptr;
  QBFilesTableModel* view_ = nullptr;

  // Every load has its own number; callbacks of an earlier load see a different one and stop.
  quint64 loadGeneration_ = 0;
  clouddb::ObserverHandle childRemovedHandle_ = 0;
  clouddb::ObserverHandle childAddedHandle_ = 0;
  struct StatusWatch {
    clouddb::Reference status;
    clouddb::ObserverHandle handle = 0;
  };
  QHash<QString, StatusWatch> droppedStatusWatches_;
};
