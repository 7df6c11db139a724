#include "opencaptions/QBOpenCaptionTiming.h"

#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace {

enum Unit : int64_t { UnitWord = 0, UnitLine = 1, UnitCaption = 2 };
constexpr int64_t kHighlightKeptActive = 2;

// The position of f in a window of `length` frames from `start`, counted so that the first frame
// already shows progress and the last is not yet complete.
double rampAt(int64_t f, int64_t start, int64_t length) {
  return static_cast<double>(f - start + 1) / static_cast<double>(length + 1);
}

}  // namespace

// ---- Word timing: answers at an instant ----

int64_t QBOpenCaptionWordTiming::frameForMilliseconds(int64_t ms) const {
  if (frameDurationMs <= 0) return 0;
  return static_cast<int64_t>(std::round(static_cast<double>(ms) / frameDurationMs));
}

double QBOpenCaptionWordTiming::opacityAtMilliseconds(int64_t ms) const {
  const int64_t f = frameForMilliseconds(ms);
  if (f < showStartFrame) return 0;
  if (f < showStartFrame + showFadeFrames) return rampAt(f, showStartFrame, showFadeFrames);
  if (f >= hideEndFrame) return 0;
  if (f < hideEndFrame - hideFadeFrames) return 1;
  return 1 - rampAt(f, hideEndFrame - hideFadeFrames, hideFadeFrames);
}

double QBOpenCaptionWordTiming::showProgressAtMilliseconds(int64_t ms) const {
  const int64_t f = frameForMilliseconds(ms);
  if (f < showStartFrame) return 0;
  return f < showEndFrame ? rampAt(f, showStartFrame, showEndFrame - showStartFrame) : 1;
}

double QBOpenCaptionWordTiming::hideProgressAtMilliseconds(int64_t ms) const {
  const int64_t f = frameForMilliseconds(ms);
  if (f < hideStartFrame) return 0;
  return f < hideEndFrame ? rampAt(f, hideStartFrame, hideEndFrame - hideStartFrame) : 1;
}

double QBOpenCaptionWordTiming::activationAtMilliseconds(int64_t ms) const {
  const int64_t f = frameForMilliseconds(ms);
  return activeStartFrame <= f && f < activeEndFrame ? 1 : 0;
}

double QBOpenCaptionWordTiming::emphasisProgressAtMilliseconds(int64_t ms) const {
  const int64_t f = frameForMilliseconds(ms);
  if (f < activeStartFrame) return 0;
  if (activeStartFrame >= wordEndFrame || f >= wordEndFrame) return 1;
  return rampAt(f, activeStartFrame, wordEndFrame - activeStartFrame);
}

// ---- Word timings of a page ----

const QBOpenCaptionWordTiming* QBOpenCaptionWordTimings::find(const QString& uuid) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), uuid,
                                   [](const Entry& e, const QString& key) { return e.first < key; });
  return it != entries_.end() && it->first == uuid ? &it->second : nullptr;
}

QBOpenCaptionWordTiming QBOpenCaptionWordTimings::value(const QString& uuid) const {
  const QBOpenCaptionWordTiming* found = find(uuid);
  return found ? *found : QBOpenCaptionWordTiming();
}

void QBOpenCaptionWordTimings::insert(const QString& uuid, const QBOpenCaptionWordTiming& timing) {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), uuid,
                                   [](const Entry& e, const QString& key) { return e.first < key; });
  if (it != entries_.end() && it->first == uuid) {
    it->second = timing;
  } else {
    entries_.insert(it, {uuid, timing});
  }
}

QBOpenCaptionWordTimings QBOpenCaptionWordTimings::fromEntries(std::vector<Entry> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
  // Of equal uuids the last, the later word, is kept.
  auto kept = entries.begin();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (kept != entries.begin() && std::prev(kept)->first == it->first) {
      *std::prev(kept) = std::move(*it);
    } else {
      if (kept != it) *kept = std::move(*it);
      ++kept;
    }
  }
  entries.erase(kept, entries.end());
  QBOpenCaptionWordTimings out;
  out.entries_ = std::move(entries);
  return out;
}

// ---- Conversions ----

double QBOpenCaptionTimingModel::frameDurationMs(const Media& media) {
  const MediaTime& d = media.frameDuration;
  if (!d.isValid() || d.timescale <= 0 || d.value == 0) return 0;
  return static_cast<double>(d.value) * 1000.0 / static_cast<double>(d.timescale);
}

