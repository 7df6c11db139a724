#pragma once

#include <QFont>
#include <QString>
#include <vector>

// The fonts open captions are set in. Templates name fonts by PostScript name; the catalogue finds
// the installed face with that name through fontconfig (the name is only a lookup key, never
// parsed or used as a path), or the face a resource table puts in its place for a font no Debian
// package installs. A name with neither is laid out in the default face and reported missing.
// Safe to use from any thread.

// One installed face.
struct OpenCaptionFace {
  QString postScriptName;  // the face's own PostScript name
  QString family;
  QString foundry;  // tells apart families of one name
  QString styleName;
  int weight = 0;  // fontconfig's scale: 80 regular, 200 bold
  bool italic = false;

  bool isValid() const { return !family.isEmpty(); }
};

namespace openCaptionFonts {

// The PostScript name used when a template names no font.
QString defaultFontName();

// The installed face with exactly this PostScript name; invalid when none is installed.
OpenCaptionFace installedFace(const QString& postScriptName);
// The stand-in the table names for this font, or a null string.
QString standInName(const QString& postScriptName);
// The face itself, else its stand-in; invalid when neither is installed.
OpenCaptionFace resolvedFace(const QString& postScriptName);
// Whether the name has no installed face and no installed stand-in (the style panel shows it as
// missing).
bool isMissing(const QString& postScriptName);
// The face a template's font is laid out in: resolvedFace, else the default font's face. The first
// time a name falls back, one log line names both fonts.
OpenCaptionFace faceForName(const QString& postScriptName);

// The installed members of a family, ordered by weight and then style name.
std::vector<OpenCaptionFace> familyMembers(const QString& family);

// The face at a pixel size, unhinted, for measuring and drawing.
QFont fontForFace(const OpenCaptionFace& face, int pixelSize);

}  // namespace openCaptionFonts
