#pragma once

#include "model/QBModelFwd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The stretch a loop preview plays, decided from the pages alone: the template hover preview
// loops over its own pages, the animation preview over the file's.
namespace previewloop {

struct LoopBounds {
  int64_t startMs = 0;
  int64_t endMs = 0;
  // The first and last page of the loop (indexes into the pages given).
  size_t firstPage = 0;
  size_t lastPage = 0;
};

// The loop around frame `frame`: from 500 ms before the show of the page there (the first page
// when the frame lies before it; the page before it when it lies in the last page), over at least
// two pages and on until a page ends 10 seconds after the start, to 500 ms after that page's hide,
// capped at `durationMs` when positive. The animation preview (`keepsNeighboursOut`) starts no
// earlier than the previous page's hide end and ends no later than the next page's show start, so
// neither appears. An end not after the start becomes start + 1000. Nothing without pages, or when
// either of the first two pages has no open timing.
std::optional<LoopBounds> loopBounds(const std::vector<QBCaptionPagePtr>& pages, int64_t frame, bool keepsNeighboursOut,
                                     int64_t durationMs);

// The words a hover preview lays out around `ms`: the 50 before the first word that ends after it
// (the last word when none does), that word and the 49 after. A half-open index range.
std::pair<size_t, size_t> windowWordRange(const std::vector<QBWordPtr>& words, int64_t ms);

}  // namespace previewloop
