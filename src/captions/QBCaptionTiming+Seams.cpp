// Page edges around the cuts of the picture: the adjustment of a run of new pages, the seams
// between two pages (snap and repair) and the seam after words moved between pages.

#include "captions/CaptionFrameMath.h"
#include "captions/QBCaptionTiming.h"
#include "captions/ShotChangeRules.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"

#include <algorithm>
#include <cmath>

using captionframes::add;
using captionframes::sub;

namespace {

// Subtracts the smaller frame from the larger, so an edge counts the same whether it drifted
// before or after its word.
int64_t distance(int64_t a, int64_t b) { return a >= b ? sub(a, b) : sub(b, a); }

}  // namespace

std::span<const int64_t> QBCaptionTiming::cuts() const { return shotchanges::cutsOf(shotChangeFrames); }

bool QBCaptionTiming::startFrameIsShotClear(int64_t frame) const {
  return shotchanges::startFrameIsShotClear(cuts(), frame, shotChangeBoundaryFrames);
}

bool QBCaptionTiming::endFrameIsShotClear(int64_t frame) const {
  return shotchanges::endFrameIsShotClear(cuts(), frame, minGapFrames, shotChangeBoundaryFrames);
}

// The edges are settled from left to right: each seam fixes a page's start before the next seam
// measures that page's earliest end from it. The repair comes last because it weighs both pages of
// a seam as they will be shown. The gap, boundary and minimum duration come from the caller; only
// the cage and the length floor are read from the fields.
void QBCaptionTiming::applyShotChangeBoundaryAdjustments(Pages& pages, int64_t previousPageEndFrame,
                                                         int64_t nextPageStartFrame, int64_t minGap,
                                                         int64_t boundary, int64_t minDuration) const {
  if (pages.empty() || !hasUsableFrameDuration()) return;
  const std::span<const int64_t> c = cuts();
  const int64_t G = minGap;
  const int64_t B = boundary;
  const int64_t P = previousPageEndFrame;

  // 1. The first start, on its first word or snapped around a cut, never within G of the page
  // before the run.
  QBCaptionPage& first = *pages.front();
  if (!startIsHandSet(first)) {
    const int64_t s = shotchanges::snapStartFrame(c, firstWordStartFrameForPage(first), add(P, G),
                                                  cageLatestStartForPage(first, minDuration), B);
    // A P of 0 means no page before the run, so the snapped start is taken as it is. Otherwise the
    // gap is applied again here, so the start stays at least G after P whatever the snap answers.
    first.setStartFrame(P > 0 ? std::max(s, add(P, G)) : s);
  }

  // 2.
  for (size_t i = 0; i + 1 < pages.size(); ++i) snapShotChangeTransition(*pages[i], *pages[i + 1], G, B, minDuration);

  // 3. The last end; when the minimum duration leaves no clear end, the length floor may.
  QBCaptionPage& last = *pages.back();
  if (!endIsHandSet(last)) {
    const int64_t w = lastWordEndFrameForPage(last);
    // The last page has no seam of its own, so its end is held back from the page after the run
    // here.
    const int64_t latest = sub(nextPageStartFrame, G);
    int64_t e = shotchanges::snapEndFrame(c, last.endFrame(), w, cageEarliestEndForPage(last, minDuration), latest,
                                          G, B);
    if (!shotchanges::endFrameIsShotClear(c, e, G, B)) {
      // A smaller minimum length opens room for an earlier end. With a start of 100, a last word
      // ending at 110 and a cage of 8, a minimum of 24 allows no end before 124, while the floor
      // of 5 allows 102. The first answer stands unless this one is clear.
      const int64_t shorter = shotchanges::snapEndFrame(c, last.endFrame(), w,
                                                        cageEarliestEndForPage(last, lengthFloorFrames), latest, G, B);
      if (shotchanges::endFrameIsShotClear(c, shorter, G, B)) e = shorter;
    }
    last.setEndFrame(e);
  }

  // 4.
  for (size_t i = 0; i + 1 < pages.size(); ++i) {
    // The last end must be settled by now, because the repair measures the later page's reading
    // speed and remaining length up to its end.
    resolveIllegalShotChangeEdges(*pages[i], *pages[i + 1], G, B, minDuration);
  }
}

