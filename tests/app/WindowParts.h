#pragma once

#include "app/MainWindow.h"
#include "widgets/PanelViews.h"

#include "support/TestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

// The window's widgets are private to it; tests find them by their object names.
template <class T = QWidget>
T* part(const MainWindow& window, const char* objectName) {
  return window.findChild<T*>(QString::fromLatin1(objectName));
}

// The window's alert of that name once it shows; null when it never does.
inline QMessageBox* shownAlert(const MainWindow& window, const QString& objectName) {
  QMessageBox* found = nullptr;
  testsupport::waitUntil([&] {
    found = window.findChild<QMessageBox*>(objectName);
    return found && found->isVisible();
  });
  return found;
}

// Chooses the item of that title in the menu bar's menu of that title, as the user does: the menu
// opened under its title (its items validated as it shows), the item clicked. False when the item
// is missing or disabled.
inline bool chooseMenuBarItem(MainWindow& window, const QString& menuTitle, const QString& itemTitle) {
  QMenu* menu = nullptr;
  for (QAction* title : window.menuBar()->actions())
    if (title->text() == menuTitle) menu = title->menu();
  if (!menu) return false;
  menu->popup(window.menuBar()->mapToGlobal(window.menuBar()->actionGeometry(menu->menuAction()).bottomLeft()));
  if (!testsupport::waitUntil([&] { return menu->isVisible(); })) return false;
  QAction* item = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == itemTitle && action->isVisible()) item = action;
  if (!item || !item->isEnabled()) {
    menu->hide();
    return false;
  }
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  return testsupport::waitUntil([&] { return !menu->isVisible(); });
}
