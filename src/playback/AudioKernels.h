#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// The tap mixer's inner loops for its common layouts. The mix and its peak take one pass; the peak,
// a running maximum, is a reduction that compilers do not vectorise by themselves (it is not
// associative under strict floating point), so these loops use the compiler's vector types.
namespace audiokernels {

// The larger of `peak` and the magnitudes of `a` and `b`; a NaN never becomes the peak.
inline float maxMagnitude(float peak, float a, float b) {
  const float fa = std::fabs(a), fb = std::fabs(b);
  if (fa > peak) peak = fa;
  if (fb > peak) peak = fb;
  return peak;
}

namespace detail {
typedef float V4 __attribute__((vector_size(16)));
typedef int32_t V4i __attribute__((vector_size(16)));

inline V4 load(const float* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }
inline V4 magnitude(V4 v) { return std::bit_cast<V4>(std::bit_cast<V4i>(v) & 0x7fffffff); }
inline V4 keepLarger(V4 peak, V4 v) { return v > peak ? v : peak; }
inline float largest(V4 v) {
  float peak = 0.0f;
  for (int i = 0; i < 4; ++i) peak = maxMagnitude(peak, v[i], 0.0f);
  return peak;
}
}  // namespace detail

// o[f] = x[f] * w; returns the largest magnitude written.
inline float scaleMono(const float* x, float* o, int64_t frames, float w) {
  using namespace detail;
  V4 p0 = {}, p1 = {};
  int64_t f = 0;
  for (; f + 8 <= frames; f += 8) {
    const V4 y0 = load(x + f) * w, y1 = load(x + f + 4) * w;
    store(o + f, y0);
    store(o + f + 4, y1);
    p0 = keepLarger(p0, magnitude(y0));
    p1 = keepLarger(p1, magnitude(y1));
  }
  float peak = largest(keepLarger(p0, p1));
  for (; f < frames; ++f) {
    o[f] = x[f] * w;
    peak = maxMagnitude(peak, o[f], 0.0f);
  }
  return peak;
}

// Interleaved stereo through a 2 x 2 matrix: left' = l * a0 + r * a1, right' = l * b0 + r * b1.
// Returns the largest magnitude written.
inline float mixStereo(const float* x, float* o, int64_t frames, float a0, float a1, float b0, float b1) {
  using namespace detail;
  const V4 fromLeft = {a0, b0, a0, b0}, fromRight = {a1, b1, a1, b1};
  V4 p0 = {}, p1 = {};
  int64_t f = 0;
  for (; f + 4 <= frames; f += 4) {
    const V4 x0 = load(x + 2 * f), x1 = load(x + 2 * f + 4);  // l r l r
    const V4 y0 = __builtin_shufflevector(x0, x0, 0, 0, 2, 2) * fromLeft + __builtin_shufflevector(x0, x0, 1, 1, 3, 3) * fromRight;
    const V4 y1 = __builtin_shufflevector(x1, x1, 0, 0, 2, 2) * fromLeft + __builtin_shufflevector(x1, x1, 1, 1, 3, 3) * fromRight;
    store(o + 2 * f, y0);
    store(o + 2 * f + 4, y1);
    p0 = keepLarger(p0, magnitude(y0));
    p1 = keepLarger(p1, magnitude(y1));
  }
  float peak = largest(keepLarger(p0, p1));
  for (; f < frames; ++f) {
    const float l = x[2 * f], r = x[2 * f + 1];
    o[2 * f] = l * a0 + r * a1;
    o[2 * f + 1] = l * b0 + r * b1;
    peak = maxMagnitude(peak, o[2 * f], o[2 * f + 1]);
  }
  return peak;
}

}  // namespace audiokernels
