/*
 * Works out a page's show start from the page alone; a null page gives 0 ms.
 */
#include "playback/PlaybackNeighbourStandIns.h"

#include "model/QBCaptionPage.h"
#include "opencaptions/QBOpenCaptionTiming.h"

int64_t PlaybackNeighbourStandIns::showStartMsOfPage(const QBCaptionPagePtr& page) const {
  if (!page) return 0;
  return page->openTiming() ? page->openTiming()->showStartMs : page->start();
}
