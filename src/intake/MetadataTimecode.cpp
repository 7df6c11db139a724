#include "MetadataTimecode.h"

#include "model/QBSMPTETime.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace metadatatimecode {
namespace {

// A regular file read by position. Anything else (a FIFO would block on open, a device could be
// endless) reads as empty. Only headers and small chunks are ever read, so reads go through the
// file rather than a map: unmapping in a process with busy worker threads costs a TLB shoot-down on
// every core, which made each import's metadata reads the slowest step of its main-thread turn.
class MetadataFile {
 public:
  explicit MetadataFile(const QString& path) : file_(path) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return;
    size_ = file_.size();
  }
  MetadataFile(const MetadataFile&) = delete;
  MetadataFile& operator=(const MetadataFile&) = delete;

  qint64 size() const { return size_; }
  bool has(qint64 offset, qint64 length) const {
    return offset >= 0 && length >= 0 && offset <= size_ && length <= size_ - offset;
  }
  uint32_t le32(qint64 offset) const {
    const auto p = word(offset);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  uint32_t be32(qint64 offset) const {
    const auto p = word(offset);
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
  }
  uint64_t be64(qint64 offset) const { return uint64_t(be32(offset)) << 32 | be32(offset + 4); }
  // `length` bytes from `offset`; fewer when the file shrank since it was opened.
  QByteArray bytes(qint64 offset, qint64 length) const {
    if (!has(offset, length) || !file_.seek(offset)) return {};
    return file_.read(length);
  }

 private:
  // Four bytes at `offset`, zero where the file ends early.
  std::array<uchar, 4> word(qint64 offset) const {
    std::array<uchar, 4> out{};
    const QByteArray raw = bytes(offset, 4);
    std::memcpy(out.data(), raw.constData(), std::min<size_t>(raw.size(), out.size()));
    return out;
  }

  mutable QFile file_;
  qint64 size_ = 0;
};

// Walks the RIFF chunks after the 12-byte header while a chunk's data start lies inside the file.
// `visit(id, dataOffset, dataSize)` returns false to stop. A chunk reaching past the end ends the
// walk; chunks are padded to an even end.
template <typename Visit>
void walkChunks(const MetadataFile& file, Visit visit) {
  qint64 pos = 12;
  while (pos + 8 < file.size()) {
    const QByteArray id = file.bytes(pos, 4);
    const qint64 dataSize = file.le32(pos + 4);
    const qint64 dataStart = pos + 8;
    if (!file.has(dataStart, dataSize)) return;
    if (!visit(id, dataStart, dataSize)) return;
    pos = dataStart + dataSize;
    if (pos % 2 != 0) ++pos;
  }
}

struct IXMLTrack {
  QString name;
  int interleaveIndex = 0;
};

// What is read from one iXML document. Paths written "//A/B" match anywhere, "./A/B" below the
// root element; only the first match counts.
struct IXMLFacts {
  std::optional<QString> bextLow, bextHigh, speedLow, speedHigh, rate, flag;
  std::vector<IXMLTrack> tracks;
  bool hasTrackList = false;
};

// Parses the chunk's text up to its first zero byte. Documents with a DTD are refused, so no
// entity is ever expanded; a malformed document yields nothing.
std::optional<IXMLFacts> parseIXML(const MetadataFile& file, qint64 offset, qint64 size) {
  if (size > kMaxIXMLBytes) return std::nullopt;
  QByteArray raw = file.bytes(offset, size);
  if (const qsizetype zero = raw.indexOf('\0'); zero >= 0) raw.truncate(zero);
  QXmlStreamReader xml(QString::fromLocal8Bit(raw));
  IXMLFacts facts;
  QStringList stack;
  auto firstText = [&](std::optional<QString>& slot) {
    const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    if (!slot) slot = text;
  };
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) return std::nullopt;
    if (token == QXmlStreamReader::EndElement) {
      stack.removeLast();
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    const QString name = xml.name().toString();
    const QString parent = stack.isEmpty() ? QString() : stack.last();
    const qsizetype depth = stack.size();  // 0 for the root element
    if (parent == u"BEXT" && name == u"BWF_TIME_REFERENCE_LOW") {
      firstText(facts.bextLow);
    } else if (parent == u"BEXT" && name == u"BWF_TIME_REFERENCE_HIGH") {
      firstText(facts.bextHigh);
    } else if (parent == u"SPEED" && name == u"TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO") {
      firstText(facts.speedLow);
    } else if (parent == u"SPEED" && name == u"TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI") {
      firstText(facts.speedHigh);
    } else if (depth == 2 && stack[1] == u"SPEED" && name == u"TIMECODE_RATE") {
      firstText(facts.rate);
    } else if (depth == 2 && stack[1] == u"SPEED" && name == u"TIMECODE_FLAG") {
      firstText(facts.flag);
    } else if (depth == 3 && stack[1] == u"TRACK_LIST" && stack[2] == u"TRACK" && name == u"NAME") {
      std::optional<QString> text;
      firstText(text);
      if (facts.tracks.back().name.isNull()) facts.tracks.back().name = text->isNull() ? QString("") : *text;
    } else if (depth == 3 && stack[1] == u"TRACK_LIST" && stack[2] == u"TRACK" && name == u"INTERLEAVE_INDEX") {
      std::optional<QString> text;
      firstText(text);
      facts.tracks.back().interleaveIndex = text->trimmed().toInt();
    } else {
      if (depth == 2 && stack[1] == u"TRACK_LIST" && name == u"TRACK") facts.tracks.push_back({});
      if (depth == 1 && name == u"TRACK_LIST") facts.hasTrackList = true;
      stack.append(name);
    }
  }
  if (xml.hasError()) return std::nullopt;
  return facts;
}

