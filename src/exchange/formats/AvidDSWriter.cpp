/*
 * Writes the caption pages as Avid DS subtitle text, each block a line with start and end timecode
 * followed by its text lines. A missing start timecode or an unusable frame duration gives empty
 * bytes and a message instead.
 */
#include "exchange/formats/CaptionText.h"
#include "exchange/formats/FormatWriter.h"

#include "model/QBTimeConversions.h"

ExportBytes AvidDSWriter::write(const ExportDocument& document) const {
  const ExportTiming& timing = document.timing;
  if (!document.timecodeStart.isValid())
    return {{}, QStringLiteral("Avid DS caption format requires timecode in the imported file.")};
  if (!exporttext::isCountableFrameDuration(timing.frameDuration))
    return {{}, QStringLiteral("The timecode type of the export is not set.")};
  // The nominal rate is a whole number: a frame duration of 1001/30000 gives 30. The check above
  // guarantees it is not computed from a zero duration.
  const auto rate = uint32_t(exporttext::wholeFrameRate(timing.frameDuration));
  const auto timecode = [&](int64_t milliseconds) {
    return qbtime::timecodeFromCMTime(MediaTime::make(milliseconds, 1000), timing.frameDuration, rate,
                                      timing.dropFrame, document.timecodeStart, true);
  };

  QString text = QStringLiteral("@This file was created by ") + document.productName;
  if (!document.websiteHost.isEmpty()) text += QStringLiteral(" - ") + document.websiteHost;
  text += QStringLiteral("\n\n<begin subtitles>\n\n");
  bool first = true;
  for (const ExportPage& page : document.pages) {
    // A blank line separates blocks, so a line without text would split one.
    const QStringList lines = exporttext::plainLines(page);
    if (lines.isEmpty()) continue;
    // The separator goes before a block and the header already ends with a blank line, so skipped
    // pages leave no extra gap, even at the start.
    if (!first) text += QStringLiteral("\n\n");
    first = false;
    text += timecode(page.start) + QLatin1Char(' ') + timecode(page.end) + QLatin1Char('\n');
    text += lines.join(QLatin1Char('\n'));
  }
  text += QStringLiteral("\n\n<end subtitles>\n");
  return {text.toUtf8(), {}};
}
