#pragma once

#include "localservice/JobRunner.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace localservice {

// Audio a test scripts: `samples` (silence) in blocks of a second, a container that states
// `statedMs`, and a reading that fails once `failAfter` samples are read (when not negative).
class ScriptedAudio final : public UploadedAudio {
 public:
  ScriptedAudio(qint64 samples, qint64 statedMs, qint64 failAfter = -1)
      : samples_(samples), statedMs_(statedMs), failAfter_(failAfter) {}
  bool next(std::vector<float>& block) override {
    if (failAfter_ >= 0 && at_ >= failAfter_) {
      error_ = QStringLiteral("The uploaded audio could not be decoded.");
      return false;
    }
    if (at_ >= samples_) return false;
    // Only the length matters to the tests: a block keeps its samples from one call to the next.
    block.resize(size_t(std::min<qint64>(16000, samples_ - at_)));
    at_ += qint64(block.size());
    return true;
  }
  qint64 statedDurationMs() const override { return statedMs_; }
  QString error() const override { return error_; }

 private:
  qint64 samples_;
  qint64 statedMs_;
  qint64 failAfter_;
  qint64 at_ = 0;
  QString error_;
};

}  // namespace localservice
