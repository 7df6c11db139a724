#pragma once

#include "app/PanelViews.h"

// The scrub bar of the transcript toolbar: the play position of the open file, dragged to seek.
// The window places it; its content comes with its own issue.
class QBScrubBar : public PanelView {
  Q_OBJECT

 public:
  explicit QBScrubBar(QWidget* parent = nullptr) : PanelView(QStringLiteral("scrubBar"), QColor(0x8c, 0x8c, 0x90), parent) {
    setInset(true);
  }
};
