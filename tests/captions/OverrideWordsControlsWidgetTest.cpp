// The words-override button over the transcript, offscreen: it fades in and out on the clock, a
// fade overtaken by another leaves the opacity to the newer one, the refresh repeating a fade does
// not hold it back, and a press while it fades out does nothing.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include "captions/QBOverrideWordsControls.h"
#include "platform/system/MainQueue.h"

namespace {

using overridecontrols::Form;

TEST(OverrideWordsControlsWidget, TheButtonFadesInAndOutOnTheClock) {
  VirtualClock clock(0);
  clock.driveAnimations();
  QWidget table;
  table.resize(300, 200);
  auto* controls = new QBOverrideWordsControls(&table);
  table.show();
  const int half = QBOverrideWordsControls::kFadeMilliseconds / 2;
  EXPECT_FALSE(controls->isVisible());

  controls->setForm(Form::Add);
  EXPECT_TRUE(controls->isVisible());
  EXPECT_EQ(controls->opacity(), 0);
  clock.advance(half);
  EXPECT_GT(controls->opacity(), 0);
  EXPECT_LT(controls->opacity(), 1);
  // The refresh runs again while the fade is under way: the fade goes on to its end on time.
  controls->setForm(Form::Add);
  clock.advance(QBOverrideWordsControls::kFadeMilliseconds - half);
  EXPECT_EQ(controls->opacity(), 1);

  // The edit form on a shown button keeps it shown; hiding fades out first, then hides.
  controls->setForm(Form::Edit);
  EXPECT_EQ(controls->opacity(), 1);
  EXPECT_EQ(controls->imageName(), QStringLiteral("override_applied_off"));
  QSignalSpy edits(controls, &QBOverrideWordsControls::editPressed);
  controls->setForm(Form::Hidden);
  clock.advance(half);
  EXPECT_TRUE(controls->isVisible());
  EXPECT_LT(controls->opacity(), 1);
  EXPECT_GT(controls->opacity(), 0);
  controls->setForm(Form::Hidden);
  QTest::mouseClick(controls->overrideButton(), Qt::LeftButton);
  EXPECT_EQ(edits.count(), 0) << "a fading-out button is no longer pressed";
  clock.advance(QBOverrideWordsControls::kFadeMilliseconds - half);
  EXPECT_FALSE(controls->isVisible());
  EXPECT_EQ(controls->opacity(), 0);

  // A fade out overtaken by a fade in: the first fade's end neither hides the button nor sets its
  // opacity; the fade in ends at full opacity.
  controls->setForm(Form::Add);
  clock.advance(QBOverrideWordsControls::kFadeMilliseconds);
  controls->setForm(Form::Hidden);
  clock.advance(half);
  const double turned = controls->opacity();
  controls->setForm(Form::Add);
  clock.advance(QBOverrideWordsControls::kFadeMilliseconds - half);
  EXPECT_TRUE(controls->isVisible());
  EXPECT_GT(controls->opacity(), turned) << "the overtaken fade out left the opacity to the fade in";
  clock.advance(half);
  EXPECT_EQ(controls->opacity(), 1);
  QSignalSpy adds(controls, &QBOverrideWordsControls::addPressed);
  QTest::mouseClick(controls->overrideButton(), Qt::LeftButton);
  EXPECT_EQ(adds.count(), 1);
}

}  // namespace
