#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

// An undo manager that works the way editing code registers its inverses:
// - registrations made during one turn of the event loop form one group (a later turn starts a
//   new group), unless the caller groups explicitly with beginUndoGrouping/endUndoGrouping;
// - undoing a group runs its actions in reverse order of registration; what they register while
//   undoing goes to the redo stack, and what they register while redoing to the undo stack;
// - a registration made while neither undoing nor redoing clears the redo stack;
// - each group has an action name, set by the code that acts for the user: a group made by
//   undoing or redoing keeps the name of the group it reverses;
// - at most levelsOfUndo() groups are kept; the oldest is dropped first (0 means no limit).
class UndoManager : public QObject {
  Q_OBJECT

 public:
  using Action = std::function<void()>;

  explicit UndoManager(QObject* parent = nullptr);
  ~UndoManager() override;

  // `target` only identifies the registration for removeAllActionsWithTarget; it is never called.
  void registerUndo(const void* target, Action action);
  void registerUndo(Action action) { registerUndo(nullptr, std::move(action)); }

  void beginUndoGrouping();
  void endUndoGrouping();
  int groupingLevel() const { return groupingLevel_; }
  bool groupsByEvent() const { return groupsByEvent_; }
  void setGroupsByEvent(bool value) { groupsByEvent_ = value; }

  void undo();
  void redo();
  bool canUndo() const;
  bool canRedo() const;
  bool isUndoing() const { return undoing_; }
  bool isRedoing() const { return redoing_; }

  void setActionName(const QString& name);
  QString undoActionName() const;
  QString redoActionName() const;
  QString undoMenuItemTitle() const;
  QString redoMenuItemTitle() const;

  int levelsOfUndo() const { return levels_; }
  void setLevelsOfUndo(int levels);

  void removeAllActions();
  void removeAllActionsWithTarget(const void* target);

  // Registrations are numbered in the order they are made. Code whose step turns out not to have
  // happened after all (its change was refused by the database, say) notes registrationMark()
  // before the step and again once it is done, and takes the step back out of the history:
  // removeGroupsRegisteredBetween removes every group, on either stack or still open, that holds
  // a registration numbered in [from, to), so neither undo nor redo replays it. True when one went.
  quint64 registrationMark() const { return nextRegistration_; }
  bool removeGroupsRegisteredBetween(quint64 from, quint64 to);

  // While disabled, registrations are dropped.
  void disableUndoRegistration() { ++disabled_; }
  void enableUndoRegistration() {
    if (disabled_ > 0) --disabled_;
  }
  bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

  // Closes the group that collects this turn's registrations; the event loop does this on its
  // own, and tests that run no loop call it directly.
  void closeAutomaticGroup();

  size_t undoCount() const { return undoStack_.size(); }
  size_t redoCount() const { return redoStack_.size(); }

 signals:
  void changed();  // a group was closed, undone, redone or removed

 private:
  struct Entry {
    const void* target;
    Action action;
    quint64 number = 0;
  };
  struct Group {
    std::vector<Entry> entries;
    QString name;
  };

  std::deque<Group>& activeStack();
  void openGroupIfNeeded();
  void closeGroup();
  void trim(std::deque<Group>& stack);
  // Runs the newest group of `from` in reverse order while `replaying` is set, and keeps what it
  // registers as the newest group of `to`.
  void replay(std::deque<Group>& from, std::deque<Group>& to, bool& replaying);
  void scheduleAutomaticClose();

  std::deque<Group> undoStack_;
  std::deque<Group> redoStack_;
  Group open_;
  bool hasOpenGroup_ = false;
  bool openIsAutomatic_ = false;
  int groupingLevel_ = 0;
  bool groupsByEvent_ = true;
  bool closeScheduled_ = false;
  bool undoing_ = false;
  bool redoing_ = false;
  int disabled_ = 0;
  int levels_ = 0;
  QString pendingName_;
  quint64 nextRegistration_ = 1;
};

// One user action as one named undo step. Made where the action starts, it opens an explicit
// group (and names it when it closes); while the manager is undoing or redoing it does nothing,
// so the replayed inverse lands in the group the manager opened and keeps that group's name.
// A null manager makes a guard that does nothing.
class UndoGroup {
 public:
  UndoGroup(UndoManager* manager, QString actionName)
      : manager_(manager && !manager->isUndoing() && !manager->isRedoing() ? manager : nullptr),
        name_(std::move(actionName)) {
    if (manager_) manager_->beginUndoGrouping();
  }
  ~UndoGroup() {
    if (!manager_) return;
    manager_->setActionName(name_);
    manager_->endUndoGrouping();
  }
  UndoGroup(const UndoGroup&) = delete;
  UndoGroup& operator=(const UndoGroup&) = delete;

 private:
  UndoManager* manager_;
  QString name_;
};
