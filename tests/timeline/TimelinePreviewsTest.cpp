// The previews of a caption boundary through the timeline manager over the small caption file and
// a player holding the 1080p file whose frames show their numbers: captions composited onto
// thumbnails, and the dual preview of a word seam in the caption layer.
#include "TimelineCaptionViewFixture.h"

#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionLayer.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/MediaPlayer.h"
#include "support/TestSupport.h"
#include "timeline/TimelineFrameImages.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

using testsupport::waitUntil;

// The open captions' side: the still image of a page is a red block in the frame's lower right
// quarter, at the pixel scale asked for.
class FakeOpenEngine : public OpenCaptionEngine {
 public:
  void appendCaptionPagesForWords(const std::vector<QBWordPtr>&, const QString&, std::vector<QBCaptionPagePtr>&) override {}
  QImage newImageForCaptionPage(const QBCaptionPagePtr& page, QSizeF frameSize, double pixelScale,
                                QRectF& blockRect) override {
    askedPage = page;
    askedSize = frameSize;
    askedScale = pixelScale;
    QImage image((frameSize * pixelScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(QRectF(image.width() / 2.0, image.height() / 2.0, image.width() / 2.0,
                                     image.height() / 2.0),
                              Qt::red);
    blockRect = QRectF(frameSize.width() / 2, 0, frameSize.width() / 2, frameSize.height() / 2);
    return image;
  }
  void setLayerHidden(bool hidden) override { layerHidden = hidden; }
  bool isLayerHidden() const override { return layerHidden; }

  QBCaptionPagePtr askedPage;
  QSizeF askedSize;
  double askedScale = 0;
  bool layerHidden = false;
};

class TimelinePreviews : public ::testing::Test, public CaptionViewFile {
 protected:
  TimelinePreviews() {
    state_.setPlayer(&player_);
    player_.replaceCurrentItemWithPlayerItem(MediaPlayerItem::playerItemWithAsset(asset_));
    captions_.setOpenLayoutEngine(&open_);
    // The captions view: 480 x 270 points at one pixel a point.
    layer()->setFrame(QRectF(0, 0, 480, 270));
    layer()->setContentsScale(1);
  }
  ~TimelinePreviews() override {
    settle();
    captions_.setOpenLayoutEngine(nullptr);
    state_.setPlayer(nullptr);
  }
  QBCaptionLayer* layer() { return captions_.captionLayer(); }
  TimelineFrameImages* images() { return timeline_.frameImages(); }
  bool settle() {
    return waitUntil([&] {
      return images()->thumbnailFramesPending().empty() && images()->dualPreviewFramesPending().empty();
    });
  }
  static QImage grey(QSize size = {356, 200}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 90, 90));
    return image;
  }
  // The rectangle of the pixels that differ from the plain grey picture.
  static QRect changedArea(const QImage& image) {
    QRect area;
    const QImage plain = grey(image.size()).convertToFormat(image.format());
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != plain.pixel(x, y)) area |= QRect(x, y, 1, 1);
      }
    }
    return area;
  }

  MediaAssetPtr asset_ = MediaAsset::assetWithPath(mediafixtures::colourFrames1080());
  MediaPlayer player_{nullptr, true};
  FakeOpenEngine open_;
};

TEST_F(TimelinePreviews, AClosedCaptionIsDrawnOverTheThumbnailWhereItsPositionPutsIt) {
  const QBCaptionPagePtr p1 = page(QStringLiteral("p1"));
  struct Case {
    const char* name;
    int32_t position;
    bool inTopHalf;
  };
  const Case cases[] = {
      {"bottom centre", QBCaptionPositionBottomCenter, false},
      {"top centre", QBCaptionPositionTopCenter, true},
  };
  for (const Case& c : cases) {
    p1->setPosition(c.position);
    const QImage composite = timeline_.compositeThumbnail(grey(), p1);
    ASSERT_EQ(composite.size(), QSize(356, 200)) << c.name;
    const QRect area = changedArea(composite);
    ASSERT_FALSE(area.isEmpty()) << c.name;
    EXPECT_EQ(area.bottom() < 100, c.inTopHalf) << c.name << " " << area.top() << "-" << area.bottom();
    EXPECT_EQ(area.top() >= 100, !c.inTopHalf) << c.name;
    // Centred across the picture, and no wider than it.
    EXPECT_NEAR(area.center().x(), 178, 3) << c.name;
    EXPECT_GT(area.left(), 0) << c.name;
  }
  // The layer over the video keeps its own page and mode.
  EXPECT_EQ(layer()->captionPage(), nullptr);
  EXPECT_EQ(layer()->displayMode(), QBCaptionLayerDisplayModePage);

  // Without an image or a page there is nothing to draw.
  EXPECT_TRUE(timeline_.compositeThumbnail(QImage(), p1).isNull());
  EXPECT_EQ(timeline_.compositeThumbnail(grey(), nullptr), grey());
}

