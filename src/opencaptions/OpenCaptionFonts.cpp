#include "opencaptions/OpenCaptionFonts.h"

#include "captions/CaptionsLog.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <fontconfig/fontconfig.h>

namespace openCaptionFonts {

namespace {

// Outline formats Qt lays out directly; a face installed both as Type 1 and as OpenType is taken
// in its OpenType form.
int formatRank(const QString& format) {
  if (format == QLatin1String("CFF") || format == QLatin1String("TrueType")) return 0;
  return 1;
}

// The rank and file path serve only to choose between several files of one name; callers of
// listFaces pass on just the face.
struct ListedFace {
  OpenCaptionFace face;
  int rank = 1;
  QString file;
};

// Reads the first value of a property, or gives a null string when there is none. The text belongs
// to the pattern, so it is copied before the font set is destroyed.
QString stringOf(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return QString();
  return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

// Every installed face that matches `property` = `value`, one per PostScript name.
std::vector<ListedFace> listFaces(const char* property, const QString& value) {
  std::vector<ListedFace> faces;
  FcPattern* pattern = FcPatternCreate();
  const QByteArray utf8 = value.toUtf8();
  FcPatternAddString(pattern, property, reinterpret_cast<const FcChar8*>(utf8.constData()));
  // Only the properties named here appear in the listed patterns; one left out would read as
  // absent in the loop below. The cast makes the end of the variable argument list a real null
  // pointer.
  FcObjectSet* objects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_FOUNDRY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_FONTFORMAT,
                                          FC_FILE, static_cast<char*>(nullptr));
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      ListedFace listed;
      listed.face.postScriptName = stringOf(font, FC_POSTSCRIPT_NAME);
      listed.face.family = stringOf(font, FC_FAMILY);
      listed.face.foundry = stringOf(font, FC_FOUNDRY);
      listed.face.styleName = stringOf(font, FC_STYLE);
      // The value is left alone when the font states no single integer weight, so regular stands;
      // the slant below works the same way.
      int weight = FC_WEIGHT_REGULAR;
      FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
      listed.face.weight = weight;
      int slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(font, FC_SLANT, 0, &slant);
      // Oblique faces count as italic too.
      listed.face.italic = slant != FC_SLANT_ROMAN;
      listed.rank = formatRank(stringOf(font, FC_FONTFORMAT));
      listed.file = stringOf(font, FC_FILE);
      // A face without a family would fail isValid(), and one without a PostScript name could not
      // be looked up by it.
      if (listed.face.postScriptName.isEmpty() || listed.face.family.isEmpty()) continue;
      faces.push_back(std::move(listed));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  // One entry per name, the preferred format first; the file path only makes the choice stable.
  std::sort(faces.begin(), faces.end(), [](const ListedFace& a, const ListedFace& b) {
    if (a.face.postScriptName != b.face.postScriptName) return a.face.postScriptName < b.face.postScriptName;
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.file < b.file;
  });
  // unique() drops only neighbours and keeps the first of each run, so it relies on the sort
  // above: of a CFF file (rank 0) and a Type 1 file (rank 1) with one name, the CFF file stays.
  faces.erase(std::unique(faces.begin(), faces.end(),
                          [](const ListedFace& a, const ListedFace& b) {
                            return a.face.postScriptName == b.face.postScriptName;
                          }),
              faces.end());
  return faces;
}

QHash<QString, QString> loadStandIns() {
  QHash<QString, QString> table;
  QFile file(QStringLiteral(":/opencaptions/font-stand-ins.json"));
  if (!file.open(QIODevice::ReadOnly)) return table;
  const QJsonObject standIns = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("stand_ins")).toObject();
  for (auto it = standIns.begin(); it != standIns.end(); ++it) table.insert(it.key(), it.value().toString());
  return table;
}

// The catalogue's memory: fontconfig is asked once per name and family.
struct Catalogue {
  // Guards all the fields below.
  QMutex mutex;
  bool initialised = false;
  QHash<QString, QString> standIns;
  // By PostScript name; an invalid face records that the name is not installed.
  QHash<QString, OpenCaptionFace> installed;
  QHash<QString, std::vector<OpenCaptionFace>> families;
  // Names whose fallback has already been logged.
  QSet<QString> reportedFallbacks;
};

Catalogue& catalogue() {
  static Catalogue instance;
  return instance;
}

// With the catalogue locked.
void ensureInitialised(Catalogue& c) {
  if (c.initialised) return;
  c.initialised = true;
  FcInit();
  c.standIns = loadStandIns();
}

OpenCaptionFace installedFaceLocked(Catalogue& c, const QString& name) {
  ensureInitialised(c);
  if (name.isEmpty()) return {};
  const auto found = c.installed.constFind(name);
  if (found != c.installed.constEnd()) return *found;
  OpenCaptionFace face;
  // fontconfig ignores letter case when it matches strings, so the exact name is compared again
  // here.
  for (const ListedFace& listed : listFaces(FC_POSTSCRIPT_NAME, name))
    if (listed.face.postScriptName == name) face = listed.face;
  c.installed.insert(name, face);
  return face;
}

OpenCaptionFace resolvedFaceLocked(Catalogue& c, const QString& name) {
  OpenCaptionFace face = installedFaceLocked(c, name);
  if (face.isValid()) return face;
  const QString standIn = c.standIns.value(name);
  return standIn.isEmpty() ? OpenCaptionFace{} : installedFaceLocked(c, standIn);
}

}  // namespace

