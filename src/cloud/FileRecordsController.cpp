/*
 * Builds a file's record from its database snapshot and what this computer stores locally, then
 * keeps it current. The steps of createFileFromSnapshot have a fixed order: the type is derived
 * from the media files, and the thumbnail needs type, media and last media time. Older layouts are
 * rewritten on the way, and those rewrites end by stamping the file. Observers then follow the
 * stamp, the completion and the service message. The count of stamp writes under way, kept by
 * updateTimestampForFile, lets handleUpdated tell this computer's own changes from those made
 * elsewhere.
 */
#include "cloud/FileRecordsController.h"

#include "state/AppState.h"
#include "cloud/CloudResources.h"
#include "cloud/DatabaseReference.h"
#include "cloud/FileLibraryInterfaces.h"
#include "cloud/FilesListRules.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/MetadataTree.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "model/QBOpenCaptionArea.h"
#include "model/QBSMPTETime.h"
#include "model/QBTimeConversions.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/media/MediaComposition.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"

#include <QDebug>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QtEndian>

#include <algorithm>
#include <cstring>

using namespace qbtime;

// Notes of the file records: the external-update decisions at info level; every stamp that
// arrives and an undelivered notification at debug level, off unless the category's debug is
// turned on (QT_LOGGING_RULES="nivora.filerecords.debug=true").
Q_LOGGING_CATEGORY(lcFileRecords, "nivora.filerecords", QtInfoMsg)

namespace {

namespace key = metadata::file;
namespace settingsKey = metadata::captionSettings;

// Children of the record read as the plain values the readers expect.
qint64 intAt(const clouddb::Snapshot& s, const QString& k) { return s.childSnapshot(k).intValue(); }
QString stringAt(const clouddb::Snapshot& s, const QString& k) { return s.childSnapshot(k).stringValue(); }

// The legacy local timecode: the platform's media time as raw little-endian bytes, a 64-bit
// value, a 32-bit time scale, 32-bit flags and a 64-bit epoch. Shorter data holds no time.
std::optional<MediaTime> decodeLegacyMediaTime(const QByteArray& data) {
  // 8 bytes of value, 4 of time scale, 4 of flags and 8 of epoch make 24.
  if (data.size() < 24) return std::nullopt;
  const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
  MediaTime time;
  // Each field is read at its fixed offset and byte order, so the result does not depend on the
  // host or on how MediaTime is laid out. A value of 90000 with a time scale of 25 is a start of
  // 3600 seconds.
  time.value = qFromLittleEndian<qint64>(bytes);
  time.timescale = qFromLittleEndian<qint32>(bytes + 8);
  time.flags = qFromLittleEndian<quint32>(bytes + 12);
  // The epoch (bytes 16..23) has no place in our media time. A blob that does not hold a finite
  // time (no valid flag, a time scale of 0 or less) gives no start rather than a made-up zero.
  if (!time.isNumeric()) return std::nullopt;
  return time;
}

}  // namespace

// The template names and the synced-transcript cache are not passed in here; both may be null, and
// the code that uses them checks.
FileRecordsController::FileRecordsController(AppState& ad, LocalFileData& localData,
                                             QBVideoThumbnailManager& thumbnails, MediaFileHelpers& helpers,
                                             QObject* parent)
    : QObject(parent), ad_(ad), localData_(localData), thumbnails_(thumbnails), helpers_(helpers) {}

