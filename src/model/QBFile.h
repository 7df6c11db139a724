#pragma once

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"
#include "model/QBProperty.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

// The file's custom words: database key to word.
using QBCustomWords = QMap<QString, QString>;

// One file of the user's files list and, while it is open, the open file. The file record's
// "owner" is not kept here. Keys of the file record a property is read from are in quotes.
class QBFile {
 public:
  QBFile() = default;
  QBFile(const QBFile&) = delete;
  QBFile& operator=(const QBFile&) = delete;

  // Major version of the application that created the file ("app_version").
  QB_PROPERTY(int64_t, appVersion, setAppVersion, 3)
  // The asset played for the open file (a composition for a complex clip).
  QB_PROPERTY(MediaAssetPtr, asset, setAsset)
  QB_PROPERTY(AudioMixPtr, audioMix, setAudioMix)  // enabled channels in playback
  QB_PROPERTY(QBCaptionSettingsPtr, captionSettings, setCaptionSettings)  // "caption_settings"
  QB_PROPERTY(QString, captionTemplateUUID, setCaptionTemplateUUID)       // "caption_template_uuid"
  QB_PROPERTY(QString, captionsLyricsFormat, setCaptionsLyricsFormat)     // "caption_lyrics_format"
  QB_PROPERTY(QString, captionsSpeakerMode, setCaptionsSpeakerMode)       // "caption_speaker_mode"
  // Open-caption style (caption_settings/open/style).
  QB_PROPERTY(QBOpenCaptionTemplatePtr, openCaptionSettings, setOpenCaptionSettings)
  // Area open captions may fill (caption_settings/open/caption_area).
  QB_PROPERTY(QBOpenCaptionAreaPtr, captionArea, setCaptionArea)
  QB_PROPERTY(int64_t, openCaptionVerticalAlignment, setOpenCaptionVerticalAlignment, -1)  // -1 automatic
  QB_PROPERTY(int64_t, openCaptionHorizontalAlignment, setOpenCaptionHorizontalAlignment, 1)
  QB_PROPERTY(int64_t, openCaptionSafeArea, setOpenCaptionSafeArea, 0)
  QB_PROPERTY(int64_t, completed, setCompleted, 0)  // epoch ms; 0 until transcribed
  QB_PROPERTY(int64_t, created, setCreated, 0)      // epoch ms (server time)
  QB_MUTABLE_PROPERTY(QBCustomWords, customWords, setCustomWords)  // "custom_words"
  QB_PROPERTY(DatabaseReferencePtr, customWordsRef, setCustomWordsRef)  // files/<uuid>/custom_words
  QB_PROPERTY(int64_t, duration, setDuration, 0)  // media ms ("duration")
  // 0 live; else epoch ms of deletion, or 1 set locally at once when the user deletes.
  QB_PROPERTY(int64_t, deleted, setDeleted, 0)
  QB_PROPERTY(QString, fcpxClipName, setFcpxClipName)
  QB_PROPERTY(QString, fcpxEventName, setFcpxEventName)
  QB_PROPERTY(QString, fcpxUID, setFcpxUID)
  QB_PROPERTY(DatabaseReferencePtr, fileMetadataRef, setFileMetadataRef)  // files/<uuid>
  QB_PROPERTY(int64_t, fileType, setFileType, -1)  // QBFileType ("file_type"); -1 unknown
  QB_PROPERTY(QString, captionType, setCaptionType)  // "closed", "open" or null
  // Frame duration at which the captions were made ("caption_frame_duration").
  QB_PROPERTY(MediaTime, captionFrameDuration, setCaptionFrameDuration, MediaTime::invalid())
  QB_PROPERTY(bool, hasLoadedShotChanges, setHasLoadedShotChanges)
  QB_PROPERTY(bool, shotChangeDetectionFailed, setShotChangeDetectionFailed)
  QB_PROPERTY(bool, hasLoadedTimecode, setHasLoadedTimecode)
  QB_PROPERTY(bool, hasLoadedTranscript, setHasLoadedTranscript)
  QB_PROPERTY(bool, hasLocatedToLastMediaTime, setHasLocatedToLastMediaTime)
  QB_PROPERTY(bool, hasMissingMediaFiles, setHasMissingMediaFiles)
  QB_PROPERTY(bool, hasTranscript, setHasTranscript)
  QB_PROPERTY(bool, hasVideo, setHasVideo)
  QB_PROPERTY(QString, language, setLanguage)  // "language"
  QB_PROPERTY(int64_t, lastMediaTime, setLastMediaTime, 0)  // media ms (local data)
  QB_PROPERTY(int64_t, lastOpened, setLastOpened, 0)        // epoch ms (local data)
  QB_MUTABLE_PROPERTY(QList<QBMediaFilePtr>, mediaFiles, setMediaFiles)
  QB_PROPERTY(QString, name, setName)  // "name"
  QB_PROPERTY(int64_t, pendingUpdatedWrites, setPendingUpdatedWrites, 0)
  QB_PROPERTY(int64_t, status, setStatus, 0)  // QBFileStatus ("status")
  // Why the transcription service keeps the file waiting, in the user's words ("service_message").
  QB_PROPERTY(QString, serviceMessage, setServiceMessage)
  // Seconds since 1970 after which the synced transcript may go; 0 none, the largest double never.
  QB_PROPERTY(double, syncedTranscriptEvictionTime, setSyncedTranscriptEvictionTime, 0)
  QB_PROPERTY(ImagePtr, thumbnail, setThumbnail)
  QB_PROPERTY(MediaTime, timecodeFrameDuration, setTimecodeFrameDuration, MediaTime::invalid())
  QB_PROPERTY(uint32_t, timecodeFrameQuanta, setTimecodeFrameQuanta, 0)  // 0 unknown
  QB_PROPERTY(bool, timecodeIsDropFrame, setTimecodeIsDropFrame)
  // Source (reel) name of the timecode; set by the timecode reader, not read from the record.
  QB_PROPERTY(QString, timecodeSourceName, setTimecodeSourceName)
  QB_PROPERTY(MediaTime, timecodeStart, setTimecodeStart, MediaTime::invalid())  // valid only with a timecode
  QB_PROPERTY(DatabaseReferencePtr, transcriptMetadataRef, setTranscriptMetadataRef)
  QB_PROPERTY(int64_t, updated, setUpdated, 0)  // epoch ms ("updated")
  QB_PROPERTY(DatabaseReferencePtr, updatedMetadataRef, setUpdatedMetadataRef)
  QB_PROPERTY(QString, uuid, setUuid)
  QB_PROPERTY(DatabaseReferencePtr, userSystemOnlineRef, setUserSystemOnlineRef)
  // Frame duration of the video; caption frame numbers count in it.
  QB_PROPERTY(MediaTime, videoFrameDuration, setVideoFrameDuration, MediaTime::invalid())
  QB_PROPERTY(QString, wordsMode, setWordsMode)  // "clean" or "verbatim" ("caption_words_mode")
};
