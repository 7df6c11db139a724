#pragma once

#include "state/StateTypes.h"

#include <QString>
#include <vector>

// The three buttons beside the current word: which change-start buttons show and what the add
// button does. Runs at every highlighted word, so it looks ranges and words up by binary search.
namespace speakerrangecontrols {

// What the add button does: hidden, add a range at the current word, insert ranges around the
// selection, or ask which of the two.
enum AddState { kAddHidden = 0, kAdd = 1, kInsert = 2, kAsk = 3 };

struct Inputs {
  const WordList* words = nullptr;                         // in time order
  const std::vector<QBSpeakerRangePtr>* ranges = nullptr;  // in start order
  QBWordPtr currentWord;
  // The selected run in time order; empty stands for the current word alone.
  WordList selectedWords;
  bool multipleSelected = false;
  bool viewingOnly = false;
  bool beforeFirstWord = false;
  bool editing = false;
};

struct Controls {
  bool currentShown = false;
  bool nextShown = false;
  AddState addState = kAddHidden;
};

Controls computeControls(const Inputs& in);

// The add button's tool tip text and whether it names a shortcut (state 3 has none, state 0
// keeps what the button had and gives an empty text).
QString addButtonToolTipText(AddState state);

// The index of the range holding `time` (the last one starting at or before it), or -1.
qint64 rangeIndexAtTime(const std::vector<QBSpeakerRangePtr>& ranges, qint64 time);

}  // namespace speakerrangecontrols

// The speaker row's tab behind the name, in the cell's coordinates (y down from the row's top).
namespace speakerrowgeometry {

struct Tab {
  float left = 0, right = 0;     // the tab's edges
  float iconWidth = 0, iconHeight = 0;
  float radius = 0;              // of the three rounded corners (the one at (right, 0) is square)
  float ruleLeft = 0, ruleWidth = 470;
};
// `width` and `height` the cell's, `lineHeight` the transcript's, `nameWidth` the measured width of
// the speaker's name (0 without one). Rounded in single precision, halves away from zero.
Tab tabForRow(double width, double height, double lineHeight, double nameWidth);

}  // namespace speakerrowgeometry