QBFilePtr FileRecordsController::createFileFromSnapshot(const clouddb::Snapshot& snapshot, const QString& uuid,
                                                        const DatabaseReferencePtr& fileMetadataRef) {
  // 1. The local data and this file's entry (absent for a file never opened here).
  const QVariantMap data = localData_.localFileData();
  const bool hasEntry = data.contains(uuid);
  // A working copy that the migrations below take by reference and fill again, so the local state
  // and the thumbnail's bookmark are later read from the new layout.
  QVariantMap entry = data.value(uuid).toMap();

  // 2.
  auto file = std::make_shared<QBFile>();
  file->setUuid(uuid);

  // 3. Record keys.
  if (snapshot.hasChild(key::kAppVersion)) {
    const clouddb::Snapshot version = snapshot.childSnapshot(key::kAppVersion);
    // Older records may hold text: "5.2.1" is cut at the first dot and gives 5. Text that does not
    // start with a whole number before the dot gives 0.
    file->setAppVersion(version.isNumber() ? version.intValue()
                                           : version.stringValue().section(QLatin1Char('.'), 0, 0).toLongLong());
  }
  file->setCompleted(intAt(snapshot, key::kCompleted));
  file->setCreated(intAt(snapshot, key::kCreated));
  if (snapshot.hasChild(key::kCaptionSpeakerMode)) {
    file->setCaptionsSpeakerMode(stringAt(snapshot, key::kCaptionSpeakerMode));
    // Looked at only when a speaker mode is stored too; a lyrics format on its own is passed over.
    if (snapshot.hasChild(key::kCaptionLyricsFormat))
      file->setCaptionsLyricsFormat(stringAt(snapshot, key::kCaptionLyricsFormat));
  }
  if (snapshot.hasChild(key::kCaptionType)) file->setCaptionType(stringAt(snapshot, key::kCaptionType));
  if (snapshot.hasChild(key::kCaptionFrameDuration))
    file->setCaptionFrameDuration(convertTimestringToCMTime(stringAt(snapshot, key::kCaptionFrameDuration)));
  if (snapshot.hasChild(key::kCaptionWordsMode)) file->setWordsMode(stringAt(snapshot, key::kCaptionWordsMode));
  if (snapshot.hasChild(key::kCaptionTemplateUUID))
    file->setCaptionTemplateUUID(stringAt(snapshot, key::kCaptionTemplateUUID));

  // 4. Caption settings and the open-caption style, area and alignments.
  readCaptionSettings(file, snapshot);

  // 5.
  if (snapshot.hasChild(key::kDeleted)) file->setDeleted(intAt(snapshot, key::kDeleted));
  file->setDuration(intAt(snapshot, key::kDuration));
  if (snapshot.hasChild(key::kFcpxClipName)) file->setFcpxClipName(stringAt(snapshot, key::kFcpxClipName));
  if (snapshot.hasChild(key::kFcpxEventName)) file->setFcpxEventName(stringAt(snapshot, key::kFcpxEventName));
  if (snapshot.hasChild(key::kFcpxUID)) file->setFcpxUID(stringAt(snapshot, key::kFcpxUID));
  if (snapshot.hasChild(key::kLanguage)) file->setLanguage(stringAt(snapshot, key::kLanguage));
  if (snapshot.hasChild(key::kName)) file->setName(stringAt(snapshot, key::kName));
  file->setStatus(intAt(snapshot, key::kStatus));
  file->setServiceMessage(stringAt(snapshot, key::kServiceMessage));
  file->setFileMetadataRef(fileMetadataRef);
  // Must be set before observeUpdated, which does nothing for a file without this reference.
  if (fileMetadataRef) file->setUpdatedMetadataRef(makeDatabaseReference(fileMetadataRef->child(key::kUpdated)));
  observeUpdated(file);

  // 6-8. Layouts of earlier versions.
  if (snapshot.hasChild(key::kFileName)) migrateLegacyFileName(file, snapshot);
  // Any one of the three old keys is enough to start the move, as an entry need not hold them all.
  if (hasEntry && (entry.contains(localData::kFileBookmark) || entry.contains(localData::kFileModificationDate) ||
                   entry.contains(localData::kFilePath)))
    migrateLegacyLocalMediaKeys(entry, uuid);
  // A start timecode stored as a map marks the earlier layout. This comes after the move above,
  // which may have put the modification date into that same map. A record that already has a
  // timecode keeps it.
  if (hasEntry && entry.value(localData::kStartTimecode).metaType().id() == QMetaType::QVariantMap &&
      !snapshot.hasChild(key::kTimecode))
    migrateLegacyLocalTimecode(file, entry);

  // 9.
  if (snapshot.hasChild(key::kMediaFiles))
    file->setMediaFiles(metadata::createMediaFilesFromFirebaseData(snapshot.childSnapshot(key::kMediaFiles).value()));

  // 10.
  if (snapshot.hasChild(key::kFileType))
    file->setFileType(intAt(snapshot, key::kFileType));
  else
    deriveFileType(file);

  // 11. Timecode.
  if (snapshot.hasChild(key::kTimecode)) {
    const clouddb::Snapshot timecode = snapshot.childSnapshot(key::kTimecode);
    if (timecode.hasChild(metadata::timecode::kFrameDuration))
      file->setTimecodeFrameDuration(
          convertTimestringToCMTime(timecode.childSnapshot(metadata::timecode::kFrameDuration).stringValue()));
    // Worked out from the frame duration rather than read from the record, so it has to follow the
    // duration's assignment. When none is stored, it comes from the duration the file was made
    // with.
    file->setTimecodeFrameQuanta(frameQuantaFromFrameDuration(file->timecodeFrameDuration()));
    if (timecode.hasChild(metadata::timecode::kDropFrame))
      file->setTimecodeIsDropFrame(timecode.childSnapshot(metadata::timecode::kDropFrame).boolValue());
    if (timecode.hasChild(metadata::timecode::kStart))
      file->setTimecodeStart(
          convertTimestringToCMTime(timecode.childSnapshot(metadata::timecode::kStart).stringValue()));
  }

  // 12. Until it is transcribed, the service may say why the file waits, or stop saying so.
  if (file->completed() == 0) {
    observeCompleted(file);
    observeServiceMessage(file);
  }

  // 13. Local state.
  if (hasEntry) {
    file->setLastMediaTime(snapMillisecondsToGrid(entry.value(localData::kLastMediaTime).toLongLong()));
    const qint64 lastOpened = entry.value(localData::kLastOpened).toLongLong();
    // A missing, zero or negative stamp counts as never opened, and the creation stamp is used: 0
    // with a creation of 5000 gives 5000.
    file->setLastOpened(lastOpened < 1 ? file->created() : lastOpened);
  } else {
    file->setLastOpened(file->created());
    file->setLastMediaTime(0);
  }

  // 14.
  chooseThumbnail(file, entry);
  return file;
}