// A sample count from its low and high halves as decimal texts; a missing high half counts as 0.
std::optional<int64_t> sampleCount(const std::optional<QString>& low, const std::optional<QString>& high) {
  if (!low) return std::nullopt;
  bool ok = false;
  const qulonglong lo = low->trimmed().toULongLong(&ok);
  if (!ok || lo > 0xFFFFFFFFull) return std::nullopt;
  qulonglong hi = 0;
  if (high) {
    hi = high->trimmed().toULongLong(&ok);
    if (!ok || hi > 0x7FFFFFFFull) return std::nullopt;
  }
  return int64_t(hi << 32 | lo);
}

std::optional<TimecodeFields> fieldsFromSMPTE(const MediaTime& frameDuration, bool dropFrame, int hours,
                                              int minutes, int seconds, int frames) {
  const uint32_t quanta = frameQuantaFromFrameDuration(frameDuration);
  if (quanta == 0) return std::nullopt;
  QBSMPTETime time;
  time.hours = int16_t(hours);
  time.minutes = int16_t(minutes);
  time.seconds = int16_t(seconds);
  time.frames = int16_t(frames);
  const int64_t count = frameCountFromSMPTETime(quanta, dropFrame, time);
  return TimecodeFields{MediaTime::multiply(frameDuration, count), frameDuration, quanta, dropFrame};
}

