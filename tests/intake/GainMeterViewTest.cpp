// The gain meter as a widget on the virtual clock: the user's gain changes and the actions they
// send, the knob's delayed show and fades, and the level bar's repaints.
#include "intake/ui/QBAudioGainMeterView.h"
#include "platform/system/MainQueue.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class GainMeter : public ::testing::Test {
 protected:
  void SetUp() override {
    // 224 points: the track runs from 12 to 212, 200 points for 24 dB.
    meter.resize(224, 30);
    QObject::connect(&meter, &QBAudioGainMeterView::gainChanged, [this](bool final) {
      actions.append(final ? QStringLiteral("final %1").arg(meter.gainDb()) : QString::number(meter.gainDb()));
    });
  }

  void press(double x) { QTest::mousePress(&meter, Qt::LeftButton, {}, QPoint(int(x), 15)); }
  void release(double x) { QTest::mouseRelease(&meter, Qt::LeftButton, {}, QPoint(int(x), 15)); }
  void move(double x) {
    QMouseEvent event(QEvent::MouseMove, QPointF(x, 15), meter.mapToGlobal(QPointF(x, 15)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&meter, &event);
  }
  void doubleClick(double x) {
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(x, 15), meter.mapToGlobal(QPointF(x, 15)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&meter, &event);
  }
  void enter() {
    QEnterEvent event(QPointF(100, 15), QPointF(100, 15), meter.mapToGlobal(QPointF(100, 15)));
    QApplication::sendEvent(&meter, &event);
  }
  void leave() {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&meter, &event);
  }

  VirtualClock clock{1'000'000};
  QBAudioGainMeterView meter;
  QStringList actions;
};

TEST_F(GainMeter, StoredGainIsClampedAndSendsNothing) {
  meter.setGainDb(20);
  EXPECT_EQ(meter.gainDb(), 12);
  meter.setGainDb(-15);
  EXPECT_EQ(meter.gainDb(), -12);
  EXPECT_TRUE(actions.isEmpty());
}

TEST_F(GainMeter, ClicksSetTheGainOfTheirPositionAndEveryReleaseSendsTheFinalAction) {
  struct Case {
    const char* name;
    double x;
    QStringList expected;
  };
  const Case cases[] = {
      {"left of the track", 3, {"-12", "final -12"}},
      {"right of the track", 221, {"12", "final 12"}},
      {"the middle, from +12", 112, {"0", "final 0"}},
      {"the middle again: nothing changes but the release", 112, {"final 0"}},
  };
  for (const Case& c : cases) {
    actions.clear();
    press(c.x);
    release(c.x);
    EXPECT_EQ(actions, c.expected) << c.name;
  }
}

TEST_F(GainMeter, DoubleClickResetsAndATripleClickActsLikeOne) {
  meter.setGainDb(7);
  // Qt's sequence for a double click: press, release, double click, release.
  press(200);
  release(200);
  doubleClick(200);
  release(200);
  EXPECT_EQ(meter.gainDb(), 0);
  EXPECT_EQ(actions, (QStringList{"11", "final 11", "0", "final 0"}));
  // The third click arrives as a plain press: the gain of its position.
  actions.clear();
  press(200);
  release(200);
  EXPECT_EQ(meter.gainDb(), 11);
  EXPECT_EQ(actions, (QStringList{"11", "final 11"}));
}

TEST_F(GainMeter, ADragAcrossSendsOneActionPerWholeDbAndOneAtRelease) {
  press(0);
  for (int x = 0; x <= 224; ++x) move(x);
  release(224);
  QStringList expected;
  for (int db = -12; db <= 12; ++db) expected << QString::number(db);
  expected << "final 12";
  EXPECT_EQ(actions, expected);
}

TEST_F(GainMeter, KnobShowsAfterTheHoverDelayAndFadesIn02Seconds) {
  enter();
  clock.advance(99);
  EXPECT_EQ(meter.knobAlphaTarget(), 0);
  clock.advance(1);
  EXPECT_EQ(meter.knobAlphaTarget(), 1);
  clock.advance(150);
  EXPECT_GT(meter.knobAlpha(), 0.5);
  EXPECT_LT(meter.knobAlpha(), 1);
  clock.advance(70);
  EXPECT_EQ(meter.knobAlpha(), 1);
  EXPECT_EQ(clock.pendingCount(), 0);  // the fade's timer stopped
  leave();
  clock.advance(250);
  EXPECT_EQ(meter.knobAlpha(), 0);

  // Leaving before the delay: the knob never shows.
  enter();
  clock.advance(50);
  leave();
  clock.advance(500);
  EXPECT_EQ(meter.knobAlpha(), 0);
}

TEST_F(GainMeter, PressShowsTheKnobAndAReleaseOutsideHidesIt) {
  press(112);
  clock.advance(250);
  EXPECT_EQ(meter.knobAlpha(), 1);
  release(112);
  clock.advance(250);
  EXPECT_EQ(meter.knobAlpha(), 1);  // released inside: stays
  press(112);
  move(400);
  release(400);
  clock.advance(250);
  EXPECT_EQ(meter.knobAlpha(), 0);
}

TEST_F(GainMeter, LevelRepaintsOnlyWhenItChanges) {
  meter.updateWithOutputPeak(1.0f);
  EXPECT_EQ(meter.displayedLevelDb(), 0);
  const int repaints = meter.repaintRequests();
  // The same level again: nothing to redraw.
  meter.updateWithOutputPeak(1.0f);
  EXPECT_EQ(meter.repaintRequests(), repaints);
  // 0.5 s of silence later the bar has fallen 12 dB.
  clock.advance(500);
  meter.updateWithOutputPeak(0.0f);
  EXPECT_NEAR(meter.displayedLevelDb(), -12, 1e-9);
  EXPECT_EQ(meter.repaintRequests(), repaints + 1);
  clock.advance(5000);
  meter.updateWithOutputPeak(0.0f);
  EXPECT_EQ(meter.displayedLevelDb(), -70);
  const int atFloor = meter.repaintRequests();
  clock.advance(16);
  meter.updateWithOutputPeak(0.0f);
  EXPECT_EQ(meter.repaintRequests(), atFloor);
}

}  // namespace