// Goes down the record one level at a time and stops where a level is not an object, leaving the
// file's remaining settings as they were.
void FileRecordsController::readCaptionSettings(const QBFilePtr& file, const clouddb::Snapshot& snapshot) {
  const clouddb::Value settings = snapshot.childSnapshot(key::kCaptionSettings).value();
  if (!settings.isObject()) return;
  file->setCaptionSettings(metadata::captionSettingsFromRecord(settings));

  const clouddb::Value open = settings.child(settingsKey::kOpen);
  if (!open.isObject()) return;

  const clouddb::Value style = open.child(settingsKey::kStyle);
  if (style.isObject()) {
    // The style is taken whole from the record; only its uuid and name come from elsewhere.
    QBOpenCaptionTemplatePtr openTemplate = QBOpenCaptionTemplate::templateFromDictionary(style.toVariant());
    const QString templateUUID = file->captionTemplateUUID().isNull() ? QStringLiteral("") : file->captionTemplateUUID();
    openTemplate->setUuid(templateUUID);
    // The name is taken from the first source that has one: the name known for the uuid, the name
    // stored in the record, then the default template's. Without a names provider and without a
    // stored name it stays null.
    QString name;
    if (const auto known = names_ ? names_->openCaptionTemplateNameWithUUID(templateUUID) : std::nullopt)
      name = *known;
    else if (const clouddb::Value stored = open.child(settingsKey::kTemplateName);
             stored.isString() && !stored.toString().isEmpty())
      name = stored.toString();
    else if (names_)
      name = names_->defaultOpenCaptionTemplateName();
    openTemplate->setName(name);
    file->setOpenCaptionSettings(openTemplate);
  }

  const clouddb::Value area = open.child(settingsKey::kCaptionArea);
  if (area.isObject()) file->setCaptionArea(openCaptionArea::areaFromDictionary(area.toVariant()));

  // Tested for being a number, so that a stored 0 counts as a choice while a missing value leaves
  // the file's own setting untouched. The same holds for the next two.
  if (const clouddb::Value v = open.child(settingsKey::kVerticalAlignment); v.isNumber())
    file->setOpenCaptionVerticalAlignment(v.toInt());
  if (const clouddb::Value v = open.child(settingsKey::kHorizontalAlignment); v.isNumber())
    file->setOpenCaptionHorizontalAlignment(v.toInt());
  if (const clouddb::Value v = open.child(settingsKey::kSafeArea); v.isNumber()) file->setOpenCaptionSafeArea(v.toInt());
}

