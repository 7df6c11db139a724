#pragma once

#include "widgets/PanelViews.h"

// The controls of a caption's overridden words, floating over the transcript table. Hidden until
// the override refresh shows them.
// The window places it; its content comes with its own issue.
class QBOverrideWordsControls : public PanelView {
  Q_OBJECT

 public:
  explicit QBOverrideWordsControls(QWidget* parent = nullptr) : PanelView(QStringLiteral("overrideWordsControls"), Qt::transparent, parent) {
    hide();
  }
};
