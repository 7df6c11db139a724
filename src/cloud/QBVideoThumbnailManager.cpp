#include "QBVideoThumbnailManager.h"

#include "platform/system/AppPaths.h"

QBVideoThumbnailManager::QBVideoThumbnailManager(QObject* parent)
    : QObject(parent), folder_(AppPaths::cacheFolder(QStringLiteral("Thumbnails"))) {}