TEST_F(TimelinePreviews, AnOpenCaptionIsItsStillImageOverTheWholeThumbnail) {
  state_.currentFile()->setCaptionType(QStringLiteral("open"));
  const QBCaptionPagePtr p1 = page(QStringLiteral("p1"));
  const QImage composite = timeline_.compositeThumbnail(grey(), p1);
  EXPECT_EQ(open_.askedPage, p1);
  EXPECT_EQ(open_.askedSize, QSizeF(356, 200));
  EXPECT_EQ(open_.askedScale, 2.0);
  // The still image is drawn at the thumbnail's size: its red quarter covers the lower right.
  EXPECT_EQ(changedArea(composite), QRect(178, 100, 178, 100));
  EXPECT_EQ(QColor(composite.pixel(300, 170)), QColor(Qt::red));
}

// A seam drag waits for the two frames of its preview, then turns the layer to the dual preview;
// frames the drag has moved past are stored, not shown; stored frames go in at once.
TEST_F(TimelinePreviews, TheDualPreviewShowsTheSeamsFramesOnceBothAreStored) {
  layer()->setTopPreviewCaptionPage(page(QStringLiteral("p1")));
  layer()->setBottomPreviewCaptionPage(page(QStringLiteral("p2")));
  timeline_.setDualPreviewActivationPending(true);
  timeline_.requestDualPreviewTopFrame(59, 60);
  EXPECT_EQ(layer()->displayMode(), QBCaptionLayerDisplayModePage);
  ASSERT_TRUE(waitUntil([&] { return layer()->displayMode() == QBCaptionLayerDisplayModeDualPreview; }));
  EXPECT_FALSE(timeline_.dualPreviewActivationPending());
  EXPECT_FALSE(layer()->isHidden());
  EXPECT_TRUE(open_.layerHidden);
  EXPECT_EQ(mediafixtures::colourFrameNumber(layer()->topPreviewImage()), 59);
  EXPECT_EQ(mediafixtures::colourFrameNumber(layer()->bottomPreviewImage()), 60);
  // The frames are as large as the captions view in pixels.
  EXPECT_EQ(layer()->topPreviewImage().size(), QSize(480, 270));
  layer()->display();
  EXPECT_EQ(layer()->contents().size(), QSize(480, 270));
  EXPECT_FALSE(layer()->topPreviewCaptionBlockRect().isNull());
  EXPECT_FALSE(layer()->bottomPreviewCaptionBlockRect().isNull());

  // The drag reaches 39 | 40 and comes back to the seam before they arrive: they are stored for
  // later, the seam's frames stay.
  timeline_.requestDualPreviewTopFrame(39, 40);
  timeline_.requestDualPreviewTopFrame(59, 60);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(images()->dualPreviewCache().contains(39));
  EXPECT_TRUE(images()->dualPreviewCache().contains(40));
  EXPECT_EQ(mediafixtures::colourFrameNumber(layer()->topPreviewImage()), 59);
  EXPECT_EQ(mediafixtures::colourFrameNumber(layer()->bottomPreviewImage()), 60);

  // Stored frames show without asking for anything.
  layer()->display();
  timeline_.requestDualPreviewTopFrame(39, 40);
  EXPECT_TRUE(images()->dualPreviewFramesPending().empty());
  EXPECT_EQ(mediafixtures::colourFrameNumber(layer()->topPreviewImage()), 39);
  EXPECT_EQ(mediafixtures::colourFrameNumber(layer()->bottomPreviewImage()), 40);
  EXPECT_TRUE(layer()->needsDisplay());
}

// Resting on a seam fetches the frames the drag will want, so a drag from there shows its preview
// at once.
TEST_F(TimelinePreviews, AWarmedSeamShowsItsPreviewWithoutWaiting) {
  placeAt(1000);
  const QBCaptionPagePtr left = page(QStringLiteral("p1"));
  const QBCaptionPagePtr right = page(QStringLiteral("p2"));
  timeline_.warmDualPreviewForSeamLeftPage(left, right);
  ASSERT_TRUE(settle());
  // The seam as it stands and both sides of each split a word either way (p1 has two words).
  EXPECT_TRUE(images()->dualPreviewCache().contains(59));
  EXPECT_TRUE(images()->dualPreviewCache().contains(60));
  EXPECT_GE(images()->dualPreviewCache().count(), 6u);

  timeline_.setDualPreviewActivationPending(true);
  timeline_.requestDualPreviewTopFrame(left->endFrame() - 1, right->startFrame());
  timeline_.maybeActivatePendingDualPreview();
  EXPECT_EQ(layer()->displayMode(), QBCaptionLayerDisplayModeDualPreview);
  EXPECT_TRUE(images()->dualPreviewFramesPending().empty());

  // Activation waits only while a drag asks for it.
  layer()->setDisplayMode(QBCaptionLayerDisplayModePage);
  timeline_.maybeActivatePendingDualPreview();
  EXPECT_EQ(layer()->displayMode(), QBCaptionLayerDisplayModePage);
}

}  // namespace
