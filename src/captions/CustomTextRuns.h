#pragma once

#include "model/QBStyledText.h"
#include "platform/clouddb/Value.h"

// The stored custom text of a caption line: a list of runs, each a map with "text", "bold" and
// "italic". The database may hand a list back as an object keyed "0", "1", ... (with holes when
// runs were removed), so such an object is read as the list in the order of its keys.
//
// Each stored run is one run of the styled text, plain runs included, and runs are never merged
// either way: a line's runs read and written back are the runs that were stored.
namespace customtext {

// The styled text of the runs in order: every run with text becomes one run of its own with its
// flags. Runs with empty or missing text, and elements that are not maps, add nothing; anything
// but a list (or an integer-keyed object) gives an empty text.
QBStyledText attributedCustomTextFromRuns(const clouddb::Value& runs);

// The stored runs of a styled text: one per run of `text` in order of their starts ("bold" and
// "italic" written only when true), and one plain run for each stretch that no run covers. An
// empty text gives an empty list. Runs outside the text are cut to it; a run overlapping an earlier
// one keeps only what the earlier one left.
clouddb::Value customTextRunsFromAttributedString(const QBStyledText& text);

// A plain custom text: one plain run over the whole text (empty for none).
QBStyledText unstyledAttributedCustomText(const QString& text);

}  // namespace customtext
