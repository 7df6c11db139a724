#include "exchange/formats/FormatWriter.h"

#include <QStringList>

namespace {

// Line length in UTF-16 units, as the script's readers count it.
constexpr qsizetype kMaxLineLength = 30;

}  // namespace

ExportBytes AvidScriptWriter::write(const ExportDocument& document) const {
  QString text;
  for (const ExportSpeakerRange& range : document.transcript.ranges) {
    QStringList lines{range.speakerName.toUpper()};
    QString line;
    for (const ExportWord& word : range.words) {
      if (word.newParagraph) {
        lines << line << QString();
        line.clear();
      }
      if (line.size() + 1 + word.text.size() > kMaxLineLength) {
        // Closed also when empty: a long word stands on its own line after an empty one.
        lines << line;
        line.clear();
      } else if (!line.isEmpty()) {
        line += QLatin1Char(' ');
      }
      line += word.text;
    }
    if (!line.isEmpty()) lines << line;
    if (!text.isEmpty()) text += QStringLiteral("\n\n");
    text += lines.join(QLatin1Char('\n'));
  }
  return {text.toUtf8(), {}};
}
