/*
 * Keeps images in a map keyed by frame, next to a list of the same frames in order of use. Each
 * entry holds its own place in that list, so a lookup, a replacement or an eviction never has to
 * search the list.
 */
#include "timeline/QBFrameImageStore.h"

QImage QBFrameImageStore::imageForFrame(int64_t frame) {
  auto found = entries_.find(frame);
  if (found == entries_.end()) return {};
  // Splicing relinks the node without invalidating its iterator, so the stored place stays good.
  recency_.splice(recency_.end(), recency_, found->second.place);
  return found->second.image;
}

void QBFrameImageStore::setImage(const QImage& image, int64_t frame, uint64_t cost) {
  if (image.isNull()) return;
  auto found = entries_.find(frame);
  if (found != entries_.end()) {
    // Only the old cost comes off here; the new one is added below for both branches.
    totalCost_ -= found->second.cost;
    found->second.image = image;
    found->second.cost = cost;
    recency_.splice(recency_.end(), recency_, found->second.place);
  } else {
    recency_.push_back(frame);
    entries_.emplace(frame, Entry{image, cost, std::prev(recency_.end())});
  }
  totalCost_ += cost;
  // The newest entry is last in the order, so stopping at one entry keeps it.
  while (totalCost_ > costLimit_ && entries_.size() > 1) {
    const int64_t oldest = recency_.front();
    recency_.pop_front();
    auto victim = entries_.find(oldest);
    totalCost_ -= victim->second.cost;
    entries_.erase(victim);
  }
}

void QBFrameImageStore::removeAllImages() {
  entries_.clear();
  recency_.clear();
  totalCost_ = 0;
}