int64_t QBOpenCaptionTimingModel::framesForMilliseconds(const Media& media, int64_t ms) {
  const int64_t frames = qbtime::convertMillisecondsToFrames(std::max<int64_t>(0, ms), media.frameDuration);
  return frames == QBIntegerMax ? 0 : frames;
}

int64_t QBOpenCaptionTimingModel::transitionFramesForMilliseconds(const Media& media, int64_t ms) {
  const int64_t frames = qbtime::convertMillisecondsToTransitionFrames(std::max<int64_t>(0, ms), media.frameDuration);
  return frames == QBIntegerMax ? 0 : frames;
}

int64_t QBOpenCaptionTimingModel::millisecondsForFrame(const Media& media, int64_t frame) {
  const int64_t ms = qbtime::convertFramesToMilliseconds(frame, media.frameDuration);
  return ms == QBIntegerMax ? 0 : ms;
}

QBOpenCaptionTimingModel::Lengths QBOpenCaptionTimingModel::lengthsForTemplate(const Media& media,
                                                                               const QBOpenCaptionTemplate& style) {
  Lengths l;
  l.show = transitionFramesForMilliseconds(media, style.showDurationMs());
  l.hide = transitionFramesForMilliseconds(media, style.hideDurationMs());
  l.hold = framesForMilliseconds(media, style.holdMs());
  l.showFade = transitionFramesForMilliseconds(media, style.showFadeMs());
  l.hideFade = transitionFramesForMilliseconds(media, style.hideFadeMs());
  return l;
}

// ---- Pages ----

void QBOpenCaptionTimingModel::recomputeTimingForCaptionPages(const std::vector<QBCaptionPagePtr>& pages,
                                                              const QBOpenCaptionTemplate* style) const {
  if (!style) return;
  const std::vector<QBOpenCaptionPageTimingPtr> timings = timingsForCaptionPages(pages, style);
  for (size_t i = 0; i < pages.size(); ++i) pages[i]->setOpenTiming(timings[i]);
}

std::vector<QBOpenCaptionPageTimingPtr> QBOpenCaptionTimingModel::timingsForCaptionPages(
    const std::vector<QBCaptionPagePtr>& pages, const QBOpenCaptionTemplate* style) const {
  std::vector<QBOpenCaptionPageTimingPtr> timings;
  if (!style) return timings;
  const Media media = media_();
  timings.reserve(pages.size());
  const double fd = frameDurationMs(media);
  if (fd <= 0) {
    // Without frames there is nothing to animate: each page is simply its own span.
    for (const QBCaptionPagePtr& page : pages) {
      auto t = std::make_shared<QBOpenCaptionPageTiming>();
      t->showStartFrame = t->showEndFrame = t->restStartFrame = t->extentStartFrame = page->startFrame();
      t->restEndFrame = t->hideStartFrame = t->hideEndFrame = t->extentEndFrame = page->endFrame();
      t->showStartMs = t->showEndMs = t->restStartMs = page->start();
      t->restEndMs = t->hideStartMs = t->hideEndMs = page->end();
      timings.push_back(std::move(t));
    }
    return timings;
  }
  for (const QBCaptionPagePtr& page : pages) {
    auto t = std::make_shared<QBOpenCaptionPageTiming>();
    t->restStartFrame = page->startFrame();
    t->restEndFrame = page->endFrame();
    t->showEndFrame = page->startFrame();
    timings.push_back(std::move(t));
  }
  if (timings.empty()) return timings;
  const Lengths lengths = lengthsForTemplate(media, *style);
  for (size_t i = 1; i < timings.size(); ++i) resolveSeam(*timings[i - 1], *timings[i], lengths);
  resolveFirstPageShow(*timings.front(), lengths);
  resolveLastPageHide(media, *timings.back(), lengths);
  for (size_t i = 0; i < pages.size(); ++i) {
    QBOpenCaptionPageTiming& t = *timings[i];
    buildWordTimings(media, *pages[i], t, *style, lengths);
    t.extentStartFrame = t.showStartFrame;
    t.extentEndFrame = t.hideEndFrame;
    t.showStartMs = millisecondsForFrame(media, t.showStartFrame);
    t.showEndMs = millisecondsForFrame(media, t.showEndFrame);
    t.hideStartMs = millisecondsForFrame(media, t.hideStartFrame);
    t.hideEndMs = millisecondsForFrame(media, t.hideEndFrame);
    t.restStartMs = pages[i]->start();
    t.restEndMs = pages[i]->end();
  }
  return timings;
}

