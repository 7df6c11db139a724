/*
 * Reduces 16-bit samples to decibel levels, then prepares those levels for drawing.
 * LevelAccumulator keeps its partial sums between calls, so the sizes of the chunks passed in do
 * not change the result; each full block goes through emitValues and levelOfMeanAbsolute. The free
 * functions work on finished levels: combine adds channels together and columnLevels picks the
 * peak for each column.
 */
#include "playback/WaveformLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace waveform {

// Integer division drops the remainder: 11025 Hz gives 220. Rates below 50 give 0, which makes
// addFrames ignore its input.
int64_t samplesPerValue(int sampleRate) { return sampleRate > 0 ? sampleRate / kValuesPerSecond : 0; }

float levelOfMeanAbsolute(double meanAbs) {
  const float m = static_cast<float>(meanAbs);
  const float v = 20.0f * std::log10(m / 32767.0f);  // -inf for silence
  if (v >= 0.0f) return 0.0f;
  // Written as a negation so that NaN ends at the floor too, as does the -inf of a silent block. A
  // mean of 3276.7 gives about -20.
  if (!(v > kFloorDb)) return kFloorDb;
  return v;
}

// The vector sizes read channels_, so it must stay declared before them in the class.
LevelAccumulator::LevelAccumulator(int channels, int sampleRate)
    : channels_(std::max(0, channels)), perValue_(samplesPerValue(sampleRate)),
      sums_(static_cast<size_t>(channels_), 0), values_(static_cast<size_t>(channels_)),
      maxima_(static_cast<size_t>(channels_), kFloorDb) {}

void LevelAccumulator::addFrames(const int16_t* in, int64_t frames) {
  if (channels_ == 0 || perValue_ <= 0) return;
  const int64_t ch = channels_;
  while (frames > 0) {
    // Never runs past the block's end: with blocks of 882 and 800 frames already summed, 200 new
    // frames split into 82 and 118.
    const int64_t n = std::min(frames, perValue_ - inBlock_);
    // Whole-number sums are exact: a block of 16-bit samples cannot overflow them.
    if (ch == 2) {
      int64_t a = 0, b = 0;
      for (int64_t f = 0; f < n; ++f) {
        a += std::abs(static_cast<int32_t>(in[2 * f]));
        b += std::abs(static_cast<int32_t>(in[2 * f + 1]));
      }
      sums_[0] += a;
      sums_[1] += b;
    } else {
      for (int64_t f = 0; f < n; ++f)
        for (int64_t k = 0; k < ch; ++k) sums_[static_cast<size_t>(k)] += std::abs(static_cast<int32_t>(in[f * ch + k]));
    }
    in += n * ch;
    frames -= n;
    inBlock_ += n;
    if (inBlock_ == perValue_) emitValues();
  }
}

// Called only when a block is full, so inBlock_ is above 0 for the division.
void LevelAccumulator::emitValues() {
  for (size_t k = 0; k < sums_.size(); ++k) {
    const float v = levelOfMeanAbsolute(static_cast<double>(sums_[k]) / static_cast<double>(inBlock_));
    values_[k].push_back(v);
    maxima_[k] = std::max(maxima_[k], v);
    sums_[k] = 0;
  }
  inBlock_ = 0;
}

// Leaves a partly summed block pending, and later frames would complete it behind the silence, so
// this belongs after the last addFrames. The maxima need no update because they start at the
// floor.
void LevelAccumulator::appendSilence(int64_t count) {
  if (count <= 0) return;
  for (auto& v : values_) v.insert(v.end(), static_cast<size_t>(count), kFloorDb);
}

QByteArray toBytes(const std::vector<float>& values) {
  QByteArray bytes(static_cast<qsizetype>(values.size() * sizeof(float)), Qt::Uninitialized);
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), values.size() * sizeof(float));
  return bytes;
}

Combined combine(const std::vector<std::span<const float>>& channels) {
  Combined out;
  out.data = QByteArray("");  // empty, not null: a build happened
  if (channels.empty()) return out;
  size_t count = channels.front().size();
  // Channels may differ in length; stopping at the shortest keeps every read in range.
  for (const auto& c : channels) count = std::min(count, c.size());
  out.count = static_cast<int64_t>(count);
  if (count == 0) return out;
  out.data.resize(static_cast<qsizetype>(count * sizeof(float)));
  auto* dst = reinterpret_cast<float*>(out.data.data());
  std::fill(dst, dst + count, 0.0f);
  // Adding 50 makes silence count as 0: levels of -20 and -30 give 30 + 20 = 50, and two channels
  // at 0 dB give 100.
  for (const auto& c : channels)
    for (size_t i = 0; i < count; ++i) dst[i] = (c[i] + 50.0f) + dst[i];
  for (size_t i = 0; i < count; ++i) out.max = std::max(out.max, dst[i]);
  return out;
}

std::vector<float> columnLevels(std::span<const float> values, double width) {
  std::vector<float> levels;
  // The negated test also refuses NaN, and the upper limit bounds the allocation below.
  if (!(width >= 0.0) || width > 1e6) return levels;
  const int64_t wi = static_cast<int64_t>(width);
  const float w = static_cast<float>(width);
  const int64_t n = static_cast<int64_t>(values.size());
  levels.assign(static_cast<size_t>(wi + 1), 0.0f);
  if (n == 0 || w <= 0.0f) return levels;
  const float nf = static_cast<float>(n);
  for (int64_t c = 0; c <= wi; ++c) {
    // With 1000 values and width 100, column 3 covers values 30 to 40, sharing 40 with column 4.
    // Column 100 would start at 1000, so the index is held to 999.
    const int64_t a = std::min(n - 1, static_cast<int64_t>(std::floor(nf * static_cast<float>(c) / w)));
    const int64_t b = std::min(n - 1, static_cast<int64_t>(std::floor(nf * static_cast<float>(c + 1) / w)));
    if (a > b) continue;
    float level = kFloorDb;
    for (int64_t i = a; i <= b; ++i) level = std::max(level, values[static_cast<size_t>(i)]);
    levels[static_cast<size_t>(c)] = level + 50.0f;
  }
  return levels;
}

}  // namespace waveform
