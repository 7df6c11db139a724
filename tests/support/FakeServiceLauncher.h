#pragma once

#include "platform/service/ServiceLauncher.h"
#include "platform/system/MainQueue.h"

// Stands in for the transcription service's launcher: counts the checks and answers each with
// `answer` on a later turn, as the real one does. No service program is ever started.
class FakeServiceLauncher final : public service::TranscriptionServiceLauncher {
 public:
  explicit FakeServiceLauncher(service::TranscriptionServiceEndpoint answer = {}) : answer_(std::move(answer)) {}

  void ensureRunning(Done done) override {
    ++checks_;
    MainQueue::post([done = std::move(done), answer = answer_] {
      if (done) done(answer);
    });
  }
  int checks() const { return checks_; }

 private:
  service::TranscriptionServiceEndpoint answer_;
  int checks_ = 0;
};
