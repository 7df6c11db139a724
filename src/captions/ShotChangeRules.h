#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

// Where a caption page may start and end around the cuts of the picture. A cut at frame c puts a
// zone of B frames around itself (the frames f with c - B < f < c + B); an edge inside a zone is
// illegal unless a start sits exactly on the cut or an end exactly the minimum gap G before it.
// The searches here move a wanted edge to a legal frame within given bounds.
//
// Pure functions over the ascending cut frames of the open file. The single entry -1 means that
// detection ran and found none; `cutsOf` turns it (and an empty list) into no cuts, so every rule
// behaves the same for the three. Frame sums saturate: a frame may be the largest 64-bit value
// when the page was laid out without a usable frame duration.
namespace shotchanges {

inline constexpr int64_t kNone = std::numeric_limits<int64_t>::max();

// The cuts to judge against: none for an empty list or the no-shot-changes marker.
std::span<const int64_t> cutsOf(const std::vector<int64_t>& shotChangeFrames);

// Index of the first cut not below `frame` (the count when none).
size_t indexOfFirstShotChangeAtOrAfterFrame(int64_t frame, std::span<const int64_t> cuts);
// The cut whose zone holds the frame, the nearest of several (the earlier on a tie); kNone.
int64_t nearestShotChangeContainingFrame(std::span<const int64_t> cuts, int64_t frame, int64_t boundary);
// The last cut at or before the frame when the frame lies less than B after it; kNone.
int64_t nearestShotChangeAtOrBeforeFrame(std::span<const int64_t> cuts, int64_t frame, int64_t boundary);

bool startFrameIsShotClear(std::span<const int64_t> cuts, int64_t frame, int64_t boundary);
bool endFrameIsShotClear(std::span<const int64_t> cuts, int64_t frame, int64_t minGap, int64_t boundary);

// A wanted start moved onto its cut or just before the cut's zone, within [earliest, latest].
int64_t snapStartFrame(std::span<const int64_t> cuts, int64_t wanted, int64_t earliest, int64_t latest,
                       int64_t boundary);
// A wanted end moved to G before the next cut or just after a zone, minding where the speech of
// the page ends (`lastWordEnd`), within [earliest, latest].
int64_t snapEndFrame(std::span<const int64_t> cuts, int64_t wanted, int64_t lastWordEnd, int64_t earliest,
                     int64_t latest, int64_t minGap, int64_t boundary);
// A clear end within [minimum, maximum] near the wanted one, preferring later frames; the minimum
// when no candidate is clear.
int64_t shotClearEndFrameNear(std::span<const int64_t> cuts, int64_t wanted, int64_t minimum, int64_t maximum,
                              int64_t minGap, int64_t boundary);
// A clear start within [minimum, maximum] near the wanted one, preferring earlier frames; the
// maximum when no candidate is clear.
int64_t shotClearStartFrameNear(std::span<const int64_t> cuts, int64_t wanted, int64_t minimum, int64_t maximum,
                                int64_t boundary);

}  // namespace shotchanges
