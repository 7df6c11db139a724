#include "platform/system/UndoManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <vector>

namespace {

// A value with an undoable setter that registers its inverse, the way editing code does.
struct Value {
  UndoManager* undo;
  int value = 0;
  std::vector<int>* log = nullptr;

  void set(int v) {
    const int old = value;
    undo->registerUndo(this, [this, old]() { set(old); });
    value = v;
    if (log) log->push_back(v);
  }
};

void endTurn() { QCoreApplication::processEvents(); }

TEST(UndoManager, OneTurnOfTheEventLoopIsOneGroup) {
  UndoManager um;
  Value v{&um};
  v.set(1);
  v.set(2);
  endTurn();
  v.set(3);
  endTurn();
  EXPECT_EQ(um.undoCount(), 2u);
  um.undo();
  EXPECT_EQ(v.value, 2);
  um.undo();
  EXPECT_EQ(v.value, 0);
  EXPECT_FALSE(um.canUndo());
}

TEST(UndoManager, ADelayedBlockStartsANewGroup) {
  UndoManager um;
  Value v{&um};
  v.set(1);
  bool ran = false;
  QTimer::singleShot(20, [&]() {
    v.set(2);
    ran = true;
  });
  ASSERT_TRUE(testsupport::waitUntil([&] { return ran; }));
  endTurn();
  EXPECT_EQ(um.undoCount(), 2u);
}

TEST(UndoManager, ExplicitGroupsSpanTurnsAndUndoInReverseOrder) {
  UndoManager um;
  std::vector<int> log;
  Value v{&um, 0, &log};
  um.beginUndoGrouping();
  v.set(1);
  endTurn();
  v.set(2);
  um.beginUndoGrouping();  // nested groups join their parent
  v.set(3);
  um.endUndoGrouping();
  um.endUndoGrouping();
  EXPECT_EQ(um.undoCount(), 1u);
  log.clear();
  um.undo();
  EXPECT_EQ(v.value, 0);
  EXPECT_EQ(log, (std::vector<int>{2, 1, 0}));  // newest registration first
}

TEST(UndoManager, UndoGoesToRedoAndANewActionClearsRedo) {
  UndoManager um;
  Value v{&um};
  v.set(1);
  endTurn();
  v.set(2);
  endTurn();
  um.undo();
  EXPECT_TRUE(um.canRedo());
  um.redo();  // the inverse registered while undoing is the redo
  EXPECT_EQ(v.value, 2);
  um.undo();
  um.undo();
  EXPECT_EQ(v.value, 0);
  EXPECT_EQ(um.redoCount(), 2u);
  um.redo();
  EXPECT_EQ(v.value, 1);
  v.set(5);  // a new action
  endTurn();
  EXPECT_FALSE(um.canRedo());
  EXPECT_FALSE(um.isUndoing());
  EXPECT_FALSE(um.isRedoing());
}

TEST(UndoManager, IsUndoingAndIsRedoingDuringTheActions) {
  UndoManager um;
  bool sawUndoing = false, sawRedoing = false;
  std::function<void()> action;
  action = [&]() {
    sawUndoing |= um.isUndoing();
    sawRedoing |= um.isRedoing();
    um.registerUndo(action);
  };
  um.registerUndo(action);
  endTurn();
  um.undo();
  um.redo();
  EXPECT_TRUE(sawUndoing);
  EXPECT_TRUE(sawRedoing);
}

TEST(UndoManager, NamesAreKeptThroughUndoAndRedo) {
  UndoManager um;
  Value v{&um};
  v.set(1);
  um.setActionName("Typing");
  endTurn();
  EXPECT_EQ(um.undoActionName(), "Typing");
  EXPECT_EQ(um.undoMenuItemTitle(), "Undo Typing");
  um.undo();
  EXPECT_EQ(um.redoActionName(), "Typing");
  EXPECT_EQ(um.redoMenuItemTitle(), "Redo Typing");
  um.redo();
  EXPECT_EQ(um.undoActionName(), "Typing");

  // A name set by an action while it is being undone does not rename the group.
  um.registerUndo([&]() { um.setActionName("Wrong"); um.registerUndo([] {}); });
  um.setActionName("Bold");
  endTurn();
  um.undo();
  EXPECT_EQ(um.redoActionName(), "Bold");
}

// An action guarded by UndoGroup is one named step even when it sets several values, within one
// turn or across turns; undoing and redoing it replay into the manager's own groups and keep the
// name; a null manager is accepted.
TEST(UndoManager, AnUndoGroupIsOneNamedStepThroughUndoAndRedo) {
  UndoManager um;
  Value a{&um};
  Value b{&um};
  struct Edit {
    Value& a;
    Value& b;
    UndoManager* um;
    void run(int x, int y) {
      const UndoGroup group(um, "Change Both");
      a.set(x);
      endTurn();  // a group the user's action opened is not closed by the end of a turn
      b.set(y);
    }
  } edit{a, b, &um};
  edit.run(1, 2);
  endTurn();
  EXPECT_EQ(um.undoActionName(), "Change Both");
  um.undo();
  EXPECT_EQ(a.value, 0);
  EXPECT_EQ(b.value, 0);
  EXPECT_FALSE(um.canUndo());
  EXPECT_EQ(um.redoActionName(), "Change Both");
  um.redo();
  EXPECT_EQ(a.value, 1);
  EXPECT_EQ(b.value, 2);
  EXPECT_EQ(um.undoActionName(), "Change Both");
  EXPECT_FALSE(um.canRedo());

  const UndoGroup none(nullptr, "Nothing");
}

TEST(UndoManager, LevelsDropTheOldestGroup) {
  UndoManager um;
  um.setLevelsOfUndo(20);
  Value v{&um};
  for (int i = 1; i <= 21; ++i) {
    v.set(i);
    endTurn();
  }
  EXPECT_EQ(um.undoCount(), 20u);
  for (int i = 0; i < 20; ++i) um.undo();
  EXPECT_EQ(v.value, 1);  // the first group, back to 0, was dropped
  EXPECT_FALSE(um.canUndo());
}

TEST(UndoManager, RemoveAllActionsAndTargets) {
  UndoManager um;
  Value a{&um}, b{&um};
  a.set(1);
  endTurn();
  b.set(1);
  endTurn();
  um.removeAllActionsWithTarget(&a);
  EXPECT_EQ(um.undoCount(), 1u);
  um.removeAllActions();
  EXPECT_FALSE(um.canUndo());
  EXPECT_FALSE(um.canRedo());
}

// A step taken back (its change never reached the database) leaves the history whole, on the stack
// its group is on, however many registrations it holds; the other steps undo as before.
TEST(UndoManager, AStepTakenBackLeavesTheStackItsGroupIsOn) {
  {
    SCOPED_TRACE("an action's group, on the undo stack");
    UndoManager um;
    Value a{&um}, b{&um};
    a.set(1);
    endTurn();
    const quint64 from = um.registrationMark();
    {
      const UndoGroup group(&um, "Step");
      b.set(1);
      a.set(2);
    }
    const quint64 to = um.registrationMark();
    b.set(2);
    endTurn();
    ASSERT_EQ(um.undoCount(), 3u);
    EXPECT_TRUE(um.removeGroupsRegisteredBetween(from, to));
    EXPECT_FALSE(um.removeGroupsRegisteredBetween(from, to));  // nothing of it is left
    EXPECT_EQ(um.undoCount(), 2u);
    um.undo();
    EXPECT_EQ(b.value, 1);
    um.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_FALSE(um.canUndo());
  }
  {
    SCOPED_TRACE("an undo's group, on the redo stack");
    UndoManager um;
    Value a{&um}, b{&um};
    a.set(1);
    endTurn();
    b.set(1);
    endTurn();
    const quint64 from = um.registrationMark();
    um.undo();  // registers the redo
    const quint64 to = um.registrationMark();
    ASSERT_TRUE(um.canRedo());
    EXPECT_TRUE(um.removeGroupsRegisteredBetween(from, to));
    EXPECT_FALSE(um.canRedo());
    EXPECT_EQ(um.undoCount(), 1u);
    um.undo();
    EXPECT_EQ(a.value, 0);
  }
}

TEST(UndoManager, AnEmptyManagerCanBeHandedOut) {
  UndoManager empty;
  EXPECT_FALSE(empty.canUndo());
  empty.undo();  // nothing to do, nothing breaks
  EXPECT_EQ(empty.undoMenuItemTitle(), "Undo");
}

}  // namespace
