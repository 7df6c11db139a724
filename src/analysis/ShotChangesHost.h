#pragma once

#include "model/MediaTime.h"

#include <functional>

// What the shot-change controller needs of the window: the detection sheet, its two alerts and the
// player. The application implements it over the main window; tests record the calls and press
// the buttons themselves.
class ShotChangesHost {
 public:
  // The code a detection sheet is ended with when its run completes (not a cancel).
  static constexpr int kSheetEndedByCompletion = -1000;

  virtual ~ShotChangesHost() = default;

  // Opens "Detecting shot changes…" with a Cancel button and a progress bar at 0 of 100, as a sheet
  // on the main window; `cancelled` runs when the user presses Cancel. Answers the sheet's id.
  virtual int openShotChangeDetectionSheet(std::function<void()> cancelled) = 0;
  // Moves the sheet's bar to `value` (0 to 100); a sheet no longer open is left alone.
  virtual void setShotChangeDetectionProgress(int sheet, double value) = 0;
  // Ends the sheet with `code` when it is still attached to the window.
  virtual void endShotChangeDetectionSheet(int sheet, int code) = 0;

  // "Shot change detection failed", with OK.
  virtual void showShotChangeDetectionFailedAlert() = 0;
  // "Fix invalid caption timing around shot change?", with Fix and Cancel; `fix` runs on Fix.
  virtual void showShotChangeTimingFixAlert(std::function<void()> fix) = 0;

  // Moves the main player exactly to `time` (no tolerance either side).
  virtual void seekPlayerToTime(const MediaTime& time) = 0;
  // Whether the timeline's container is hidden.
  virtual bool isTimelineHidden() const = 0;
};