// Z's start is chosen first, inside the room A can give, and A's end is then fitted to it.
// Swapping the two would leave A's end measured against a start that still moves. A hand-set edge
// serves as a fixed bound for the other one.
void QBCaptionTiming::snapShotChangeTransition(QBCaptionPage& a, QBCaptionPage& z, int64_t minGap, int64_t boundary,
                                               int64_t minDuration) const {
  if (!hasUsableFrameDuration()) return;
  const bool aFixed = endIsHandSet(a);
  const bool zFixed = startIsHandSet(z);
  // 1.
  if (aFixed && zFixed) return;
  const std::span<const int64_t> c = cuts();
  const int64_t G = minGap;
  const int64_t B = boundary;
  const int64_t E8 = cageFrames;
  const int64_t F = lengthFloorFrames;
  const int64_t w = lastWordEndFrameForPage(a);
  const int64_t s = firstWordStartFrameForPage(z);

  // 2.-3.
  const int64_t m = aFixed ? a.endFrame() : cageEarliestEndForPage(a, minDuration);
  const int64_t o = shotchanges::nearestShotChangeAtOrBeforeFrame(c, s, B);
  const size_t atOrAfter = shotchanges::indexOfFirstShotChangeAtOrAfterFrame(s, c);
  // A cut shortly after Z's first word is a candidate for Z's start itself, so it rules out the
  // shortcut below. With a first word at 100 and a cage of 8, a cut at 106 counts and one at 109
  // does not.
  const bool near8 = atOrAfter < c.size() && sub(c[atOrAfter], s) <= E8;

  // 4. A cut in the tail of A's speech, well before Z's first word: the seam goes just after the
  // cut's zone.
  if (!zFixed && o != shotchanges::kNone && !near8 && !aFixed && w >= o && sub(s, o) > E8) {
    // With a cut at 90, B 3, G 2, A's speech ending at 92 and Z's first word at 100, A ends at 93
    // and Z starts at 95. Both edges pass the cut together and keep exactly the gap.
    a.setEndFrame(add(o, B));
    z.setStartFrame(add(add(o, B), G));
    return;
  }

  // 5.1-5.2 Z's start, with the length floor as a second chance for a clear start.
  if (!zFixed) {
    z.setStartFrame(shotchanges::snapStartFrame(c, s, add(m, G), cageLatestStartForPage(z, minDuration), B));
    if (!shotchanges::startFrameIsShotClear(c, z.startFrame(), B)) {
      // The floor replaces the minimum duration on both sides, so A may end earlier and Z may
      // start later than in the first try. A hand-set end of A still bounds the start as it
      // stands.
      const int64_t earliest = add(aFixed ? a.endFrame() : cageEarliestEndForPage(a, F), G);
      const int64_t start = shotchanges::snapStartFrame(c, s, earliest, cageLatestStartForPage(z, F), B);
      if (shotchanges::startFrameIsShotClear(c, start, B)) z.setStartFrame(start);
    }
  }
  // 5.3 A's end, likewise.
  if (!aFixed) {
    // Reads the start of Z just stored above, so A's end follows whichever try won.
    const int64_t latest = sub(z.startFrame(), G);
    a.setEndFrame(shotchanges::snapEndFrame(c, a.endFrame(), w, cageEarliestEndForPage(a, minDuration), latest, G, B));
    if (!shotchanges::endFrameIsShotClear(c, a.endFrame(), G, B)) {
      // The second snap sets out from the end stored two lines up, not from the one the page came
      // in with.
      const int64_t end = shotchanges::snapEndFrame(c, a.endFrame(), w, cageEarliestEndForPage(a, F), latest, G, B);
      if (shotchanges::endFrameIsShotClear(c, end, G, B)) a.setEndFrame(end);
    }
  }
}

