/*
 * Turns 16 kHz float samples into timed words with PocketSphinx. recognize() loads the decoder on
 * first use and keeps it, feeds it 16-bit chunks and cuts the stream into utterances at pauses or
 * at the length limit. At each cut collectUtterance() appends the decoder's segments to the
 * result, with wordFromToken() dropping those that are not words.
 */
#include "PocketSphinxRecognizer.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcSphinx, "nivora.localservice.pocketsphinx")

namespace localservice {

namespace {

constexpr int kSampleRate = 16000;
// PocketSphinx's default is 100 frames a second; setting another frame rate in the configuration
// would require changing this too.
constexpr int kFrameMs = 10;
constexpr size_t kChunk = kSampleRate / 10;  // 100 ms a call

}  // namespace

struct PocketSphinxRecognizer::Decoder {
  ps_decoder_t* ps = nullptr;
  ~Decoder() {
    if (ps) ps_free(ps);
  }
};

QString PocketSphinxRecognizer::defaultModelFolder() { return QStringLiteral("/usr/share/pocketsphinx/model/en-us"); }

PocketSphinxRecognizer::PocketSphinxRecognizer(QString modelFolder) : modelFolder_(std::move(modelFolder)) {}

// Defined here because unique_ptr needs the complete Decoder to destroy it.
PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

bool PocketSphinxRecognizer::supportsLanguage(const QString& language) const {
  // A case-sensitive prefix test: "en", "en-US" and "en-GB" all pass.
  return language.startsWith(QStringLiteral("en"));
}

QString PocketSphinxRecognizer::wordFromToken(const QString& token) {
  if (token.isEmpty() || token.startsWith(u'<') || token.startsWith(u'[') || token.startsWith(u'+')) return {};
  // Matches only at the end of the token: "read(2)" becomes "read".
  static const QRegularExpression variant(QStringLiteral("\\(\\d+\\)\\z"));
  QString word = token;
  word.remove(variant);
  return word;
}

namespace {

// The words of the utterance just ended, first capitalised and last ending with ".".
void collectUtterance(ps_decoder_t* ps, std::vector<RecognizedWord>* out) {
  // `out` already holds earlier utterances, so this marks where the new words begin.
  const size_t first = out->size();
  logmath_t* lmath = ps_get_logmath(ps);
  // ps_seg_next() frees the iterator at the end of the list; leaving the loop early would require
  // ps_seg_free().
  for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
    const QString word = PocketSphinxRecognizer::wordFromToken(QString::fromUtf8(ps_seg_word(seg)));
    if (word.isEmpty()) continue;
    int startFrame = 0;
    int endFrame = 0;
    ps_seg_frames(seg, &startFrame, &endFrame);
    int32 acoustic = 0, language = 0, backoff = 0;
    const double confidence = logmath_exp(lmath, ps_seg_prob(seg, &acoustic, &language, &backoff));
    // The end frame is inclusive, hence the + 1: frames 12 to 40 give 120 to 410 ms.
    out->push_back({word, qint64(startFrame) * kFrameMs, (qint64(endFrame) + 1) * kFrameMs,
                    std::clamp(confidence, 0.0, 1.0)});
  }
  // With no new word, back() would be an earlier utterance's word, or nothing at all.
  if (out->size() == first) return;
  QString& head = (*out)[first].text;
  head[0] = head[0].toUpper();
  out->back().text += u'.';
}

}  // namespace

std::vector<RecognizedWord> PocketSphinxRecognizer::recognize(AudioBlocks& audio, const RecognitionRequest& request,
                                                              const std::atomic<bool>& cancel) {
  (void)request;  // the fixed model takes no custom words and tells no speakers apart
  std::vector<RecognizedWord> words;
  // A failed load leaves decoder_ empty, so the next call tries again.
  if (!decoder_) {
    const QDir folder(modelFolder_);
    const QByteArray hmm = folder.filePath(QStringLiteral("en-us")).toUtf8();
    const QByteArray lm = folder.filePath(QStringLiteral("en-us.lm.bin")).toUtf8();
    const QByteArray dict = folder.filePath(QStringLiteral("cmudict-en-us.dict")).toUtf8();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
    if (!config) {
      qCWarning(lcSphinx) << "the decoder configuration was refused";
      return words;
    }
    auto decoder = std::make_unique<Decoder>();
    decoder->ps = ps_init(config);
    cmd_ln_free_r(config);  // the decoder holds its own reference
    if (!decoder->ps) {
      qCWarning(lcSphinx) << "the model in" << modelFolder_ << "cannot be loaded";
      return words;
    }
    decoder_ = std::move(decoder);
  }
  ps_decoder_t* ps = decoder_->ps;
  // Restarts the decoder's clock once per audio; doing it per utterance would make word times
  // start over at each cut.
  ps_start_stream(ps);
  ps_start_utt(ps);
  std::vector<float> block;
  std::vector<int16> chunk(kChunk);
  size_t at = 0;  // samples fed so far: the position in the whole stream
  size_t utteranceStart = 0;
  bool wasInSpeech = false;
  while (!cancel && audio.next(block)) {
    for (size_t offset = 0; offset < block.size() && !cancel; offset += kChunk) {
      const size_t count = std::min(kChunk, block.size() - offset);
      for (size_t i = 0; i < count; ++i) {
        // Clamping keeps loud samples within 16 bits: 0.5 becomes 16384, and 2.0 becomes 32767
        // instead of overflowing.
        chunk[i] = static_cast<int16>(std::lround(std::clamp(block[offset + i], -1.0f, 1.0f) * 32767.0f));
      }
      // The two FALSE flags mean search now, and more audio of this utterance may follow.
      ps_process_raw(ps, chunk.data(), count, FALSE, FALSE);
      at += count;
      const bool inSpeech = ps_get_in_speech(ps) != 0;
      // 480000 samples * 1000 / 16000 = 30000 ms, so the cut comes after 300 full chunks, in
      // speech or not.
      const bool tooLong = (at - utteranceStart) * 1000 / kSampleRate >= size_t(kMaxUtteranceMs);
      if ((wasInSpeech && !inSpeech) || tooLong) {
        ps_end_utt(ps);
        collectUtterance(ps, &words);
        ps_start_utt(ps);
        utteranceStart = at;
      }
      // Cleared after a forced cut, so silence in the next chunk does not end the new utterance at
      // once.
      wasInSpeech = inSpeech && !tooLong;
    }
  }
  // Ended even when cancelled, since the decoder is kept and the next call starts a new utterance
  // on it.
  ps_end_utt(ps);
  if (!cancel) collectUtterance(ps, &words);
  return words;
}

}  // namespace localservice
