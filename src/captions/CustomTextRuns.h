#pragma once

#include "model/QBStyledText.h"
#include "platform/clouddb/Value.h"

// The stored custom text of a caption line: a list of runs, each a map with "text", "bold" and
// "italic". The database may hand a list back as an object keyed "0", "1", ... (with holes when
// runs were removed), so such an object is read as the list in the order of its keys.
namespace customtext {

// The styled text of the runs in order. Runs with empty or missing text, and elements that are not
// maps, add nothing; anything but a list (or an integer-keyed object) gives an empty text.
QBStyledText attributedCustomTextFromRuns(const clouddb::Value& runs);

}  // namespace customtext