void FileRecordsController::migrateLegacyFileName(const QBFilePtr& file, const clouddb::Snapshot& snapshot) {
  // Nothing can be written without the reference, so the old layout is left in place.
  if (!file->fileMetadataRef()) return;
  const QString fileName = stringAt(snapshot, key::kFileName);
  const QString entryPath = key::kMediaFiles + QLatin1Char('/') + metadata::fileKey(0) + QLatin1Char('/');
  // One multi-path update: the record never holds the media entry without the name's removal.
  std::map<QString, clouddb::Value> update;
  update[entryPath + metadata::mediaFile::kFilePath] = fileName;
  // The file's duration is in milliseconds, hence the time scale of 1000: 90500 becomes 90.5
  // seconds.
  update[entryPath + metadata::mediaFile::kDuration] = convertToStringTime(MediaTime::make(file->duration(), 1000));
  // Video is shown unless the extension is a known audio one, so a name with an unknown extension,
  // or none, is treated as video.
  update[entryPath + metadata::mediaFile::kShowVideo] =
      !MediaFileHelpers::fileExtensionIsAudio(QFileInfo(fileName).suffix());
  // A null value deletes the node, so a later build no longer finds the old key and does not
  // migrate again.
  update[key::kFileName] = nullptr;
  file->fileMetadataRef()->updateChildValues(update, ad_.saveCompletion());
  updateTimestampForFile(file);
}

// Moves the bookmark and path that once sat directly in the entry into the first element of its
// media list, and the modification date into the old timecode map. `entry` is replaced for the
// caller as well as in the store.
void FileRecordsController::migrateLegacyLocalMediaKeys(QVariantMap& entry, const QString& uuid) {
  // Start from what is stored now: a stamp acknowledged since the build began must not be lost.
  entry = localData_.entryForFileUUID(uuid);
  QVariantList elements = entry.value(localData::kMediaFiles).toList();
  QVariantMap first = elements.isEmpty() ? QVariantMap() : elements.first().toMap();
  for (const QString& legacy : {localData::kFileBookmark, localData::kFilePath}) {
    // take() removes the key as it hands over its value, so the entry never keeps both forms. A
    // value already in the first element is overwritten by the old one; its other keys stay.
    if (entry.contains(legacy)) first.insert(legacy, entry.take(legacy));
  }
  if (elements.isEmpty())
    elements.append(first);
  else
    elements[0] = first;
  entry.insert(localData::kMediaFiles, elements);
  // The date is taken out in either case but kept only while the start timecode is still in its
  // old map form.
  if (entry.contains(localData::kFileModificationDate)) {
    const QVariant date = entry.take(localData::kFileModificationDate);
    if (entry.value(localData::kStartTimecode).metaType().id() == QMetaType::QVariantMap) {
      QVariantMap timecode = entry.value(localData::kStartTimecode).toMap();
      timecode.insert(localData::kLegacyFileModificationDate, date);
      entry.insert(localData::kStartTimecode, timecode);
    }
  }
  localData_.replaceEntryForFileUUID(uuid, entry);
}

// Sends to the record whichever parts of the local timecode can be read, then drops the local map.
// A start that cannot be decoded does not hold back the source name, frame duration or drop-frame
// flag.
void FileRecordsController::migrateLegacyLocalTimecode(const QBFilePtr& file, QVariantMap& entry) {
  entry = localData_.entryForFileUUID(file->uuid());
  const QVariantMap legacy = entry.value(localData::kStartTimecode).toMap();
  const QString base = key::kTimecode + QLatin1Char('/');
  std::map<QString, clouddb::Value> update;
  if (const auto start = decodeLegacyMediaTime(legacy.value(localData::kLegacyStartTimecode).toByteArray()))
    update[base + metadata::timecode::kStart] = convertToStringTime(*start);
  if (legacy.contains(localData::kLegacySourceName))
    update[base + metadata::timecode::kSourceName] = legacy.value(localData::kLegacySourceName).toString();
  if (legacy.contains(localData::kLegacyFrameDuration) && legacy.contains(localData::kLegacyFrameQuanta)) {
    // The old pair is read as value and time scale: a duration of 1 with a quanta of 25 makes 1/25
    // of a second, or 40 ms. Both must be present, as neither gives a time alone.
    const MediaTime frameDuration =
        MediaTime::make(legacy.value(localData::kLegacyFrameDuration).toLongLong(),
                        static_cast<int32_t>(legacy.value(localData::kLegacyFrameQuanta).toLongLong()));
    update[base + metadata::timecode::kFrameDuration] = convertToStringTime(frameDuration);
  }
  if (legacy.value(localData::kLegacyIsDropFrame).toBool()) update[base + metadata::timecode::kDropFrame] = true;
  // An empty update is not sent.
  if (!update.empty() && file->fileMetadataRef()) file->fileMetadataRef()->updateChildValues(update, ad_.saveCompletion());

  // With the map gone, the next build no longer sees the earlier layout, so the migration is not
  // repeated.
  entry.remove(localData::kStartTimecode);
  localData_.replaceEntryForFileUUID(file->uuid(), entry);
  updateTimestampForFile(file);
}

