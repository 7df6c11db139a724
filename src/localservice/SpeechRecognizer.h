#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

namespace localservice {

// A word as a recogniser heard it; times in milliseconds from the start of the audio.
struct RecognizedWord {
  QString text;
  qint64 startMs = 0;
  qint64 endMs = 0;
  double confidence = 0;
};

struct RecognitionRequest {
  QString language;  // the file record's language code ("en-US", "fr")
  QStringList customWords;
  bool diarisation = false;
};

// Speech to timed words. `recognize` blocks (the service calls it on a worker thread) and
// returns what it heard before `cancel` was set; it may be called from any thread, one call at a
// time per object.
class SpeechRecognizer {
 public:
  virtual ~SpeechRecognizer() = default;
  virtual bool supportsLanguage(const QString& language) const = 0;
  // `samples`: 16 kHz mono.
  virtual std::vector<RecognizedWord> recognize(const std::vector<float>& samples,
                                                const RecognitionRequest& request,
                                                const std::atomic<bool>& cancel) = 0;
};

// Scripted results for tests: every call answers `words` and records what it was asked.
class FakeRecognizer final : public SpeechRecognizer {
 public:
  QStringList languages{QStringLiteral("en")};  // prefixes of the supported codes
  std::vector<RecognizedWord> words;
  std::vector<RecognitionRequest> requests;
  std::vector<size_t> sampleCounts;
  // Called on the recognising thread before answering (a test holds the job there with it).
  std::function<void()> whileRecognizing;

  bool supportsLanguage(const QString& language) const override {
    for (const QString& prefix : languages) {
      if (language.startsWith(prefix)) return true;
    }
    return false;
  }
  std::vector<RecognizedWord> recognize(const std::vector<float>& samples, const RecognitionRequest& request,
                                        const std::atomic<bool>&) override {
    requests.push_back(request);
    sampleCounts.push_back(samples.size());
    if (whileRecognizing) whileRecognizing();
    return words;
  }
};

}  // namespace localservice
