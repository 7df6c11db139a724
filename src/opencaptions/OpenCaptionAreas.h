#pragma once

#include "model/QBModelFwd.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <vector>

// The caption areas the application offers and both stored forms of an area: the per-file form
// (the "caption_area" entry of a file's open-caption settings:
// {"preset": text, "top"/"left"/"bottom"/"right": whole percent}) and a user's saved area
// (users/<uid>/caption_areas/<uuid>: {"name": text, four insets in whole percent}). Every reader
// and writer of areas goes through here.
namespace openCaptionArea {

inline const QString kLandscapeUUID = QStringLiteral("area-built-in-landscape");
inline const QString kSquareUUID = QStringLiteral("area-built-in-square");
inline const QString kPortraitUUID = QStringLiteral("area-built-in-portrait");
inline const QString kPortraitReelsShortsUUID = QStringLiteral("area-built-in-portrait-reels-shorts");

// Insets of a safe area, in the order the overlay draws them.
struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
};

// A new area with these values; the doubles in the order top, left, bottom, right.
QBOpenCaptionAreaPtr builtInAreaWithUUID(const QString& uuid, const QString& name, double top, double left,
                                         double bottom, double right);
// The four presets, landscape, square, portrait, portrait reels/shorts: new records on every call,
// so a caller may change what it gets.
std::vector<QBOpenCaptionAreaPtr> builtInAreas();
// A new copy of the preset whose uuid equals `uuid` exactly (case matters); null for an empty or
// unknown uuid.
QBOpenCaptionAreaPtr builtInAreaWithUUID(const QString& uuid);
// The presets offered for a viewer of that height-over-width: [square] within 0.01 of 1, the two
// portrait presets above that, else [landscape] (a multiplier that is not a number too).
std::vector<QBOpenCaptionAreaPtr> builtInAreasForAspectMultiplier(double multiplier);
// The last of those: square, portrait reels/shorts or landscape.
QBOpenCaptionAreaPtr builtInAreaForAspectMultiplier(double multiplier);
// A copy of `area` (a new area for none) made the custom area; `area` is not changed.
QBOpenCaptionAreaPtr customAreaFromArea(const QBOpenCaptionAreaPtr& area);
// 1 (reels/shorts) has its own insets; every other value is the standard 5 % all round.
EdgeInsets insetsForSafeArea(int64_t safeArea);
// 1 for the portrait reels/shorts preset, else 0.
int64_t safeAreaForBuiltInUUID(const QString& uuid);

// The per-file form, always with its five keys; insets in whole percent, halves away from zero.
QVariantMap serializedDictionary(const QBOpenCaptionArea& area);
// A user's saved area: its name and the four insets; the uuid is the record's key, not inside it.
QVariantMap userDictionary(const QBOpenCaptionArea& area);

// Always gives an area. "preset" becomes presetUUID when it is text; the name is the built-in
// preset's name, "Custom" for the custom area, else empty; each inset is its number divided by 100,
// without limits, and keeps the new-area default when the value is not a number.
QBOpenCaptionAreaPtr areaFromDictionary(const QVariant& dictionary);

// A caption area the user saved under their account: presetUUID is the uuid, the name is the
// dictionary's "name" when it is text (else empty), and the insets are read as
// `areaFromDictionary` reads them.
QBOpenCaptionAreaPtr areaFromUserDictionary(const QVariant& dictionary, const QString& uuid);

// The display name of the built-in area with exactly this uuid; a null string when none has it.
QString builtInAreaName(const QString& uuid);

}  // namespace openCaptionArea
