#pragma once

#include "captions/CaptionLayoutEngine.h"
#include "captions/CaptionLayoutWords.h"

#include <vector>

// Cutting one speaker's words into fragments (runs a line never breaks inside) and gathering the
// fragments into fragment groups (runs laid out into pages together).
namespace CaptionFragmentLayout {

// The fragments of a batch: a pause of 400 ms or more cuts before a word; a break weight or a
// closing mark cuts after it, except inside a word group or a Spanish clause opened by an
// inverted mark.
std::vector<QBCaptionFragmentSpan> fragmentSpansForWords(const CaptionLayoutWords& words, bool spanish);

// A fragment group: fragments [first, first + count).
struct Group {
  int64_t first = 0;
  int64_t count = 0;
};

// Groups end at a sentence end, or before a pause of 1000 ms or more once they hold more than two
// words; then neighbours whose text fits on one line (the prefix counted for the batch's first
// group) and that no such pause separates are merged.
std::vector<Group> fragmentGroups(const std::vector<QBCaptionFragmentSpan>& fragments, const CaptionLayoutWords& words,
                                  int64_t maxCharsPerLine, int64_t speakerNameLength);

}  // namespace CaptionFragmentLayout
