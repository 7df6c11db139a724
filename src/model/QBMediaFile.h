#pragma once

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"
#include "model/QBProperty.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

// One media file of a file or of a pending file. Keys of its "file_%02ld" entry are in quotes.
class QBMediaFile {
 public:
  QBMediaFile() = default;
  QBMediaFile(const QBMediaFile&) = delete;
  QBMediaFile& operator=(const QBMediaFile&) = delete;

  QB_PROPERTY(MediaAssetPtr, asset, setAsset)
  QB_MUTABLE_PROPERTY(QList<QBAudioTrackPtr>, audioTracks, setAudioTracks)
  QB_PROPERTY(MediaTime, compositeDelay, setCompositeDelay, MediaTime::zero())  // "composite_delay"
  QB_PROPERTY(MediaTime, duration, setDuration, MediaTime::zero())              // "duration"
  // Check box in the pending file's audio configuration panel; not owned.
  QB_PROPERTY(QPointer<QObject>, enableButton, setEnableButton)
  QB_PROPERTY(QString, fcpxAudioRole, setFcpxAudioRole)  // audio role given by the editor
  QB_PROPERTY(QString, fcpxMulticamAngleName, setFcpxMulticamAngleName)  // "fcpx_multicam_angle_name"
  QB_PROPERTY(QString, fcpxMulticamAngleUID, setFcpxMulticamAngleUID)    // "fcpx_multicam_angle_uid"
  QB_PROPERTY(QString, filePath, setFilePath)  // "file_path"
  QB_PROPERTY(bool, hasAccessToURL, setHasAccessToURL)
  QB_PROPERTY(bool, hasVideo, setHasVideo)  // "has_video"
  QB_PROPERTY(bool, isMP3, setIsMP3)
  QB_PROPERTY(bool, mediaOnline, setMediaOnline)
  QB_PROPERTY(QDateTime, modificationDate, setModificationDate)
  QB_PROPERTY(bool, requiresSecurityAccess, setRequiresSecurityAccess, true)
  QB_PROPERTY(bool, showVideo, setShowVideo)  // "show_video"
  QB_PROPERTY(MediaTime, sourceDelay, setSourceDelay, MediaTime::zero())        // "source_delay"
  QB_PROPERTY(MediaTime, sourceDuration, setSourceDuration, MediaTime::zero())  // "source_duration"
  QB_PROPERTY(QUrl, url, setUrl)
};
