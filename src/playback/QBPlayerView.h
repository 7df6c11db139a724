#pragma once

#include "app/PanelViews.h"

// The video viewer: the player's picture, under the caption views.
// The window places it; its content comes with its own issue.
class QBPlayerView : public PanelView {
  Q_OBJECT

 public:
  explicit QBPlayerView(QWidget* parent = nullptr) : PanelView(QStringLiteral("viewerView"), Qt::black, parent) {}
};
