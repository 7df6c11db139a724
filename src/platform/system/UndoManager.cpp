/*
 * Collects inverse actions into groups and moves those groups between an undo and a redo stack.
 * registerUndo adds to open_, and closeGroup pushes open_ onto a stack, either when the outermost
 * explicit grouping ends or when the event loop turns. replay takes the newest group off one
 * stack, runs it with a fresh open_ in place to catch what it registers, and pushes that onto the
 * other. hasOpenGroup_, openIsAutomatic_ and groupingLevel_ describe the open group together and
 * must be changed together.
 */
#include "UndoManager.h"

#include <QCoreApplication>
#include <algorithm>
#include <QMetaObject>
#include <QPointer>

UndoManager::UndoManager(QObject* parent) : QObject(parent) {}

UndoManager::~UndoManager() = default;

std::deque<UndoManager::Group>& UndoManager::activeStack() { return undoing_ ? redoStack_ : undoStack_; }

void UndoManager::scheduleAutomaticClose() {
  // One queued close serves all registrations of a turn. Without an application object nothing is
  // queued, and the group stays open until closeAutomaticGroup is called directly or by undo or
  // redo.
  if (closeScheduled_ || !QCoreApplication::instance()) return;
  closeScheduled_ = true;
  QPointer<UndoManager> self(this);
  QMetaObject::invokeMethod(
      this,
      [self]() {
        if (!self) return;
        self->closeScheduled_ = false;
        self->closeAutomaticGroup();
      },
      Qt::QueuedConnection);
}

void UndoManager::openGroupIfNeeded() {
  if (hasOpenGroup_) return;
  hasOpenGroup_ = true;
  open_ = Group{};
  openIsAutomatic_ = groupingLevel_ == 0;
  if (openIsAutomatic_) {
    if (!groupsByEvent_) {
      hasOpenGroup_ = false;
      return;
    }
    // The automatic group counts as level 1, so an explicit grouping begun inside it goes to 2 and
    // back to 1 and joins it instead of closing it.
    groupingLevel_ = 1;
    scheduleAutomaticClose();
  }
}

void UndoManager::registerUndo(const void* target, Action action) {
  if (disabled_ > 0 || !action) return;
  // The redo actions assume the state that the last undo left, which a new change has just
  // replaced.
  if (!undoing_ && !redoing_) redoStack_.clear();
  if (!hasOpenGroup_) {
    if (groupingLevel_ == 0 && !groupsByEvent_) return;  // nowhere to put it
    openGroupIfNeeded();
  }
  open_.entries.push_back(Entry{target, std::move(action), nextRegistration_++});
}

void UndoManager::beginUndoGrouping() {
  if (groupingLevel_ == 0 || !hasOpenGroup_) {
    if (groupingLevel_ == 0) {
      hasOpenGroup_ = true;
      open_ = Group{};
      openIsAutomatic_ = false;
    }
  }
  ++groupingLevel_;
}

void UndoManager::endUndoGrouping() {
  if (groupingLevel_ <= 0) return;
  --groupingLevel_;
  if (groupingLevel_ == 0) closeGroup();
}

void UndoManager::closeAutomaticGroup() {
  // At level 2 or more an explicit grouping is still open inside the automatic one, so nothing is
  // closed under it.
  if (hasOpenGroup_ && openIsAutomatic_ && groupingLevel_ == 1) {
    groupingLevel_ = 0;
    closeGroup();
  }
}

void UndoManager::closeGroup() {
  if (!hasOpenGroup_) return;
  hasOpenGroup_ = false;
  openIsAutomatic_ = false;
  Group group = std::move(open_);
  open_ = Group{};
  // A group without entries never reaches a stack, so each undo step has something to run.
  if (group.entries.empty()) return;
  if (!undoing_ && !redoing_ && !pendingName_.isNull()) {
    group.name = pendingName_;
  }
  pendingName_ = QString();
  auto& stack = activeStack();
  stack.push_back(std::move(group));
  trim(stack);
  emit changed();
}

void UndoManager::trim(std::deque<Group>& stack) {
  if (levels_ <= 0) return;
  while (stack.size() > static_cast<size_t>(levels_)) stack.pop_front();
}

bool UndoManager::canUndo() const {
  if (!undoStack_.empty()) return true;
  // An open automatic group counts although it is on no stack yet, because undo() closes it before
  // it looks at the stack.
  return hasOpenGroup_ && openIsAutomatic_ && !open_.entries.empty() && !undoing_ && !redoing_;
}

bool UndoManager::canRedo() const { return !redoStack_.empty(); }

void UndoManager::undo() { replay(undoStack_, redoStack_, undoing_); }

void UndoManager::redo() { replay(redoStack_, undoStack_, redoing_); }

