#pragma once

#include "model/QBModelFwd.h"
#include "platform/media/MediaTypes.h"

#include <QSize>
#include <QString>
#include <QStringList>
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
// The filters of the import panel: first the audio and video files (every extension of an audio or
// video type, MXF among them, sorted), then all files.
QStringList importNameFilters();

struct Probe {
  MediaAssetPtr asset;  // the probed asset; none when the file is refused
  QString refusal;      // why it was refused, for the log
  bool hasVideo = false;
  // A video's frame at time zero, or the error that kept it from being made.
  ImagePtr firstFrame;
  MediaError firstFrameError;
};

// Why an audio track's description cannot be true of recorded sound, for the log; empty when it can
// be. A sample rate outside 1,000 Hz - 768 kHz, no channel or more than 64 in the track, no sample,
// or a fixed-size sample format of 0 bits: such a header is damaged or made up (a few kilobytes
// stated at 1 Hz would be converted for hours as a recording of nothing).
QString implausibleAudio(const AssetTrack& track);

// Refuses a file that is not of an audio or video type, cannot be read as media, has no audio
// track, has an audio track whose description is implausible, or may still grow by fragments.
// Blocks while it reads: call it on a worker.
Probe probeMediaFile(const QUrl& url, QSize thumbnailSize);

}  // namespace mediaimport
