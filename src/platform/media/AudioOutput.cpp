/*
 * Delivers rendered stereo audio either to a real device or to nowhere, at the same 48 kHz pace.
 * The factory at the end chooses between a sink living on its own event-loop thread and a plain
 * loop thread timed by the host clock. Both call the render function with at most
 * kMaxFramesPerRender frames at a time and add what they pulled to the shared frame counter.
 * Starting again first stops the earlier run, so two runs never overlap.
 */
#include "platform/media/AudioOutput.h"

#include "platform/media/MediaTypes.h"
#include "platform/system/OwnedThread.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Pulls in steps of 10 ms, as many frames as the host clock says have played.
class NullAudioOutput final : public AudioOutput {
 public:
  // The loop captures `this`, so the thread has to end before the members it reads go away.
  ~NullAudioOutput() override { stop(); }
  void start(RenderFunction render, void* context) override {
    stop();
    running_ = true;
    thread_ = OwnedThread(QStringLiteral("silent audio output"), [this, render, context] {
      std::vector<float> buffer(static_cast<size_t>(kMaxFramesPerRender) * 2);
      const int64_t startNs = HostClock::nowNanoseconds();
      int64_t rendered = 0;
      auto next = std::chrono::steady_clock::now();
      while (running_.load(std::memory_order_acquire)) {
        // Counting from the start time, not from the last step, keeps rounding from adding up: 10
        // ms gives 480 frames. After a 100 ms stall 4800 are due, pulled as 4096 and then 704.
        const int64_t due = (HostClock::nowNanoseconds() - startNs) * kSampleRate / 1000000000;
        while (rendered < due) {
          const int64_t n = std::min<int64_t>(kMaxFramesPerRender, due - rendered);
          render(context, buffer.data(), n);
          rendered += n;
          framesRendered_.fetch_add(n, std::memory_order_relaxed);
        }
        // The wake-up time advances from its previous value, so a late wake-up does not shift the
        // later ones.
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
      }
    });
  }
  void stop() override {
    // The loop sees the flag only between steps, so the join can wait for a render pass and the
    // rest of a 10 ms sleep.
    running_ = false;
    thread_.join();
  }
  bool isNullSink() const override { return true; }

 private:
  std::atomic<bool> running_{false};
  OwnedThread thread_;
};

// The device the sink reads from: fills what the sink asks for with the render function.
class RenderDevice final : public QIODevice {
 public:
  RenderDevice(AudioOutput::RenderFunction render, void* context, std::atomic<int64_t>& counter)
      : render_(render), context_(context), counter_(counter) {}
  qint64 readData(char* data, qint64 maxSize) override {
    auto* out = reinterpret_cast<float*>(data);
    // A frame is two floats, 8 bytes. A request for 40000 bytes is 5000 frames, rendered as 4096
    // and 904; a trailing part of a frame is left out of the returned size.
    qint64 frames = maxSize / static_cast<qint64>(2 * sizeof(float));
    qint64 done = 0;
    while (done < frames) {
      const int64_t n = std::min<int64_t>(AudioOutput::kMaxFramesPerRender, frames - done);
      render_(context_, out + done * 2, n);
      done += n;
    }
    counter_.fetch_add(done, std::memory_order_relaxed);
    return done * static_cast<qint64>(2 * sizeof(float));
  }
  qint64 writeData(const char*, qint64) override { return -1; }
  bool isSequential() const override { return true; }
  // Audio is made on demand, so a constant amount is reported and the source never looks drained.
  qint64 bytesAvailable() const override { return 1 << 20; }

 private:
  AudioOutput::RenderFunction render_;
  void* context_;
  std::atomic<int64_t>& counter_;
};

// A pull-mode QAudioSink living on its own thread, so rendering never waits for the main thread.
class DeviceAudioOutput final : public AudioOutput {
 public:
  explicit DeviceAudioOutput(QAudioDevice device) : device_(std::move(device)) {
    thread_.setObjectName(QStringLiteral("audio output"));
    thread_.start(QThread::TimeCriticalPriority);
  }
  ~DeviceAudioOutput() override {
    // The sink is torn down while the event loop still runs; after quit() the blocking call in
    // stop() would have nobody to serve it.
    stop();
    thread_.quit();
    thread_.wait();
  }
  void start(RenderFunction render, void* context) override {
    stop();
    // Blocks until the sink exists on the audio thread. Calling this from that thread would
    // deadlock.
    QMetaObject::invokeMethod(
        &anchor_,
        [this, render, context] {
          QAudioFormat format;
          format.setSampleRate(kSampleRate);
          format.setChannelCount(2);
          format.setSampleFormat(QAudioFormat::Float);
          sink_ = new QAudioSink(device_, format);
          device_io_ = new RenderDevice(render, context, framesRendered_);
          device_io_->open(QIODevice::ReadOnly);
          sink_->start(device_io_);
        },
        Qt::BlockingQueuedConnection);
  }
  void stop() override {
    QMetaObject::invokeMethod(
        &anchor_,
        [this] {
          // The sink goes before the device it reads from.
          if (sink_) sink_->stop();
          delete sink_;
          sink_ = nullptr;
          delete device_io_;
          device_io_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
  }
  bool isNullSink() const override { return false; }

 private:
  struct Anchor : QObject {};
  QAudioDevice device_;
  QThread thread_;
  Anchor anchor_;
  QAudioSink* sink_ = nullptr;
  RenderDevice* device_io_ = nullptr;

 public:
  // Needed before the first start() or stop(): until then the anchor belongs to the creating
  // thread, and a blocking call to it from there would deadlock.
  void moveAnchor() { anchor_.moveToThread(&thread_); }
};

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::create(bool forceNull) {
  if (!forceNull && qEnvironmentVariableIsEmpty("NIVORA_NULL_AUDIO")) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull()) {
      auto out = std::make_unique<DeviceAudioOutput>(device);
      out->moveAnchor();
      return out;
    }
  }
  return std::make_unique<NullAudioOutput>();
}
