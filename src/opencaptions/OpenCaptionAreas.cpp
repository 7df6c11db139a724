/*
 * Supplies the built-in caption areas and converts areas to and from stored maps. The presets live
 * in one constant table, from which new area objects are made on request. Insets are fractions in
 * memory and whole percents in the maps, and the paired read and write helpers keep both map forms
 * alike. One form identifies an area by its preset uuid and derives the name on reading; the other
 * stores the name and gets the uuid from the caller.
 */
#include "opencaptions/OpenCaptionAreas.h"

#include "model/QBOpenCaptionArea.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QtGlobal>
#include <cmath>
#include <limits>
#include <QVariantMap>

namespace openCaptionArea {

namespace {

// Booleans and strings do not count, and neither does the invalid QVariant that a missing key
// yields.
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
  const QVariant value = map.value(QLatin1String(key));
  // A missing or non-numeric entry leaves the area's present inset alone, so one bad side does not
  // spoil the others. A stored 15 becomes 0.15.
  if (isNumber(value)) (area.*setter)(value.toDouble() / 100.0);
}

void readInsets(const QVariantMap& map, QBOpenCaptionArea& area) {
  readInset(map, "top", area, &QBOpenCaptionArea::setTopInset);
  readInset(map, "left", area, &QBOpenCaptionArea::setLeftInset);
  readInset(map, "bottom", area, &QBOpenCaptionArea::setBottomInset);
  readInset(map, "right", area, &QBOpenCaptionArea::setRightInset);
}

// The uuid is held by reference, so the string it refers to must outlive the table. The name is
// the untranslated source text, looked up when an area is made so that it follows the translation
// installed at that moment.
struct Preset {
  const QString& uuid;
  const char* name;
  double top, left, bottom, right;
};

const Preset kPresets[] = {
    {kLandscapeUUID, QT_TRANSLATE_NOOP("QBOpenCaptionArea", "Landscape"), 0.7, 0.1, 0.1, 0.1},
    {kSquareUUID, QT_TRANSLATE_NOOP("QBOpenCaptionArea", "Square"), 0.6, 0.1, 0.1, 0.1},
    {kPortraitUUID, QT_TRANSLATE_NOOP("QBOpenCaptionArea", "Portrait"), 0.55, 0.08, 0.15, 0.08},
    {kPortraitReelsShortsUUID, QT_TRANSLATE_NOOP("QBOpenCaptionArea", "Portrait (Reels / Shorts)"), 0.55, 0.06, 0.2,
     0.15},
};

QString presetName(const Preset& preset) { return QCoreApplication::translate("QBOpenCaptionArea", preset.name); }

QBOpenCaptionAreaPtr makePreset(const Preset& preset) {
  return builtInAreaWithUUID(preset.uuid, presetName(preset), preset.top, preset.left, preset.bottom, preset.right);
}

QString customName() { return QCoreApplication::translate("QBOpenCaptionArea", "Custom"); }

// Whole percent, halves away from zero; an inset too large for an integer is held at the limit.
qint64 percent(double inset) {
  const double p = std::round(inset * 100.0);
  // NaN must leave first: it fails both comparisons below and would reach the cast, which is
  // undefined for it. The bound 9.2e18 lies just under 2^63, so whatever passes fits.
  if (std::isnan(p)) return 0;
  if (p >= 9.2e18) return std::numeric_limits<qint64>::max();
  if (p <= -9.2e18) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(p);
}

void writeInsets(const QBOpenCaptionArea& area, QVariantMap& map) {
  map.insert(QStringLiteral("top"), percent(area.topInset()));
  map.insert(QStringLiteral("left"), percent(area.leftInset()));
  map.insert(QStringLiteral("bottom"), percent(area.bottomInset()));
  map.insert(QStringLiteral("right"), percent(area.rightInset()));
}

}  // namespace

QBOpenCaptionAreaPtr builtInAreaWithUUID(const QString& uuid, const QString& name, double top, double left,
                                         double bottom, double right) {
  auto area = std::make_shared<QBOpenCaptionArea>();
  area->setPresetUUID(uuid);
  area->setName(name);
  area->setTopInset(top);
  area->setLeftInset(left);
  area->setBottomInset(bottom);
  area->setRightInset(right);
  return area;
}

// The areas are new objects on each call, so changing one affects neither the table nor an area
// handed out earlier.
std::vector<QBOpenCaptionAreaPtr> builtInAreas() {
  std::vector<QBOpenCaptionAreaPtr> areas;
  for (const Preset& preset : kPresets) areas.push_back(makePreset(preset));
  return areas;
}

