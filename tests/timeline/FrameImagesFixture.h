/*
 * Answers what TimelineFrameImages asks of its host from plain public fields, so a test changes
 * the situation by assigning to a field before its next call.
 */
#pragma once

#include "timeline/TimelineFrameImages.h"

#include "platform/media/MediaFixtures.h"

// The open file as the frame pictures see it: the 1080p file whose frames show their numbers, at
// 25 fps, in captions mode, paused.
class FakeFrameImagesHost : public TimelineFrameImagesHost {
 public:
  MediaAssetPtr asset = MediaAsset::assetWithPath(mediafixtures::colourFrames1080());
  bool playing = false;
  bool captionsMode = true;
  bool fileOpen = true;
  QSize previewPixels{960, 540};
  std::pair<int64_t, int64_t> visible{0, 60};
  std::vector<std::pair<int64_t, int64_t>> pages = {{10, 20}, {22, 45}};
  std::vector<int64_t> cuts = {52};

  // With fileOpen false the asset is withheld too, so this agrees with hasOpenFile.
  MediaAssetPtr currentAsset() const override { return fileOpen ? asset : nullptr; }
  // Frame n lies at n/25 s, so frame 50 is at 2 s; the rate is fixed here and not read from the
  // asset.
  MediaTime timeForFrame(int64_t frame) const override { return MediaTime::make(frame, 25); }
  QSize dualPreviewPixelSize() const override { return previewPixels; }
  bool hasOpenFile() const override { return fileOpen; }
  bool isPlaying() const override { return playing; }
  bool isCaptionsMode() const override { return captionsMode; }
  std::pair<int64_t, int64_t> visibleFrameRange() const override { return visible; }
  std::vector<std::pair<int64_t, int64_t>> captionPageFrames() const override { return pages; }
  std::vector<int64_t> shotChangeFrames() const override { return cuts; }
};
