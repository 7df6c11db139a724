// The built-in open-caption templates. Each is the default style with a few values changed, given
// in the stored form in the built-in table (resources/opencaptions/builtin-templates.json, compiled
// into the program); the tests read the same table. The dictionaries are made once; every request
// reads new templates from them, so whoever gets one may change it without affecting anyone else.

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include "QBOpenCaptionTemplate.h"

namespace {

constexpr auto kBuiltInTablePath = ":/opencaptions/builtin-templates.json";

// The shown name: the English name, translated where a translation exists.
QString builtInName(const QString& englishName) {
  return QCoreApplication::translate("QBOpenCaptionTemplate", englishName.toUtf8().constData());
}

// The table is part of the program: a table that cannot be read is a broken build, not bad input.
QList<QBOpenCaptionTemplate::BuiltInEntry> readBuiltInTable() {
  QFile file(QString::fromLatin1(kBuiltInTablePath));
  if (!file.open(QIODevice::ReadOnly)) qFatal("The built-in open-caption table %s is missing", kBuiltInTablePath);
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (!document.isArray()) qFatal("The built-in open-caption table is not a list: %s", qPrintable(error.errorString()));
  QList<QBOpenCaptionTemplate::BuiltInEntry> entries;
  for (const QJsonValue& value : document.array()) {
    const QJsonObject object = value.toObject();
    // Whole numbers come out as 64-bit integers, the type the stored form gives them.
    entries.append({object.value(QLatin1String("uuid")).toString(), object.value(QLatin1String("name")).toString(),
                    object.value(QLatin1String("changed")).toObject().toVariantMap()});
  }
  return entries;
}

// A built-in's dictionary: the default style with its table entry's values set.
struct BuiltInDictionary {
  const QBOpenCaptionTemplate::BuiltInEntry* entry;
  QBOpenCaptionTemplateDictionary dictionary;
};

const QList<BuiltInDictionary>& builtInDictionaries() {
  static const QList<BuiltInDictionary> dictionaries = [] {
    const QBOpenCaptionTemplateDictionary defaults = QBOpenCaptionTemplate().serializedDictionary();
    QList<BuiltInDictionary> made;
    for (const QBOpenCaptionTemplate::BuiltInEntry& entry : QBOpenCaptionTemplate::builtInTable()) {
      QBOpenCaptionTemplateDictionary dictionary = defaults;
      dictionary.insert(entry.changed);
      made.append({&entry, std::move(dictionary)});
    }
    return made;
  }();
  return dictionaries;
}

const BuiltInDictionary* builtInWithUUID(const QString& uuid) {
  if (uuid.isEmpty()) return nullptr;
  for (const BuiltInDictionary& builtIn : builtInDictionaries())
    if (builtIn.entry->uuid == uuid) return &builtIn;
  return nullptr;
}

QBOpenCaptionTemplatePtr make(const BuiltInDictionary& builtIn) {
  return QBOpenCaptionTemplate::builtInTemplateNamed(builtInName(builtIn.entry->englishName), builtIn.entry->uuid,
                                                     builtIn.dictionary);
}

// The named factories ask for a uuid of the table.
QBOpenCaptionTemplatePtr builtIn(const QString& uuid) {
  const BuiltInDictionary* found = builtInWithUUID(uuid);
  Q_ASSERT(found);
  return found ? make(*found) : nullptr;
}

}  // namespace

const QList<QBOpenCaptionTemplate::BuiltInEntry>& QBOpenCaptionTemplate::builtInTable() {
  static const QList<BuiltInEntry> table = readBuiltInTable();
  return table;
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::builtInTemplateNamed(
    const QString& name, const QString& uuid, const QBOpenCaptionTemplateDictionary& dictionary) {
  auto t = templateFromDictionary(dictionary);
  t->setUuid(uuid);
  t->setName(name);
  return t;
}

QList<QBOpenCaptionTemplatePtr> QBOpenCaptionTemplate::builtInTemplates() {
  QList<QBOpenCaptionTemplatePtr> templates;
  templates.reserve(builtInDictionaries().size());
  for (const BuiltInDictionary& builtIn : builtInDictionaries()) templates.append(make(builtIn));
  return templates;
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::builtInTemplateWithUUID(const QString& uuid) {
  // Only the template asked for is made; the result is the same as searching a new list.
  const BuiltInDictionary* found = builtInWithUUID(uuid);
  return found ? make(*found) : nullptr;
}

QString QBOpenCaptionTemplate::builtInTemplateNameWithUUID(const QString& uuid) {
  const BuiltInDictionary* found = builtInWithUUID(uuid);
  return found ? builtInName(found->entry->englishName) : QString();
}

QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::socialBroTemplate() { return builtIn(QStringLiteral("open-social-bro")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::redRevealTemplate() { return builtIn(QStringLiteral("open-red-reveal")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::angledBlocksTemplate() { return builtIn(QStringLiteral("open-angled-blocks")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::simpleBoxTemplate() { return builtIn(QStringLiteral("open-simple-box")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::limeTwistTemplate() { return builtIn(QStringLiteral("open-lime-twist")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::goldenGlowTemplate() { return builtIn(QStringLiteral("open-golden-glow")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::monoZoomTemplate() { return builtIn(QStringLiteral("open-mono-zoom")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::retroShadowTemplate() { return builtIn(QStringLiteral("open-retro-shadow")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::reportageTemplate() { return builtIn(QStringLiteral("open-reportage")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::pinkPillTemplate() { return builtIn(QStringLiteral("open-pink-pill")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::freshKaraokeTemplate() { return builtIn(QStringLiteral("open-fresh-karaoke")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::blueGlowTemplate() { return builtIn(QStringLiteral("open-blue-glow")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::waterfallTemplate() { return builtIn(QStringLiteral("open-waterfall")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::airportTemplate() { return builtIn(QStringLiteral("open-airport")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::pushLeftTemplate() { return builtIn(QStringLiteral("open-push-left")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::iceGlowTemplate() { return builtIn(QStringLiteral("open-ice-glow")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::scrollDownTemplate() { return builtIn(QStringLiteral("open-scroll-down")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::bananaSplitTemplate() { return builtIn(QStringLiteral("open-banana-split")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::dreamyTemplate() { return builtIn(QStringLiteral("open-dreamy")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::ransomNoteTemplate() { return builtIn(QStringLiteral("open-ransom-note")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::bumpDownTemplate() { return builtIn(QStringLiteral("open-bump-down")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::lightboxTemplate() { return builtIn(QStringLiteral("open-lightbox")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::basicLinesTemplate() { return builtIn(QStringLiteral("open-basic-lines")); }
QBOpenCaptionTemplatePtr QBOpenCaptionTemplate::basicWordsTemplate() { return builtIn(QStringLiteral("open-basic-words")); }