void UndoManager::replay(std::deque<Group>& from, std::deque<Group>& to, bool& replaying) {
  if (undoing_ || redoing_) return;
  // Undo or redo finishes the group of the current turn first, as the user's command ends that event.
  closeAutomaticGroup();
  // An explicit grouping still open blocks undo and redo, as its entries are not complete.
  if (groupingLevel_ > 0 || from.empty()) return;
  // The group is moved out before its actions run, so an action that clears or strips the stacks
  // cannot destroy the entries being iterated.
  Group group = std::move(from.back());
  from.pop_back();
  replaying = true;
  hasOpenGroup_ = true;
  openIsAutomatic_ = false;
  open_ = Group{};
  // Starting at level 1 lets groupings inside the actions nest to 2 and return to 1, so closeGroup
  // is not reached and everything registered stays in open_ as one group.
  groupingLevel_ = 1;
  for (auto it = group.entries.rbegin(); it != group.entries.rend(); ++it) it->action();
  groupingLevel_ = 0;
  // The actions registered while replaying form the group that reverses this one, so it carries
  // this group's name.
  Group reverse = std::move(open_);
  open_ = Group{};
  hasOpenGroup_ = false;
  replaying = false;
  // If the actions registered nothing, there is no way back: the group is then on neither stack.
  if (!reverse.entries.empty()) {
    reverse.name = group.name;
    to.push_back(std::move(reverse));
    trim(to);
  }
  pendingName_ = QString();
  emit changed();
}

void UndoManager::setActionName(const QString& name) {
  // Names come from the code acting for the user; while undoing or redoing the group keeps the
  // name of the one it reverses.
  if (undoing_ || redoing_) return;
  // A null pendingName_ means that no name was set, so a null argument is stored as an empty,
  // non-null string to count as a name.
  const QString value = name.isNull() ? QString("") : name;
  if (hasOpenGroup_) {
    pendingName_ = value;
  } else if (!undoStack_.empty()) {
    // With no group open, the name goes to the newest finished group, so it can still be set after
    // the group has closed.
    undoStack_.back().name = value;
  }
}

QString UndoManager::undoActionName() const {
  if (hasOpenGroup_ && openIsAutomatic_ && !open_.entries.empty() && !undoing_ && !redoing_) {
    return pendingName_.isNull() ? QString() : pendingName_;
  }
  return undoStack_.empty() ? QString() : undoStack_.back().name;
}

QString UndoManager::redoActionName() const { return redoStack_.empty() ? QString() : redoStack_.back().name; }

QString UndoManager::undoMenuItemTitle() const {
  const QString name = undoActionName();
  return name.isEmpty() ? tr("Undo") : tr("Undo %1").arg(name);
}

QString UndoManager::redoMenuItemTitle() const {
  const QString name = redoActionName();
  return name.isEmpty() ? tr("Redo") : tr("Redo %1").arg(name);
}

void UndoManager::setLevelsOfUndo(int levels) {
  // A negative limit becomes 0, which trim takes as no limit. Lowering it to 3 with 5 groups
  // stored drops the 2 oldest at once.
  levels_ = std::max(0, levels);
  trim(undoStack_);
  trim(redoStack_);
}

void UndoManager::removeAllActions() {
  undoStack_.clear();
  redoStack_.clear();
  if (hasOpenGroup_) open_.entries.clear();
  pendingName_ = QString();
  emit changed();
}

// Works on single entries: a group that also holds other targets' actions stays with those, and
// one left empty is dropped. A null target matches whatever was registered without one.
void UndoManager::removeAllActionsWithTarget(const void* target) {
  auto strip = [target](std::deque<Group>& stack) {
    for (auto& group : stack) {
      std::erase_if(group.entries, [target](const Entry& e) { return e.target == target; });
    }
    std::erase_if(stack, [](const Group& g) { return g.entries.empty(); });
  };
  strip(undoStack_);
  strip(redoStack_);
  std::erase_if(open_.entries, [target](const Entry& e) { return e.target == target; });
  emit changed();
}

// One entry in the range removes its whole group, other entries included. With a mark of 5 before
// a step that registers twice, the entries get 5 and 6 and the mark after is 7, so [5, 7) covers
// exactly that step.
bool UndoManager::removeGroupsRegisteredBetween(quint64 from, quint64 to) {
  auto holds = [from, to](const Group& g) {
    return std::any_of(g.entries.begin(), g.entries.end(), [&](const Entry& e) { return e.number >= from && e.number < to; });
  };
  const size_t before = undoStack_.size() + redoStack_.size();
  std::erase_if(undoStack_, holds);
  std::erase_if(redoStack_, holds);
  bool removed = undoStack_.size() + redoStack_.size() != before;
  if (hasOpenGroup_ && holds(open_)) {
    // The group is emptied but stays open, so the endUndoGrouping still to come finds the level it
    // expects.
    open_.entries.clear();
    removed = true;
  }
  if (removed) emit changed();
  return removed;
}
