// Frame buffers reused from frame to frame: a bounded pool, the pictures made on it, and a reader
// whose turned pictures come from it.

#include "MediaFixtures.h"
#include "platform/media/FrameBufferPool.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MovieWriter.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(FrameBufferPoolTest, BuffersAreMadeUpToTheLimitAndReusedOnceGivenBack) {
  const auto pool = FrameBufferPool::make(1000, 2);
  ASSERT_TRUE(pool);
  uint8_t* a = pool->take();
  uint8_t* b = pool->take();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % FrameBufferPool::kAlignment, 0U);
  EXPECT_EQ(pool->take(), nullptr);  // at the limit
  EXPECT_EQ(pool->buffersOut(), 2);
  pool->giveBack(a);
  EXPECT_EQ(pool->take(), a);  // the same buffer again, not a new one
  EXPECT_EQ(pool->buffersMade(), 2);
  // Released while one is out: the free one goes, the one out still counts against the limit.
  pool->giveBack(b);
  pool->releaseFree();
  uint8_t* c = pool->take();
  ASSERT_TRUE(c);
  EXPECT_EQ(pool->buffersMade(), 3);
  EXPECT_EQ(pool->take(), nullptr);
  pool->giveBack(a);
  pool->giveBack(c);
  EXPECT_EQ(pool->buffersOut(), 0);

  EXPECT_FALSE(FrameBufferPool::make(0, 2));
  EXPECT_FALSE(FrameBufferPool::make(1000, 0));
}

TEST(FrameBufferPoolTest, PicturesGiveTheirBufferBackWhenTheLastHolderLetsGoEvenAfterThePoolsOwner) {
  using Layout = MoviePicture::Layout;
  for (const Layout layout : {Layout::Yuv420p8, Layout::Yuva444p10}) {
    auto pool = FrameBufferPool::make(MoviePicture::bufferBytes(layout, 64, 36), 2);
    ASSERT_TRUE(pool);
    MoviePicturePtr first = MoviePicture::make(layout, 64, 36, pool);
    MoviePicturePtr second = MoviePicture::make(layout, 64, 36, pool);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(MoviePicture::make(layout, 64, 36, pool));  // at the limit
    // Every plane lies inside the buffer, writable to its last row.
    const int planes = layout == Layout::Yuv420p8 ? 3 : 4;
    for (int p = 0; p < planes; ++p) {
      const int rows = layout == Layout::Yuv420p8 && p > 0 ? 18 : 36;
      std::fill_n(second->plane(p), size_t(second->stride(p)) * rows, uint8_t(0x5a));
    }
    EXPECT_TRUE(second->makeWritable());  // its own already: no copy, no buffer taken
    EXPECT_EQ(pool->buffersOut(), 2);
    first.reset();
    EXPECT_EQ(pool->buffersOut(), 1);
    EXPECT_TRUE(MoviePicture::make(layout, 64, 36, pool));  // made and let go at once
    EXPECT_EQ(pool->buffersMade(), 2);
    // A larger picture does not fit the pool's buffers.
    EXPECT_FALSE(MoviePicture::make(layout, 128, 72, pool));

    // The owner lets go of the pool first; the picture still holds its buffer, and gives it back
    // when it goes (checked by the sanitizers).
    const std::weak_ptr<FrameBufferPool> watch = pool;
    pool.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(second->plane(0)[0], 0x5a);
    second.reset();
    EXPECT_TRUE(watch.expired());
  }
}

TEST(FrameBufferPoolTest, AReaderTurnsPicturesIntoPoolBuffersAndFailsWhenNoneIsFree) {
  const MediaAssetPtr asset = MediaAsset::assetWithPath(mediafixtures::rotatedClip());
  ASSERT_TRUE(asset);
  const auto tracks = asset->tracksWithMediaType(MediaType::Video);
  ASSERT_FALSE(tracks.empty());
  const auto pool = FrameBufferPool::make(MoviePicture::bufferBytes(MoviePicture::Layout::Yuv420p8, 180, 320), 2);

  // One picture at a time: two buffers are enough for the whole clip, whatever its length.
  {
    MovieVideoReader reader(*tracks.front());
    reader.setPicturePool(pool);
    ASSERT_TRUE(reader.start());
    std::set<const uint8_t*> buffers;
    int pictures = 0;
    while (MoviePicturePtr picture = reader.next()) {
      EXPECT_EQ(picture->width(), 180);
      buffers.insert(picture->plane(0));
      ++pictures;
    }
    EXPECT_FALSE(reader.error().isError()) << reader.error().description.toStdString();
    EXPECT_EQ(pictures, 25);
    EXPECT_LE(buffers.size(), 2U);
    EXPECT_EQ(pool->buffersOut(), 0);
  }
  // Pictures kept: the third finds no free buffer and the reader says so.
  MovieVideoReader reader(*tracks.front());
  reader.setPicturePool(pool);
  ASSERT_TRUE(reader.start());
  MoviePicturePtr kept[2] = {reader.next(), reader.next()};
  ASSERT_TRUE(kept[0] && kept[1]);
  EXPECT_FALSE(reader.next());
  EXPECT_TRUE(reader.error().isError());
  EXPECT_EQ(pool->buffersOut(), 2);
}

}  // namespace