// Works on one cut per call and tries two ways out: A ends before the cut, or A runs just past its
// zone. Both move A's end, so a hand-set end stops the repair at once. When neither candidate is
// admissible, both pages keep their edges.
void QBCaptionTiming::resolveIllegalShotChangeEdges(QBCaptionPage& a, QBCaptionPage& z, int64_t minGap,
                                                    int64_t boundary, int64_t minDuration) const {
  const std::span<const int64_t> c = cuts();
  const int64_t G = minGap;
  const int64_t B = boundary;
  // 1.
  if (!hasUsableFrameDuration() || B <= 0 || endIsHandSet(a)) return;
  const bool aClear = shotchanges::endFrameIsShotClear(c, a.endFrame(), G, B);
  const bool zClear = shotchanges::startFrameIsShotClear(c, z.startFrame(), B);
  if (aClear && zClear) return;

  // 2. A's last line stays on screen at least T2 frames.
  const int64_t F = lengthFloorFrames;
  int64_t minimumEnd = add(a.startFrame(), F);
  if (!a.captionLines().isEmpty() && !a.captionLines().last()->words().isEmpty()) {
    const int64_t lineStart = millisecondsToFrames(a.captionLines().last()->words().first()->start());
    minimumEnd = std::max(minimumEnd, add(lineStart, lastLineFloorFrames));
  }

  // 3.
  const int64_t cut = shotchanges::nearestShotChangeContainingFrame(c, aClear ? z.startFrame() : a.endFrame(), B);
  // The cut is looked up around A's end when that edge is illegal, and around Z's start only when
  // A's end is clear.
  if (cut == shotchanges::kNone) return;

  // 4.
  const bool zFixed = startIsHandSet(z);
  struct Pair {
    int64_t e;
    int64_t t;
  };
  Pair pairs[2];
  if (!zFixed && !zClear) {
    // For a cut at 100 with G 2 and B 3, the candidates are 98 with 100, and 103 with 105.
    pairs[0] = {sub(cut, G), cut};
    pairs[1] = {add(cut, B), add(add(cut, B), G)};
  } else {
    int64_t h = z.startFrame();
    // A page already too fast to read may start as early as the end of the cut's zone to gain
    // time.
    if (!zFixed && readingSpeedExcessForPage(z, z.startFrame(), z.endFrame()) > 0) h = std::min(h, add(cut, B));
    // A hand-set start stays in both candidates; the gap test below then throws out an end too
    // close to it.
    const int64_t k = zFixed ? z.startFrame() : std::max(z.startFrame(), add(add(cut, B), G));
    pairs[0] = {sub(cut, G), h};
    pairs[1] = {add(cut, B), k};
  }

  // 5.-7.
  const int64_t w = lastWordEndFrameForPage(a);
  const int64_t s = firstWordStartFrameForPage(z);
  // Measured before any edge moves, so that a candidate is penalised only for a page it newly
  // makes too fast.
  const bool aWasOver = readingSpeedExcessForPage(a, a.startFrame(), a.endFrame()) > 0;
  const bool zWasOver = readingSpeedExcessForPage(z, z.startFrame(), z.endFrame()) > 0;
  const Pair* kept = nullptr;
  int keptPenalty = 0;
  double keptExcess = 0;
  int64_t keptDrift = 0;
  for (const Pair& pair : pairs) {
    // Beyond clear edges and the gap, A may not run past Z's first word or drop its last line too
    // soon, and Z may start at most the cage after its first word. Z's length is tested only when
    // its start is delayed, since an earlier start cannot shorten it.
    const bool admissible = shotchanges::endFrameIsShotClear(c, pair.e, G, B) &&
                            shotchanges::startFrameIsShotClear(c, pair.t, B) && sub(pair.t, pair.e) >= G &&
                            pair.e <= s && pair.e >= minimumEnd && pair.t <= add(s, cageFrames) &&
                            (pair.t <= z.startFrame() || sub(z.endFrame(), pair.t) >= std::max(F, minDuration));
    if (!admissible) continue;
    const double xa = readingSpeedExcessForPage(a, a.startFrame(), pair.e);
    const double xz = readingSpeedExcessForPage(z, pair.t, z.endFrame());
    const int penalty = (xa > 0 && !aWasOver ? 1 : 0) + (xz > 0 && !zWasOver ? 1 : 0);
    const double excess = xa + xz;
    const int64_t drift = add(distance(pair.e, w), distance(pair.t, s));
    // Fewer newly too-fast pages win first, then less total excess, then less drift from the
    // words. The tolerance lets excesses that differ only by rounding fall through to drift. On a
    // full tie the first pair stays, with A ending before the cut.
    const bool better = !kept || penalty < keptPenalty ||
                        (penalty == keptPenalty && excess < keptExcess - 0.0001) ||
                        (penalty == keptPenalty && std::fabs(excess - keptExcess) <= 0.0001 && drift < keptDrift);
    if (better) {
      kept = &pair;
      keptPenalty = penalty;
      keptExcess = excess;
      keptDrift = drift;
    }
  }

  // 8.
  if (!kept) return;
  a.setEndFrame(kept->e);
  if (!zFixed) z.setStartFrame(kept->t);
}

