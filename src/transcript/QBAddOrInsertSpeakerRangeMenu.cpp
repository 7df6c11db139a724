/*
 * Builds one menu action per item and keeps the set that fits the Alt key on screen. The
 * constructor fills `actions_` in the order of `items_`, so one index serves both. Opening the
 * menu and pressing or releasing Alt end in setAltHeld, which only changes visibility. A triggered
 * action hands its tag to the callback.
 */
#include "QBAddOrInsertSpeakerRangeMenu.h"

#include <QGuiApplication>
#include <QKeyEvent>

QBAddOrInsertSpeakerRangeMenu::QBAddOrInsertSpeakerRangeMenu(const std::vector<speakermenus::AddOrInsertItem>& items,
                                                             std::function<void(int)> chosen, QWidget* parent)
    : QMenu(parent), items_(items) {
  setObjectName(QStringLiteral("addOrInsertSpeakerRangeMenu"));
  for (const speakermenus::AddOrInsertItem& item : items_) {
    QAction* action = addAction(item.title);
    QKeyCombination keys(Qt::ControlModifier, Qt::Key_Return);
    if (item.shift) keys = QKeyCombination(keys.keyboardModifiers() | Qt::ShiftModifier, Qt::Key_Return);
    // An item with both flags ends up with Ctrl+Shift+Alt+Return, since this starts from the
    // modifiers gathered so far.
    if (item.alt) keys = QKeyCombination(keys.keyboardModifiers() | Qt::AltModifier, Qt::Key_Return);
    // Shown beside the title; the transcript's key handling carries the keys out.
    action->setShortcut(QKeySequence(keys));
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setData(item.tag);
    const int tag = item.tag;
    connect(action, &QAction::triggered, this, [chosen, tag] {
      if (chosen) chosen(tag);
    });
    actions_.push_back(action);
  }
  setAltHeld(false);
}

void QBAddOrInsertSpeakerRangeMenu::setAltHeld(bool held) {
  altHeld_ = held;
  const std::vector<speakermenus::AddOrInsertItem> visible = speakermenus::visibleAddOrInsertItems(items_, held);
  for (size_t i = 0; i < items_.size(); ++i) {
    // Items are matched by tag, so two items sharing a tag would show and hide together.
    const bool shown = std::any_of(visible.begin(), visible.end(), [&](const auto& v) { return v.tag == items_[i].tag; });
    actions_[i]->setVisible(shown);
  }
}

void QBAddOrInsertSpeakerRangeMenu::showEvent(QShowEvent* event) {
  // Alt may already be down when the menu opens, and then no key press arrives to report it.
  setAltHeld(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
  QMenu::showEvent(event);
}

void QBAddOrInsertSpeakerRangeMenu::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Alt) {
    setAltHeld(true);
    return;
  }
  QMenu::keyPressEvent(event);
}

void QBAddOrInsertSpeakerRangeMenu::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Alt) {
    setAltHeld(false);
    return;
  }
  QMenu::keyReleaseEvent(event);
}

#include "moc_QBAddOrInsertSpeakerRangeMenu.cpp"
