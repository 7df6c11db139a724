#pragma once

#include "state/StateTypes.h"

#include <functional>
#include <vector>

// The delete buttons of the transcript's speaker rows: at most one shows, under the mouse. Each
// button is hidden, fading in, visible or fading out; the three sets hold the speaker rows (even
// table rows) of the last three. A fade's completion comes back as an event and acts only while
// its row is still in the set the fade put it in, so an overtaken fade leaves the sets alone.
namespace deleterangebuttons {

struct ButtonSets {
  IndexSet visible;
  IndexSet fadingIn;
  IndexSet fadingOut;
};

// A fade the row's cell is to run: in (0 to 1) or out (1 to 0).
struct Fade {
  qint64 row = -1;
  bool in = false;
  bool operator==(const Fade&) const = default;
};

struct Table {
  qint64 rowCount = 0;
  // Cells are not made for this: a row whose cell is not loaded is skipped with its set changes.
  std::function<bool(qint64 row)> isLoaded;
  qint64 rangeCount = 0;
  // A file only viewed offers no deletion.
  bool editable = true;
  // Whether a word of the range (by index) is covered by a words override.
  std::function<bool(qint64 rangeIndex)> rangeHasOverriddenWord;
};

// The button of speaker row `row` shows and every other goes; -1 hides them all.
std::vector<Fade> makeVisibleForIndex(ButtonSets& sets, qint64 row, const Table& table);
// A fade's completion; true when the row's button is now to be hidden.
bool fadeFinished(ButtonSets& sets, const Fade& fade);
// Rows whose cells were made again forget their state.
void resetRows(ButtonSets& sets, const std::vector<qint64>& rows);

}  // namespace deleterangebuttons
