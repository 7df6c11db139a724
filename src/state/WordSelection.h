#pragma once

#include "state/StateTypes.h"

class AppState;

// The transcript's word selection as the state holds it: its first and last word.
namespace wordselection {

// Whether the selection runs from one word to another.
bool hasMultipleWordsSelected(const AppState& state);
// The selected words sorted by start (the words starting in the selection that also end in it);
// the current word alone without a selection of several words.
WordList selectedWords(const AppState& state);

}  // namespace wordselection
