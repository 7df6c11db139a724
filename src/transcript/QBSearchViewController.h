#pragma once

#include "app/Appearance.h"
#include "app/PanelViews.h"

// The search tab of the right panel: a search field over the matches in the transcript.
// The window places it; its content comes with its own issue.
class QBSearchViewController : public PanelView {
  Q_OBJECT

 public:
  explicit QBSearchViewController(QWidget* parent = nullptr) : PanelView(QStringLiteral("searchView"), Appearance::kSearchPanel, parent) {
    setPalette(Appearance::lightPanelPalette());
  }
};
