#pragma once

#include <QImage>

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

// Images of video frames by frame number, up to a total cost; the least recently used go first.
// The timeline keeps one for the popovers' thumbnails and one for the seam previews' full frames;
// images arrive from the generators on the main thread and are stored with a cost of their bytes
// (width x height x 4). Main thread only.
class QBFrameImageStore {
 public:
  explicit QBFrameImageStore(uint64_t costLimit) : costLimit_(costLimit) {}

  // The image of a frame or a null image. A hit makes the frame the most recently used; a miss
  // changes nothing.
  QImage imageForFrame(int64_t frame);
  // True when the frame is stored, without touching the order (for requests that skip what is
  // already there).
  bool contains(int64_t frame) const { return entries_.count(frame) != 0; }
  // Stores or replaces a frame's image and cost, then forgets the least recently used frames until
  // the total is within the limit. The entry just stored is never evicted by its own insertion,
  // even when it alone exceeds the limit: it goes when a later insertion needs the room. A null
  // image does nothing.
  void setImage(const QImage& image, int64_t frame, uint64_t cost);
  void removeAllImages();

  uint64_t costLimit() const { return costLimit_; }
  uint64_t totalCost() const { return totalCost_; }
  size_t count() const { return entries_.size(); }
  // The stored frames, least recently used first.
  std::vector<int64_t> framesByRecency() const { return {recency_.begin(), recency_.end()}; }

  // The cost a generated image is stored with: its uncompressed 32-bit pixels.
  static uint64_t costOfImage(const QImage& image) {
    return uint64_t(image.width()) * uint64_t(image.height()) * 4;
  }

 private:
  struct Entry {
    QImage image;
    uint64_t cost = 0;
    std::list<int64_t>::iterator place;
  };
  uint64_t costLimit_;
  uint64_t totalCost_ = 0;
  std::unordered_map<int64_t, Entry> entries_;
  std::list<int64_t> recency_;  // least recent first
};