void QBOpenCaptionTimingModel::resolveSeam(QBOpenCaptionPageTiming& a, QBOpenCaptionPageTiming& b,
                                           const Lengths& lengths) {
  const int64_t S = lengths.show;
  const int64_t H = lengths.hide;
  const int64_t D = lengths.hold;
  const int64_t gap = std::max<int64_t>(0, b.restStartFrame - a.restEndFrame);
  const int64_t restA = std::max<int64_t>(0, a.restEndFrame - a.restStartFrame);
  const int64_t restB = std::max<int64_t>(0, b.restEndFrame - b.restStartFrame);
  const int64_t T = S + H;

  int64_t hold = D;
  int64_t hideLength = H;
  int64_t showLength = S;
  int64_t u = 0;  // hide frames borrowed from the end of A's rest
  int64_t v = 0;  // show frames borrowed from the end of A's rest
  int64_t w = 0;  // show frames borrowed from the start of B's rest
  if (gap >= D + T) {
    // Room for the hold and both transitions.
  } else if (gap >= T) {
    hold = gap - T;
  } else {
    hold = 0;
    // Neither side borrows more than a quarter of a rest.
    const auto qA = static_cast<int64_t>(std::floor(static_cast<double>(restA) * 0.25));
    const auto qB = static_cast<int64_t>(std::floor(static_cast<double>(restB) * 0.25));
    const auto hs = T > 0 ? static_cast<int64_t>(std::floor(static_cast<double>(H) * static_cast<double>(gap) /
                                                            static_cast<double>(T)))
                          : 0;
    const int64_t ss = gap - hs;
    u = std::min(H - hs, qA);
    hideLength = hs + u;
    const int64_t need = std::max<int64_t>(0, S - ss);
    // A tie goes to A: its rest gives first while it has as much left as B's quarter.
    if (qA - u >= qB) {
      v = std::min(need, qA - u);
    } else {
      w = std::min(need, qB);
    }
    showLength = ss + v + w;
  }
  a.hideStartFrame = a.restEndFrame + hold - u - v;
  a.hideEndFrame = a.hideStartFrame + hideLength;
  b.showEndFrame = b.restStartFrame + w;
  b.showStartFrame = b.showEndFrame - showLength;
}

void QBOpenCaptionTimingModel::resolveFirstPageShow(QBOpenCaptionPageTiming& timing, const Lengths& lengths) {
  timing.showStartFrame = std::max<int64_t>(0, timing.restStartFrame - lengths.show);
  timing.showEndFrame = timing.restStartFrame;
}

void QBOpenCaptionTimingModel::resolveLastPageHide(QBOpenCaptionPageTiming& timing, const Lengths& lengths) const {
  resolveLastPageHide(media_(), timing, lengths);
}

void QBOpenCaptionTimingModel::resolveLastPageHide(const Media& media, QBOpenCaptionPageTiming& timing,
                                                   const Lengths& lengths) {
  timing.hideStartFrame = timing.restEndFrame + lengths.hold;
  timing.hideEndFrame = timing.hideStartFrame + lengths.hide;
  if (media.durationMs > 0) {
    // A last page never fades out past the end of the media.
    const int64_t end = framesForMilliseconds(media, media.durationMs);
    timing.hideEndFrame = std::min(timing.hideEndFrame, end);
    timing.hideStartFrame = std::min(timing.hideStartFrame, timing.hideEndFrame);
  }
}

// ---- Words ----

void QBOpenCaptionTimingModel::buildWordTimingsForPage(const QBCaptionPage& page, QBOpenCaptionPageTiming& timing,
                                                       const QBOpenCaptionTemplate& style,
                                                       const Lengths& lengths) const {
  buildWordTimings(media_(), page, timing, style, lengths);
}

