#pragma once

#include "exchange/ExportDocument.h"

#include <QString>

// What the transcript writers share.
namespace exporttext {

// "HH:MM:SS" of a media time in milliseconds: from the start timecode when the transcript counts
// in timecode, else elapsed.
QString timeText(const ExportTranscript& transcript, int64_t milliseconds);

// Whether a growing paragraph text ends a sentence, looking only at its tail: the text from the
// start of the last appended word that holds more than punctuation, which is all the sentence
// test reads, so a long paragraph is not copied again for every word.
class SentenceTail {
 public:
  // Call after `word` was appended to `text` at `at`.
  void appended(const QString& text, qsizetype at, const QString& word);
  bool endsSentence(const QString& text) const;

 private:
  qsizetype tailStart_ = 0;
};

}  // namespace exporttext
