/*
 * Drives the key-handling widget in a real, shown window and compares the commands that come out
 * with the expected ones. Events sent to the widget pass through the KeyHandler it was built with,
 * which reports to a recording neighbour whose list the test reads. Focus has to reach the widget
 * through the central widget's proxy before the cases run. Composition state is read from the
 * handler itself.
 */
#include "state/AppState.h"
#include "support/TestSupport.h"
#include "transcript/KeyHandler.h"
#include "transcript/KeyHandlerNeighbours.h"
#include "transcript/QBKeyHandler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Keeps commands in the order they arrive, so comparing the whole list also catches an extra or a
// missing one.
struct RecordingCommands : KeyHandlerNeighbours {
  void perform(const KeyCommand& command) override { performed.push_back(command); }
  std::vector<KeyCommand> performed;
};

// A window whose central widget hands its focus to the key handler, as the main window's does.
class KeyHandlerWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.setCurrentMode(QBViewingModeTranscript);
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    field = new QLineEdit;
    layout->addWidget(field);
    window.setCentralWidget(central);
    keys = new QBKeyHandler(handler, &window);
    central->setFocusProxy(keys);
    window.show();
    // Qt gives keyboard focus only to widgets of the active window, so hasFocus() could not become
    // true without this.
    QApplication::setActiveWindow(&window);
  }
  // What the main window does to give the keyboard back to the transcript.
  void resetFocus() {
    // Null when nothing has the focus, for instance before the window is active.
    if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
    window.centralWidget()->setFocus(Qt::OtherFocusReason);
  }

  // The handler is built from the state and the commands, so both stand before it: members are
  // built in this order and destroyed in reverse.
  AppState state;
  RecordingCommands commands;
  KeyHandler handler{state, commands};
  QMainWindow window;
  QLineEdit* field = nullptr;
  QBKeyHandler* keys = nullptr;
};

}  // namespace

TEST_F(KeyHandlerWidgetTest, TheWindowsFocusGoesToTheKeyHandlerWhichTranslatesEveryEvent) {
  // Focus starts in the line edit so that its arrival at the key handler is the work of
  // resetFocus() and not the window's initial choice.
  field->setFocus();
  resetFocus();
  ASSERT_TRUE(testsupport::waitUntil([&] { return keys->hasFocus(); }));

  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<KeyCommand> expected;
  };
  // keyClick sends a press and a release, so one expected command also means that the release adds
  // none. An empty list means that no command may come.
  const std::vector<Case> cases = {
      {"left", [&] { QTest::keyClick(keys, Qt::Key_Left); }, {{KeyCommand::MoveToWord, -1}}},
      {"held left repeats",
       [&] {
         // The last argument marks the press as an auto-repeat, which QTest::keyClick does not do,
         // so the event is built by hand.
         QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
         QApplication::sendEvent(keys, &repeat);
       },
       {{KeyCommand::MoveToWord, -1}}},
      {"tab stays here and does nothing", [&] { QTest::keyClick(keys, Qt::Key_Tab); }, {}},
      {"a typed letter starts an edit", [&] { QTest::keyClicks(keys, QStringLiteral("k")); },
       {{KeyCommand::EditWordsStart, 0, false, QStringLiteral("k")}}},
      {"an input method's commit starts an edit",
       [&] {
         QInputMethodEvent e;
         e.setCommitString(QStringLiteral("ü"));
         QApplication::sendEvent(keys, &e);
       },
       {{KeyCommand::EditWordsStart, 0, false, QStringLiteral("ü")}}},
  };
  for (const Case& c : cases) {
    commands.performed.clear();
    c.act();
    EXPECT_EQ(commands.performed, c.expected) << c.what;
    // Matters most for Tab, which Qt would otherwise use to move the focus on to another widget.
    EXPECT_TRUE(keys->hasFocus()) << c.what;
  }

  // A composition is kept as marked text and never shown.
  QInputMethodEvent composing(QStringLiteral("ka"), {});
  QApplication::sendEvent(keys, &composing);
  EXPECT_TRUE(handler.hasMarkedText());
  // With neither preedit nor commit text the event ends the composition, so the marked text has to
  // go.
  QInputMethodEvent done;
  QApplication::sendEvent(keys, &done);
  EXPECT_FALSE(handler.hasMarkedText());

  // Meta (the system's Control) combinations are passed on to the window.
  QKeyEvent meta(QEvent::KeyPress, Qt::Key_A, Qt::MetaModifier, QStringLiteral("a"));
  QApplication::sendEvent(keys, &meta);
  // Qt offers an unaccepted key event to the parent widgets in turn, so false here means that none
  // of them took it either.
  EXPECT_FALSE(meta.isAccepted());
}
