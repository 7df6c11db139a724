#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// Where playback's mixed audio goes: a pull-mode QAudioSink on the default output device, or, on a
// computer without one, a null sink that pulls at the same pace from the host clock and discards.
// The render function runs on the output's audio thread.
class AudioOutput {
 public:
  using RenderFunction = void (*)(void* context, float* stereo, int64_t frames);
  static constexpr int kSampleRate = 48000;
  static constexpr int64_t kMaxFramesPerRender = 4096;

  // `forceNull` picks the null sink even when a device exists.
  static std::unique_ptr<AudioOutput> create(bool forceNull);
  virtual ~AudioOutput() = default;
  // Starts pulling. Main thread.
  virtual void start(RenderFunction render, void* context) = 0;
  // Stops pulling; when it returns the render function is not running and will not run again.
  virtual void stop() = 0;
  virtual bool isNullSink() const = 0;
  // Frames pulled since start (for tests and diagnostics).
  int64_t framesRendered() const { return framesRendered_.load(std::memory_order_relaxed); }

 protected:
  std::atomic<int64_t> framesRendered_{0};
};
