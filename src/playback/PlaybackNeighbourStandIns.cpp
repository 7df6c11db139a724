#include "playback/PlaybackNeighbourStandIns.h"

#include "model/QBCaptionPage.h"

int64_t PlaybackNeighbourStandIns::showStartMsOfPage(const QBCaptionPagePtr& page) const {
  return page ? page->start() : 0;
}
