#pragma once

class QAction;
class QMenu;
class QMenuBar;

// The application menu, "Nivora", first in the menu bar. Its first item opens the settings; the
// launch places a separator and "Check for Updates…" after it. The other menus come with their
// commands.
struct ApplicationMenu {
  QMenu* menu = nullptr;
  QAction* settingsAction = nullptr;

  static ApplicationMenu build(QMenuBar* menuBar);
  // The first menu of the bar, or none.
  static QMenu* first(QMenuBar* menuBar);
};
