#pragma once

#include "model/QBCaptionPage.h"

#include <algorithm>
#include <vector>

namespace captionpages {

// Inserts the page before the first page that starts later than it: after every page with the
// same start, at the end when none starts later.
inline void insertCaptionPageAtCorrectPosition(std::vector<QBCaptionPagePtr>& pages, const QBCaptionPagePtr& page) {
  // A walk, not a binary search: it answers the same place when hand edits left the list out of
  // order.
  const auto at = std::find_if(pages.begin(), pages.end(),
                               [&](const QBCaptionPagePtr& p) { return p->startFrame() > page->startFrame(); });
  pages.insert(at, page);
}

}  // namespace captionpages
