#pragma once

#include "SpeechRecognizer.h"

#include <QString>
#include <memory>
#include <mutex>

namespace localservice {

// English recognition with the PocketSphinx decoder and its US English model (used for every
// "en" code). The whole file is one stream, fed 100 ms at a time as its blocks arrive, so word
// times run from its start; an utterance ends at detected silence and after kMaxUtteranceMs at
// most, so a long file decodes in bounded memory.
// Custom words are accepted but not used: the model's dictionary is fixed.
class PocketSphinxRecognizer final : public SpeechRecognizer {
 public:
  static constexpr qint64 kMaxUtteranceMs = 30000;
  // The folder holding "en-us/" (acoustic model), "en-us.lm.bin" and "cmudict-en-us.dict".
  static QString defaultModelFolder();

  explicit PocketSphinxRecognizer(QString modelFolder = defaultModelFolder());
  ~PocketSphinxRecognizer() override;

  bool supportsLanguage(const QString& language) const override;
  using SpeechRecognizer::recognize;
  std::vector<RecognizedWord> recognize(AudioBlocks& audio, const RecognitionRequest& request,
                                        const std::atomic<bool>& cancel) override;

  // The text of a decoder token as a transcript word, or empty for tokens that are not words
  // (sentence marks, silence, bracketed fillers); pronunciation variants lose their "(2)".
  static QString wordFromToken(const QString& token);

 private:
  struct Decoder;
  QString modelFolder_;
  std::unique_ptr<Decoder> decoder_;  // made at the first recognition (loading takes a while)
};

}  // namespace localservice
