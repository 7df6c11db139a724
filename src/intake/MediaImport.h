#pragma once

#include "model/QBModelFwd.h"
#include "platform/media/MediaTypes.h"

#include <QSize>
#include <QString>
#include <QUrl>

// What importing a media file needs to know before it becomes a pending file, found off the main
// thread: whether it is a media file at all, its probed asset and, for a video, its first frame.
namespace mediaimport {

enum class ContentType {
  Unknown,      // the extension names no known type: the file is tried all the same
  Conforming,   // an audio or video type, or one derived from them
  NotConforming,
};
// The type of a file by its extension (case-insensitive).
ContentType contentTypeOfPath(const QString& path);

struct Probe {
  MediaAssetPtr asset;  // the probed asset; none when the file is refused
  QString refusal;      // why it was refused, for the log
  bool hasVideo = false;
  // A video's frame at time zero, or the error that kept it from being made.
  ImagePtr firstFrame;
  MediaError firstFrameError;
};

// Refuses a file that is not of an audio or video type, cannot be read as media, has no audio
// track, or may still grow by fragments. Blocks while it reads: call it on a worker.
Probe probeMediaFile(const QUrl& url, QSize thumbnailSize);

}  // namespace mediaimport
