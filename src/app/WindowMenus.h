#pragma once

#include "app/shell/MenuCommands.h"

#include <QObject>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

// The window's menus, built from the menu table. Every item sends `triggered` with its command
// and tag; `validate` sets each item's enabling and title from one state snapshot, and
// `aboutToShow` asks for that snapshot before any menu opens.
class WindowMenus : public QObject {
  Q_OBJECT

 public:
  struct Entry {
    QAction* action = nullptr;
    menus::Action command{};
    int tag = 0;
    bool hidden = false;
    bool needsSupportSite = false;
  };

  // The menus go into `menuBar`; the application menu's rows after `applicationMenu`'s items.
  WindowMenus(QMenuBar* menuBar, QMenu* applicationMenu, QObject* parent = nullptr);

  // An action made elsewhere (the application menu's settings and update items) takes part in
  // validation and sends its command too.
  void adopt(QAction* action, menus::Action command, bool hidden = false);
  // The support items show only while the support site is known.
  void setSupportSiteKnown(bool known);
  // Shows or hides one command's item, for a command the launch's settings decide.
  void setShown(menus::Action command, bool shown);

  void validate(const menus::MenuState& state);
  void setChecked(menus::Action command, bool checked);

  QAction* action(menus::Action command, int tag = 0) const;
  QMenu* menu(const QString& title) const;
  const std::vector<Entry>& entries() const { return entries_; }

 signals:
  void triggered(menus::Action command, int tag);
  void aboutToShow();

 private:
  void connectEntry(const Entry& entry);
  void hideEmptyMenus();

  std::vector<Entry> entries_;
  std::vector<QMenu*> menus_;
};
