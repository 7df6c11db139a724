#pragma once

// Where stepping through captions lands: the landing time of a page (the later of its start and
// its first spoken word), the evenly shared line starts of a custom page, and the targets of the
// page and line steps of the transport and the keys. Pure: the caller reads the player and the
// open file into a `CaptionNavigationInput` and seeks to the answer.

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace captionnav {

// The start frame of line `lineIndex` of a custom page, the page's length shared evenly among its
// lines (rounded half away from zero); the page's start frame for line 0 and for a page without
// lines. An index past the last line answers the last line's start.
int64_t customCaptionLineStartFrame(const QBCaptionPage& page, int64_t lineIndex);

// Where a jump to the page lands: the later of the page's start (its start frame when the frame
// duration is usable, else its start milliseconds) and its first word's start. Invalid for null.
MediaTime landingTime(const QBCaptionPage* page, const MediaTime& frameDuration);
// The floor frame of the landing time; the page's start frame when no frame rate is known.
int64_t landingFrame(const QBCaptionPage& page, const MediaTime& frameDuration);

struct CaptionNavigationInput {
  const std::vector<QBCaptionPagePtr>* pages = nullptr;  // the open file's pages in start order
  int64_t currentPageIndex = -1;                         // the page shown now; -1 in a gap
  MediaTime playerTime = MediaTime::zero();              // zero without a player
  MediaTime frameDuration = MediaTime::invalid();        // the open file's video frame duration
  QBWordPtr currentWord;
  std::function<bool(const QBCaptionPagePtr&)> isCustomPage;
};

// The steps answer the time to seek to, or none when there is nowhere to go (the caller then
// neither stops playback nor seeks).
// The previous (-1) or next (+1) page. A step back from inside the shown page returns to its
// landing frame first; in a gap the pages count by their end going back and their start going
// forward. None at the first and the last page.
std::optional<MediaTime> pageStep(const CaptionNavigationInput& input, int offset);
// The previous (-1) or next (+1) caption line, across pages. A step back from inside a line
// returns to its start first. A custom page is one stop unless it replaces overridden words, when
// its lines are stops at their shared line starts.
std::optional<MediaTime> lineStep(const CaptionNavigationInput& input, int offset);

}  // namespace captionnav
