/*
 * Builds caption areas from loosely typed stored dictionaries. Both readers start from a default
 * area and take over a value only when its type fits, so a malformed entry gives an area with
 * defaults and not a failure. They share one inset reader and differ in identity: a file's
 * dictionary carries its own preset uuid, which picks the name, while a user's area gets its uuid
 * from the caller.
 */
#include "cloud/OpenCaptionAreaReader.h"

#include "model/QBOpenCaptionArea.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QVariantMap>

namespace openCaptionArea {

namespace {

// Looks at the stored type and not at convertibility: the text "12" would convert to a number, but
// it is refused here.
bool isNumber(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

void readInset(const QVariantMap& map, const char* key, QBOpenCaptionArea& area,
               void (QBOpenCaptionArea::*setter)(const double&)) {
  // A missing key gives an invalid QVariant, which fails the number test, so the inset keeps its
  // default. A stored 25 becomes 0.25.
  const QVariant value = map.value(QLatin1String(key));
  if (isNumber(value)) (area.*setter)(value.toDouble() / 100.0);
}

void readInsets(const QVariantMap& map, QBOpenCaptionArea& area) {
  readInset(map, "top", area, &QBOpenCaptionArea::setTopInset);
  readInset(map, "left", area, &QBOpenCaptionArea::setLeftInset);
  readInset(map, "bottom", area, &QBOpenCaptionArea::setBottomInset);
  readInset(map, "right", area, &QBOpenCaptionArea::setRightInset);
}

}  // namespace

QString builtInAreaName(const QString& uuid) {
  if (uuid == QLatin1String("area-built-in-landscape"))
    return QCoreApplication::translate("QBOpenCaptionArea", "Landscape");
  if (uuid == QLatin1String("area-built-in-square")) return QCoreApplication::translate("QBOpenCaptionArea", "Square");
  if (uuid == QLatin1String("area-built-in-portrait"))
    return QCoreApplication::translate("QBOpenCaptionArea", "Portrait");
  if (uuid == QLatin1String("area-built-in-portrait-reels-shorts"))
    return QCoreApplication::translate("QBOpenCaptionArea", "Portrait (Reels / Shorts)");
  return QString();
}

QBOpenCaptionAreaPtr areaFromDictionary(const QVariant& dictionary) {
  auto area = std::make_shared<QBOpenCaptionArea>();
  if (dictionary.metaType().id() != QMetaType::QVariantMap) return area;
  const QVariantMap map = dictionary.toMap();

  const QVariant preset = map.value(QStringLiteral("preset"));
  if (preset.metaType().id() == QMetaType::QString) area->setPresetUUID(preset.toString());

  const QString builtInName = area->presetUUID().isEmpty() ? QString() : builtInAreaName(area->presetUUID());
  // The test is for null because builtInAreaName answers an unknown uuid with a null string.
  if (!builtInName.isNull())
    area->setName(builtInName);
  else if (area->isCustom())
    area->setName(QCoreApplication::translate("QBOpenCaptionArea", "Custom"));
  else
    area->setName(QStringLiteral(""));

  readInsets(map, *area);
  return area;
}

QBOpenCaptionAreaPtr areaFromUserDictionary(const QVariant& dictionary, const QString& uuid) {
  auto area = std::make_shared<QBOpenCaptionArea>();
  // Set before the type check, so an unusable dictionary still gives an area that carries its
  // uuid.
  area->setPresetUUID(uuid.isNull() ? QStringLiteral("") : uuid);
  if (dictionary.metaType().id() != QMetaType::QVariantMap) return area;
  const QVariantMap map = dictionary.toMap();
  const QVariant name = map.value(QStringLiteral("name"));
  area->setName(name.metaType().id() == QMetaType::QString ? name.toString() : QStringLiteral(""));
  readInsets(map, *area);
  return area;
}

}  // namespace openCaptionArea
