#pragma once

#include "exchange/library/LibraryDrop.h"

#include <functional>

// The alerts of a library drop. The application shows them on its main window (or
// application-modal); tests script them.
class LibraryDropPanels {
 public:
  virtual ~LibraryDropPanels() = default;
  // Shows the alert; `done` gets the action of the button the user pressed.
  virtual void runLibraryAlert(const librarydrop::Alert& alert, std::function<void(librarydrop::Action)> done) = 0;
};
