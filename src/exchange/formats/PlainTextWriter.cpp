/*
 * Writes the transcript as UTF-8 text, one block per speaker range: the name, an optional time,
 * then the words joined into paragraphs. Times stand either beside the name or before each
 * sentence, as the transcript's timestamps setting picks.
 */
#include "exchange/formats/FormatWriter.h"
#include "exchange/formats/TranscriptText.h"

ExportBytes PlainTextWriter::write(const ExportDocument& document) const {
  const ExportTranscript& transcript = document.transcript;
  const bool stampSentences = transcript.timestamps == ExportTimestamps::StartOfSentence;
  QString text;
  for (const ExportSpeakerRange& range : transcript.ranges) {
    if (!text.isEmpty()) text += QStringLiteral("\n\n");
    text += range.speakerName;
    if (transcript.timestamps == ExportTimestamps::ChangeOfSpeaker) {
      text += QStringLiteral(" [") + exporttext::timeText(transcript, range.start) + QLatin1Char(']');
    }
    text += QLatin1Char('\n');

    QString paragraph;
    exporttext::SentenceTail tail;
    for (const ExportWord& word : range.words) {
      // Tested before anything of this word is added.
      const bool opensSentence = paragraph.isEmpty() || tail.endsSentence(paragraph);
      if (!paragraph.isEmpty() && word.newParagraph) paragraph += QStringLiteral("\n\n");
      bool stamped = false;
      if (stampSentences && opensSentence) {
        // A word that opens a new paragraph has its blank line already, so only a sentence inside
        // a paragraph needs a space before its stamp: "end. [00:00:05] Next".
        if (!paragraph.isEmpty() && !word.newParagraph) paragraph += QLatin1Char(' ');
        paragraph += QLatin1Char('[') + exporttext::timeText(transcript, word.start) + QLatin1Char(']');
        stamped = true;
      }
      if (!paragraph.isEmpty() && (stamped || !word.newParagraph)) paragraph += QLatin1Char(' ');
      // Taken after the separators, so the sentence tail starts at the word itself.
      const qsizetype at = paragraph.size();
      paragraph += word.text;
      tail.appended(paragraph, at, word.text);
    }
    text += paragraph;
  }
  return {text.toUtf8(), {}};
}
