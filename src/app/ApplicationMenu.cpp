#include "ApplicationMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

ApplicationMenu ApplicationMenu::build(QMenuBar* menuBar) {
  ApplicationMenu result;
  // The menus live in the window on every desktop, so they look and behave alike everywhere.
  menuBar->setNativeMenuBar(false);
  result.menu = new QMenu(QStringLiteral("Nivora"), menuBar);
  menuBar->insertMenu(menuBar->actions().isEmpty() ? nullptr : menuBar->actions().first(), result.menu);
  result.settingsAction = result.menu->addAction(QMenu::tr("Settings…"));
  result.settingsAction->setMenuRole(QAction::PreferencesRole);
  result.settingsAction->setShortcut(QKeySequence::Preferences);
  return result;
}

QMenu* ApplicationMenu::first(QMenuBar* menuBar) {
  const QList<QAction*> menus = menuBar->actions();
  if (menus.isEmpty()) return nullptr;
  return menus.first()->menu();
}
