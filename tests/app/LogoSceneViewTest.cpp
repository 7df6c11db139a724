#include "account/QBLogoSceneView.h"

#include "platform/system/MainQueue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// The logo view alone at the window's sign-in size, on the virtual clock.
struct LogoView {
  VirtualClock clock{1'000'000};
  QBLogoSceneView view;
  LogoView() {
    view.resize(1440, 900);
    view.setBrandColor(QColor(94, 92, 230));
    view.show();
    clock.advance(0);  // the preparation
  }
  // Where the landed middle block sits, left of and just above the view's centre.
  QColor middleBlockPixel() {
    view.repaint();
    return view.grab().toImage().pixelColor(680, 444);
  }
};

}  // namespace

TEST(LogoSceneView, FliesInRevealedByItsFirstFrameAndRepaintsOnlyWhileMoving) {
  LogoView v;
  const QColor grey = Appearance::grey(window::grey::kLogIn);
  EXPECT_TRUE(v.view.scene().isPrepared());
  EXPECT_FALSE(v.view.isRepainting());
  int completions = 0;
  v.view.flyInWithCompletion([&] { ++completions; });
  v.clock.advance(300);
  ASSERT_EQ(v.view.scene().state(), logo::StateFlying);
  EXPECT_TRUE(v.view.isRepainting());
  // Hidden until a frame of the flight has been painted and reported.
  EXPECT_EQ(v.middleBlockPixel(), grey);
  EXPECT_DOUBLE_EQ(v.view.scene().alpha(), 0);
  v.clock.advance(0);
  EXPECT_DOUBLE_EQ(v.view.scene().alpha(), 1);

  v.clock.advance(800);
  EXPECT_FALSE(testsupport::saveScreenshot(&v.view, QStringLiteral("logo_mid_flight")).isEmpty());
  v.clock.advance(700);
  EXPECT_EQ(completions, 1);
  EXPECT_NE(v.middleBlockPixel(), grey);
  EXPECT_FALSE(testsupport::saveScreenshot(&v.view, QStringLiteral("logo_landed")).isEmpty());
  // The sheen still turns, so it repaints while shown, and not while hidden.
  EXPECT_TRUE(v.view.isRepainting());
  v.view.hide();
  EXPECT_FALSE(v.view.isRepainting());
  v.view.show();
  EXPECT_TRUE(v.view.isRepainting());

  v.view.resetToStart();
  EXPECT_FALSE(v.view.isRepainting());
  EXPECT_EQ(v.middleBlockPixel(), grey);
}