QBOpenCaptionAreaPtr builtInAreaWithUUID(const QString& uuid) {
  if (uuid.isEmpty()) return nullptr;
  for (const Preset& preset : kPresets)
    if (preset.uuid == uuid) return makePreset(preset);
  return nullptr;
}

// The square test comes first because its tolerance reaches above 1: 1.005 is square, not
// portrait. A multiplier of 1.78 gives both portrait areas, 0.56 landscape.
std::vector<QBOpenCaptionAreaPtr> builtInAreasForAspectMultiplier(double multiplier) {
  // NaN fails both tests and so gets landscape.
  if (std::fabs(multiplier - 1.0) < 0.01) return {builtInAreaWithUUID(kSquareUUID)};
  if (multiplier > 1.0) return {builtInAreaWithUUID(kPortraitUUID), builtInAreaWithUUID(kPortraitReelsShortsUUID)};
  return {builtInAreaWithUUID(kLandscapeUUID)};
}

QBOpenCaptionAreaPtr builtInAreaForAspectMultiplier(double multiplier) {
  // The list has at least one entry on every path, so back() is valid. For a portrait shape it
  // picks the Reels / Shorts area, the second of the two, which makes the order of that list
  // matter.
  return builtInAreasForAspectMultiplier(multiplier).back();
}

QBOpenCaptionAreaPtr customAreaFromArea(const QBOpenCaptionAreaPtr& area) {
  // Without an area to start from, the custom one keeps the insets of a default-constructed
  // object.
  QBOpenCaptionAreaPtr custom = area ? area->copy() : std::make_shared<QBOpenCaptionArea>();
  custom->setPresetUUID(QBOpenCaptionArea::customUUID());
  custom->setName(customName());
  return custom;
}

EdgeInsets insetsForSafeArea(int64_t safeArea) {
  // The value 1 is what safeAreaForBuiltInUUID returns for the Reels / Shorts preset; any other
  // value gets an even 5 percent on each side.
  if (safeArea == 1) return {0.13, 0.06, 0.2, 0.15};
  return {0.05, 0.05, 0.05, 0.05};
}

int64_t safeAreaForBuiltInUUID(const QString& uuid) { return uuid == kPortraitReelsShortsUUID ? 1 : 0; }

QVariantMap serializedDictionary(const QBOpenCaptionArea& area) {
  QVariantMap map;
  // A null string is replaced by an empty one. The name is left out because areaFromDictionary
  // works it out from the uuid.
  map.insert(QStringLiteral("preset"), area.presetUUID().isNull() ? QStringLiteral("") : area.presetUUID());
  writeInsets(area, map);
  return map;
}

// The uuid is not part of this form, so the caller has to keep it and pass it back to
// areaFromUserDictionary.
QVariantMap userDictionary(const QBOpenCaptionArea& area) {
  QVariantMap map;
  map.insert(QStringLiteral("name"), area.name().isNull() ? QStringLiteral("") : area.name());
  writeInsets(area, map);
  return map;
}

QString builtInAreaName(const QString& uuid) {
  for (const Preset& preset : kPresets)
    if (preset.uuid == uuid) return presetName(preset);
  // Null, not merely empty, means no match; areaFromDictionary tests for exactly that.
  return QString();
}

QBOpenCaptionAreaPtr areaFromDictionary(const QVariant& dictionary) {
  auto area = std::make_shared<QBOpenCaptionArea>();
  // Unusable input still yields an area with default values, never a null pointer, so callers need
  // no null check.
  if (dictionary.metaType().id() != QMetaType::QVariantMap) return area;
  const QVariantMap map = dictionary.toMap();

  const QVariant preset = map.value(QStringLiteral("preset"));
  if (preset.metaType().id() == QMetaType::QString) area->setPresetUUID(preset.toString());

  // Built-in and custom names are looked up afresh, so they appear in the current language
  // whatever it was at saving. Any other uuid, such as a saved area's, gets an empty name.
  const QString builtInName = area->presetUUID().isEmpty() ? QString() : builtInAreaName(area->presetUUID());
  if (!builtInName.isNull())
    area->setName(builtInName);
  else if (area->isCustom())
    area->setName(customName());
  else
    area->setName(QStringLiteral(""));

  // Read for built-in uuids as well: the stored insets are used, not the preset table's, and a
  // side missing from the map keeps the default object's value.
  readInsets(map, *area);
  return area;
}

QBOpenCaptionAreaPtr areaFromUserDictionary(const QVariant& dictionary, const QString& uuid) {
  auto area = std::make_shared<QBOpenCaptionArea>();
  // Set before the type check, so an area whose dictionary is unusable can still be found by its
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
