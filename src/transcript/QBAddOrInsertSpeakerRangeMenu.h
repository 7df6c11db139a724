#pragma once

#include "transcript/SpeakerMenus.h"

#include <QMenu>
#include <functional>

// The add button's menu: adding or inserting a speaker range, each answering Return with its
// modifiers; while Alt is held the items with the previous speaker take the place of the plain ones.
class QBAddOrInsertSpeakerRangeMenu : public QMenu {
  Q_OBJECT

 public:
  QBAddOrInsertSpeakerRangeMenu(const std::vector<speakermenus::AddOrInsertItem>& items, std::function<void(int tag)> chosen,
                                QWidget* parent = nullptr);

  // Shows the items of the plain menu, or with Alt held their alternates.
  void setAltHeld(bool held);
  bool altHeld() const { return altHeld_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::vector<speakermenus::AddOrInsertItem> items_;
  std::vector<QAction*> actions_;
  bool altHeld_ = false;
};
