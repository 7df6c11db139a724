#pragma once

#include "model/QBCaptionPage.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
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

// The page's place in the list when it stands within `near` places of where its start frame puts
// it (the list is kept in ascending start frame; pages that share a start, or one whose start was
// just moved, stand close by), else -1: the caller then looks through the whole list. The
// bisection stays defined where the list is out of order.
inline int64_t placeOfCaptionPageNearItsStart(const std::vector<QBCaptionPagePtr>& pages, const QBCaptionPage* page,
                                              std::ptrdiff_t near = 8) {
  if (!page) return -1;
  std::ptrdiff_t lower = 0;
  std::ptrdiff_t upper = std::ssize(pages);
  while (lower < upper) {
    const std::ptrdiff_t middle = lower + (upper - lower) / 2;
    if (pages[static_cast<size_t>(middle)]->startFrame() < page->startFrame()) lower = middle + 1;
    else upper = middle;
  }
  const std::ptrdiff_t to = std::min<std::ptrdiff_t>(std::ssize(pages), lower + near);
  for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, lower - near); i < to; ++i) {
    if (pages[static_cast<size_t>(i)].get() == page) return i;
  }
  return -1;
}

// The page's place in the list, or -1: near its start first, else by a walk.
inline int64_t placeOfCaptionPage(const std::vector<QBCaptionPagePtr>& pages, const QBCaptionPage* page) {
  const int64_t near = placeOfCaptionPageNearItsStart(pages, page);
  if (near >= 0 || !page) return near;
  const auto it = std::find_if(pages.begin(), pages.end(), [page](const QBCaptionPagePtr& p) { return p.get() == page; });
  return it == pages.end() ? -1 : it - pages.begin();
}

}  // namespace captionpages