// A field of two decimal digits.
std::optional<int> twoDigits(const QString& text, qsizetype at) {
  bool ok = false;
  const int value = text.mid(at, 2).toInt(&ok);
  if (!ok || value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<TimecodeFields> readWavTimecode(const QString& path, int32_t sampleRate) {
  if (sampleRate <= 0) return std::nullopt;
  const MetadataFile file(path);
  if (file.size() < 21) return std::nullopt;
  std::optional<int64_t> bextStart, ixmlStart;
  std::optional<MediaTime> ixmlRate;
  bool ixmlDropFrame = false;
  walkChunks(file, [&](const QByteArray& id, qint64 offset, qint64 size) {
    if (id == "bext" || id == "BEXT") {
      if (size >= 342) {
        int64_t samples = file.le32(offset + 338);
        // The high half matters past 2^32 samples: after about 12:25 into the day at 96 kHz.
        if (size >= 346) samples |= int64_t(file.le32(offset + 342) & 0x7FFFFFFF) << 32;
        bextStart = samples;
      }
    } else if (id == "iXML") {
      const auto facts = parseIXML(file, offset, size);
      if (!facts) return true;
      auto start = sampleCount(facts->bextLow, facts->bextHigh);
      if (!facts->bextLow) start = sampleCount(facts->speedLow, facts->speedHigh);
      if (!start) return true;
      ixmlStart = start;
      if (facts->rate) {
        const QStringList parts = facts->rate->split(u'/');
        if (parts.size() == 2) {
          const int64_t value = parts[1].trimmed().toLongLong();
          const int32_t timescale = parts[0].trimmed().toInt();
          if (value > 0 && timescale > 0) ixmlRate = MediaTime::make(value, timescale);
        }
      }
      ixmlDropFrame = facts->flag && *facts->flag == u"DF";
    }
    return true;
  });
  if (ixmlStart && ixmlRate) {
    return TimecodeFields{MediaTime::make(*ixmlStart, sampleRate), *ixmlRate,
                          frameQuantaFromFrameDuration(*ixmlRate), ixmlDropFrame};
  }
  // Without a rate the bext start is shown in thousandths of a second in place of frames.
  if (bextStart) return TimecodeFields{MediaTime::make(*bextStart, sampleRate), MediaTime::make(1, 1000), 1000, false};
  return std::nullopt;
}

std::optional<QStringList> readIXMLTrackNames(const QString& path) {
  const MetadataFile file(path);
  if (file.size() < 21) return std::nullopt;
  std::optional<QStringList> names;
  walkChunks(file, [&](const QByteArray& id, qint64 offset, qint64 size) {
    if (id != "iXML") return true;
    auto facts = parseIXML(file, offset, size);
    if (facts && !facts->tracks.empty()) {
      std::stable_sort(facts->tracks.begin(), facts->tracks.end(),
                       [](const IXMLTrack& a, const IXMLTrack& b) { return a.interleaveIndex < b.interleaveIndex; });
      names.emplace();
      for (const IXMLTrack& track : facts->tracks) names->append(track.name.isNull() ? QString("") : track.name);
    }
    return false;
  });
  return names;
}

std::optional<MediaTime> frameDurationFromRateText(const QString& rateText) {
  static const std::pair<const char*, MediaTime> kRates[] = {
      {"23.976", MediaTime::make(1001, 24000)}, {"24.000", MediaTime::make(1, 24)},
      {"25.000", MediaTime::make(1, 25)},       {"29.970", MediaTime::make(1001, 30000)},
      {"30.000", MediaTime::make(1, 30)},
  };
  for (const auto& [text, duration] : kRates) {
    if (rateText == QLatin1String(text)) return duration;
  }
  return std::nullopt;
}

Mp3Answer mp3TimecodeFromTags(const std::optional<QString>& album, const std::optional<QString>& artist) {
  Mp3Answer result;
  result.answer = album.has_value() && artist.has_value();
  if (!result.answer || album->isEmpty() || artist->isEmpty()) return result;
  const QStringList parts = album->split(u' ');
  if (parts.size() != 2 || parts[0].size() != 12 || !parts[0].startsWith(u"FR=")) return result;
  if (artist->size() != 14 || !artist->startsWith(u"TC=")) return result;
  const auto duration = frameDurationFromRateText(parts[0].mid(3, 6));
  if (!duration) return result;
  const bool dropFrame = parts[0].mid(10, 2) == u"DF";
  const QString tc = artist->mid(3);
  const auto h = twoDigits(tc, 0), m = twoDigits(tc, 3), s = twoDigits(tc, 6), f = twoDigits(tc, 9);
  if (!h || !m || !s || !f) return result;
  result.fields = fieldsFromSMPTE(*duration, dropFrame, *h, *m, *s, *f);
  return result;
}

std::optional<Id3v1Texts> readID3v1(const QString& path) {
  const MetadataFile file(path);
  if (file.size() < 128) return std::nullopt;
  const qint64 tag = file.size() - 128;
  if (file.bytes(tag, 3) != "TAG") return std::nullopt;
  auto field = [&](qint64 offset) {
    QByteArray bytes = file.bytes(offset, 14);
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0) bytes.truncate(zero);
    return QString::fromUtf8(bytes);
  };
  return Id3v1Texts{field(file.size() - 65), field(file.size() - 95)};
}

bool hasID3v2Tag(const QString& path) {
  const MetadataFile file(path);
  return file.has(0, 3) && file.bytes(0, 3) == "ID3";
}

namespace {

// Calls `visit(type, payloadOffset, payloadSize)` for each ISO box in [begin, end) until it
// returns false. A box whose size is impossible ends the walk.
template <typename Visit>
void walkBoxes(const MetadataFile& file, qint64 begin, qint64 end, Visit visit) {
  qint64 pos = begin;
  while (pos + 8 <= end) {
    qint64 size = file.be32(pos);
    const QByteArray type = file.bytes(pos + 4, 4);
    qint64 header = 8;
    if (size == 1) {
      if (pos + 16 > end) return;
      const uint64_t large = file.be64(pos + 8);
      if (large > uint64_t(end - pos)) return;
      size = qint64(large);
      header = 16;
    } else if (size == 0) {
      size = end - pos;
    }
    if (size < header || size > end - pos) return;
    if (!visit(type, pos + header, size - header)) return;
    pos += size;
  }
}

// The payload of the first box of `type` in [begin, end).
std::optional<std::pair<qint64, qint64>> findBox(const MetadataFile& file, qint64 begin, qint64 end,
                                                 const QByteArray& type) {
  std::optional<std::pair<qint64, qint64>> found;
  walkBoxes(file, begin, end, [&](const QByteArray& t, qint64 offset, qint64 size) {
    if (t != type) return true;
    found = std::make_pair(offset, size);
    return false;
  });
  return found;
}

}  // namespace

Mp4UserData readMp4UserData(const QString& path) {
  Mp4UserData data;
  const MetadataFile file(path);
  const auto moov = findBox(file, 0, file.size(), "moov");
  if (!moov) return data;
  const auto udta = findBox(file, moov->first, moov->first + moov->second, "udta");
  if (!udta) return data;
  walkBoxes(file, udta->first, udta->first + udta->second, [&](const QByteArray& type, qint64 offset, qint64 size) {
    std::optional<QByteArray>* slot = type == "\xA9TIM" ? &data.tim
                                      : type == "\xA9TSC" ? &data.tsc
                                      : type == "\xA9TSZ" ? &data.tsz
                                                          : nullptr;
    if (slot && !*slot) *slot = file.bytes(offset, size);
    return true;
  });
  return data;
}

std::optional<TimecodeFields> mp4TimecodeFromUserData(const Mp4UserData& data) {
  // Each item's text follows a 4-byte prefix of length and language.
  auto text = [](const std::optional<QByteArray>& item) {
    return item && item->size() > 4 ? QString::fromLatin1(item->mid(4)).trimmed() : QString();
  };
  const QString tim = text(data.tim);
  static const QRegularExpression separators(QStringLiteral("[:;]"));
  const QStringList parts = tim.split(separators);
  const int tsc = text(data.tsc).toInt();
  const int tsz = text(data.tsz).toInt();
  if (parts.size() != 4 || tsc <= 0 || tsz <= 0) return std::nullopt;
  int fields[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    fields[i] = parts[i].toInt(&ok);
    if (!ok || fields[i] < 0 || fields[i] > 32767) return std::nullopt;
  }
  return fieldsFromSMPTE(MediaTime::make(tsz, tsc), tim.contains(u';'), fields[0], fields[1], fields[2], fields[3]);
}

}  // namespace metadatatimecode
