#include "opencaptions/QBOpenCaptionVideoExporter.h"

#include "platform/media/MediaAsset.h"

#include <cmath>

namespace {

struct NtscRate {
  double rate;
  int32_t timescale;  // the duration is 1001 / timescale
};

// Checked in this order; the first within a hundredth of a frame a second wins.
constexpr NtscRate kNtscRates[] = {{23.976, 24000}, {29.97, 30000}, {47.952, 48000}, {59.94, 60000}, {119.88, 120000}};
constexpr double kRateTolerance = 0.01;
constexpr double kDefaultRate = 25.0;

}  // namespace

MediaTime QBOpenCaptionVideoExporter::generatedFrameDurationForRate(double nominalFrameRate) {
  const double rate = (std::isfinite(nominalFrameRate) && nominalFrameRate > 0) ? nominalFrameRate : kDefaultRate;
  for (const NtscRate& ntsc : kNtscRates) {
    if (std::abs(rate - ntsc.rate) < kRateTolerance) return MediaTime::make(1001, ntsc.timescale);
  }
  const double whole = std::round(rate);
  if (whole >= 1 && std::abs(rate - whole) < kRateTolerance && whole <= INT32_MAX)
    return MediaTime::make(1, static_cast<int32_t>(whole));
  const double millis = std::round(1000.0 / rate);
  return MediaTime::make(millis < 2 ? 1 : static_cast<int64_t>(millis), 1000);
}

MediaTime QBOpenCaptionVideoExporter::generatedFrameDurationForAsset(const MediaAsset& asset) {
  const auto tracks = asset.tracksWithMediaType(MediaType::Video);
  const double rate = tracks.empty() || !tracks.front() ? 0.0 : tracks.front()->nominalFrameRate;
  return generatedFrameDurationForRate(rate);
}

QSizeF QBOpenCaptionVideoExporter::frameSizeForTrack(QSizeF naturalSize, const MediaTransform& transform) {
  const auto even = [](double x) { return std::isfinite(x) ? 2 * std::floor(x / 2) : 0.0; };
  const double w = naturalSize.width();
  const double h = naturalSize.height();
  return {even(std::abs(w * transform.a + h * transform.c)), even(std::abs(w * transform.b + h * transform.d))};
}

QSizeF QBOpenCaptionVideoExporter::frameSizeForAsset(const MediaAsset* asset) {
  if (!asset) return {0, 0};
  const auto tracks = asset->tracksWithMediaType(MediaType::Video);
  if (tracks.empty() || !tracks.front()) return {0, 0};
  return frameSizeForTrack(tracks.front()->naturalSize, tracks.front()->preferredTransform);
}
