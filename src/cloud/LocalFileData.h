#pragma once

#include "model/QBModelFwd.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

class AppState;
class PlayerPosition;
class QBVideoThumbnailManager;
class UserDefaults;

// What this computer alone knows about a file, kept in the user defaults under QBLocalFileData as
// a dictionary keyed by file uuid: where its media files are (bookmarks and paths), which channels
// are enabled, where playback stood, when it was last opened here, the updated stamp this computer
// last acknowledged and the monitoring settings.
namespace localData {
inline const QString kLocalFileData = QStringLiteral("QBLocalFileData");
inline const QString kMediaFiles = QStringLiteral("QBMediaFiles");
inline const QString kLastMediaTime = QStringLiteral("QBLastMediaTime");
inline const QString kLastOpened = QStringLiteral("QBLastOpened");
inline const QString kUpdated = QStringLiteral("QBUpdated");
inline const QString kMonoDownmix = QStringLiteral("QBMonoDownmix");
inline const QString kGainDb = QStringLiteral("QBGainDb");
// An element of QBMediaFiles.
inline const QString kFileBookmark = QStringLiteral("QBFileBookmark");
inline const QString kFilePath = QStringLiteral("QBFilePath");
inline const QString kAudioTracks = QStringLiteral("QBAudioTracks");
// Keys of earlier versions, moved away when the file record is read.
inline const QString kFileModificationDate = QStringLiteral("QBFileModificationDate");
inline const QString kStartTimecode = QStringLiteral("QBStartTimecode");
inline const QString kLegacyStartTimecode = QStringLiteral("startTimecode");
inline const QString kLegacySourceName = QStringLiteral("sourceName");
inline const QString kLegacyFrameDuration = QStringLiteral("frameDuration");
inline const QString kLegacyFrameQuanta = QStringLiteral("frameQuanta");
inline const QString kLegacyIsDropFrame = QStringLiteral("isDropFrame");
inline const QString kLegacyFileModificationDate = QStringLiteral("fileModificationDate");
}  // namespace localData

// The single writer of QBLocalFileData and the two savers of the player position.
class LocalFileData : public QObject {
  Q_OBJECT

 public:
  explicit LocalFileData(UserDefaults& defaults, QObject* parent = nullptr);

  // The open file, the player and the thumbnail maker the savers read; not owned.
  void setAd(AppState* ad) { ad_ = ad; }
  void setPlayer(PlayerPosition* player) { player_ = player; }
  void setThumbnailManager(QBVideoThumbnailManager* manager) { thumbnails_ = manager; }

  // A negative lastMediaTime, lastOpened or updated, no media files, no monoDownmix and no gainDb
  // each leave their keys as they are.
  void saveLocalDataForFileUUID(const QString& uuid, bool audioConfiguration, bool fileLocations,
                                qint64 lastMediaTime, qint64 lastOpened,
                                const std::optional<QList<QBMediaFilePtr>>& mediaFiles, qint64 updated,
                                std::optional<bool> monoDownmix, std::optional<qint64> gainDb);

  // When playback stops: saves the player position of the open file when it changed.
  void saveLastMediaTimeIfChanged();
  // Once per run, when quitting or closing the window: the open file's thumbnail, channels,
  // position and media files.
  void saveLocalDataAndThumbnailBeforeQuit();

  // The whole dictionary and one file's entry (empty when absent).
  QVariantMap localFileData() const;
  QVariantMap entryForFileUUID(const QString& uuid) const;
  // The acknowledged updated stamp of a file: 0 when there is no entry or no stamp.
  qint64 acknowledgedUpdatedForFileUUID(const QString& uuid) const;

  // Stores `entry` as the whole entry of one file (the record reader's moves of legacy keys).
  void replaceEntryForFileUUID(const QString& uuid, const QVariantMap& entry);
  // Drops the entries of files that left the user's list. The defaults are written only when one
  // of them had an entry, so an unknown uuid leaves the stored dictionary untouched.
  void removeEntriesForFileUUIDs(const QSet<QString>& uuids);

 private:
  qint64 playerPositionMilliseconds() const;

  UserDefaults& defaults_;
  AppState* ad_ = nullptr;
  PlayerPosition* player_ = nullptr;
  QBVideoThumbnailManager* thumbnails_ = nullptr;
};
