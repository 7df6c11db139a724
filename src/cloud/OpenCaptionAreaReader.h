#pragma once

#include "model/QBModelFwd.h"

#include <QString>
#include <QVariant>

// Reading a file's caption area from its stored form (the "caption_area" entry of the file's
// open-caption settings): {"preset": text, "top"/"left"/"bottom"/"right": whole percent}.
namespace openCaptionArea {

// Always gives an area. "preset" becomes presetUUID when it is text; the name is the built-in
// preset's name, "Custom" for the custom area, else empty; each inset is its number divided by 100,
// without limits, and keeps the new-area default when the value is not a number.
QBOpenCaptionAreaPtr areaFromDictionary(const QVariant& dictionary);

// A caption area the user saved under their account (users/<uid>/caption_areas/<uuid>): presetUUID
// is the uuid, the name is the dictionary's "name" when it is text (else empty), and the insets
// are read as `areaFromDictionary` reads them.
QBOpenCaptionAreaPtr areaFromUserDictionary(const QVariant& dictionary, const QString& uuid);

// The display name of the built-in area with exactly this uuid; a null string when none has it.
QString builtInAreaName(const QString& uuid);

}  // namespace openCaptionArea
