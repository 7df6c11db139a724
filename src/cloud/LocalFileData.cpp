/*
 * Keeps per-file data by reading the whole dictionary from the user defaults, changing one entry
 * and writing the dictionary back. The two position savers take the time from the player and the
 * file from the application state, then go through the same merging save, which touches only the
 * values it is handed. They do nothing until the application state has been set. No copy is cached
 * between calls, so each read sees what the defaults currently hold.
 */
#include "cloud/LocalFileData.h"

#include "state/AppState.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/PlayerPosition.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "cloud/SecurityBookmark.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "model/QBTimeConversions.h"
#include "platform/system/UserDefaults.h"

#include <QDebug>
#include <QVariantList>

using namespace localData;
using namespace qbtime;

LocalFileData::LocalFileData(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {}

QVariantMap LocalFileData::localFileData() const { return defaults_.dictionaryForKey(kLocalFileData); }

QVariantMap LocalFileData::entryForFileUUID(const QString& uuid) const {
  return localFileData().value(uuid).toMap();
}

qint64 LocalFileData::acknowledgedUpdatedForFileUUID(const QString& uuid) const {
  return entryForFileUUID(uuid).value(kUpdated).toLongLong();
}

// Unlike the merging save, this drops every stored key that is missing from the new entry, so a
// caller must start from the full existing entry to keep the rest.
void LocalFileData::replaceEntryForFileUUID(const QString& uuid, const QVariantMap& entry) {
  QVariantMap data = localFileData();
  data.insert(uuid, entry);
  defaults_.setObject(kLocalFileData, data);
}

void LocalFileData::removeEntriesForFileUUIDs(const QSet<QString>& uuids) {
  QVariantMap data = localFileData();
  bool removed = false;
  // The removal stands left of the || on purpose: with the operands swapped, short-circuiting
  // would skip every removal after the first successful one.
  for (const QString& uuid : uuids) removed = data.remove(uuid) > 0 || removed;
  if (removed) defaults_.setObject(kLocalFileData, data);
}

// Media files are matched to stored elements by position, not by path or identity, so the list
// must keep its order between saves. A null media file leaves its stored element unchanged, and
// stored elements beyond the end of a shorter list are kept.
void LocalFileData::saveLocalDataForFileUUID(const QString& uuid, bool audioConfiguration, bool fileLocations,
                                             qint64 lastMediaTime, qint64 lastOpened,
                                             const std::optional<QList<QBMediaFilePtr>>& mediaFiles, qint64 updated,
                                             std::optional<bool> monoDownmix, std::optional<qint64> gainDb) {
  QVariantMap data = localFileData();
  QVariantMap entry = data.value(uuid).toMap();
  QVariantList elements = entry.value(kMediaFiles).toList();
  const qsizetype storedCount = elements.size();

  if (mediaFiles) {
    for (qsizetype i = 0; i < mediaFiles->size(); ++i) {
      const QBMediaFilePtr& mediaFile = mediaFiles->at(i);
      // Starting from the stored element lets a save of channels alone keep the bookmark and path,
      // and the other way round. It also means a failed bookmark leaves the earlier one in place
      // while the path is still updated.
      QVariantMap element = i < storedCount ? elements.at(i).toMap() : QVariantMap();
      if (mediaFile && fileLocations && !mediaFile->url().isEmpty()) {
        QString error;
        if (const auto bookmark = securityBookmark::bookmarkDataWithURL(mediaFile->url(), &error))
          element.insert(kFileBookmark, *bookmark);
        else
          qWarning().noquote() << QStringLiteral("oops couldn't create bookmarkData %1").arg(error);
        element.insert(kFilePath, mediaFile->url().toLocalFile());
      }
      if (mediaFile && audioConfiguration && !mediaFile->audioTracks().isEmpty()) {
        QVariantList tracks;
        for (const auto& track : mediaFile->audioTracks()) {
          QVariantList flags;
          // A null channel is stored as disabled and a null track as an empty list, so later
          // channels and tracks keep their positions.
          if (track)
            for (const auto& channel : track->audioChannels()) flags.append(channel ? channel->enabled() : false);
          // The QVariant wrapper keeps the flags nested as one element; appending the bare list
          // would pick the list overload and flatten all tracks into one run of flags.
          tracks.append(QVariant(flags));
        }
        element.insert(kAudioTracks, tracks);
      }
      if (i < storedCount)
        elements[i] = element;
      else
        elements.append(element);
    }
  }

  // Zero is a real value here, so a position at the very start is stored; only negative numbers
  // mean "leave as is".
  if (lastMediaTime >= 0) entry.insert(kLastMediaTime, lastMediaTime);
  if (lastOpened >= 0) entry.insert(kLastOpened, lastOpened);
  if (updated >= 0) entry.insert(kUpdated, updated);
  // The default settings, no downmix and a gain of 0, are stored by removing the key, so an absent
  // key and a default value read the same.
  if (monoDownmix) {
    if (*monoDownmix)
      entry.insert(kMonoDownmix, true);
    else
      entry.remove(kMonoDownmix);
  }
  if (gainDb) {
    if (*gainDb != 0)
      entry.insert(kGainDb, *gainDb);
    else
      entry.remove(kGainDb);
  }
  entry.insert(kMediaFiles, elements);
  data.insert(uuid, entry);
  defaults_.setObject(kLocalFileData, data);
}

qint64 LocalFileData::playerPositionMilliseconds() const {
  if (!player_ || !player_->hasCurrentItem()) return 0;
  return convertCMTimeToMilliseconds(player_->currentTime());
}

// Does nothing without a loaded transcript or a current player item, or while a file transition is
// running. An unchanged position returns early, which spares rewriting the whole dictionary.
void LocalFileData::saveLastMediaTimeIfChanged() {
  if (!ad_ || !ad_->currentFile() || !ad_->currentFile()->hasLoadedTranscript() ||
      ad_->loadFileDoTransitionInProgress() || !player_ || !player_->hasCurrentItem())
    return;
  const qint64 position = playerPositionMilliseconds();
  if (position == ad_->lastMediaTimeSaved()) return;
  ad_->setLastMediaTimeSaved(position);
  saveLocalDataForFileUUID(ad_->currentFile()->uuid(), false, false, position, -1, std::nullopt, -1, std::nullopt,
                           std::nullopt);
}

void LocalFileData::saveLocalDataAndThumbnailBeforeQuit() {
  if (!ad_ || !ad_->currentFile() || ad_->isSavingLocalDataBeforeQuitting()) return;
  // Set before the work and not cleared here, so a second call returns at once. A call with no
  // open file returns before this line and leaves a later call free to save.
  ad_->setIsSavingLocalDataBeforeQuitting(true);
  const QBFilePtr file = ad_->currentFile();
  if (file->hasVideo() && MediaFileHelpers::videoIsOnlineForFile(file) && thumbnails_)
    thumbnails_->createImageForSimpleFile();
  file->setLastMediaTime(playerPositionMilliseconds());
  // Channels are saved but file locations are not, so the stored bookmarks and paths stay as they
  // were.
  saveLocalDataForFileUUID(file->uuid(), true, false, file->lastMediaTime(), -1, file->mediaFiles(), -1,
                           std::nullopt, std::nullopt);
}

#include "moc_LocalFileData.cpp"
