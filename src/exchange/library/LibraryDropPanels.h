#pragma once

#include "exchange/library/LibraryDrop.h"
#include "exchange/library/RelinkClips.h"

#include <functional>

// The alerts of a library drop. The application shows them on its main window (or
// application-modal); tests script them.
class LibraryDropPanels {
 public:
  virtual ~LibraryDropPanels() = default;
  // Shows the alert; `done` gets the action of the button the user pressed.
  virtual void runLibraryAlert(const librarydrop::Alert& alert, std::function<void(librarydrop::Action)> done) = 0;
  // Shows the sheet pairing unmatched clips with files; `done` gets each row's choice on Export,
  // or nothing on Cancel. Panels that cannot show it answer Cancel.
  virtual void runRelinkClipsSheet(const relinkclips::Request& request,
                                   std::function<void(std::optional<std::vector<int>>)> done) {
    (void)request;
    if (done) done(std::nullopt);
  }
};
