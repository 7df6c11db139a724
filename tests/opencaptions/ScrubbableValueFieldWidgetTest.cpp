// The scrubbable value field and pair as widgets: the mouse, the inline editor, the focus and the
// reset button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <limits>

#include "opencaptions/QBScrubbableValueField.h"
#include "support/TestSupport.h"

namespace {

// Sends mouse events and key clicks to value field widgets and checks the value, the editor, the
// focus and the number of actions sent. The tests on single fields build a FieldWindow, whose line
// edit has the focus first, so they can see whether the focus returns there once an inline editor
// closes. A drag without moves is a click and opens the editor, which then needs the focus before
// keys are typed. The field being edited is read through a static call, so it is shared between
// fields: opening one editor ends the other. The last test checks the layout of a linked and an
// unlinked pair.
constexpr double kNoReset = std::numeric_limits<double>::quiet_NaN();

// A window with a text field that holds the focus before any value field is edited, and two fields.
struct FieldWindow {
  QWidget window;
  QLineEdit* previous = new QLineEdit;
  QBScrubbableValueField* first = new QBScrubbableValueField(0, 100, 1, QStringLiteral("%"), 50);
  // NaN as the reset value means none, so this field is built without a reset button.
  QBScrubbableValueField* second = new QBScrubbableValueField(0, 100, 1, QStringLiteral("%"), kNoReset);

  FieldWindow() {
    auto* layout = new QVBoxLayout(&window);
    // The layout makes the three widgets children of the window, which deletes them with itself;
    // that is why they are plain pointers.
    layout->addWidget(previous);
    layout->addWidget(first);
    layout->addWidget(second);
    window.resize(200, 120);
    window.show();
    QApplication::setActiveWindow(&window);
    // A widget reports the focus only in an active window, so the focus checks would fail without
    // this wait.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    previous->setFocus();
    EXPECT_TRUE(testsupport::waitUntil([this] { return previous->hasFocus(); }));
    first->setDoubleValue(80);
  }

  // A press, moves by the given offsets and a release, x in the window's coordinates.
  static void drag(QBScrubbableValueField* field, std::initializer_list<double> moves) {
    const auto send = [field](QEvent::Type type, double dx, Qt::MouseButton button, Qt::MouseButtons buttons) {
      // The offsets stay fractional up to the event, because the tests need moves such as 2.9 that
      // lie just under a step.
      const QPointF local(10 + dx, field->height() / 2.0);
      QMouseEvent event(type, local, field->mapTo(field->window(), local), field->mapToGlobal(local), button, buttons,
                        Qt::NoModifier);
      QApplication::sendEvent(field, &event);
    };
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
    for (double dx : moves) send(QEvent::MouseMove, dx, Qt::NoButton, Qt::LeftButton);
    // The release repeats the last move's offset, so it adds no movement of its own; with no moves
    // it lands on the press.
    send(QEvent::MouseButtonRelease, moves.size() ? *(moves.end() - 1) : 0, Qt::LeftButton, Qt::NoButton);
  }
};

TEST(ScrubbableValueFieldWidget, ADragStepsAndSendsOnReleaseAndAClickOpensTheEditor) {
  FieldWindow w;
  QSignalSpy actions(w.first, &QBScrubbableValueField::actionTriggered);
  // A step takes 3 points, so 2.9 is still a click: no action goes out and the release opens the
  // editor.
  FieldWindow::drag(w.first, {2.9});
  EXPECT_TRUE(w.first->isEditing());
  EXPECT_EQ(actions.count(), 0);
  w.first->endEditing(false);

  FieldWindow::drag(w.first, {3});
  EXPECT_FALSE(w.first->isEditing());
  EXPECT_EQ(w.first->doubleValue(), 81);
  EXPECT_EQ(actions.count(), 2);  // the step and the release

  // From 81, 60 points are 20 steps and would give 101. The value stops at 100 and the drag is
  // anchored anew at 60, so 57 is one step down, to 99. Counted from the press, 57 would be 19
  // steps and still give 100.
  FieldWindow::drag(w.first, {60, 57});  // past the maximum, then 3 points back
  EXPECT_EQ(w.first->doubleValue(), 99);
}

TEST(ScrubbableValueFieldWidget, EscapeRestoresTheValueAndTheFocus) {
  FieldWindow w;
  QSignalSpy actions(w.first, &QBScrubbableValueField::actionTriggered);
  FieldWindow::drag(w.first, {});
  ASSERT_TRUE(w.first->isEditing());
  EXPECT_EQ(QBScrubbableValueField::editingField(), w.first);
  EXPECT_EQ(w.first->valueEditor()->text(), QStringLiteral("80"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return w.first->valueEditor()->hasFocus(); }));
  QTest::keyClicks(w.first->valueEditor(), QStringLiteral("55"));
  QTest::keyClick(w.first->valueEditor(), Qt::Key_Escape);
  EXPECT_FALSE(w.first->isEditing());
  EXPECT_EQ(QBScrubbableValueField::editingField(), nullptr);
  EXPECT_EQ(w.first->doubleValue(), 80);
  EXPECT_EQ(actions.count(), 0);
  // The focus is back as soon as the key click returns; after Return, the next test allows it some
  // time.
  EXPECT_TRUE(w.previous->hasFocus());
}

