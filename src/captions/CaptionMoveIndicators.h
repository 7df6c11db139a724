#pragma once

#include "model/QBModelFwd.h"

#include <cstdint>
#include <functional>
#include <vector>

// The four move flags of the words of a caption page: whether a word (with the words before it
// in its line) may join the end of the previous line, whether it (with the words after it) may
// join the front of the next line, and whether each move would make the receiving line too long.
// The neighbouring line may be on the neighbouring page; a line of another speaker or a custom
// line (no words) receives nothing.
namespace moveindicators {

struct Rules {
  // Closed captions: the receiving line's length limit (UTF-16 units, the joining space counted).
  int64_t maxCharactersPerLine = 0;
  // Open captions: the open-caption layout decides whether the receiving line overflows.
  bool open = false;
  std::function<bool(const QBCaptionLine& receiving, const std::vector<QBWordPtr>& words)> openWouldOverflow;
  // The speaker whose range holds a time (media milliseconds); null before the first range.
  std::function<QBSpeakerPtr(int64_t)> speakerAtTime;
};

// Sets all four flags of every word of the page to false.
void clearFlags(const QBCaptionPage& page);
// Computes the flags of every word of the page at `index` of `pages`.
void computeForPageAtIndex(const std::vector<QBCaptionPagePtr>& pages, size_t index, const Rules& rules);

}  // namespace moveindicators
