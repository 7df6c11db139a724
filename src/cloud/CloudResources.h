#pragma once

#include "model/QBModelFwd.h"

#include <QString>

// The application's own images and placeholder movies, found in its resource folder by name and
// type: "audio file icon", "files-thumbnail-placeholder" and "unsupported codec thumbnail" (png);
// "missing media", "unsupported codec" and "black" (mov).
namespace cloudResources {

QString resourcePath(const QString& name, const QString& type);
// The image read once per run and shared; null when it cannot be read.
ImagePtr imageNamed(const QString& name);

}  // namespace cloudResources
