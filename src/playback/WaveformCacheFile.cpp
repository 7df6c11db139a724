/*
 * Saves a file's per-track, per-channel waveforms as an XML property list and reads them back.
 * Reading has two stages: the parser turns XML into nested QVariants, then read picks the known
 * keys and channelFrom checks one channel at a time. Both stages treat errors differently: bad XML
 * or an unreadable value refuses the whole file, while a channel with wrong keys or sizes only
 * becomes an empty entry, so the remaining tracks and channels keep their positions.
 */
#include "playback/WaveformCacheFile.h"

#include <QTimeZone>
#include <QVariant>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace waveformcache {
namespace {

// Converts to UTC first because the Z in the format is literal text: 14:30:05.250 at +02:00
// becomes 12:30:05.250Z. The date has to be valid, since an invalid one gives empty text, which
// the parser refuses.
QString dateText(const QDateTime& date) {
  const QDateTime utc = date.toUTC();
  // Whole seconds as property lists write them; milliseconds only when there are any, so that a
  // restore compares against the date the file really had.
  return utc.toString(utc.time().msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ") : QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QString realText(float value) {
  // The shortest text that reads back as the same float.
  char buf[32];
  // No precision is passed, which is what selects the shortest round-trip form, and 32 characters
  // hold any float in it. -50 is written as "-50" and still reads back as a double, because the
  // element's name decides the type.
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return QString::fromLatin1(buf, static_cast<qsizetype>(res.ptr - buf));
}

float clampLevel(double v) {
  // Tested before the clamp because every comparison with NaN is false, so std::clamp would hand
  // it through. Otherwise -73.2 becomes -50 and 0.4 becomes 0.
  if (std::isnan(v)) return -50.0f;
  return static_cast<float>(std::clamp(v, -50.0, 0.0));
}

// A property-list value: dictionaries and arrays nest; the leaves are kept as QVariants.
constexpr int kMaxDepth = 8;

struct Parser {
  QXmlStreamReader xml;
  // Once set it stays set, and whatever value() returned is then meaningless; read looks at it
  // before using the result.
  bool failed = false;

  explicit Parser(const QByteArray& bytes) : xml(bytes) {}

  // Moves to the next start element, failing on anything a plain property list does not hold.
  bool nextStart() {
    while (!xml.atEnd()) {
      switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: return true;
        // The normal end of a dictionary or array: false without `failed`. Callers tell the end of
        // a container from an error by that flag.
        case QXmlStreamReader::EndElement: return false;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference: failed = true; return false;
        case QXmlStreamReader::Invalid: failed = true; return false;
        // Text between elements, comments and the XML declaration are passed over.
        default: break;
      }
    }
    failed = true;
    return false;
  }

  QString text() {
    // A child element inside a leaf raises a reader error. On success the reader stands on the
    // leaf's end tag, where value() must leave it for the enclosing loop.
    const QString t = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml.hasError()) failed = true;
    return t;
  }

  // Expects the reader on a start tag and leaves it on the matching end tag. The depth limit
  // bounds the recursion; files from write() reach depth 4: root 0, tracksData 1, track 2, channel
  // 3, its fields 4.
  QVariant value(int depth) {
    if (depth > kMaxDepth) {
      failed = true;
      return {};
    }
    const QStringView name = xml.name();
    if (name == u"dict") {
      QVariantMap map;
      while (!failed && nextStart()) {
        if (xml.name() != u"key") {
          failed = true;
          break;
        }
        const QString key = text();
        // A key with no value after it meets the dictionary's end tag, which nextStart does not
        // count as an error, so `failed` is set here. If a key occurs twice, the later value
        // replaces the earlier.
        if (failed || !nextStart()) {
          failed = true;
          break;
        }
        map.insert(key, value(depth + 1));
      }
      return map;
    }
    if (name == u"array") {
      QVariantList list;
      while (!failed && nextStart()) list.append(value(depth + 1));
      return list;
    }
    if (name == u"true" || name == u"false") {
      const bool v = name == u"true";
      // The value is the element's name; the text is read only to reach the end tag.
      text();
      return v;
    }
    const QString t = text();
    if (failed) return {};
    if (name == u"data") {
      // Aborting matters because the default decoding skips illegal characters, which would shift
      // all the bytes behind them.
      auto decoded = QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) {
        failed = true;
        return {};
      }
      return *decoded;
    }
    if (name == u"integer") {
      bool ok = false;
      const qlonglong v = t.trimmed().toLongLong(&ok);
      if (!ok) failed = true;
      return v;
    }
    if (name == u"real") {
      bool ok = false;
      const double v = t.trimmed().toDouble(&ok);
      // "nan" is not a number Qt reads; it stands for the value a corrupt writer may leave.
      if (!ok && t.trimmed().compare(u"nan", Qt::CaseInsensitive) != 0) failed = true;
      return ok ? v : std::nan("");
    }
    if (name == u"date") {
      // This format reads both forms dateText writes, with and without milliseconds.
      const QDateTime d = QDateTime::fromString(t.trimmed(), Qt::ISODateWithMs);
      if (!d.isValid()) failed = true;
      return d;
    }
    if (name == u"string") return t;
    failed = true;
    return {};
  }
};

