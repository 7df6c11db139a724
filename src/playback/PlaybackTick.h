#pragma once

#include "playback/PlaybackNeighbours.h"
#include "playback/PlaybackRules.h"

// The playback tick of one display refresh, carried out over the neighbours in its fixed order:
// the level meter, the hover preview loop or the scrub bars, the timeline, and, only when the
// displayed frame changed, the caption and the word highlight. `in` carries the controller's own
// state; whether the hover preview plays and whether the timeline is hidden are asked here.
// Returns the frame now displayed (the input's lastDisplayedVideoFrame when none was handled).
int64_t runPlaybackTick(playbackrules::TickInput in, const std::function<MediaTime()>& frameTimeAt,
                        const PlaybackNeighbours& neighbours);
