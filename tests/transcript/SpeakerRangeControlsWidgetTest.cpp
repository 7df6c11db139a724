// The speaker-range controls' widget: the buttons' places, the answer's visibility and the add
// button's tool tip in states 1, 2 and 3, presses, and a screenshot of each state.
#include "support/TestSupport.h"
#include "transcript/QBSpeakerRangeControls.h"
#include "widgets/ToolTips.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace speakerrangecontrols;

// Puts the controls in a small window and feeds them ready-made Controls values, so the widget is
// tested apart from the rules that compute them. Each value passed to setControls must show up in
// the buttons' visibility and the add button's tool tip, and a screenshot is saved for each
// visible add state. The clicks at the end must come out as the widget's own signals.
TEST(SpeakerRangeControlsWidget, StatesToolTipsAndPresses) {
  QWidget window;
  window.resize(120, 120);
  window.setStyleSheet(QStringLiteral("background: #202024;"));
  auto* controls = new QBSpeakerRangeControls(&window);
  controls->move(45, 10);
  // Qt reports a child as visible only while its parents are shown, so the isVisible checks below
  // depend on this call.
  window.show();
  EXPECT_EQ(controls->size(), QSize(30, 100));
  // Three 30-pixel buttons with gaps of 2 and margins of 3 fill the height: 3 + 30 + 2 + 30 + 2 +
  // 30 + 3 = 100.
  EXPECT_EQ(controls->currentButton()->geometry(), QRect(0, 3, 30, 30));
  EXPECT_EQ(controls->addButton()->geometry(), QRect(0, 35, 30, 30));
  EXPECT_EQ(controls->nextButton()->geometry(), QRect(0, 67, 30, 30));
  EXPECT_FALSE(controls->currentButton()->icon().isNull());

  using namespace shortcut;
  const struct {
    Controls controls;
    QString toolTip;
    const char* screenshot;
  } states[] = {
      {{true, true, kAdd}, toolTipWithText("Add speaker range", kCommand, kReturn), "speaker-range-controls-add"},
      {{false, false, kInsert}, toolTipWithText("Insert speaker range", kCommand | kShift, kReturn),
       "speaker-range-controls-insert"},
      {{true, false, kAsk}, "Add/insert speaker range", "speaker-range-controls-ask"},
  };
  for (const auto& state : states) {
    controls->setControls(state.controls);
    EXPECT_EQ(controls->currentButton()->isVisible(), state.controls.currentShown) << state.screenshot;
    EXPECT_EQ(controls->nextButton()->isVisible(), state.controls.nextShown) << state.screenshot;
    EXPECT_TRUE(controls->addButton()->isVisible()) << state.screenshot;
    EXPECT_EQ(controls->addButton()->toolTip(), state.toolTip) << state.screenshot;
    testsupport::saveScreenshot(&window, state.screenshot);
  }
  // The loop ended in the ask state, so its text is the one that has to survive hiding the button.
  controls->setControls({false, false, kAddHidden});
  EXPECT_FALSE(controls->addButton()->isVisible());
  EXPECT_EQ(controls->addButton()->toolTip(), "Add/insert speaker range") << "state 0 keeps the tool tip";

  // The previous step hid all three buttons, so they are shown again before being clicked.
  controls->setControls({true, true, kAdd});
  QSignalSpy current(controls, &QBSpeakerRangeControls::currentPressed);
  QSignalSpy add(controls, &QBSpeakerRangeControls::addPressed);
  QSignalSpy next(controls, &QBSpeakerRangeControls::nextPressed);
  QTest::mouseClick(controls->currentButton(), Qt::LeftButton);
  QTest::mouseClick(controls->addButton(), Qt::LeftButton);
  QTest::mouseClick(controls->nextButton(), Qt::LeftButton);
  // Every spy listens through all three clicks, so a button that also emitted a neighbour's signal
  // would push that count to 2.
  EXPECT_EQ(current.count(), 1);
  EXPECT_EQ(add.count(), 1);
  EXPECT_EQ(next.count(), 1);
}

}  // namespace
