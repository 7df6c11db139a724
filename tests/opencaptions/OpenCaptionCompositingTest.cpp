// Composing the picture of a bake: refusals, draw groups, colours by state, shading, pills and
// shadows, and the destination scale.
#include <gtest/gtest.h>

#include "OpenCaptionRenderFixture.h"
#include "opencaptions/OpenCaptionPixels.h"
#include "opencaptions/QBOpenCaptionRenderer.h"

#include <array>
#include <functional>
#include <random>

using R = QBOpenCaptionRenderer;
using namespace openrender;
using openCaptionPixels::cropped;

namespace {

constexpr double F = 50;
const QSizeF kFrame(640, 360);

// Two lines: inks 0 and 1 on the first, ink 2 on the second; word pills 4 px around each ink.
QBOpenCaptionPageBake twoLines() {
  return bakeOf(kFrame, F,
                {{solidInk("a", 0, QRectF(100, 200, 60, 40)), solidInk("b", 0, QRectF(180, 200, 100, 40))},
                 {solidInk("c", 1, QRectF(120, 140, 80, 40))}},
                4);
}

QBOpenCaptionImage compose(const QBOpenCaptionPageBake& bake, const QBOpenCaptionFrameState& state,
                           const QBOpenCaptionTemplate& style, QSizeF destination = kFrame) {
  return R::imageForBake(&bake, &state, &style, destination);
}

// The frame's pixels with an alpha of at least `threshold`, as a rectangle (y up).
QRect drawnRect(const QBOpenCaptionImage& picture, int threshold = 1) {
  QRect r;
  for (int y = picture.extent().top(); y <= picture.extent().bottom(); ++y)
    for (int x = picture.extent().left(); x <= picture.extent().right(); ++x)
      if (qAlpha(pixelAt(picture, x, y)) >= threshold) r = r.united(QRect(x, y, 1, 1));
  return r;
}

}  // namespace

TEST(OpenCaptionCompositing, RefusesInconsistentInputs) {
  const QBOpenCaptionPageBake bake = twoLines();
  const QBOpenCaptionTemplate style = neutralStyle();
  const QBOpenCaptionFrameState rest = restState(bake);
  ASSERT_FALSE(compose(bake, rest, style).isNull());

  QBOpenCaptionFrameState shortList = rest;
  shortList.inkOpacities.pop_back();
  QBOpenCaptionFrameState hidden = rest;
  std::fill(hidden.inkOpacities.begin(), hidden.inkOpacities.end(), 0.0);
  QBOpenCaptionPageBake noInks = bake;
  noInks.inks.clear();
  QBOpenCaptionPageBake noFrame = bake;
  noFrame.frameSize = QSizeF(0, 360);
  struct Case {
    const char* name;
    const QBOpenCaptionPageBake* bake;
    const QBOpenCaptionFrameState* state;
    const QBOpenCaptionTemplate* style;
    QSizeF destination;
  } cases[] = {
      {"no bake", nullptr, &rest, &style, kFrame},
      {"no state", &bake, nullptr, &style, kFrame},
      {"no template", &bake, &rest, nullptr, kFrame},
      {"no inks", &noInks, &rest, &style, kFrame},
      {"an empty frame", &noFrame, &rest, &style, kFrame},
      {"an empty destination", &bake, &rest, &style, QSizeF(640, 0)},
      {"a list one entry short", &bake, &shortList, &style, kFrame},
      {"a fully hidden state", &bake, &hidden, &style, kFrame},
  };
  for (const Case& c : cases) EXPECT_TRUE(R::imageForBake(c.bake, c.state, c.style, c.destination).isNull()) << c.name;
}

