#include "cloud/CloudResources.h"

#include "platform/system/AppPaths.h"

#include <QDebug>
#include <QHash>
#include <QImage>

namespace cloudResources {

QString resourcePath(const QString& name, const QString& type) {
  return AppPaths::resourceFolder() + QLatin1Char('/') + name + QLatin1Char('.') + type;
}

ImagePtr imageNamed(const QString& name) {
  // Main thread only, like every caller.
  static QHash<QString, ImagePtr> cache;
  if (const auto it = cache.constFind(name); it != cache.cend()) return it.value();
  auto image = std::make_shared<QImage>();
  if (!image->load(resourcePath(name, QStringLiteral("png")))) {
    // Remembered too, so a missing image is looked for (and reported) once, not on every call.
    qWarning() << "missing image resource" << name;
    image = nullptr;
  }
  cache.insert(name, image);
  return image;
}

}  // namespace cloudResources
