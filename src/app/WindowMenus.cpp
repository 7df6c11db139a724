/*
 * Builds the menus from a table of titles and a table of rows, and keeps one entry for each
 * command item. The menus come first, because a row finds its menu by object name. A triggered
 * item leaves through one signal with its command and tag, while validation, check marks and
 * visibility are applied by going through the same entries. The methods that change visibility
 * finish with hideEmptyMenus(), so the menu bar follows its items.
 */
#include "WindowMenus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

WindowMenus::WindowMenus(QMenuBar* menuBar, QMenu* applicationMenu, QObject* parent) : QObject(parent) {
  for (const char* title : menus::menuTitles()) {
    QMenu* menu = QString::fromUtf8(title) == QLatin1String("Nivora") && applicationMenu
                      ? applicationMenu
                      : menuBar->addMenu(QMenu::tr(title));
    // The name comes from the untranslated title, so menu("View") finds "ViewMenu" in any
    // interface language.
    menu->setObjectName(QString::fromUtf8(title) + QStringLiteral("Menu"));
    connect(menu, &QMenu::aboutToShow, this, &WindowMenus::aboutToShow);
    menus_.push_back(menu);
  }
  for (const menus::MenuItem& row : menus::menuTable()) {
    QMenu* menu = this->menu(QString::fromUtf8(row.menu));
    if (!menu) continue;
    if (row.isSeparator()) {
      // A separator gets no entry, so validate() passes it by and it cannot keep an otherwise
      // empty menu in the bar.
      QAction* separator = menu->addSeparator();
      separator->setVisible(!row.hidden);
      continue;
    }
    Entry entry{menu->addAction(QMenu::tr(row.title)), row.action, row.tag, row.hidden, row.needsSupportSite};
    if (row.shortcut[0] != '\0') entry.action->setShortcut(QKeySequence(QString::fromUtf8(row.shortcut)));
    entry.action->setCheckable(row.checkable);
    // Support items start out of sight until setSupportSiteKnown(true); a row marked hidden stays
    // hidden even then.
    entry.action->setVisible(!row.hidden && !row.needsSupportSite);
    connectEntry(entry);
    entries_.push_back(entry);
  }
  hideEmptyMenus();
  // The full-screen viewer's own toggle also works while its window has the keyboard.
  if (QAction* viewer = action(menus::Action::toggleFullScreenViewer)) viewer->setShortcutContext(Qt::ApplicationShortcut);
}

// The entry keeps the bare pointer, so the action has to live as long as this object. Its tag is
// 0, which is what action() looks for by default.
void WindowMenus::adopt(QAction* action, menus::Action command, bool hidden) {
  Entry entry{action, command, 0, hidden, false};
  action->setVisible(!hidden);
  connectEntry(entry);
  entries_.push_back(entry);
  hideEmptyMenus();
}

void WindowMenus::hideEmptyMenus() {
  // A menu whose items all wait for their subsystems stays out of the menu bar.
  for (QMenu* menu : menus_) {
    bool shown = false;
    for (const Entry& entry : entries_) shown = shown || (entry.action->isVisible() && menu->actions().contains(entry.action));
    menu->menuAction()->setVisible(shown);
  }
}

void WindowMenus::connectEntry(const Entry& entry) {
  // The command and tag are copied into the handler because the entry passed in is a local of the
  // caller.
  const menus::Action command = entry.command;
  const int tag = entry.tag;
  connect(entry.action, &QAction::triggered, this, [this, command, tag] { emit triggered(command, tag); });
}

void WindowMenus::setSupportSiteKnown(bool known) {
  for (const Entry& entry : entries_)
    if (entry.needsSupportSite) entry.action->setVisible(known && !entry.hidden);
  hideEmptyMenus();
}

void WindowMenus::setShown(menus::Action command, bool shown) {
  for (const Entry& entry : entries_)
    if (entry.command == command) entry.action->setVisible(shown && !entry.hidden);
  hideEmptyMenus();
}

void WindowMenus::validate(const menus::MenuState& state) {
  for (const Entry& entry : entries_) {
    // A title is replaced only when the result carries one, otherwise the last text stays. A
    // command whose title changes with the state therefore needs a title for both states.
    const menus::Validation v = menus::validateUserInterfaceItem(entry.command, entry.tag, true, state);
    entry.action->setEnabled(v.enabled);
    if (v.title) entry.action->setText(*v.title);
  }
}

// The lookup uses the default tag, so an item with another tag is not reached.
void WindowMenus::setChecked(menus::Action command, bool checked) {
  if (QAction* item = action(command)) item->setChecked(checked);
}

QAction* WindowMenus::action(menus::Action command, int tag) const {
  for (const Entry& entry : entries_)
    if (entry.command == command && entry.tag == tag) return entry.action;
  return nullptr;
}

QMenu* WindowMenus::menu(const QString& title) const {
  const QString name = title + QStringLiteral("Menu");
  for (QMenu* menu : menus_)
    if (menu->objectName() == name) return menu;
  return nullptr;
}

#include "moc_WindowMenus.cpp"
