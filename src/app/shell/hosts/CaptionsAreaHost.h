#pragma once

// Captions mode's views: the captions view over the video, the timeline and the caption buttons.
class CaptionsAreaHost {
 public:
  virtual ~CaptionsAreaHost() = default;

  virtual void setCaptionsViewHidden(bool hidden) = 0;
  virtual void setTimelineHidden(bool hidden) = 0;
  virtual void placeTimelineAtLastMediaTime() = 0;
  virtual void refreshCaptionButtons() = 0;
  // Lays the viewer out and tells the caption engine the rectangle the video occupies.
  virtual void viewerResizedToVideoRect() = 0;
};
