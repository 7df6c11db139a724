/*
 * Turns a page's timing and an instant into a frame state: one value per ink in each of eight
 * parallel lists. The state depends only on the bake, the timing and the instant, and the bake is
 * not modified. States can then be compared exactly or hashed, so that two instants with the same
 * look are recognised as equal.
 */
#include "opencaptions/QBOpenCaptionBake.h"

#include "opencaptions/QBOpenCaptionTiming.h"

#include <QHashFunctions>

#include <algorithm>

namespace {

// The instant measured from the middle of [start, end], clamped into it; the middle is halved
// toward zero, as integer division does.
int64_t elapsedFromMiddle(int64_t ms, int64_t start, int64_t end) {
  // For a span of 1000 to 2001 the middle is 1500: instant 500 is clamped to 1000 and gives -500,
  // 1800 gives 300, and 3000 is clamped to 2001 and gives 501. The value therefore stands still
  // outside the span.
  return std::max(start, std::min(ms, end)) - (start + end) / 2;
}

template <typename T>
size_t hashOfList(const std::vector<T>& list) {
  return qHashRange(list.begin(), list.end());
}

}  // namespace

bool QBOpenCaptionFrameState::isFullyHidden() const {
  return std::none_of(inkOpacities.begin(), inkOpacities.end(), [](double opacity) { return opacity > 0; });
}

// Frame size, page elapsed times and emphasis are left out, so states that differ only in those
// share a hash, and operator== has to tell them apart.
uint64_t QBOpenCaptionFrameState::hash() const {
  return qHash(pageUUID) ^ hashOfList(inkOpacities) ^ hashOfList(inkActivations) ^ hashOfList(inkShowProgress) ^
         hashOfList(inkHideProgress) ^ hashOfList(inkElapsedMs);
}

bool operator==(const QBOpenCaptionFrameState& a, const QBOpenCaptionFrameState& b) {
  // The cheap and most often different facts first.
  return a.frameSize.width() == b.frameSize.width() && a.frameSize.height() == b.frameSize.height() &&
         a.pageUUID == b.pageUUID && a.inkOpacities == b.inkOpacities && a.inkActivations == b.inkActivations &&
         a.inkShowProgress == b.inkShowProgress && a.inkHideProgress == b.inkHideProgress &&
         a.inkElapsedMs == b.inkElapsedMs && a.inkPageElapsedMs == b.inkPageElapsedMs &&
         a.inkEmphasized == b.inkEmphasized && a.inkEmphasisProgress == b.inkEmphasisProgress;
}

QBOpenCaptionFrameState QBOpenCaptionPageBake::frameStateWithTiming(const QBOpenCaptionPageTiming* timing,
                                                                    int64_t ms) const {
  QBOpenCaptionFrameState state;
  state.pageUUID = pageUUID;
  state.frameSize = frameSize;
  const size_t n = inks.size();
  state.inkOpacities.reserve(n);
  state.inkActivations.reserve(n);
  state.inkShowProgress.reserve(n);
  state.inkHideProgress.reserve(n);
  state.inkElapsedMs.reserve(n);
  state.inkPageElapsedMs.reserve(n);
  state.inkEmphasized.reserve(n);
  state.inkEmphasisProgress.reserve(n);
  // Each pass adds exactly one entry to every list, in both branches, so entry i always belongs to
  // inks[i]. A new list needs a push in both.
  for (const QBOpenCaptionBakedInk& ink : inks) {
    // A missing timing, an ink without a word and a word unknown to the timing all give null and
    // take the resting values below.
    const QBOpenCaptionWordTiming* w =
        timing && !ink.wordUUID.isEmpty() ? timing->wordTimings.find(ink.wordUUID) : nullptr;
    if (!w) {
      state.inkOpacities.push_back(1);
      state.inkActivations.push_back(1);
      state.inkShowProgress.push_back(1);
      state.inkHideProgress.push_back(0);
      state.inkElapsedMs.push_back(0);
      state.inkPageElapsedMs.push_back(0);
      state.inkEmphasized.push_back(0);
      state.inkEmphasisProgress.push_back(0);
      continue;
    }
    state.inkOpacities.push_back(w->opacityAtMilliseconds(ms));
    state.inkActivations.push_back(w->activationAtMilliseconds(ms));
    state.inkShowProgress.push_back(w->showProgressAtMilliseconds(ms));
    state.inkHideProgress.push_back(w->hideProgressAtMilliseconds(ms));
    // The two spans differ: for a word visible from 1000 to 2000 on a page visible from 0 to 4000,
    // instant 1800 gives 300 here and -200 for the page.
    state.inkElapsedMs.push_back(elapsedFromMiddle(ms, w->showStartMs, w->hideEndMs));
    state.inkPageElapsedMs.push_back(elapsedFromMiddle(ms, timing->showStartMs, timing->hideEndMs));
    state.inkEmphasized.push_back(w->emphasis ? 1 : 0);
    // Progress is asked for only when the word has an emphasis; otherwise it stays 0, so it cannot
    // make two states differ.
    state.inkEmphasisProgress.push_back(w->emphasis ? w->emphasisProgressAtMilliseconds(ms) : 0);
  }
  return state;
}
