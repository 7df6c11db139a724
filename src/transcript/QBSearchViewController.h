#pragma once

#include "app/Appearance.h"
#include "app/PanelViews.h"

#include <QLineEdit>

// The search tab of the right panel: a search field over the matches in the transcript.
// The window places it; its content comes with its own issue.
class QBSearchViewController : public PanelView {
  Q_OBJECT

 public:
  explicit QBSearchViewController(QWidget* parent = nullptr) : PanelView(QStringLiteral("searchView"), Appearance::kSearchPanel, parent) {
    setPalette(Appearance::lightPanelPalette());
  }

  // The find command: the panel's search field takes the keyboard with its text selected, so
  // typing replaces it. Until the field exists the panel itself takes the focus.
  void focusSearchField() {
    if (auto* field = findChild<QLineEdit*>()) {
      field->setFocus(Qt::ShortcutFocusReason);
      field->selectAll();
      return;
    }
    setFocus(Qt::ShortcutFocusReason);
  }
};