TEST(ScrubbableValueFieldWidget, ReturnCommitsClampedAndGivesTheFocusBack) {
  FieldWindow w;
  QSignalSpy actions(w.first, &QBScrubbableValueField::actionTriggered);
  FieldWindow::drag(w.first, {});
  ASSERT_TRUE(testsupport::waitUntil([&] { return w.first->valueEditor()->hasFocus(); }));
  QTest::keyClicks(w.first->valueEditor(), QStringLiteral("500"));
  QTest::keyClick(w.first->valueEditor(), Qt::Key_Return);
  EXPECT_EQ(w.first->doubleValue(), 100);
  EXPECT_EQ(actions.count(), 1);
  EXPECT_TRUE(testsupport::waitUntil([&] { return w.previous->hasFocus(); }));
}

TEST(ScrubbableValueFieldWidget, PressingASecondFieldCommitsTheFirst) {
  FieldWindow w;
  QSignalSpy firstActions(w.first, &QBScrubbableValueField::actionTriggered);
  FieldWindow::drag(w.first, {});
  ASSERT_TRUE(testsupport::waitUntil([&] { return w.first->valueEditor()->hasFocus(); }));
  // The typed text must replace the 80 in the editor: appended to it, the text would read 8012 and
  // clamp to 100 instead of giving 12.
  QTest::keyClicks(w.first->valueEditor(), QStringLiteral("12%"));
  FieldWindow::drag(w.second, {});
  EXPECT_EQ(w.first->doubleValue(), 12);
  EXPECT_EQ(firstActions.count(), 1);
  EXPECT_FALSE(w.first->isEditing());
  EXPECT_TRUE(w.second->isEditing());
  EXPECT_EQ(QBScrubbableValueField::editingField(), w.second);
  w.second->endEditing(false);
}

TEST(ScrubbableValueFieldWidget, ResetButtonOnlyWithAResetValueAndDisablingClosesTheEditor) {
  FieldWindow w;
  ASSERT_NE(w.first->resetButton(), nullptr);
  EXPECT_EQ(w.second->resetButton(), nullptr);
  // right() is the last column inside the rectangle, hence the + 1. The text keeps clear of the
  // reset zone even in a field without a button.
  EXPECT_EQ(w.second->textZone().right() + 1, w.second->width() - QBScrubbableValueField::kResetZoneWidth);
  QSignalSpy firstActions(w.first, &QBScrubbableValueField::actionTriggered);
  QSignalSpy secondActions(w.second, &QBScrubbableValueField::actionTriggered);
  QTest::mouseClick(w.first->resetButton(), Qt::LeftButton);
  EXPECT_EQ(w.first->displayText(), QStringLiteral("50%"));
  EXPECT_EQ(firstActions.count(), 1);
  w.second->setDoubleValue(30);
  w.second->buttonPressedReset();
  EXPECT_EQ(w.second->doubleValue(), 30);
  EXPECT_EQ(secondActions.count(), 0);

  FieldWindow::drag(w.second, {});
  ASSERT_TRUE(w.second->isEditing());
  QTest::keyClicks(w.second->valueEditor(), QStringLiteral("77"));
  // Disabling drops the typed 77 rather than committing it, so the value stays 30.
  w.second->setEnabled(false);
  EXPECT_FALSE(w.second->isEditing());
  EXPECT_EQ(w.second->doubleValue(), 30);
  FieldWindow::drag(w.second, {9});  // disabled: the mouse does nothing
  EXPECT_EQ(w.second->doubleValue(), 30);
  EXPECT_FALSE(w.second->isEditing());
}

TEST(ScrubbableValuePairField, LinkedTheXFieldSpansBothUnlinkedEachTakesHalf) {
  auto* x = new QBScrubbableValueField(0, 2, 0.01, QStringLiteral("%"), kNoReset);
  auto* y = new QBScrubbableValueField(0, 2, 0.01, QStringLiteral("%"), kNoReset);
  x->setToolTip(QStringLiteral("Starting X scale"));
  QBScrubbableValuePairField pair(x, y, QStringLiteral("Link X/Y scale"), QStringLiteral("Reset"));
  pair.setLinkedToolTip(QStringLiteral("Starting scale"));
  pair.resize(160, 20);
  pair.show();

  EXPECT_FALSE(y->isHidden());
  // Unlinked, each field gets 80 of the 160 points, but the link button takes the first 18 of the
  // X half, which leaves 62.
  EXPECT_EQ(x->geometry(), QRect(18, 0, 62, 20));
  EXPECT_EQ(y->geometry(), QRect(80, 0, 80, 20));
  EXPECT_FALSE(x->reservesResetZone());
  EXPECT_EQ(x->toolTip(), QStringLiteral("Starting X scale"));

  pair.linkButton()->setChecked(true);
  EXPECT_TRUE(y->isHidden());
  // Linked, the X field runs from the link button to the right edge, 160 - 18 = 142. The pair's
  // reset button covers its last 18 points, from 142 to 160, so the field must reserve that zone.
  EXPECT_EQ(x->geometry(), QRect(18, 0, 142, 20));
  EXPECT_TRUE(x->reservesResetZone());
  EXPECT_EQ(x->toolTip(), QStringLiteral("Starting scale"));
  EXPECT_EQ(pair.resetButton()->geometry(), QRect(142, 0, 18, 20));
  EXPECT_FALSE(x->drawsBackground());
}

}  // namespace
