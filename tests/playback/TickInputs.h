#pragma once

#include "playback/PlaybackRules.h"

namespace tickinputs {

// A tick while playing forward in captions mode at 25 frames a second: the item at 1 s of 10 s,
// playback started at 960 ms, frame 24 handled last, refreshes 16 ms apart.
inline playbackrules::TickInput playing() {
  playbackrules::TickInput in;
  in.t0 = 100.0;
  in.t1 = 100.016;
  in.itemTime = MediaTime::make(1000, 1000);
  in.playbackStartTime = MediaTime::make(960, 1000);
  in.rate = 1.0;
  in.durationSeconds = 10.0;
  in.modeTranscriptOrCaptions = true;
  in.modeCaptions = true;
  in.lastDisplayedVideoFrame = 24;
  in.frameDuration = MediaTime::make(1, 25);
  return in;
}

}  // namespace tickinputs
