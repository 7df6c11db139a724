#pragma once

#include "app/Appearance.h"
#include "app/PanelViews.h"

// The editing panel at the top of the transcript toolbar: the typed edit and the word options.
// The window places it; its content comes with its own issue.
class QBEditingViewController : public PanelView {
  Q_OBJECT

 public:
  explicit QBEditingViewController(QWidget* parent = nullptr) : PanelView(QStringLiteral("editingView"), Appearance::grey(152), parent) {
    setInset(true);
  }
};
