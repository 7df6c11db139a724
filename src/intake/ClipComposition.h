#pragma once

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

#include <QList>

#include <functional>

class QBVideoThumbnailManager;

// One playable composition of a clip made of several media files: each file's audio tracks at its
// place in the clip, one shared video track for the shown picture, placeholder movies where media is
// missing or cannot be decoded, black picture to the clip's end, and a silent track for an audio-only
// clip shorter than itself.
namespace clipcomposition {

// Whether the asset's picture can be decoded at a time (the decode test).
using DecodeTest = std::function<bool(const MediaAssetPtr& asset, const MediaTime& time)>;

// The composition of `mediaFiles` over `duration`; null only when no asset can be made (a
// placeholder movie missing from the install). Links each placed audio track's QBAudioTrack to the
// composition's track. `assetForFile` opens a media file's asset (null when it cannot be read).
MediaAssetPtr createAssetWithMediaFiles(const QList<QBMediaFilePtr>& mediaFiles, const MediaTime& duration,
                                        const DecodeTest& decodes,
                                        const std::function<MediaAssetPtr(const QBMediaFilePtr&)>& assetForFile);

// The same with the decode test of `thumbnails` (one of its own when null) and the media files'
// own assets, else their files opened.
MediaAssetPtr createAssetWithMediaFiles(const QList<QBMediaFilePtr>& mediaFiles, const MediaTime& duration,
                                        const QBVideoThumbnailManager* thumbnails);

}  // namespace clipcomposition
