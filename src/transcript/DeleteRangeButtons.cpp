/*
 * Updates the button sets at once and hands back the fades for the caller to run. When a fade
 * ends, its completion moves the row to visible or drops it from fadingOut. Rows with rebuilt
 * cells leave all three sets, so a late completion finds nothing to change.
 */
#include "DeleteRangeButtons.h"

namespace deleterangebuttons {

namespace {

void hide(ButtonSets& sets, qint64 row, const Table& table, std::vector<Fade>& fades) {
  if (row >= table.rowCount || !table.isLoaded || !table.isLoaded(row)) return;
  sets.visible.erase(row);
  sets.fadingIn.erase(row);
  sets.fadingOut.insert(row);
  fades.push_back({row, false});
}

// The rows showing or about to show.
IndexSet shown(const ButtonSets& sets) {
  // A copy, because hiding erases from the sets while the callers loop over these rows.
  IndexSet rows = sets.visible;
  rows.insert(sets.fadingIn.begin(), sets.fadingIn.end());
  return rows;
}

}  // namespace

std::vector<Fade> makeVisibleForIndex(ButtonSets& sets, qint64 row, const Table& table) {
  std::vector<Fade> fades;
  if (row == -1) {
    for (qint64 other : shown(sets)) {
      sets.fadingIn.erase(other);
      hide(sets, other, table, fades);
    }
    return fades;
  }
  if (row < 0 || table.rangeCount < 2 || !table.editable) return fades;
  const IndexSet showing = shown(sets);
  if (showing.count(row)) return fades;
  // Two table rows belong to each range, so speaker row 6 asks about range 3.
  if (row / 2 < table.rangeCount && table.rangeHasOverriddenWord && table.rangeHasOverriddenWord(row / 2)) return fades;
  for (qint64 other : showing) {
    sets.fadingIn.erase(other);
    hide(sets, other, table, fades);
  }
  if (!table.isLoaded || !table.isLoaded(row)) return fades;
  // Leaving fadingOut makes the overtaken fade-out's completion return false, so the button is not
  // hidden again.
  sets.fadingOut.erase(row);
  sets.fadingIn.insert(row);
  fades.push_back({row, true});
  return fades;
}

bool fadeFinished(ButtonSets& sets, const Fade& fade) {
  if (fade.in) {
    if (sets.fadingIn.erase(fade.row)) sets.visible.insert(fade.row);
    return false;
  }
  return sets.fadingOut.erase(fade.row) != 0;
}

void resetRows(ButtonSets& sets, const std::vector<qint64>& rows) {
  for (qint64 row : rows) {
    sets.visible.erase(row);
    sets.fadingIn.erase(row);
    sets.fadingOut.erase(row);
  }
}

}  // namespace deleterangebuttons
