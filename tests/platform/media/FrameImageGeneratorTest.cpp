/*
 * Checks that a generator of still pictures answers each request exactly once, with the right
 * picture, a failure or a cancellation. A test attaches a Results to the generator before calling
 * generate, so that no delivery is missed, and then waits until outstandingCount falls to 0. The
 * fixture's pictures show their own frame number, which lets a test tell the exact frame from its
 * neighbour.
 */
#include "platform/media/FrameImageGenerator.h"

#include "MediaFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <map>

using namespace mediafixtures;

namespace {

struct Result {
  QImage image;
  FrameImageGenerator::Status status;
};

// Collects what a generator delivers, by frame, in the order of delivery.
struct Results {
  // Repeated deliveries of one frame all stay in this list, while the map below keeps just the
  // last of them.
  std::vector<int64_t> order;
  std::map<int64_t, Result> byFrame;
  void attach(FrameImageGenerator& generator) {
    // The generator is also the context object, so the slot runs in the generator's thread and the
    // containers need no lock. The slot holds the address of this Results, which must therefore
    // stay where it is while pictures arrive.
    QObject::connect(&generator, &FrameImageGenerator::frameGenerated, &generator,
                     [this](qint64 frame, const QImage& image, FrameImageGenerator::Status status) {
                       order.push_back(frame);
                       byFrame[frame] = Result{image, status};
                     });
  }
};

std::vector<FrameImageGenerator::Request> requestsAt25(const std::vector<int64_t>& frames) {
  std::vector<FrameImageGenerator::Request> requests;
  // Frame 52, for example, is asked for at 52/25, or 2.08 seconds.
  for (int64_t f : frames) requests.push_back({f, MediaTime::make(f, 25)});
  return requests;
}

TEST(FrameImageGenerator, GivesTheExactFrameForEveryRequestInAnyOrder) {
  FrameImageGenerator generator(MediaAsset::assetWithPath(colourFrames1080()), QSize(356, 200));
  EXPECT_EQ(generator.outputSize(), QSize(356, 200));
  Results results;
  results.attach(generator);
  // A prefetch around frame 52 (past the key frame at 50), a seam's two frames and frames far
  // apart in one list, unsorted, one asked twice.
  const std::vector<int64_t> frames = {51, 52, 46, 47, 48, 49, 50, 53, 54, 55, 56, 57, 0, 99, 1, 52};
  generator.generate(requestsAt25(frames));
  ASSERT_TRUE(testsupport::waitUntil([&] { return generator.outstandingCount() == 0; }));
  // There are 16 requests for 15 different frames, so the frame asked for twice must be answered
  // twice.
  EXPECT_EQ(results.order.size(), frames.size());
  for (int64_t f : frames) {
    const Result& r = results.byFrame[f];
    ASSERT_EQ(r.status, FrameImageGenerator::Status::Succeeded) << f;
    EXPECT_EQ(r.image.size(), QSize(356, 200)) << f;
    EXPECT_EQ(colourFrameNumber(r.image), f) << f;
  }
}

TEST(FrameImageGenerator, TurnsRotatedVideoUprightWithinTheMaximumSize) {
  FrameImageGenerator generator(MediaAsset::assetWithPath(rotatedClip()), QSize(356, 200));
  Results results;
  results.attach(generator);
  generator.generate(requestsAt25({12}));
  ASSERT_TRUE(testsupport::waitUntil([&] { return generator.outstandingCount() == 0; }));
  const QImage image = results.byFrame[12].image;
  ASSERT_FALSE(image.isNull());
  // The size announced by the generator must already allow for the rotation, with the height
  // filling the 200 allowed.
  EXPECT_EQ(image.size(), generator.outputSize());
  EXPECT_EQ(image.height(), 200);
  EXPECT_GT(image.height(), image.width());
  // The samples lie a quarter and three quarters of the way across, well away from the middle,
  // where red gives way to blue.
  EXPECT_GT(image.pixelColor(image.width() / 4, image.height() / 2).red(), 200);
  EXPECT_GT(image.pixelColor(image.width() * 3 / 4, image.height() / 2).blue(), 200);
}

TEST(FrameImageGenerator, CancellingCompletesWhatIsOutstandingAndDropsLateFrames) {
  FrameImageGenerator generator(MediaAsset::assetWithPath(colourFrames1080()), QSize(1920, 1080));
  Results results;
  results.attach(generator);
  std::vector<int64_t> many;
  for (int64_t f = 0; f < 100; ++f) many.push_back(f);
  generator.generate(requestsAt25(many));
  generator.cancelAll();
  // Every request is answered at once, as cancelled.
  EXPECT_EQ(generator.outstandingCount(), 0u);
  // Nothing has waited or run the event loop since generate, so cancelAll itself must have
  // delivered these answers.
  ASSERT_EQ(results.order.size(), many.size());
  for (int64_t f : many) EXPECT_EQ(results.byFrame[f].status, FrameImageGenerator::Status::Cancelled);

  // What the worker was busy with never arrives; a new request after the cancel does.
  results = Results();
  // The assignment above empties the same object, so the connection made by attach still fills it.
  generator.generate(requestsAt25({75}));
  ASSERT_TRUE(testsupport::waitUntil([&] { return generator.outstandingCount() == 0; }));
  // A late picture still queued for this thread gets its chance to arrive here, before the order
  // is checked.
  QCoreApplication::processEvents();
  ASSERT_EQ(results.order, std::vector<int64_t>{75});
  EXPECT_EQ(colourFrameNumber(results.byFrame[75].image), 75);
}

TEST(FrameImageGenerator, FailsFramesItCannotRead) {
  struct Case {
    const char* name;
    QString path;
    std::vector<int64_t> frames;
  };
  const Case cases[] = {
      {"audio only", sineWav(), {0}},
      {"past the end", colourFrames1080(), {500}},
      {"undecodable", corruptVideo(), {3}},
  };
  for (const Case& c : cases) {
    FrameImageGenerator generator(MediaAsset::assetWithPath(c.path), QSize(356, 200));
    Results results;
    results.attach(generator);
    generator.generate(requestsAt25(c.frames));
    // Failed requests must leave the outstanding count as well, or this wait would run out. Frame
    // 500 is asked for at 20 seconds.
    ASSERT_TRUE(testsupport::waitUntil([&] { return generator.outstandingCount() == 0; })) << c.name;
    for (int64_t f : c.frames) {
      EXPECT_EQ(results.byFrame[f].status, FrameImageGenerator::Status::Failed) << c.name;
      EXPECT_TRUE(results.byFrame[f].image.isNull()) << c.name;
    }
  }
}

}  // namespace
