/*
 * Turns the document's pages into SubRip and WebVTT text. Both writers skip pages without lines,
 * count the remaining cues from 1, and build each cue from its number, a time line and the text
 * lines. SubRip alone can shift its times by the start timecode; WebVTT alone escapes the text and
 * adds placement settings after the times.
 */
#include "exchange/formats/CaptionText.h"
#include "exchange/formats/FormatWriter.h"

#include "model/QBTimeConversions.h"

namespace {

// The times of a cue: SubRip's clock with a comma before the milliseconds, WebVTT's with a full stop.
QString timeLine(int64_t start, int64_t end, bool fullStop) {
  QString line = qbtime::timeAsHMSMsTextFromMilliseconds(start) + QStringLiteral(" --> ") +
                 qbtime::timeAsHMSMsTextFromMilliseconds(end);
  // The arrow holds no comma, so replacing over the whole line touches the clocks alone.
  if (fullStop) line.replace(QLatin1Char(','), QLatin1Char('.'));
  return line;
}

// "&", "<" and ">" in cue text would be read as markup (and "-->" as a time line).
QString escapeCueText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == QLatin1Char('&')) out += QStringLiteral("&amp;");
    else if (c == QLatin1Char('<')) out += QStringLiteral("&lt;");
    else if (c == QLatin1Char('>')) out += QStringLiteral("&gt;");
    else out += c;
  }
  return out;
}

QStringList taggedLines(const ExportPage& page, const std::function<QString(const QString&)>& escape) {
  QStringList out;
  for (const QBStyledText& line : exporttext::styledLines(page)) out << exporttext::taggedLine(line, escape);
  return out;
}

}  // namespace

ExportBytes SubRipWriter::write(const ExportDocument& document) const {
  // Added to both ends of each cue. A start timecode of 3,600,000 ms moves a page at 1,500 ms to
  // 3,601,500 ms.
  const int64_t offset = document.subRipTimecodeMode && document.timecodeStart.isValid()
                             ? qbtime::convertCMTimeToMilliseconds(document.timecodeStart)
                             : 0;
  QString text;
  int64_t number = 0;
  for (const ExportPage& page : document.pages) {
    const QStringList lines = document.subRipStyling ? taggedLines(page, {}) : exporttext::plainLines(page);
    // Skipped before the number is raised, so the numbers in the file stay consecutive.
    if (lines.isEmpty()) continue;
    if (!text.isEmpty()) text += QStringLiteral("\n\n");
    text += QString::number(++number) + QLatin1Char('\n');
    text += timeLine(page.start + offset, page.end + offset, false) + QLatin1Char('\n');
    text += lines.join(QLatin1Char('\n'));
  }
  text += QLatin1Char('\n');
  return {text.toUtf8(), {}};
}

QString WebVTTWriter::cueSettings(int32_t position) {
  // The tens digit picks the row and the ones digit the column: 12 gives " line:50% align:right
  // position:95%", 21 gives " line:5%" alone, and 1 gives nothing.
  QString line;
  switch (position / 10) {
    case 1: line = QStringLiteral(" line:50%"); break;
    case 2: line = QStringLiteral(" line:5%"); break;
    default: break;
  }
  QString align;
  switch (position % 10) {
    case 0: align = QStringLiteral(" align:left position:5%"); break;
    case 2: align = QStringLiteral(" align:right position:95%"); break;
    default: break;
  }
  // The switches have run by now, so 13 has already picked up a row; its ones digit above 2
  // discards the whole setting.
  const bool known = position >= 0 && position <= 22 && position / 10 <= 2 && position % 10 <= 2;
  return known ? line + align : QString();
}

ExportBytes WebVTTWriter::write(const ExportDocument& document) const {
  QString text = QStringLiteral("WEBVTT");
  int64_t number = 0;
  for (const ExportPage& page : document.pages) {
    const QStringList lines = taggedLines(page, escapeCueText);
    if (lines.isEmpty()) continue;
    // The header is already in the text, so the first cue needs the blank line too.
    text += QStringLiteral("\n\n") + QString::number(++number) + QLatin1Char('\n');
    text += timeLine(page.start, page.end, true) + cueSettings(page.position) + QLatin1Char('\n');
    text += lines.join(QLatin1Char('\n'));
  }
  text += QLatin1Char('\n');
  return {text.toUtf8(), {}};
}
