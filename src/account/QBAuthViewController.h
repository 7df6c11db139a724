#pragma once

#include "app/Appearance.h"
#include "app/PanelViews.h"

// The sign-in form: e-mail, password and the account actions, inset in the sign-in screen.
// The window places it; its content comes with its own issue.
class QBAuthViewController : public PanelView {
  Q_OBJECT

 public:
  explicit QBAuthViewController(QWidget* parent = nullptr) : PanelView(QStringLiteral("authView"), Appearance::kInsetPanel, parent) {
    setInset(true);
  }
};