TEST(OpenCaptionCompositing, GroupsFollowTheFinerUnitAndTheirFirstInksOpacity) {
  const QBOpenCaptionPageBake bake = twoLines();
  struct Case {
    const char* name;
    int64_t showUnit;
    int64_t hideUnit;
    std::vector<double> opacities;
    std::vector<int> expectedAlphas;  // at the middle of inks 0, 1, 2
  } cases[] = {
      {"words: each ink its own opacity", 2, 0, {0.5, 1, 0.2}, {128, 255, 51}},
      {"lines: the first ink leads", 1, 2, {0.5, 1, 1}, {128, 128, 255}},
      {"a line whose first ink is hidden is skipped", 1, 1, {0, 1, 1}, {0, 0, 255}},
      {"caption: ink 0 leads", 2, 2, {0.4, 0, 1}, {102, 102, 102}},
  };
  const QPoint middles[] = {{130, 220}, {230, 220}, {160, 160}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBOpenCaptionTemplate style = neutralStyle();
    style.setShowUnit(c.showUnit);
    style.setHideUnit(c.hideUnit);
    QBOpenCaptionFrameState state = restState(bake);
    state.inkOpacities = c.opacities;
    const QBOpenCaptionImage picture = compose(bake, state, style);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(qAlpha(pixelAt(picture, middles[i].x(), middles[i].y())), c.expectedAlphas[i], 1) << i;
  }
  // An unknown unit makes no groups and no picture.
  QBOpenCaptionTemplate odd = neutralStyle();
  odd.setShowUnit(7);
  odd.setHideUnit(9);
  EXPECT_TRUE(compose(bake, restState(bake), odd).isNull());
}