QString defaultFontName() { return QBOpenCaptionDefaultFontName; }

OpenCaptionFace installedFace(const QString& postScriptName) {
  Catalogue& c = catalogue();
  QMutexLocker lock(&c.mutex);
  return installedFaceLocked(c, postScriptName);
}

QString standInName(const QString& postScriptName) {
  Catalogue& c = catalogue();
  QMutexLocker lock(&c.mutex);
  ensureInitialised(c);
  return c.standIns.value(postScriptName);
}

OpenCaptionFace resolvedFace(const QString& postScriptName) {
  Catalogue& c = catalogue();
  QMutexLocker lock(&c.mutex);
  return resolvedFaceLocked(c, postScriptName);
}

bool isMissing(const QString& postScriptName) { return !resolvedFace(postScriptName).isValid(); }

OpenCaptionFace faceForName(const QString& postScriptName) {
  Catalogue& c = catalogue();
  QMutexLocker lock(&c.mutex);
  const OpenCaptionFace face = resolvedFaceLocked(c, postScriptName);
  if (face.isValid()) return face;
  const OpenCaptionFace fallback = resolvedFaceLocked(c, defaultFontName());
  if (!c.reportedFallbacks.contains(postScriptName)) {
    c.reportedFallbacks.insert(postScriptName);
    qCWarning(lcCaptions).noquote() << QStringLiteral("Open-caption font \"%1\" is not installed; laying it out in \"%2\"")
                                           .arg(postScriptName, fallback.postScriptName);
  }
  return fallback;
}

std::vector<OpenCaptionFace> familyMembers(const QString& family) {
  Catalogue& c = catalogue();
  QMutexLocker lock(&c.mutex);
  ensureInitialised(c);
  const auto found = c.families.constFind(family);
  if (found != c.families.constEnd()) return *found;
  std::vector<OpenCaptionFace> members;
  // listFaces keeps only a face's first family name, so a face that fontconfig matched by another
  // of its family names is left out.
  for (const ListedFace& listed : listFaces(FC_FAMILY, family))
    if (listed.face.family == family) members.push_back(listed.face);
  // Members equal in weight and style name keep the order listFaces gave them, by PostScript name,
  // so the list is the same each time.
  std::stable_sort(members.begin(), members.end(), [](const OpenCaptionFace& a, const OpenCaptionFace& b) {
    if (a.weight != b.weight) return a.weight < b.weight;
    return a.styleName < b.styleName;
  });
  // An empty family is remembered as well.
  c.families.insert(family, members);
  return members;
}

QFont fontForFace(const OpenCaptionFace& face, int pixelSize) {
  // The foundry picks the right family where two share a name (the URW faces come from two).
  QFont font(face.foundry.isEmpty() ? face.family : QStringLiteral("%1 [%2]").arg(face.family, face.foundry));
  // The style name selects the member of the family; the face's weight and italic flag are not
  // passed on.
  font.setStyleName(face.styleName);
  // Qt accepts only pixel sizes above 0, so 0 and negative sizes become 1.
  font.setPixelSize(std::max(pixelSize, 1));
  // Unhinted outlines with fractional advances: widths scale exactly with the size.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(true);
  return font;
}

}  // namespace openCaptionFonts