// A is lengthened first because Z's room is measured from A's new end. Either page may be null,
// and the frame passed for that side then takes its place.
void QBCaptionTiming::adjustCrossPageMoveSeam(QBCaptionPage* a, QBCaptionPage* z, int64_t nextStartFrame,
                                              int64_t previousEndFrame) const {
  if (!hasUsableFrameDuration()) return;
  const std::span<const int64_t> c = cuts();
  const int64_t G = minGapFrames;
  const int64_t B = shotChangeBoundaryFrames;
  const int64_t X = maxDurationFrames;
  const bool readingSpeedCounts = captionTypeIsClosed && (maxCharactersPerSecond > 0 || maxWordsPerMinute > 0);
  // Compares milliseconds, the unit of the reading-speed need, while the edges around it are
  // frames.
  auto tooFast = [&](const QBCaptionPage& page, int64_t need) { return sub(page.end(), page.start()) < need; };

  // 1. A may only grow at its end.
  if (a && !pageIsCustom(*a) && !a->words().isEmpty()) {
    const int64_t next = z ? z->startFrame() : nextStartFrame;
    int64_t latest = sub(next, G);
    if (X > 0) latest = std::min(latest, add(a->startFrame(), X));
    // Each wish can only raise the target. With an end at 140, speech ending at 138 and a hold of
    // 12 it becomes 150; if Z starts at 148 and G is 2, the limit cuts it to 146.
    int64_t wanted = a->endFrame();
    if (holdFrames > 0) wanted = std::max(wanted, add(lastWordEndFrameForPage(*a), holdFrames));
    if (minDurationFrames > 0) wanted = std::max(wanted, add(a->startFrame(), minDurationFrames));
    if (readingSpeedCounts) {
      const int64_t need = requiredReadingSpeedDurationMsForPage(*a);
      if (tooFast(*a, need)) wanted = std::max(wanted, endFrameForStartFrame(a->startFrame(), need));
    }
    wanted = std::min(wanted, latest);
    // When the limit lies before the present end, the target falls below it and A is left alone.
    if (wanted > a->endFrame()) {
      const int64_t end = shotchanges::shotClearEndFrameNear(c, wanted, a->endFrame(), latest, G, B);
      if (end > a->endFrame()) a->setEndFrame(end);
    }
  }

  // 2. Z may only start earlier, and only to be read.
  if (z && !pageIsCustom(*z) && !z->words().isEmpty() && readingSpeedCounts) {
    const int64_t need = requiredReadingSpeedDurationMsForPage(*z);
    if (!tooFast(*z, need)) return;
    const int64_t previous = a ? a->endFrame() : previousEndFrame;
    // Z may appear at most 250 ms before its first word, and not within the gap after the previous
    // page.
    int64_t earliest = std::max(sub(firstWordStartFrameForPage(*z), millisecondsToFrames(250)), add(previous, G));
    if (X > 0) earliest = std::max(earliest, sub(z->endFrame(), X));
    if (earliest < z->startFrame()) {
      // When the full reading time does not fit, Z still takes what room there is, down to the
      // earliest start allowed.
      const int64_t wanted = std::max(startFrameForEndFrame(z->endFrame(), need), earliest);
      const int64_t start = shotchanges::shotClearStartFrameNear(c, wanted, earliest, z->startFrame(), B);
      if (start < z->startFrame()) z->setStartFrame(start);
    }
  }
}
