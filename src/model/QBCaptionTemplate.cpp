/*
 * Converts caption templates to and from their dictionary form and sorts them by name. The
 * constructor and toDictionary must use the same keys: a key changed in only one of them would
 * silently read back as 0, false or an empty name. The uuid is not in the dictionary, so the
 * caller has to keep it and pass it in when reading.
 */
#include "model/QBCaptionTemplate.h"

#include "model/StoredValues.h"

#include <QCollator>

#include <algorithm>

namespace {

// A limit missing from the dictionary, or not a usable number, reads as 0 (or false).
int64_t integerValue(const QVariant& v) { return storedvalues::integerFromValue(v).value_or(0); }
double doubleValue(const QVariant& v) { return storedvalues::realFromValue(v).value_or(0); }
bool boolValue(const QVariant& v) { return storedvalues::boolFromValue(v).value_or(false); }

}  // namespace

QBCaptionTemplate::QBCaptionTemplate(const QString& uuid, const QVariantMap& d) {
  setUuid(uuid);
  const QVariant name = d.value(QStringLiteral("name"));
  // Checks the type because toString would also convert other values: a stored number 12 gives ""
  // here, not "12".
  setName(name.typeId() == QMetaType::QString ? name.toString() : QStringLiteral(""));
  setIsBuiltIn(false);
  // A missing key yields an invalid QVariant, so missing and unusable entries take the same path
  // to 0. No range is checked here.
  setMaxCharactersPerLine(integerValue(d.value(QStringLiteral("maxCharactersPerLine"))));
  setMaxLinesPerPage(integerValue(d.value(QStringLiteral("maxLinesPerPage"))));
  setMaxCaptionDurationSeconds(doubleValue(d.value(QStringLiteral("maxCaptionDurationSeconds"))));
  setMinCaptionDurationSeconds(doubleValue(d.value(QStringLiteral("minCaptionDurationSeconds"))));
  setTargetHoldSecondsAfterSpeechEnd(doubleValue(d.value(QStringLiteral("targetHoldSecondsAfterSpeechEnd"))));
  setMinGapFrames(integerValue(d.value(QStringLiteral("minGapFrames"))));
  setShotChangeBoundaryFrames(integerValue(d.value(QStringLiteral("shotChangeBoundaryFrames"))));
  setMaxCharactersPerSecond(integerValue(d.value(QStringLiteral("maxCharactersPerSecond"))));
  setMaxWordsPerMinute(integerValue(d.value(QStringLiteral("maxWordsPerMinute"))));
  setCpsIncludesSpacesAndPunctuation(boolValue(d.value(QStringLiteral("cpsIncludesSpacesAndPunctuation"))));
}

QVariantMap QBCaptionTemplate::toDictionary() const {
  QVariantMap d;
  // A null name is written as "", the same form the constructor gives a missing one.
  d.insert(QStringLiteral("name"), name().isNull() ? QStringLiteral("") : name());
  // int64_t is long on some platforms, which QVariant's constructors do not take unambiguously;
  // naming qint64 gives the stored value the same type everywhere.
  d.insert(QStringLiteral("maxCharactersPerLine"), QVariant::fromValue<qint64>(maxCharactersPerLine()));
  d.insert(QStringLiteral("maxLinesPerPage"), QVariant::fromValue<qint64>(maxLinesPerPage()));
  d.insert(QStringLiteral("maxCaptionDurationSeconds"), maxCaptionDurationSeconds());
  d.insert(QStringLiteral("minCaptionDurationSeconds"), minCaptionDurationSeconds());
  d.insert(QStringLiteral("targetHoldSecondsAfterSpeechEnd"), targetHoldSecondsAfterSpeechEnd());
  d.insert(QStringLiteral("minGapFrames"), QVariant::fromValue<qint64>(minGapFrames()));
  d.insert(QStringLiteral("shotChangeBoundaryFrames"), QVariant::fromValue<qint64>(shotChangeBoundaryFrames()));
  d.insert(QStringLiteral("maxCharactersPerSecond"), QVariant::fromValue<qint64>(maxCharactersPerSecond()));
  d.insert(QStringLiteral("maxWordsPerMinute"), QVariant::fromValue<qint64>(maxWordsPerMinute()));
  d.insert(QStringLiteral("cpsIncludesSpacesAndPunctuation"), cpsIncludesSpacesAndPunctuation());
  return d;
}

void sortCaptionTemplatesByName(std::vector<QBCaptionTemplatePtr>& templates) {
  QCollator collator;
  // Numeric mode stays off, so digits compare one by one and "Set 10" sorts before "Set 2".
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(templates.begin(), templates.end(), [&](const QBCaptionTemplatePtr& a, const QBCaptionTemplatePtr& b) {
    // Both pointers are dereferenced, so the vector must hold no null templates.
    return collator.compare(a->name(), b->name()) < 0;
  });
}