// Judges by the first media file alone: by its address if it has one, else by the extension of its
// path. With neither, the method returns before writing or stamping anything.
void FileRecordsController::deriveFileType(const QBFilePtr& file) {
  if (file->mediaFiles().isEmpty() || !file->mediaFiles().first()) return;
  const QBMediaFilePtr& first = file->mediaFiles().first();
  bool isAudio = false;
  if (!first->url().isEmpty())
    isAudio = helpers_.fileURLIsAudio(first->url());
  else if (!first->filePath().isEmpty())
    isAudio = MediaFileHelpers::fileExtensionIsAudio(QFileInfo(first->filePath()).suffix());
  else
    return;

  // A uid that is not null makes the file an editor clip: with an audio first file it becomes
  // QBFileTypeFCPXAudioClip, without the uid QBFileTypeAudio.
  const bool isEditorClip = !file->fcpxUID().isNull();
  file->setFileType(isEditorClip ? (isAudio ? QBFileTypeFCPXAudioClip : QBFileTypeFCPXVideoClip)
                                 : (isAudio ? QBFileTypeAudio : QBFileTypeVideo));
  if (const auto& ref = file->fileMetadataRef()) {
    // The type and the show-video flag go out in one update, so the record does not hold a video
    // type without its flag.
    std::map<QString, clouddb::Value> update;
    update[key::kFileType] = file->fileType();
    if (!isAudio) {
      first->setShowVideo(true);
      update[key::kMediaFiles + QLatin1Char('/') + metadata::fileKey(0) + QLatin1Char('/') +
             metadata::mediaFile::kShowVideo] = true;
    }
    ref->updateChildValues(update, ad_.saveCompletion());
  } else if (!isAudio) {
    first->setShowVideo(true);
  }
  updateTimestampForFile(file);
}

// Sets an image at once and leaves slow work to the background: when a video has no stored
// thumbnail, a placeholder is shown until grabThumbnail delivers the real one.
void FileRecordsController::chooseThumbnail(const QBFilePtr& file, const QVariantMap& entry) {
  const qint64 type = file->fileType();
  const auto placeholder = [] { return cloudResources::imageNamed(QStringLiteral("files-thumbnail-placeholder")); };
  const auto audioIcon = [] { return cloudResources::imageNamed(QStringLiteral("audio file icon")); };
  if (type == QBFileTypeAudio || type == QBFileTypeFCPXAudioClip) {
    file->setThumbnail(audioIcon());
  } else if (type == QBFileTypeVideo || type == QBFileTypeFCPXVideoClip) {
    ImagePtr stored = thumbnails_.getThumbnailForFileUUID(file->uuid());
    file->setThumbnail(stored ? stored : placeholder());
    if (!stored) grabThumbnail(file, entry, 0);
  } else if (MediaFileHelpers::isComplexFile(type)) {
    ImagePtr image;
    bool fromPending = false;
    for (const auto& pending : ad_.filesPending()) {
      if (pending && pending->uuid() == file->uuid()) {
        image = pending->thumbnail();
        // A match ends the search even if its thumbnail is null; the stored thumbnail is asked for
        // only when no pending file has this uuid.
        fromPending = true;
        break;
      }
    }
    if (!fromPending) image = thumbnails_.getThumbnailForFileUUID(file->uuid());
    if (image) {
      file->setThumbnail(image);
    } else if (MediaFileHelpers::complexFileHasVideoForMediaFiles(file->mediaFiles())) {
      file->setThumbnail(placeholder());
      const auto& media = file->mediaFiles();
      for (qsizetype i = 0; i < media.size(); ++i) {
        if (media.at(i) && media.at(i)->showVideo()) {
          // Only the first media file with video is used, and its index goes along because it also
          // selects the bookmark in the local entry.
          grabThumbnail(file, entry, i);
          break;
        }
      }
    } else {
      file->setThumbnail(audioIcon());
    }
  }
}

