/*
 * Prepares caption text for the format writers. Lines are flattened to a single row and blank ones
 * dropped, in a plain and a styled form that apply the same test and so keep the same lines for
 * the same text. Further helpers turn style runs into tags, check and round frame durations, and
 * strip characters a text format cannot hold.
 */
#include "exchange/formats/CaptionText.h"

#include "model/QBTimeConversions.h"

#include <algorithm>
#include <cmath>

namespace exporttext {

// Each break character becomes exactly one space, so the length stays the same and style runs
// still point at the right letters. A "\r\n" pair therefore becomes two spaces.
QString flattenLine(const QString& line) {
  QString out = line;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    if (u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029 || u == 0x0B || u == 0x0C || u == 0x85) c = QLatin1Char(' ');
  }
  return out;
}

bool isBlankLine(const QString& line) { return flattenLine(line).trimmed().isEmpty(); }

QStringList plainLines(const ExportPage& page) {
  QStringList out;
  for (const QString& line : page.lines) {
    if (!isBlankLine(line)) out << flattenLine(line);
  }
  return out;
}

QList<QBStyledText> styledLines(const ExportPage& page) {
  QList<QBStyledText> out;
  for (const QBStyledText& line : page.styled) {
    if (isBlankLine(line.text)) continue;
    out << QBStyledText(flattenLine(line.text), line.runs);
  }
  return out;
}

// Escaping is applied to each piece of text before the tags are put around it, so the tags
// themselves stay intact. Without an escape function the text goes in as it is.
QString taggedLine(const QBStyledText& line, const std::function<QString(const QString&)>& escape) {
  const auto text = [&](qsizetype from, qsizetype length) {
    const QString piece = line.text.mid(from, length);
    return escape ? escape(piece) : piece;
  };
  QList<QBStyledTextRun> runs = line.runs;
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  QString out;
  qsizetype at = 0;
  for (const QBStyledTextRun& run : runs) {
    // Clamping to the end of the previous run keeps overlapping runs from repeating text. In
    // "abcdef", bold at 0 for 3 and italic at 2 for 3 give "<b>abc</b><i>de</i>f".
    const qsizetype start = std::clamp<qsizetype>(run.start, at, line.text.size());
    const qsizetype end = std::clamp<qsizetype>(run.start + run.length, start, line.text.size());
    out += text(at, start - at);
    const QString body = text(start, end - start);
    if (run.bold) out += QStringLiteral("<b>");
    out += run.italic ? QStringLiteral("<i>") + body + QStringLiteral("</i>") : body;
    if (run.bold) out += QStringLiteral("</b>");
    at = end;
  }
  out += text(at, line.text.size() - at);
  return out;
}

bool isCountableFrameDuration(const MediaTime& frameDuration) {
  return qbtime::isUsableFrameDuration(frameDuration) && frameDuration.value > 0 && frameDuration.timescale > 0;
}

// Returns 0 for an unusable duration, so callers must test for that before dividing by the rate.
// 1001/24000 gives 24.
int64_t wholeFrameRate(const MediaTime& frameDuration) {
  if (!isCountableFrameDuration(frameDuration)) return 0;
  return std::llround(double(frameDuration.timescale) / double(frameDuration.value));
}

QString withoutForbiddenCharacters(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const char16_t u = c.unicode();
    // A valid surrogate pair is one character and is copied whole. The extra step of i keeps its
    // second half from being dropped below as a lone surrogate.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += c;
      out += text.at(++i);
      continue;
    }
    if (c.isSurrogate()) continue;
    // Tab, line feed and carriage return are the only control characters below 0x20 that are kept.
    if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') continue;
    if (u == 0xFFFE || u == 0xFFFF) continue;
    out += c;
  }
  return out;
}

}  // namespace exporttext
