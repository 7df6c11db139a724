#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>
#include <vector>

// The arithmetic of channel waveforms: 50 levels a second, each the mean absolute sample of its
// block in dBFS clamped to -50 ... 0; the combined waveform of the timeline; the columns of a view.
namespace waveform {

inline constexpr float kFloorDb = -50.0f;
inline constexpr int kValuesPerSecond = 50;

// Samples in one value's block: the whole sample rate divided by 50 (44100 Hz gives 882).
int64_t samplesPerValue(int sampleRate);
// The level of a block whose mean absolute 16-bit sample is `meanAbs`: 20 log10(m / 32767) in single
// precision, at least -50 (silence) and at most 0.
float levelOfMeanAbsolute(double meanAbs);

// Turns interleaved signed 16-bit frames into levels per channel, block by block. Samples left over
// after the last whole block give no value.
class LevelAccumulator {
 public:
  LevelAccumulator(int channels, int sampleRate);
  void addFrames(const int16_t* interleaved, int64_t frames);
  // Appends `count` silent values to every channel (a composed track's missing tail).
  void appendSilence(int64_t count);
  int channels() const { return channels_; }
  const std::vector<std::vector<float>>& values() const { return values_; }
  // The largest value of each channel, -50 before any.
  const std::vector<float>& maxima() const { return maxima_; }

 private:
  void emitValues();
  int channels_;
  int64_t perValue_;
  int64_t inBlock_ = 0;  // frames summed into the current block
  std::vector<int64_t> sums_;
  std::vector<std::vector<float>> values_;
  std::vector<float> maxima_;
};

// Float values in host byte order, as the channel records and the cache keep them.
QByteArray toBytes(const std::vector<float>& values);
inline std::span<const float> valuesOf(const QByteArray& bytes, int64_t count) {
  const int64_t fit = bytes.size() / static_cast<int64_t>(sizeof(float));
  return {reinterpret_cast<const float*>(bytes.constData()), static_cast<size_t>(count < fit ? count : fit)};
}

// The combined waveform: value i is the sum of (v + 50) over the channels' values i, in the order
// given, for the shortest channel's count; the maximum starts at 0.
struct Combined {
  QByteArray data;
  float max = 0.0f;
  int64_t count = 0;
};
Combined combine(const std::vector<std::span<const float>>& channels);

// The heights of a view's columns 0 ... trunc(width): column c shows the largest value (at least
// -50) of the values floor(n c / width) ... floor(n (c + 1) / width), plus 50; 0 to 50.
std::vector<float> columnLevels(std::span<const float> values, double width);

}  // namespace waveform
