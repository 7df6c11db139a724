#pragma once

#include "captions/QBEditorPopover.h"
#include "timeline/CaptionEditorHost.h"

#include <QPointer>

class MainWindow;

class QBCaptionPageEditingViewController;
class QBTimelineManager;

// The window's side of the caption page editor: the editor in its popover above the timeline, its
// callbacks handed on, and the popover's will-show and did-close told to the timeline manager.
class CaptionEditorWindow : public CaptionEditorHost {
 public:
  CaptionEditorWindow(MainWindow& window, QBTimelineManager& manager) : window_(window), manager_(manager) {}
  ~CaptionEditorWindow() override;

  void showCaptionEditor(const CaptionEditorRequest& request) override;
  void closeCaptionEditor() override;

  QBEditorPopover* popover() const { return popover_; }
  QBCaptionPageEditingViewController* editor() const;

 private:
  MainWindow& window_;
  QBTimelineManager& manager_;
  QPointer<QBEditorPopover> popover_;
};
