#include "model/QBCaptionTemplate.h"

#include <QMetaType>

#include <cmath>
#include <limits>

namespace {

// Integer reading of a stored number: real numbers are truncated toward zero, numbers out of
// range and values that are not numbers read as 0.
int64_t integerValue(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: {
      bool ok = false;
      const qlonglong n = v.toLongLong(&ok);
      return ok ? n : 0;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = std::trunc(v.toDouble());
      if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) return 0;
      return static_cast<int64_t>(d);
    }
    default:
      return 0;
  }
}

double doubleValue(const QVariant& v) {
  bool ok = false;
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool() ? 1 : 0;
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::UnknownType:
      return 0;
    default: {
      const double d = v.toDouble(&ok);
      return ok ? d : 0;
    }
  }
}

bool boolValue(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool();
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::UnknownType:
      return false;
    default:
      return doubleValue(v) != 0;
  }
}

}  // namespace

QBCaptionTemplate::QBCaptionTemplate(const QString& uuid, const QVariantMap& d) {
  setUuid(uuid);
  const QVariant name = d.value(QStringLiteral("name"));
  setName(name.typeId() == QMetaType::QString ? name.toString() : QStringLiteral(""));
  setIsBuiltIn(false);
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
  d.insert(QStringLiteral("name"), name().isNull() ? QStringLiteral("") : name());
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
