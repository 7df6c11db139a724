#include "WordsOverrideSpan.h"

#include "captions/ShotChangeRules.h"

#include <algorithm>

namespace wordsoverride {

Span overrideSpan(const SpanInput& in) {
  if (in.firstWordStart == kNotFound || in.lastWordEnd == kNotFound || in.firstWordStart >= in.lastWordEnd) return {};
  const bool startByHand = in.handSetStart != kNotFound;
  const bool endByHand = in.handSetEnd != kNotFound;
  int64_t s = startByHand ? in.handSetStart : in.firstWordStart;
  int64_t e = endByHand ? in.handSetEnd : in.lastWordEnd;
  const int64_t g = in.minGapFrames;

  // The latest end: the gap before what follows, be it a word or a page that stays.
  int64_t latest = kNotFound;
  for (const int64_t next : {in.nextWordStart, in.nextPageStart})
    if (next != kNotFound) latest = std::min(latest, next - g);
  e = std::min(e, latest);
  if (e <= s) return {};
  if (!endByHand)
    e = shotchanges::snapEndFrame(in.cuts, e, in.lastWordEnd, std::min(in.lastWordEnd, latest), latest, g,
                                  in.shotChangeBoundaryFrames);

  // The earliest start: the gap after what comes before; 0 when nothing does.
  int64_t earliest = 0;
  bool bounded = false;
  for (const int64_t previous : {in.previousWordEnd, in.previousPageEnd}) {
    if (previous == kNotFound) continue;
    earliest = bounded ? std::max(earliest, previous + g) : previous + g;
    bounded = true;
  }
  if (bounded) earliest = std::min(s, earliest);
  if (!startByHand) s = shotchanges::snapStartFrame(in.cuts, s, earliest, e - 1, in.shotChangeBoundaryFrames);
  if (e <= s) return {};
  return {true, s, e};
}

}  // namespace wordsoverride
