#pragma once

#include "app/Appearance.h"
#include "app/PanelViews.h"

// The transcript table: a speaker row and a words row per speaker range, dark text on light.
// The window places it; its content comes with its own issue.
class QBTableViewTranscript : public PanelView {
  Q_OBJECT

 public:
  explicit QBTableViewTranscript(QWidget* parent = nullptr) : PanelView(QStringLiteral("tableView"), Qt::white, parent) {
    setPalette(Appearance::lightPanelPalette());
  }
};
