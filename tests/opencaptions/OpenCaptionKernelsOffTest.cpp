// With the drawing kernels switched off: each logs its line once for the whole process, and
// pictures are drawn complete with the fallbacks. Its own program, since the lines are logged
// once per process.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "OpenCaptionRenderFixture.h"
#include "opencaptions/QBOpenCaptionKernels.h"
#include "opencaptions/QBOpenCaptionRenderer.h"

using R = QBOpenCaptionRenderer;
using namespace openrender;

namespace {

constexpr double F = 50;

// One ink inside a word pill 10 px around it, the pill's corners rounded by 10 px.
QBOpenCaptionPageBake pillBake() {
  return bakeOf(QSizeF(640, 360), F, {{solidInk("a", 0, QRectF(100, 100, 60, 40))}}, 10);
}

QBOpenCaptionTemplate pillStyle(int64_t shading) {
  QBOpenCaptionTemplate style = neutralStyle();
  style.setBackgroundType(QBOpenCaptionBackgroundTypeWord);
  style.setBackgroundColor({0.2, 0.4, 0.8, 1});
  style.setBackgroundShading(shading);
  style.setBackgroundCornerRadius(0.2);
  style.setBackgroundBorderWidth(0.1);
  style.setBackgroundBorderColor({1, 0, 0, 1});
  return style;
}

QBOpenCaptionImage compose(const QBOpenCaptionPageBake& bake, const QBOpenCaptionTemplate& style) {
  const QBOpenCaptionFrameState state = restState(bake);
  return R::imageForBake(&bake, &state, &style, bake.frameSize);
}

class KernelsOff : public ::testing::Test {
 protected:
  void SetUp() override { openCaptionKernels::setAvailable(false); }
  void TearDown() override { openCaptionKernels::setAvailable(true); }
};

}  // namespace

TEST_F(KernelsOff, EachKernelLogsItsLineOnceAndPicturesStayComplete) {
  testsupport::LogCapture log;
  QBOpenCaptionTemplate style = pillStyle(QBOpenCaptionShadingFlat);
  style.setShadowType(QBOpenCaptionShadowTypeBlock);
  style.setShadowSize(0.1);
  style.setShadowColor({0, 0, 0, 1});
  style.setShowSoft(0.2);
  const QBOpenCaptionPageBake bake = pillBake();
  QBOpenCaptionFrameState state = restState(bake);
  state.inkShowProgress[0] = 0.2;
  for (int frame = 0; frame < 3; ++frame) ASSERT_FALSE(R::imageForBake(&bake, &state, &style, bake.frameSize).isNull());

  const QString lines[] = {
      QString::fromUtf8("open caption pill: kernel unavailable (kernels switched off) — drawing the fill without a border"),
      QString::fromUtf8(
          "open caption line blur: kernel unavailable (kernels switched off) — using Core Image's blur filters"),
      QString::fromUtf8("open caption block shadow: kernel unavailable (kernels switched off) — drawing Drop instead"),
  };
  for (const QString& line : lines) EXPECT_EQ(log.lines.count(line), 1) << line.toStdString();
  EXPECT_EQ(log.lines.size(), 3);
}

TEST_F(KernelsOff, PillsAreRoundedWithoutBorderOrShading) {
  const QBOpenCaptionPageBake bake = pillBake();
  struct Case {
    const char* name;
    int64_t shading;
    QBColor flat;
  } cases[] = {
      {"flat", QBOpenCaptionShadingFlat, {0.2, 0.4, 0.8, 1}},
      // Highlight Top draws its first colour, the lightened end colour.
      {"highlight top", QBOpenCaptionShadingHighlightTop, {0.85, 0.9, 1, 1}},
      {"darken bottom", QBOpenCaptionShadingDarkenBottom, {0.2, 0.4, 0.8, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QBOpenCaptionImage picture = compose(bake, pillStyle(c.shading));
    // One colour from top to bottom (the pill spans 90...170 by 90...150, the ink 100...160 by
    // 100...140).
    for (QPoint at : {QPoint(130, 92), QPoint(95, 120), QPoint(130, 147)}) {
      const QRgb p = pixelAt(picture, at.x(), at.y());
      EXPECT_NEAR(qRed(p), c.flat.red * 255, 2) << at.y();
      EXPECT_NEAR(qGreen(p), c.flat.green * 255, 2) << at.y();
      EXPECT_NEAR(qBlue(p), c.flat.blue * 255, 2) << at.y();
    }
    // No border ring beyond the pill, and its corners are cut.
    EXPECT_EQ(qAlpha(pixelAt(picture, 88, 120)), 0);
    EXPECT_EQ(qAlpha(pixelAt(picture, 90, 90)), 0);
    EXPECT_EQ(qAlpha(pixelAt(picture, 100, 90)), 255);
  }
  // With the kernels the same pill has its red border.
  openCaptionKernels::setAvailable(true);
  const QRgb border = pixelAt(compose(bake, pillStyle(QBOpenCaptionShadingFlat)), 87, 120);
  EXPECT_EQ(border, qRgba(255, 0, 0, 255));
}

TEST_F(KernelsOff, BlockShadowsBecomeDropShadows) {
  // A bar 4 px wide with a shadow 10 px to its right: the block fills the path it sweeps, a drop
  // shadow is only the bar moved, leaving a clear gap from x 104 to 110.
  const QBOpenCaptionPageBake bar = bakeOf(QSizeF(640, 360), F, {{solidInk("a", 0, QRectF(100, 100, 4, 40))}});
  QBOpenCaptionTemplate style = neutralStyle();
  style.setShadowType(QBOpenCaptionShadowTypeBlock);
  style.setShadowSize(0.2);
  style.setShadowDirection(90);
  style.setShadowColor({0, 0, 0, 1});
  const QBOpenCaptionImage off = compose(bar, style);
  EXPECT_EQ(off.extent(), QRect(100, 100, 14, 40));
  EXPECT_EQ(qAlpha(pixelAt(off, 107, 120)), 0);
  EXPECT_EQ(pixelAt(off, 112, 120), qRgba(0, 0, 0, 255));
  openCaptionKernels::setAvailable(true);
  const QBOpenCaptionImage on = compose(bar, style);
  EXPECT_EQ(on.extent(), QRect(100, 100, 14, 40));
  EXPECT_EQ(pixelAt(on, 107, 120), qRgba(0, 0, 0, 255));
}