void FileRecordsController::grabThumbnail(const QBFilePtr& file, const QVariantMap& entry, qsizetype index) {
  // A video file may have no media list yet; the placeholder set by the caller then stays.
  if (index >= file->mediaFiles().size() || !file->mediaFiles().at(index)) return;
  const QBMediaFilePtr& media = file->mediaFiles().at(index);
  // Where the media is: its own address, the bookmark this computer keeps for it, else the path
  // its record names (the path where it was submitted from).
  QBVideoThumbnailManager::MediaLocation location;
  // Each lookup yields an empty value when its part is missing, so a file without a local entry,
  // or with a shorter list, simply has no bookmark.
  location.bookmark =
      entry.value(localData::kMediaFiles).toList().value(index).toMap().value(localData::kFileBookmark).toByteArray();
  location.path = media->url().isLocalFile() ? media->url().toLocalFile() : media->filePath();
  if (location.bookmark.isEmpty() && location.path.isEmpty()) return;

  // The last media time is on the clip's timeline; a media file of a clip starts at its composite
  // delay, with its source delay into the media.
  qint64 ms = file->lastMediaTime();
  // With a last media time of 10000, a composite delay of 4000 and a source delay of 1500, the
  // frame is taken at 6000 + 1500 = 7500 ms. At 3000 the clip has not reached this media file, so
  // the difference is held at 0 and the frame comes from 1500.
  if (MediaFileHelpers::isComplexFile(file->fileType()))
    ms = std::max<qint64>(0, ms - convertCMTimeToMilliseconds(media->compositeDelay())) +
         convertCMTimeToMilliseconds(media->sourceDelay());
  // Held weakly, so a grab still running does not keep a dropped file alive; its image is then
  // discarded.
  std::weak_ptr<QBFile> weak = file;
  // The manager may outlive this controller.
  QPointer<FileRecordsController> self(this);
  thumbnails_.grabThumbnailInBackground(file->uuid(), location, MediaTime::make(ms, 1000),
                                        [self, weak](const ImagePtr& image) {
                                          const QBFilePtr listed = weak.lock();
                                          if (!self || !listed) return;
                                          listed->setThumbnail(image);
                                          emit self->fileRowReloadRequested(listed);
                                        });
}

void FileRecordsController::observeUpdated(const QBFilePtr& file) {
  if (!file->updatedMetadataRef()) return;
  // The observer does not own the file: a stamp that comes after the record was dropped finds
  // nothing and is ignored.
  std::weak_ptr<QBFile> weak = file;
  file->updatedMetadataRef()->observeEvent(clouddb::EventType::Value, [this, weak](const clouddb::Snapshot& s) {
    const QBFilePtr listed = weak.lock();
    if (!listed || !s.exists()) return;
    handleUpdated(listed, s.intValue());
  });
}

// Takes in a new stamp, whether it came from this computer or another. The stamp is set on the
// file first, because fileHasBeenUpdatedOnServer compares the file's own value with the one stored
// locally.
void FileRecordsController::handleUpdated(const QBFilePtr& file, qint64 value) {
  // Saved before it is overwritten. An old value of 0 means there is nothing to compare with, so
  // neither the note nor the alert follows.
  const qint64 old = file->updated();
  file->setUpdated(value);
  if (old > 0)
    qCDebug(lcFileRecords).noquote()
        << QStringLiteral("file %1 old|new updated value = %2|%3").arg(file->name()).arg(old).arg(value);

  // This one value is stored without a comparison and does not put the file in the
  // synced-transcript cache; other values do so when they differ from the stored one.
  if (value == metadata::kAcknowledgedUpdatedStamp) {
    localData_.saveLocalDataForFileUUID(file->uuid(), false, false, -1, -1, std::nullopt, value, std::nullopt,
                                        std::nullopt);
  } else if (fileHasBeenUpdatedOnServer(file)) {
    localData_.saveLocalDataForFileUUID(file->uuid(), false, false, -1, -1, std::nullopt, value, std::nullopt,
                                        std::nullopt);
    if (syncedTranscripts_) syncedTranscripts_->addFileToSyncedTranscripts(file);
  }

  const bool transcriptOrCaptions =
      ad_.currentMode() == QBViewingModeTranscript || ad_.currentMode() == QBViewingModeCaptions;
  const qint64 delta = value - old;
  // Stamps are in milliseconds and the limit is exclusive: from 1000000 to 1060000 is no alert, to
  // 1060001 is one. Only the open file in transcript or captions mode can raise it.
  if (ad_.currentFile() == file && old > 0 && transcriptOrCaptions && delta > 60000) {
    // The old value may be this computer's own clock, set by updateTimestampForFile, while the new
    // one is the server's. With a local clock two minutes slow, the computer's own write shows a
    // delta near 120000, which the count of writes under way keeps from being reported as
    // external.
    if (file->pendingUpdatedWrites() > 0) {
      qCInfo(lcFileRecords).noquote() << QStringLiteral("suppressed external-update alert on file %1 — self-write in flight (delta: %2 ms)")
                               .arg(file->name())
                               .arg(delta);
      return;
    }
    qCInfo(lcFileRecords).noquote() << QStringLiteral("External update detected on file %1 (delta: %2 ms)").arg(file->name()).arg(delta);
    // Posted rather than emitted here, so the reload that may follow does not run inside the
    // database's callback. The closure holds the file until then.
    MainQueue::post(this, [this, file] {
      emit externalUpdateAlertRequested(file, tr("File has been updated"),
                                        tr("This file has been updated externally and will now reload."));
    });
  }
}