void QBOpenCaptionTimingModel::buildWordTimings(const Media& media, const QBCaptionPage& page,
                                                QBOpenCaptionPageTiming& timing, const QBOpenCaptionTemplate& style,
                                                const Lengths& lengths) {
  timing.wordTimings.clear();
  const QList<QBCaptionLinePtr>& lines = page.captionLines();
  const QBWord* firstWord = nullptr;
  const QBWord* lastWord = nullptr;
  size_t wordCount = 0;
  for (const QBCaptionLinePtr& line : lines) {
    wordCount += size_t(line->words().size());
    if (line->words().isEmpty()) continue;
    if (!firstWord) firstWord = line->words().front().get();
    lastWord = line->words().back().get();
  }
  if (!firstWord) return;
  const auto lastLine = static_cast<int64_t>(lines.size()) - 1;
  std::vector<QBOpenCaptionWordTimings::Entry> entries;
  entries.reserve(wordCount);
  const double fd = frameDurationMs(media);
  const int64_t S = lengths.show;
  const int64_t H = lengths.hide;
  const int64_t D = lengths.hold;
  // Most words of a page share their show and hide frames (every unit but their own shows and
  // hides with the page), so the last few frame-to-time conversions are kept.
  struct Converted {
    int64_t frame = -1;
    int64_t ms = 0;
  };
  std::array<Converted, 4> recent{};
  size_t nextSlot = 0;
  auto msFor = [&](int64_t frame) {
    for (const Converted& c : recent) {
      if (c.frame == frame) return c.ms;
    }
    const int64_t ms = millisecondsForFrame(media, frame);
    recent[nextSlot] = {frame, ms};
    nextSlot = (nextSlot + 1) % recent.size();
    return ms;
  };
  for (int64_t j = 0; j <= lastLine; ++j) {
    const QList<QBWordPtr>& words = lines[j]->words();
    if (words.isEmpty()) continue;
    const int64_t ls = framesForMilliseconds(media, words.front()->start());
    const int64_t le = framesForMilliseconds(media, words.back()->end());
    for (const QBWordPtr& word : words) {
      if (word->uuid().isEmpty()) continue;
      const int64_t ws = framesForMilliseconds(media, word->start());
      const int64_t we = framesForMilliseconds(media, word->end());
      QBOpenCaptionWordTiming w;
      w.frameDurationMs = fd;
      // The first word and line 0 show with the page; the other units around their own time.
      const bool showsWithPage = style.showUnit() == UnitCaption || (style.showUnit() == UnitWord && word.get() == firstWord) ||
                                 (style.showUnit() == UnitLine && j == 0);
      const int64_t ownShowEnd = style.showUnit() == UnitLine ? ls : ws;
      w.showStartFrame = showsWithPage ? timing.showStartFrame : ownShowEnd - S;
      w.showEndFrame = showsWithPage ? timing.showEndFrame : ownShowEnd;
      const bool hidesWithPage = style.hideUnit() == UnitCaption || (style.hideUnit() == UnitWord && word.get() == lastWord) ||
                                 (style.hideUnit() == UnitLine && j == lastLine);
      const int64_t ownHideStart = (style.hideUnit() == UnitLine ? le : we) + D;
      w.hideStartFrame = hidesWithPage ? timing.hideStartFrame : ownHideStart;
      w.hideEndFrame = hidesWithPage ? timing.hideEndFrame : ownHideStart + H;
      w.activeStartFrame = ws;
      w.activeEndFrame = style.highlightingType() == kHighlightKeptActive ? timing.hideEndFrame : we;
      clampWordTiming(w, timing);
      const int64_t showLength = w.showEndFrame - w.showStartFrame;
      const int64_t hideLength = w.hideEndFrame - w.hideStartFrame;
      w.showFadeFrames = style.showFadeLinked() ? showLength : std::min(lengths.showFade, showLength);
      w.hideFadeFrames = style.hideFadeLinked() ? hideLength : std::min(lengths.hideFade, hideLength);
      w.emphasis = word->emphasis();
      w.wordEndFrame = std::min(we, w.hideStartFrame);
      w.showStartMs = msFor(w.showStartFrame);
      w.showEndMs = msFor(w.showEndFrame);
      w.hideStartMs = msFor(w.hideStartFrame);
      w.hideEndMs = msFor(w.hideEndFrame);
      entries.emplace_back(word->uuid(), w);
    }
  }
  timing.wordTimings = QBOpenCaptionWordTimings::fromEntries(std::move(entries));
}

void QBOpenCaptionTimingModel::clampWordTiming(QBOpenCaptionWordTiming& w, const QBOpenCaptionPageTiming& page) {
  w.showStartFrame = std::max(w.showStartFrame, page.showStartFrame);
  w.showEndFrame = std::min(std::max(w.showEndFrame, w.showStartFrame), page.hideEndFrame);
  w.showStartFrame = std::min(w.showStartFrame, w.showEndFrame);
  // A hide cut short at the page's end moves earlier whole.
  const int64_t length = w.hideEndFrame - w.hideStartFrame;
  w.hideEndFrame = std::min(w.hideEndFrame, page.hideEndFrame);
  w.hideStartFrame = std::min(w.hideStartFrame, w.hideEndFrame - length);
  w.hideStartFrame = std::max(w.hideStartFrame, w.showEndFrame);
  w.hideEndFrame = std::max(w.hideEndFrame, w.hideStartFrame);
}