std::optional<WaveformCacheChannel> channelFrom(const QVariant& entry) {
  if (entry.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = entry.toMap();
  const QVariant data = map.value(QStringLiteral("waveformData"));
  const QVariant max = map.value(QStringLiteral("waveformMax"));
  const QVariant count = map.value(QStringLiteral("waveformSampleCount"));
  if (data.typeId() != QMetaType::QByteArray || count.typeId() != QMetaType::LongLong) return std::nullopt;
  // A whole-number maximum may stand in an integer element, so both numeric types are taken.
  if (max.typeId() != QMetaType::Double && max.typeId() != QMetaType::LongLong) return std::nullopt;
  WaveformCacheChannel ch;
  ch.waveformSampleCount = count.toLongLong();
  ch.waveformData = data.toByteArray();
  // Dividing the size, not multiplying the count, keeps a huge count from overflowing. With 4000
  // bytes a count of 1000 passes and 1001 is refused.
  if (ch.waveformSampleCount <= 0 || ch.waveformSampleCount > ch.waveformData.size() / 4) return std::nullopt;
  ch.waveformData.truncate(static_cast<qsizetype>(ch.waveformSampleCount * 4));
  auto* values = reinterpret_cast<float*>(ch.waveformData.data());
  for (int64_t i = 0; i < ch.waveformSampleCount; ++i) values[i] = clampLevel(values[i]);
  ch.waveformMax = clampLevel(max.toDouble());
  return ch;
}

}  // namespace

// Writes counts and data as given, without checking them: a channel with count 0, or more values
// than its data holds, comes back from read as an empty entry.
QByteArray write(const QDateTime& fileModifiedDate, const QList<QList<WaveformCacheChannel>>& tracksData) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(1);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("plist"));
  xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
  xml.writeStartElement(QStringLiteral("dict"));
  xml.writeTextElement(QStringLiteral("key"), QStringLiteral("fileModifiedDate"));
  xml.writeTextElement(QStringLiteral("date"), dateText(fileModifiedDate));
  xml.writeTextElement(QStringLiteral("key"), QStringLiteral("tracksData"));
  xml.writeStartElement(QStringLiteral("array"));
  for (const auto& track : tracksData) {
    xml.writeStartElement(QStringLiteral("array"));
    for (const auto& ch : track) {
      xml.writeStartElement(QStringLiteral("dict"));
      xml.writeTextElement(QStringLiteral("key"), QStringLiteral("waveformData"));
      xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(ch.waveformData.toBase64()));
      xml.writeTextElement(QStringLiteral("key"), QStringLiteral("waveformMax"));
      xml.writeTextElement(QStringLiteral("real"), realText(ch.waveformMax));
      xml.writeTextElement(QStringLiteral("key"), QStringLiteral("waveformSampleCount"));
      xml.writeTextElement(QStringLiteral("integer"), QString::number(ch.waveformSampleCount));
      xml.writeEndElement();
    }
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  return out;
}

std::optional<WaveformCacheContents> read(const QByteArray& bytes) {
  if (bytes.size() > kMaxFileBytes) return std::nullopt;
  Parser p(bytes);
  if (!p.nextStart() || p.xml.name() != u"plist" || !p.nextStart()) return std::nullopt;
  const QVariant root = p.value(0);
  if (p.failed || root.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap dict = root.toMap();
  WaveformCacheContents contents;
  const QVariant date = dict.value(QStringLiteral("fileModifiedDate"));
  // A missing or mistyped date leaves fileModifiedDate invalid but does not stop the tracks from
  // being read.
  if (date.typeId() == QMetaType::QDateTime) contents.fileModifiedDate = date.toDateTime();
  const QVariant tracks = dict.value(QStringLiteral("tracksData"));
  // Returning with hasTracksData false lets callers tell a missing list from one that is present
  // but empty.
  if (tracks.typeId() != QMetaType::QVariantList) return contents;
  contents.hasTracksData = true;
  for (const QVariant& track : tracks.toList()) {
    QList<std::optional<WaveformCacheChannel>> channels;
    // A track that is not an array still adds an empty list below, so later tracks keep their
    // index.
    if (track.typeId() == QMetaType::QVariantList)
      for (const QVariant& entry : track.toList()) channels.append(channelFrom(entry));
    contents.tracksData.append(channels);
  }
  return contents;
}

}  // namespace waveformcache
