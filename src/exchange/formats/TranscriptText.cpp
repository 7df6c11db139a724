/*
 * Formats transcript times and tracks the tail of a paragraph for the sentence test.
 */
#include "exchange/formats/TranscriptText.h"

#include "model/QBText.h"

namespace exporttext {

QString timeText(const ExportTranscript& transcript, int64_t milliseconds) {
  return qbtime::timeAsHMSTextFromCMTime(MediaTime::make(milliseconds, 1000), transcript.useTimecode,
                                         transcript.timecode);
}

void SentenceTail::appended(const QString&, qsizetype at, const QString& word) {
  // With "end" at 10, a separate "." at 14 does not move the start, so the tail reads "end .".
  if (!qbtext::stripLeadingPunctuation(word).isEmpty()) tailStart_ = at;
}

bool SentenceTail::endsSentence(const QString& text) const {
  return qbtext::hasStoppingPunctuation(tailStart_ == 0 ? text : text.mid(tailStart_));
}

}  // namespace exporttext
