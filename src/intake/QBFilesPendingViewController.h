#pragma once

#include "app/Appearance.h"
#include "app/PanelViews.h"

// The pending files: media waiting to be sent for transcription, left of the files list.
// The window places it; its content comes with its own issue.
class QBFilesPendingViewController : public PanelView {
  Q_OBJECT

 public:
  explicit QBFilesPendingViewController(QWidget* parent = nullptr) : PanelView(QStringLiteral("filesPendingView"), Appearance::kFilesPanel, parent) {
    setInset(true);
  }
};
