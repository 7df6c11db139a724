#pragma once

#include "platform/media/MediaTypes.h"

#include <QRectF>
#include <QSizeF>

namespace videogeometry {

// The size a picture shows at once its transform is applied (absolute width and height).
QSizeF displaySize(QSizeF naturalSize, const MediaTransform& transform);
// The largest rectangle of the content's aspect ratio centred in `bounds`; empty for empty content.
QRectF aspectFitRect(QSizeF content, const QRectF& bounds);

}  // namespace videogeometry
