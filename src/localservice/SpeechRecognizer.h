#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace localservice {

// 16 kHz mono samples handed out a block at a time, from the start of the audio: whoever reads a
// long file holds one block of it, never the whole.
class AudioBlocks {
 public:
  virtual ~AudioBlocks() = default;
  // Replaces `block` with the next samples; false when there are no more (the audio ended, or its
  // reading stopped: the source says why).
  virtual bool next(std::vector<float>& block) = 0;
};

// Samples already in memory, in blocks of `blockSize`.
class SampleBlocks final : public AudioBlocks {
 public:
  explicit SampleBlocks(const std::vector<float>& samples, size_t blockSize = 16000)
      : samples_(samples), blockSize_(std::max<size_t>(1, blockSize)) {}
  bool next(std::vector<float>& block) override {
    if (at_ >= samples_.size()) return false;
    const size_t count = std::min(blockSize_, samples_.size() - at_);
    block.assign(samples_.begin() + std::ptrdiff_t(at_), samples_.begin() + std::ptrdiff_t(at_ + count));
    at_ += count;
    return true;
  }

 private:
  const std::vector<float>& samples_;
  size_t blockSize_;
  size_t at_ = 0;
};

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

// Speech to timed words. `recognize` blocks (the service calls it on a worker thread), reads
// `audio` to its end and returns what it heard, or what it had heard when `cancel` was set; it may
// be called from any thread, one call at a time per object. A recogniser holds no more of the
// audio than it needs at once, so a long file costs no more memory than a short one.
class SpeechRecognizer {
 public:
  virtual ~SpeechRecognizer() = default;
  virtual bool supportsLanguage(const QString& language) const = 0;
  virtual std::vector<RecognizedWord> recognize(AudioBlocks& audio, const RecognitionRequest& request,
                                                const std::atomic<bool>& cancel) = 0;
  // The same for samples already in memory (16 kHz mono).
  std::vector<RecognizedWord> recognize(const std::vector<float>& samples, const RecognitionRequest& request,
                                        const std::atomic<bool>& cancel) {
    SampleBlocks blocks(samples);
    return recognize(blocks, request, cancel);
  }
};

// Scripted results for tests: every call answers `words` and records what it was asked.
class FakeRecognizer final : public SpeechRecognizer {
 public:
  QStringList languages{QStringLiteral("en")};  // prefixes of the supported codes
  std::vector<RecognizedWord> words;
  std::vector<RecognitionRequest> requests;
  std::vector<size_t> sampleCounts;  // the samples each call read
  size_t largestBlock = 0;           // the largest block any call was handed
  // Called on the recognising thread before answering (a test holds the job there with it).
  std::function<void()> whileRecognizing;

  using SpeechRecognizer::recognize;

  bool supportsLanguage(const QString& language) const override {
    for (const QString& prefix : languages) {
      if (language.startsWith(prefix)) return true;
    }
    return false;
  }
  std::vector<RecognizedWord> recognize(AudioBlocks& audio, const RecognitionRequest& request,
                                        const std::atomic<bool>& cancel) override {
    requests.push_back(request);
    size_t samples = 0;
    std::vector<float> block;
    while (!cancel && audio.next(block)) {
      samples += block.size();
      largestBlock = std::max(largestBlock, block.size());
    }
    sampleCounts.push_back(samples);
    if (whileRecognizing) whileRecognizing();
    return words;
  }
};

}  // namespace localservice
