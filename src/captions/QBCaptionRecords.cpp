/*
 * Reduces the reading speeds of a set of caption pages to their minimum, maximum and mean in a
 * single pass.
 */
#include "captions/QBCaptionRecords.h"

#include <algorithm>
#include <limits>

#include "model/QBCaptionPage.h"

std::shared_ptr<QBCaptionStats> QBCaptionStats::statsFromCaptionPages(std::span<const QBCaptionPagePtr> pages) {
  auto stats = std::make_shared<QBCaptionStats>();
  // Returning here keeps the zero defaults; the code below would report an infinite minimum and
  // divide 0 by 0.
  if (pages.empty()) return stats;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double minCps = kInfinity, maxCps = 0, sumCps = 0;
  double minWpm = kInfinity, maxWpm = 0, sumWpm = 0;
  for (const QBCaptionPagePtr& page : pages) {
    minCps = std::min(minCps, page->cps());
    maxCps = std::max(maxCps, page->cps());
    sumCps += page->cps();
    minWpm = std::min(minWpm, page->wpm());
    maxWpm = std::max(maxWpm, page->wpm());
    sumWpm += page->wpm();
  }
  // Pages weigh alike whatever their duration: speeds of 10 and 20 give a mean of 15.
  const auto count = double(pages.size());
  stats->minCPS = minCps;
  stats->maxCPS = maxCps;
  stats->meanCPS = sumCps / count;
  stats->minWPM = minWpm;
  stats->maxWPM = maxWpm;
  stats->meanWPM = sumWpm / count;
  return stats;
}
