#pragma once

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"
#include "model/QBProperty.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>

// An imported file waiting in the pending-files list to be transcribed.
class QBFilePending {
 public:
  QBFilePending() = default;
  QBFilePending(const QBFilePending&) = delete;
  QBFilePending& operator=(const QBFilePending&) = delete;

  QB_PROPERTY(MediaAssetPtr, asset, setAsset)  // a composition when there are several media files
  QB_PROPERTY(QString, audioLayoutType, setAudioLayoutType)  // audio layout signature
  QB_PROPERTY(bool, audioError, setAudioError)
  QB_PROPERTY(QPointer<QObject>, audioErrorDisplay, setAudioErrorDisplay)  // row's error mark; not owned
  QB_PROPERTY(AudioMixPtr, audioMix, setAudioMix)
  QB_PROPERTY(XmlElementPtr, clip, setClip)  // the editor clip; null for a media file
  QB_PROPERTY(QUrl, convertedURL, setConvertedURL)
  QB_MUTABLE_PROPERTY(QStringList, customWords, setCustomWords)
  QB_PROPERTY(bool, diarisation, setDiarisation)
  QB_PROPERTY(int64_t, duration, setDuration, 0)  // ms
  QB_PROPERTY(QString, fcpxClipName, setFcpxClipName)
  QB_PROPERTY(QString, fcpxEventName, setFcpxEventName)
  QB_PROPERTY(QString, fcpxUID, setFcpxUID)
  QB_PROPERTY(int64_t, fileType, setFileType, 0)  // QBFileType
  QB_PROPERTY(bool, hasVideo, setHasVideo)
  QB_PROPERTY(bool, isGeneratingWaveforms, setIsGeneratingWaveforms)
  QB_PROPERTY(QString, language, setLanguage)
  QB_PROPERTY(int64_t, lastMediaTime, setLastMediaTime, 0)  // ms
  QB_PROPERTY(MediaTime, lastMediaTimeDisplayed, setLastMediaTimeDisplayed, MediaTime::zero())
  QB_MUTABLE_PROPERTY(QList<QBMediaFilePtr>, mediaFiles, setMediaFiles)
  QB_PROPERTY(QString, name, setName)
  // Row's spinner while waveforms are generated; not owned.
  QB_PROPERTY(QPointer<QObject>, pendingWaveformsProgressIndicator, setPendingWaveformsProgressIndicator)
  QB_PROPERTY(QString, remotePath, setRemotePath)  // address of the uploaded audio ("url")
  QB_PROPERTY(bool, removeProfanities, setRemoveProfanities)
  QB_PROPERTY(ImagePtr, thumbnail, setThumbnail)
  QB_PROPERTY(MediaTime, timecodeFrameDuration, setTimecodeFrameDuration, MediaTime::invalid())
  QB_PROPERTY(uint32_t, timecodeFrameQuanta, setTimecodeFrameQuanta, 0)  // 0 unknown
  QB_PROPERTY(bool, timecodeIsDropFrame, setTimecodeIsDropFrame)
  QB_PROPERTY(QString, timecodeSourceName, setTimecodeSourceName)
  QB_PROPERTY(MediaTime, timecodeStart, setTimecodeStart, MediaTime::invalid())  // valid only with a timecode
  QB_PROPERTY(QString, uuid, setUuid)  // the uuid the file will have
};
