/*
 * Checks the PocketSphinx recognizer on generated audio: speech made by espeak-ng and converted by
 * ffmpeg, pure silence, and faint noise. The samples are 16 kHz mono floats, and words come back
 * with times in milliseconds over the whole stream. The speech test judges the order, range and
 * position of the words but not which words were heard, so it does not depend on the exact
 * recognition of a synthetic voice.
 */
#include "localservice/PocketSphinxRecognizer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace localservice;

namespace {

constexpr int kRate = 16000;

// A sentence spoken by espeak-ng, as 16 kHz mono samples (ffmpeg converts its output).
std::vector<float> spoken(const QString& text) {
  QTemporaryDir dir;
  const QString wav = dir.filePath(QStringLiteral("speech.wav"));
  const QString raw = dir.filePath(QStringLiteral("speech.raw"));
  QProcess speak;
  speak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"), wav, text});
  EXPECT_TRUE(speak.waitForFinished(60000) && speak.exitCode() == 0) << "espeak-ng (scripts/setup installs it)";
  QProcess convert;
  convert.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav,
                                           QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                                           QStringLiteral("16000"), QStringLiteral("-f"), QStringLiteral("s16le"), raw});
  EXPECT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0);
  QFile file(raw);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  std::vector<float> samples(static_cast<size_t>(bytes.size()) / 2);
  const auto* pcm = reinterpret_cast<const int16_t*>(bytes.constData());
  // Each sample is two bytes; dividing by 32768 brings it into -1 to just under 1, so 16384
  // becomes 0.5.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(pcm[i]) / 32768.0f;
  return samples;
}

// Multiplying before dividing keeps the fraction of a second: 24,000 samples give 1,500 ms.
qint64 durationMs(const std::vector<float>& samples) { return qint64(samples.size()) * 1000 / kRate; }

}  // namespace

TEST(PocketSphinxRecognizer, TokensBecomeWordsWithoutMarksOrFillers) {
  const struct {
    const char* token;
    const char* word;
  } cases[] = {{"hello", "hello"}, {"read(2)", "read"}, {"<s>", ""},      {"</s>", ""},
               {"<sil>", ""},      {"[NOISE]", ""},    {"+SPN+", ""},    {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(PocketSphinxRecognizer::wordFromToken(QString::fromLatin1(c.token)), QString::fromLatin1(c.word)) << c.token;
  }
  PocketSphinxRecognizer recognizer;
  for (const char* code : {"en", "en-AU", "en-GB", "en-US"}) EXPECT_TRUE(recognizer.supportsLanguage(QString::fromLatin1(code)));
  // The empty code and "EN" are refused as well, so case matters.
  for (const char* code : {"fr", "de-DE", "", "EN"}) EXPECT_FALSE(recognizer.supportsLanguage(QString::fromLatin1(code)));
}

TEST(PocketSphinxRecognizer, TimesRunOverTheWholeStreamAcrossASilence) {
  const std::vector<float> sentence =
      spoken(QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank"));
  // Stops here if the speech programs delivered nothing usable.
  ASSERT_GT(sentence.size(), size_t(kRate));
  std::vector<float> audio = sentence;
  audio.insert(audio.end(), 2 * kRate, 0.0f);
  // Taken after the silence is added and before the second copy. With a sentence of 4 s the
  // silence runs from 4,000 to 6,000 ms, and no word may start between 4,300 and 5,700.
  const qint64 secondStartMs = durationMs(audio);
  audio.insert(audio.end(), sentence.begin(), sentence.end());

  PocketSphinxRecognizer recognizer;
  const std::atomic<bool> cancel{false};
  const std::vector<RecognizedWord> words = recognizer.recognize(audio, {QStringLiteral("en-US"), {}, false}, cancel);
  ASSERT_GE(words.size(), 6u);
  qint64 previousStart = 0;
  bool afterSilence = false;
  for (const RecognizedWord& word : words) {
    SCOPED_TRACE(word.text.toStdString());
    EXPECT_GE(word.startMs, previousStart);
    EXPECT_LT(word.startMs, word.endMs);
    EXPECT_LE(word.endMs, durationMs(audio));
    EXPECT_FALSE(word.text.contains(u'<') || word.text.contains(u'[') || word.text.contains(u'('));
    // Nothing is heard inside the silence (word edges may spill a little into it).
    EXPECT_FALSE(word.startMs > durationMs(sentence) + 300 && word.startMs < secondStartMs - 300);
    if (word.startMs >= secondStartMs - 300) afterSilence = true;
    previousStart = word.startMs;
  }
  EXPECT_TRUE(afterSilence) << "the second sentence is timed after the silence";
  // The capital and the full stop are added by the recognizer; a token such as "hello" has
  // neither.
  EXPECT_TRUE(words.front().text.front().isUpper());
  EXPECT_TRUE(words.back().text.endsWith(u'.'));
}

TEST(PocketSphinxRecognizer, SilenceAndFaintNoiseGiveNoWords) {
  std::vector<float> silence(10 * kRate, 0.0f);
  std::vector<float> noise(10 * kRate);
  // The fixed seed gives the same noise on each run; 0.001 of full scale is about 33 steps of a
  // 16-bit sample.
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> faint(-0.001f, 0.001f);
  for (float& s : noise) s = faint(generator);
  PocketSphinxRecognizer recognizer;
  const std::atomic<bool> cancel{false};
  EXPECT_TRUE(recognizer.recognize(silence, {QStringLiteral("en-US"), {}, false}, cancel).empty());
  EXPECT_TRUE(recognizer.recognize(noise, {QStringLiteral("en-US"), {}, false}, cancel).empty());
}
