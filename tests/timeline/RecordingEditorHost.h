#pragma once

// A window that records the caption page editors the timeline manager asks it to show and how often
// it is asked to close one; it shows nothing.

#include "timeline/CaptionEditorHost.h"

#include <vector>

class RecordingEditorHost : public CaptionEditorHost {
 public:
  void showCaptionEditor(const CaptionEditorRequest& r) override { requests.push_back(r); }
  void closeCaptionEditor() override { ++closes; }
  std::vector<CaptionEditorRequest> requests;
  int closes = 0;
};
