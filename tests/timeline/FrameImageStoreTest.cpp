/*
 * Checks an image store limited by total cost, which drops the least recently used frames first.
 * Storing and reading both make a frame the most recent, so the tests replay short sequences of
 * steps and then compare the order, the total and the count that remain.
 */
#include "timeline/QBFrameImageStore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QImage imageOfShade(int shade) {
  QImage image(2, 2, QImage::Format_RGB32);
  // One opaque shade throughout, so that a pixel read anywhere tells which image was stored.
  image.fill(QColor(shade, shade, shade));
  return image;
}

// One step on a store: a store of a frame at a cost, or a read of a frame.
struct Step {
  enum Kind { Store, Read } kind;
  int64_t frame;
  uint64_t cost = 0;
};

Step store(int64_t frame, uint64_t cost) { return {Step::Store, frame, cost}; }
Step read(int64_t frame) { return {Step::Read, frame}; }

TEST(FrameImageStore, EvictsTheLeastRecentlyUsedUntilWithinTheLimit) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int64_t> framesByRecency;
    uint64_t total;
  };
  // The limit is 100 and the frames are listed oldest first. In the second case 40 + 40 + 40 = 120
  // is too much, and the read of 1 leaves 2 as the oldest, so 2 goes and 80 remains. The newest
  // image is kept even if it alone exceeds the limit. Storing a frame again replaces its old cost
  // before the total is judged: 40 + 70 = 110 pushes out frame 2.
  const Case cases[] = {
      {"60 + 60 keeps only the newer", {store(1, 60), store(2, 60)}, {2}, 60},
      {"a read protects the older", {store(1, 40), store(2, 40), read(1), store(3, 40)}, {1, 3}, 80},
      {"an over-limit image stays", {store(1, 30), store(2, 250)}, {2}, 250},
      {"until the next insertion", {store(2, 250), store(3, 10)}, {3}, 10},
      {"a miss leaves the order", {store(1, 10), store(2, 10), read(7), store(3, 85)}, {2, 3}, 95},
      {"a re-store replaces its cost", {store(1, 40), store(2, 40), store(1, 10)}, {2, 1}, 50},
      {"a re-store can shrink below the limit", {store(1, 90), store(1, 20), store(2, 80)}, {1, 2}, 100},
      {"a re-store can push others out", {store(1, 40), store(2, 40), store(1, 70)}, {1}, 70},
      {"exactly the limit evicts nothing", {store(1, 50), store(2, 50)}, {1, 2}, 100},
  };
  for (const Case& c : cases) {
    QBFrameImageStore s(100);
    for (const Step& step : c.steps) {
      if (step.kind == Step::Store) {
        s.setImage(imageOfShade(int(step.frame)), step.frame, step.cost);
      } else {
        // The image is not needed here, as the read matters only for its effect on the order.
        s.imageForFrame(step.frame);
      }
    }
    EXPECT_EQ(s.framesByRecency(), c.framesByRecency) << c.name;
    EXPECT_EQ(s.totalCost(), c.total) << c.name;
    EXPECT_EQ(s.count(), c.framesByRecency.size()) << c.name;
  }
}

TEST(FrameImageStore, GivesBackTheStoredImageAndIgnoresNullOnes) {
  QBFrameImageStore s(100);
  s.setImage(imageOfShade(10), 4, 10);
  s.setImage(QImage(), 5, 10);
  s.setImage(QImage(), 4, 90);  // no effect on the stored frame either
  EXPECT_EQ(s.totalCost(), 10u);
  EXPECT_TRUE(s.imageForFrame(5).isNull());
  EXPECT_EQ(s.imageForFrame(4).pixelColor(0, 0), QColor(10, 10, 10));

  s.setImage(imageOfShade(200), 4, 20);
  EXPECT_EQ(s.imageForFrame(4).pixelColor(1, 1), QColor(200, 200, 200));
  EXPECT_EQ(s.totalCost(), 20u);

  s.removeAllImages();
  EXPECT_EQ(s.count(), 0u);
  EXPECT_EQ(s.totalCost(), 0u);
  EXPECT_TRUE(s.imageForFrame(4).isNull());
  // The cost is the size in bytes: 356 * 200 pixels at 4 bytes each for RGB32.
  EXPECT_EQ(QBFrameImageStore::costOfImage(QImage(356, 200, QImage::Format_RGB32)), 284800u);
}

}  // namespace
