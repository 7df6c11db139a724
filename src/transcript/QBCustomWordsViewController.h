#pragma once

#include "app/Appearance.h"
#include "app/PanelViews.h"

// The words tab of the right panel: the account's and the open file's custom words.
// The window places it; its content comes with its own issue.
class QBCustomWordsViewController : public PanelView {
  Q_OBJECT

 public:
  explicit QBCustomWordsViewController(QWidget* parent = nullptr) : PanelView(QStringLiteral("wordsView"), Appearance::kDarkBackground, parent) {}
};