TEST(OpenCaptionCompositing, InactiveInksDimOnlyWithAllFourColoursLinked) {
  const QBOpenCaptionPageBake bake = twoLines();
  const QBColor red{1, 0, 0, 1};
  struct Case {
    const char* name;
    std::function<void(QBOpenCaptionTemplate&)> unlink;
    QRgb inactivePixel;
  } cases[] = {
      {"all linked: dimmed", [](QBOpenCaptionTemplate&) {}, qRgba(128, 128, 128, 128)},
      {"a face colour: that colour at full opacity",
       [red](QBOpenCaptionTemplate& t) {
         t.setInactiveFaceLinked(false);
         t.setInactiveFaceColor(red);
       },
       qRgba(255, 0, 0, 255)},
      {"only the border unlinked: not dimmed, the normal face",
       [](QBOpenCaptionTemplate& t) { t.setInactiveBackgroundBorderLinked(false); }, qRgba(255, 255, 255, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBOpenCaptionTemplate style = neutralStyle();
    style.setHighlightingType(QBOpenCaptionHighlightingTypeWord);
    style.setInactiveOpacity(0.5);
    c.unlink(style);
    QBOpenCaptionFrameState state = restState(bake);
    state.inkActivations[1] = 0;
    const QBOpenCaptionImage picture = compose(bake, state, style);
    EXPECT_EQ(pixelAt(picture, 230, 220), c.inactivePixel);
    EXPECT_EQ(pixelAt(picture, 130, 220), qRgba(255, 255, 255, 255));  // the active word
  }
  // Without highlighting no ink is ever inactive.
  QBOpenCaptionTemplate plain = neutralStyle();
  QBOpenCaptionFrameState state = restState(bake);
  state.inkActivations[1] = 0;
  EXPECT_EQ(pixelAt(compose(bake, state, plain), 230, 220), qRgba(255, 255, 255, 255));
}

TEST(OpenCaptionCompositing, DarkenBottomKeepsTheTopWhiteAndDarkensTheBottomRow) {
  const QBOpenCaptionPageBake bake = bakeOf(kFrame, F, {{solidInk("a", 0, QRectF(100, 100, 40, 100))}});
  QBOpenCaptionTemplate style = neutralStyle();
  style.setFaceShading(QBOpenCaptionShadingDarkenBottom);
  const QBOpenCaptionImage picture = compose(bake, restState(bake), style);
  for (int y = 160; y < 200; ++y) EXPECT_EQ(pixelAt(picture, 120, y), qRgba(255, 255, 255, 255)) << y;
  const QRgb bottom = pixelAt(picture, 120, 100);
  EXPECT_NEAR(qRed(bottom), 0.7 * 255, 2);
  EXPECT_EQ(qAlpha(bottom), 255);
  // Highlight Top starts at the end colour on top and reaches the colour at the bottom.
  style.setFaceColor({0.5, 0.5, 0.5, 1});
  style.setFaceShading(QBOpenCaptionShadingHighlightTop);
  const QBOpenCaptionImage lit = compose(bake, restState(bake), style);
  EXPECT_NEAR(qRed(pixelAt(lit, 120, 199)), 0.8 * 255, 2);
  EXPECT_NEAR(qRed(pixelAt(lit, 120, 100)), 0.5 * 255, 2);
}

TEST(OpenCaptionCompositing, ShadowsByTypeDirectionAndSize) {
  // One 40 × 40 ink at F 50: a shadow of size 0.1 reaches 5 px.
  const QBOpenCaptionPageBake bake = bakeOf(kFrame, F, {{solidInk("a", 0, QRectF(100, 100, 40, 40))}});
  struct Case {
    const char* name;
    int64_t type;
    double direction;
    double softness;
    QRect drawn;
  } cases[] = {
      {"drop, up", QBOpenCaptionShadowTypeDrop, 0, 0, QRect(100, 100, 40, 45)},
      {"drop, right", QBOpenCaptionShadowTypeDrop, 90, 0, QRect(100, 100, 45, 40)},
      {"block, down and right: the ink and its moved copy", QBOpenCaptionShadowTypeBlock, 135, 0,
       QRect(100, 96, 44, 44)},
      {"block ignores softness", QBOpenCaptionShadowTypeBlock, 180, 0.2, QRect(100, 95, 40, 45)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBOpenCaptionTemplate style = neutralStyle();
    style.setShadowType(c.type);
    style.setShadowSize(0.1);
    style.setShadowSoftness(c.softness);
    style.setShadowDirection(c.direction);
    style.setShadowColor({0, 0, 0, 1});
    EXPECT_EQ(drawnRect(compose(bake, restState(bake), style)), c.drawn);
  }
  // The block fills the path between: a pixel half way along it is fully dark.
  QBOpenCaptionTemplate block = neutralStyle();
  block.setShadowType(QBOpenCaptionShadowTypeBlock);
  block.setShadowSize(0.1);
  block.setShadowDirection(90);
  block.setShadowColor({0, 0, 0, 1});
  EXPECT_EQ(pixelAt(compose(bake, restState(bake), block), 142, 120), qRgba(0, 0, 0, 255));
}

TEST(OpenCaptionCompositing, TranslucentPillsHideTheirOwnShadow) {
  const QBOpenCaptionPageBake bake = bakeOf(kFrame, F, {{solidInk("a", 0, QRectF(100, 100, 40, 40))}}, 10);
  QBOpenCaptionTemplate style = neutralStyle();
  style.setBackgroundType(QBOpenCaptionBackgroundTypeWord);
  style.setBackgroundColor({1, 1, 1, 0.5});
  style.setBackgroundShadowType(QBOpenCaptionShadowTypeDrop);
  style.setBackgroundShadowSize(0.2);
  style.setBackgroundShadowDirection(90);
  style.setBackgroundShadowColor({0, 0, 0, 1});
  style.setFaceColor({0, 0, 1, 1});
  const QBOpenCaptionImage picture = compose(bake, restState(bake), style);
  // Inside the pill but off the text: the half-white pill alone; the shadow shows only beyond it
  // (the pill spans x 90...150, the shadow 100...160), at the caster's half density.
  EXPECT_EQ(pixelAt(picture, 145, 95), qRgba(128, 128, 128, 128));
  EXPECT_EQ(pixelAt(picture, 155, 95), qRgba(0, 0, 0, 128));
  EXPECT_EQ(pixelAt(picture, 120, 120), qRgba(0, 0, 255, 255));
}

TEST(OpenCaptionCompositing, PillsByBackgroundType) {
  const QBOpenCaptionPageBake bake = twoLines();
  struct Case {
    const char* name;
    int64_t type;
    QRect drawn;
  } cases[] = {
      {"word pills", QBOpenCaptionBackgroundTypeWord, QRect(96, 136, 188, 108)},
      {"line pills", QBOpenCaptionBackgroundTypeLine, QRect(96, 136, 188, 108)},
      {"one caption block", QBOpenCaptionBackgroundTypeCaption, QRect(96, 136, 188, 108)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBOpenCaptionTemplate style = neutralStyle();
    style.setBackgroundType(c.type);
    style.setBackgroundColor({0, 0, 0, 1});
    const QBOpenCaptionImage picture = compose(bake, restState(bake), style);
    EXPECT_EQ(drawnRect(picture), c.drawn);
    // Between the two words of line 0 only word pills leave a gap (x 164...176).
    const bool gap = c.type == QBOpenCaptionBackgroundTypeWord;
    EXPECT_EQ(qAlpha(pixelAt(picture, 170, 220)), gap ? 0 : 255);
    // Between the lines (y 184...196 lies between both line pills) only the caption block is solid.
    EXPECT_EQ(qAlpha(pixelAt(picture, 150, 189)), c.type == QBOpenCaptionBackgroundTypeCaption ? 255 : 0);
  }
  // Emphasised words change a word pill's colour, never a line pill's.
  QBOpenCaptionFrameState emphasised = restState(bake);
  emphasised.inkEmphasized[0] = 1;
  for (int64_t type : {QBOpenCaptionBackgroundTypeWord, QBOpenCaptionBackgroundTypeLine}) {
    QBOpenCaptionTemplate style = neutralStyle();
    style.setBackgroundType(type);
    style.setBackgroundColor({0, 0, 0, 1});
    style.setEmphasisBackgroundLinked(false);
    style.setEmphasisBackgroundColor({1, 0, 0, 1});
    const QRgb pill = pixelAt(compose(bake, emphasised, style), 98, 220);
    EXPECT_EQ(pill, type == QBOpenCaptionBackgroundTypeWord ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 0, 255)) << type;
  }
}

TEST(OpenCaptionCompositing, DestinationScalesAboutTheOriginByTheSmallerRatio) {
  // The second ink hangs 20 px over the frame's right edge.
  const QBOpenCaptionPageBake bake = bakeOf(
      kFrame, F, {{solidInk("a", 0, QRectF(100, 100, 40, 40)), solidInk("b", 0, QRectF(620, 300, 40, 40))}});
  const QBOpenCaptionTemplate style = neutralStyle();
  struct Case {
    QSizeF destination;
    int scale;  // in halves
    QRect first;
    QRect second;
  } cases[] = {
      {kFrame, 2, QRect(100, 100, 40, 40), QRect(620, 300, 20, 40)},
      {QSizeF(1280, 720), 4, QRect(200, 200, 80, 80), QRect(1240, 600, 40, 80)},
      // The smaller ratio, 1; the destination is cut, not the bake's frame.
      {QSizeF(1280, 360), 2, QRect(100, 100, 40, 40), QRect(620, 300, 40, 40)},
      {QSizeF(320, 200), 1, QRect(50, 50, 20, 20), QRect(310, 150, 10, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.destination.width() << "x" << c.destination.height());
    const QBOpenCaptionImage picture = compose(bake, restState(bake), style, c.destination);
    // Resampled edges are partly covered: count pixels at least half covered.
    const int half = 160 * c.scale;
    EXPECT_EQ(drawnRect(cropped(picture, QRect(0, 0, half, 4000)), 128), c.first);
    EXPECT_EQ(drawnRect(cropped(picture, QRect(half, 0, 4000, 4000)), 128), c.second);
    EXPECT_TRUE(QRect(QPoint(0, 0), c.destination.toSize()).contains(picture.extent()));
  }
}

TEST(OpenCaptionCompositing, PicturesLandInTopDownFramesFlipped) {
  // A 4 × 3 picture whose bottom-left pixel sits at (10, 20), y up, in a 100 × 50 frame: its top
  // row is frame row 50 - 20 - 3 = 27.
  QImage pixels(4, 3, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(qRgba(0, 0, 128, 128));
  pixels.setPixel(0, 0, qRgba(255, 0, 0, 255));  // its top-left pixel
  struct Case {
    QPoint origin;
    QPoint topLeftInFrame;  // where the red pixel lands; (-1, -1) when cut off
    int drawn;              // pixels of the picture inside the frame
  } cases[] = {
      {{10, 20}, {10, 27}, 12},
      {{-2, 20}, {-1, -1}, 6},   // half cut at the left edge
      {{98, 48}, {-1, -1}, 4},   // the top row and the right half are cut: 2 × 2 stay
      {{200, 20}, {-1, -1}, 0},  // wholly outside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.origin.x() << "," << c.origin.y());
    const QBOpenCaptionImage picture{pixels, c.origin};
    // Over a white frame, half-covered pixels blend source-over.
    QImage frame(100, 50, QImage::Format_ARGB32_Premultiplied);
    frame.fill(qRgba(255, 255, 255, 255));
    picture.drawOnto(frame);
    const QImage alone = picture.toFrame(QSize(100, 50));
    int drawn = 0;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 100; ++x) drawn += qAlpha(alone.pixel(x, y)) > 0;
    EXPECT_EQ(drawn, c.drawn);
    if (c.topLeftInFrame.x() >= 0) {
      EXPECT_EQ(alone.pixel(c.topLeftInFrame), qRgba(255, 0, 0, 255));
      EXPECT_EQ(frame.pixel(c.topLeftInFrame), qRgba(255, 0, 0, 255));
      // Next to it: the translucent blue over white.
      EXPECT_EQ(frame.pixel(c.topLeftInFrame + QPoint(1, 0)), qRgba(127, 127, 255, 255));
    }
  }
}

TEST(OpenCaptionCompositing, LayingOverRoundsEachChannelOfEveryPixel) {
  // Rows of premultiplied pixels of every kind (clear, opaque, partly covered) laid over others,
  // wider than a few pixels and not a multiple of four, against s + d (255 − source alpha) / 255.
  std::mt19937 random(49);
  const auto pixel = [&random]() -> QRgb {
    const int a = std::array{0, 255, int(random() % 256)}[random() % 3];
    const auto channel = [&] { return a ? int(random() % uint32_t(a + 1)) : 0; };
    return qRgba(channel(), channel(), channel(), a);
  };
  QImage top(37, 3, QImage::Format_ARGB32_Premultiplied);
  QImage bottom(37, 3, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 37; ++x) top.setPixel(x, y, pixel()), bottom.setPixel(x, y, pixel());
  const QBOpenCaptionImage laid = openCaptionPixels::over({top, QPoint(5, 5)}, {bottom, QPoint(5, 5)});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 37; ++x) {
      const QRgb s = top.pixel(x, y), d = bottom.pixel(x, y);
      const auto expected = [&](int sc, int dc) { return sc + int(std::lround(dc * (255 - qAlpha(s)) / 255.0)); };
      const QRgb got = laid.image.pixel(x, y);
      ASSERT_EQ(got, qRgba(expected(qRed(s), qRed(d)), expected(qGreen(s), qGreen(d)), expected(qBlue(s), qBlue(d)),
                           expected(qAlpha(s), qAlpha(d))))
          << x << ", " << y;
    }
}
