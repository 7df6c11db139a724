#pragma once

#include "model/QBModelFwd.h"
#include "platform/system/Notifier.h"

#include <QObject>
#include <QString>

class AppState;
namespace clouddb {
class Snapshot;
}
class LocalFileData;
class MediaFileHelpers;
class OpenCaptionTemplateNames;
class QBVideoThumbnailManager;
class SyncedTranscriptCache;

// Turns file records of the metadata tree into QBFile objects and follows them while they are
// listed: the migrations of earlier record and local-data layouts, the file type derived and
// written back, the local state restored, the thumbnail chosen, and the observers of a file's
// `updated` and `completed` stamps. Also stamps files' `updated` time after every change. Main
// thread only. What the window must show is asked for through signals.
class FileRecordsController : public QObject {
  Q_OBJECT

 public:
  FileRecordsController(AppState& ad, LocalFileData& localData, QBVideoThumbnailManager& thumbnails,
                        MediaFileHelpers& helpers, QObject* parent = nullptr);

  // Not owned; without them the names fall back to the record and the cache is not fed.
  void setOpenCaptionTemplateNames(const OpenCaptionTemplateNames* names) { names_ = names; }
  void setSyncedTranscriptCache(SyncedTranscriptCache* cache) { syncedTranscripts_ = cache; }

  // A new file from one read of files/<uuid>; never fails. May write to the record and to the
  // local data (migrations, the derived file type) before it returns, and starts the observers.
  QBFilePtr createFileFromSnapshot(const clouddb::Snapshot& snapshot, const QString& uuid,
                                   const DatabaseReferencePtr& fileMetadataRef);

  // The placeholder video that replaces the media of a simple file whose media is offline,
  // stretched to the first media file's duration.
  MediaAssetPtr createMissingMediaAssetForSimpleFile(const QBFilePtr& file);

  // Stamps.
  void updateTimestampForFile(const QBFilePtr& file);
  void updateCurrentFileTimestamp();
  // The time of day for stamps, on the main queue's clock.
  static qint64 timestampNow();
  // The file's acknowledged local stamp (0 when none) differs from its `updated`.
  bool fileHasBeenUpdatedOnServer(const QBFilePtr& file) const;

  // The completion notification of a transcription: title, the file's name, and the speed ratio
  // when it took a positive time and ran at least 1.2 times faster than real time.
  static Notification transcriptionCompleteNotification(const QBFile& file);

 signals:
  // The open file changed elsewhere: show "File has been updated" and reload it when confirmed.
  void externalUpdateAlertRequested(const QBFilePtr& file, const QString& messageText,
                                    const QString& informativeText);
  // A listed file's row must be drawn again (its status changed).
  void fileRowReloadRequested(const QBFilePtr& file);

 private:
  void readCaptionSettings(const QBFilePtr& file, const clouddb::Snapshot& snapshot);
  void migrateLegacyFileName(const QBFilePtr& file, const clouddb::Snapshot& snapshot);
  // Both store the migrated entry and leave it in `entry` for the reads that follow.
  void migrateLegacyLocalMediaKeys(QVariantMap& entry, const QString& uuid);
  void migrateLegacyLocalTimecode(const QBFilePtr& file, QVariantMap& entry);
  void deriveFileType(const QBFilePtr& file);
  void chooseThumbnail(const QBFilePtr& file, const QVariantMap& entry);
  // Asks for a thumbnail of the media file at `index`, grabbed off the main thread; the file's row
  // is drawn again when it arrives.
  void grabThumbnail(const QBFilePtr& file, const QVariantMap& entry, qsizetype index);
  void observeUpdated(const QBFilePtr& file);
  void observeCompleted(const QBFilePtr& file);
  void observeServiceMessage(const QBFilePtr& file);
  void handleUpdated(const QBFilePtr& file, qint64 value);
  void handleCompleted(const QString& uuid, qint64 value);

  AppState& ad_;
  LocalFileData& localData_;
  QBVideoThumbnailManager& thumbnails_;
  MediaFileHelpers& helpers_;
  const OpenCaptionTemplateNames* names_ = nullptr;
  SyncedTranscriptCache* syncedTranscripts_ = nullptr;
};
