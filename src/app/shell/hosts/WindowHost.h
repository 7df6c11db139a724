#pragma once

namespace viewing {
struct ModeVisibility;
}

// The window as a whole: its tabs, the View menu's checks, the keyboard focus and its sheets.
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  virtual void selectTab(int index) = 0;
  virtual void setViewMenuChecks(bool filesChecked, bool transcriptChecked) = 0;
  // The controls each mode shows or hides, across the window's areas.
  virtual void applyModeVisibility(const viewing::ModeVisibility& visibility) = 0;
  virtual void resetFocus() = 0;
  virtual void showMissingMediaAlert() = 0;
};