void FileRecordsController::observeCompleted(const QBFilePtr& file) {
  if (!file->fileMetadataRef()) return;
  // Keeps the uuid instead of the record, so the event reaches whichever record is listed under it
  // when it arrives, even one built again since.
  const QString uuid = file->uuid();
  file->fileMetadataRef()->child(key::kCompleted).observeEvent(clouddb::EventType::Value,
                                                               [this, uuid](const clouddb::Snapshot& s) {
                                                                 if (!s.exists()) return;
                                                                 handleCompleted(uuid, s.intValue());
                                                               });
}

void FileRecordsController::observeServiceMessage(const QBFilePtr& file) {
  if (!file->fileMetadataRef()) return;
  std::weak_ptr<QBFile> weak = file;
  file->fileMetadataRef()->child(key::kServiceMessage).observeEvent(clouddb::EventType::Value,
                                                                    [this, weak](const clouddb::Snapshot& s) {
    const QBFilePtr listed = weak.lock();
    // A node that was removed reads as a null string, which clears a message shown earlier.
    const QString message = s.exists() ? s.stringValue() : QString();
    // The first event normally repeats the value the record was built with; this keeps it from
    // reloading the row for nothing.
    if (!listed || listed->serviceMessage() == message) return;
    listed->setServiceMessage(message);
    MainQueue::post(this, [this, listed] { emit fileRowReloadRequested(listed); });
  });
}

Notification FileRecordsController::transcriptionCompleteNotification(const QBFile& file) {
  Notification notification;
  notification.identifier = QStringLiteral("TranscriptionComplete");
  notification.title = tr("Processing Complete");
  notification.userInfo.insert(QStringLiteral("subtitle"), file.name());
  QStringList lines{file.name()};
  // Only a transcription that took time has a speed; a stamp at or before creation has none.
  const qint64 took = file.completed() - file.created();
  if (took > 0) {
    // A duration of 600000 transcribed in 120000 gives 5.0 and adds the line; 130000 in 120000
    // gives about 1.08, under the limit of 1.2, and the body holds the name alone.
    const double ratio = static_cast<double>(file.duration()) / static_cast<double>(took);
    if (ratio >= 1.2) lines.append(tr("Transcribed in %1x faster than real-time").arg(ratio, 0, 'f', 1));
  }
  notification.body = lines.join(QLatin1Char('\n'));
  return notification;
}

void FileRecordsController::handleCompleted(const QString& uuid, qint64 value) {
  // The first event carries the current value: a record that holds 0 has not completed yet.
  if (value <= 0) return;
  const QBFilePtr file = filesList::listedFileWithUUID(ad_.files(), uuid);
  // Once completed is set, further events for the same file stop here, so repeated values or a
  // second observer of the uuid bring no second notification.
  if (!file || file->completed() != 0) return;
  file->setCompleted(value);

  // Built now and captured by value, so the delayed post does not depend on the file still being
  // there.
  const Notification notification = transcriptionCompleteNotification(*file);
  MainQueue::after(100, this, [notification] {
    if (Notifier::shared().post(notification).isEmpty())
      qCDebug(lcFileRecords).noquote() << QStringLiteral("added notification with error: %1").arg(QStringLiteral("not shown"));
  });

  std::weak_ptr<QBFile> weak = file;
  MainQueue::after(1000, this, [this, weak] {
    // The file is looked for again after the delay and once more after the read, since it may be
    // dropped in either gap.
    const QBFilePtr listed = weak.lock();
    if (!listed || !listed->fileMetadataRef()) return;
    // The row is reloaded with the changed status only if the flag exists and is true; otherwise
    // the status stays as it was.
    listed->fileMetadataRef()->child(key::kEmptyTranscript).readOnce([this, weak](const clouddb::Snapshot& s) {
      const QBFilePtr target = weak.lock();
      if (!target || !s.exists() || !s.boolValue()) return;
      target->setStatus(30);
      MainQueue::post(this, [this, target] { emit fileRowReloadRequested(target); });
    });
  });
}

// Marks the file as changed by this computer, in the record and in the cache's eviction time.
// Without a metadata reference only the eviction time moves.
void FileRecordsController::updateTimestampForFile(const QBFilePtr& file) {
  if (!file) return;
  if (const auto& ref = file->fileMetadataRef()) {
    // Set locally at once, so the server's stamp is later compared with a recent value and not
    // with the one from the last edit, perhaps hours old.
    file->setUpdated(timestampNow());
    // Raised before the write starts, because the observer may see the new stamp before the save
    // completes. It is a count and not a flag since writes can overlap: after two writes and one
    // completion it is 1, and alerts on the file are still held back.
    file->setPendingUpdatedWrites(file->pendingUpdatedWrites() + 1);
    std::weak_ptr<QBFile> weak = file;
    ref->child(key::kUpdated).setValue(clouddb::Value::serverTimestamp(), ad_.saveCompletion([weak](const clouddb::Error&) {
      if (const QBFilePtr stamped = weak.lock()) {
        // Lowered whatever the error says, as a count left standing would hold back later alerts
        // for this file.
        stamped->setPendingUpdatedWrites(stamped->pendingUpdatedWrites() - 1);
        stamped->setUpdated(timestampNow());
      }
    }));
  }
  // The cache's clock, so a file stamped now is judged by the same clock that evicts it.
  const double now = syncedTranscripts_ ? syncedTranscripts_->nowSeconds() : SyncedTranscriptCache::systemNowSeconds();
  // Each stamp moves the eviction on: at 1000 seconds on the cache's clock it becomes 1900.
  file->setSyncedTranscriptEvictionTime(now + SyncedTranscriptCache::kEvictionDelaySeconds);
}

void FileRecordsController::updateCurrentFileTimestamp() {
  if (ad_.currentFile()) updateTimestampForFile(ad_.currentFile());
}

// Milliseconds from the same clock that SyncedTranscriptCache::systemNowSeconds divides down to
// seconds.
qint64 FileRecordsController::timestampNow() { return MainQueue::now(); }

bool FileRecordsController::fileHasBeenUpdatedOnServer(const QBFilePtr& file) const {
  // Any difference counts, not just a later stamp, so clocks that disagree cannot hide a change. A
  // null file counts as not updated.
  return file && localData_.acknowledgedUpdatedForFileUUID(file->uuid()) != file->updated();
}

// Builds a movie to play in place of media that cannot be reached, stretched where needed so that
// the file's timeline can still be walked to its end.
MediaAssetPtr FileRecordsController::createMissingMediaAssetForSimpleFile(const QBFilePtr& file) {
  const QBMediaFilePtr first = file && !file->mediaFiles().isEmpty() ? file->mediaFiles().first() : nullptr;
  // Access is withdrawn only from a file that needs it and is marked as having it; others keep
  // their flag.
  if (first && !first->url().isEmpty() && first->requiresSecurityAccess() && first->hasAccessToURL())
    first->setHasAccessToURL(false);

  const MediaAssetPtr placeholder =
      MediaAsset::assetWithPath(cloudResources::resourcePath(QStringLiteral("missing media"), QStringLiteral("mov")));
  auto composition = MediaComposition::composition();
  const auto videoTracks = placeholder->tracksWithMediaType(MediaType::Video);
  const AssetTrackPtr track = composition->addMutableTrack(MediaType::Video);
  MediaError error;
  bool inserted = false;
  MediaTimeRange range;
  // The range stays unset in this branch, which is safe only because the scaling below runs solely
  // after a successful insertion.
  if (videoTracks.empty()) {
    error = MediaError::make(MediaError::FileNotFound, QStringLiteral("The missing-media movie has no video track"));
  } else {
    range = videoTracks.front()->timeRange;
    inserted = composition->insertTimeRange(track, range, videoTracks.front(), MediaTime::zero(), &error);
  }
  // A failed insertion is logged, and the composition is returned without the movie rather than as
  // null.
  if (!inserted) {
    qWarning().noquote() << QStringLiteral("Error - %1").arg(error.description);
  } else if (first && MediaTime::compare(first->duration(), range.duration) > 0) {
    // Only ever lengthened: a 5 second movie is spread over a 60 second file, but for a 3 second
    // file it stays at 5.
    composition->scaleTimeRange(track, MediaTimeRange::make(MediaTime::zero(), range.duration), first->duration());
  }
  return composition->copy();
}

#include "moc_FileRecordsController.cpp"
