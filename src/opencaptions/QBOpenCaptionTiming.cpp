#include "opencaptions/QBOpenCaptionTiming.h"

#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <QVarLengthArray>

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

// What the word timing reads of one word. The words of a file are scattered over the heap, a
// few cache lines each; reading them in a tight pass over a batch of pages lets the loads of
// many words be under way at once, where the timing of each word would wait for its own.
struct QBOpenCaptionTimingModel::GatheredWord {
  const QBWord* word;
  int64_t start;
  int64_t end;
  // The word's own uuid, copied only when its timing is stored: copying counts a reference with a
  // locked instruction, which would hold up the loads of the words after it.
  const QString* uuid;
  qsizetype line;
  bool emphasis;
};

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

namespace {

// The first four UTF-16 units of a uuid as one number that orders as the units do, zero past
// the end. Uuids are random, so two of a page almost never share it and the sort below seldom
// needs a whole string comparison.
uint64_t uuidPrefix(const QString& uuid) {
  uint64_t prefix = 0;
  const qsizetype n = std::min<qsizetype>(4, uuid.size());
  for (qsizetype i = 0; i < n; ++i) prefix |= uint64_t(uuid.at(i).unicode()) << (48 - 16 * i);
  return prefix;
}

}  // namespace

QBOpenCaptionWordTimings QBOpenCaptionWordTimings::fromEntries(std::vector<Entry> entries) {
  // The entries are ordered through a small table of prefixes and positions, by uuid and, among
  // equal uuids, by position, so that the last of them ends each run.
  struct Key {
    uint64_t prefix;
    size_t index;
  };
  const size_t n = entries.size();
  QVarLengthArray<Key, 32> keys(qsizetype(n), Key{});
  for (size_t i = 0; i < n; ++i) keys[qsizetype(i)] = {uuidPrefix(entries[i].first), i};
  std::sort(keys.begin(), keys.end(), [&entries](const Key& a, const Key& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int order = entries[a.index].first.compare(entries[b.index].first);
    return order != 0 ? order < 0 : a.index < b.index;
  });
  // Moved into that order in place, one cycle of the permutation at a time.
  for (size_t i = 0; i < n; ++i) {
    if (keys[qsizetype(i)].index == i) continue;
    Entry held = std::move(entries[i]);
    size_t to = i;
    for (;;) {
      const size_t from = keys[qsizetype(to)].index;
      keys[qsizetype(to)].index = to;
      if (from == i) {
        entries[to] = std::move(held);
        break;
      }
      entries[to] = std::move(entries[from]);
      to = from;
    }
  }
  // Of equal uuids the last, the later word, is kept.
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const bool sameAsKept = kept > 0 && keys[qsizetype(kept - 1)].prefix == keys[qsizetype(i)].prefix &&
                            entries[kept - 1].first == entries[i].first;
    const size_t to = sameAsKept ? kept - 1 : kept++;
    if (to != i) {
      entries[to] = std::move(entries[i]);
      keys[qsizetype(to)] = keys[qsizetype(i)];
    }
  }
  entries.erase(entries.begin() + long(kept), entries.end());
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
  if (!style || pages.empty()) return timings;
  const Media media = media_();
  timings.reserve(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) timings.push_back(std::make_shared<QBOpenCaptionPageTiming>());
  const double fd = frameDurationMs(media);
  if (fd <= 0) {
    // Without frames there is nothing to animate: each page is simply its own span.
    for (size_t i = 0; i < pages.size(); ++i) {
      const QBCaptionPage& page = *pages[i];
      QBOpenCaptionPageTiming& t = *timings[i];
      t.showStartFrame = t.showEndFrame = t.restStartFrame = t.extentStartFrame = page.startFrame();
      t.restEndFrame = t.hideStartFrame = t.hideEndFrame = t.extentEndFrame = page.endFrame();
      t.showStartMs = t.showEndMs = t.restStartMs = page.start();
      t.restEndMs = t.hideStartMs = t.hideEndMs = page.end();
    }
    return timings;
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    QBOpenCaptionPageTiming& t = *timings[i];
    t.restStartFrame = pages[i]->startFrame();
    t.restEndFrame = pages[i]->endFrame();
    t.showEndFrame = pages[i]->startFrame();
  }
  const Lengths lengths = lengthsForTemplate(media, *style);
  for (size_t i = 1; i < pages.size(); ++i) resolveSeam(*timings[i - 1], *timings[i], lengths);
  resolveFirstPageShow(*timings[0], lengths);
  resolveLastPageHide(media, *timings[pages.size() - 1], lengths);
  // The words are read a batch of pages at a time, then timed page by page.
  constexpr size_t kBatchPages = 32;
  std::vector<GatheredWord> words;
  std::array<size_t, kBatchPages + 1> wordsEnd{};
  for (size_t first = 0; first < pages.size(); first += kBatchPages) {
    const size_t count = std::min(kBatchPages, pages.size() - first);
    words.clear();
    prefetchWordLists({pages.data() + first, count});
    for (size_t p = 0; p < count; ++p) {
      gatherWords(*pages[first + p], words);
      wordsEnd[p + 1] = words.size();
    }
    for (size_t p = 0; p < count; ++p) {
      const std::span<GatheredWord> pageWords(words.data() + wordsEnd[p], wordsEnd[p + 1] - wordsEnd[p]);
      buildWordTimings(media, pageWords, pages[first + p]->captionLines().size() - 1, *timings[first + p], *style,
                       lengths);
    }
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    QBOpenCaptionPageTiming& t = *timings[i];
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

void QBOpenCaptionTimingModel::prefetchWordLists(std::span<const QBCaptionPagePtr> pages) {
  // From a page to its words' list is a chain of four loads (page, its line list, each line,
  // the line's word list); one stage per loop over the batch lets the batch's loads of a stage
  // overlap, where gathering page by page would wait for each in turn.
  for (const QBCaptionPagePtr& page : pages) __builtin_prefetch(page->captionLines().constData());
  for (const QBCaptionPagePtr& page : pages) {
    for (const QBCaptionLinePtr& line : page->captionLines()) __builtin_prefetch(&line->words());
  }
  for (const QBCaptionPagePtr& page : pages) {
    for (const QBCaptionLinePtr& line : page->captionLines()) __builtin_prefetch(line->words().constData());
  }
}

void QBOpenCaptionTimingModel::gatherWords(const QBCaptionPage& page, std::vector<GatheredWord>& out) {
  const QList<QBCaptionLinePtr>& lines = page.captionLines();
  for (qsizetype j = 0; j < lines.size(); ++j) {
    for (const QBWordPtr& word : lines[j]->words()) {
      const QString& uuid = word->uuid();
      // The uuid's shared data, its count just before its characters, is counted when copied and
      // read when ordered: it is fetched now, with the word.
      const char* characters = reinterpret_cast<const char*>(uuid.constData());
      __builtin_prefetch(characters - sizeof(QArrayData), 1);
      __builtin_prefetch(characters);
      out.push_back({word.get(), word->start(), word->end(), uuid.isEmpty() ? nullptr : &uuid, j, word->emphasis()});
    }
  }
}

void QBOpenCaptionTimingModel::buildWordTimingsForPage(const QBCaptionPage& page, QBOpenCaptionPageTiming& timing,
                                                       const QBOpenCaptionTemplate& style,
                                                       const Lengths& lengths) const {
  std::vector<GatheredWord> words;
  gatherWords(page, words);
  buildWordTimings(media_(), words, page.captionLines().size() - 1, timing, style, lengths);
}

void QBOpenCaptionTimingModel::buildWordTimings(const Media& media, std::span<GatheredWord> words, qsizetype lastLine,
                                                QBOpenCaptionPageTiming& timing, const QBOpenCaptionTemplate& style,
                                                const Lengths& lengths) {
  timing.wordTimings.clear();
  if (words.empty()) return;
  const QBWord* firstWord = words.front().word;
  const QBWord* lastWord = words.back().word;
  std::vector<QBOpenCaptionWordTimings::Entry> entries;
  entries.reserve(words.size());
  const double fd = frameDurationMs(media);
  const int64_t S = lengths.show;
  const int64_t H = lengths.hide;
  const int64_t D = lengths.hold;
  const int64_t showUnit = style.showUnit();
  const int64_t hideUnit = style.hideUnit();
  const bool keptActive = style.highlightingType() == kHighlightKeptActive;
  const bool showFadeLinked = style.showFadeLinked();
  const bool hideFadeLinked = style.hideFadeLinked();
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
  for (size_t lineStart = 0; lineStart < words.size();) {
    const qsizetype j = words[lineStart].line;
    size_t lineEnd = lineStart + 1;
    while (lineEnd < words.size() && words[lineEnd].line == j) ++lineEnd;
    const int64_t ls = framesForMilliseconds(media, words[lineStart].start);
    const int64_t le = framesForMilliseconds(media, words[lineEnd - 1].end);
    for (size_t k = lineStart; k < lineEnd; ++k) {
      const GatheredWord& word = words[k];
      if (!word.uuid) continue;
      const int64_t ws = framesForMilliseconds(media, word.start);
      const int64_t we = framesForMilliseconds(media, word.end);
      QBOpenCaptionWordTiming w;
      w.frameDurationMs = fd;
      // The first word and line 0 show with the page; the other units around their own time.
      const bool showsWithPage = showUnit == UnitCaption || (showUnit == UnitWord && word.word == firstWord) ||
                                 (showUnit == UnitLine && j == 0);
      const int64_t ownShowEnd = showUnit == UnitLine ? ls : ws;
      w.showStartFrame = showsWithPage ? timing.showStartFrame : ownShowEnd - S;
      w.showEndFrame = showsWithPage ? timing.showEndFrame : ownShowEnd;
      const bool hidesWithPage = hideUnit == UnitCaption || (hideUnit == UnitWord && word.word == lastWord) ||
                                 (hideUnit == UnitLine && j == lastLine);
      const int64_t ownHideStart = (hideUnit == UnitLine ? le : we) + D;
      w.hideStartFrame = hidesWithPage ? timing.hideStartFrame : ownHideStart;
      w.hideEndFrame = hidesWithPage ? timing.hideEndFrame : ownHideStart + H;
      w.activeStartFrame = ws;
      w.activeEndFrame = keptActive ? timing.hideEndFrame : we;
      clampWordTiming(w, timing);
      const int64_t showLength = w.showEndFrame - w.showStartFrame;
      const int64_t hideLength = w.hideEndFrame - w.hideStartFrame;
      w.showFadeFrames = showFadeLinked ? showLength : std::min(lengths.showFade, showLength);
      w.hideFadeFrames = hideFadeLinked ? hideLength : std::min(lengths.hideFade, hideLength);
      w.emphasis = word.emphasis;
      w.wordEndFrame = std::min(we, w.hideStartFrame);
      w.showStartMs = msFor(w.showStartFrame);
      w.showEndMs = msFor(w.showEndFrame);
      w.hideStartMs = msFor(w.hideStartFrame);
      w.hideEndMs = msFor(w.hideEndFrame);
      entries.emplace_back(*word.uuid, w);
    }
    lineStart = lineEnd;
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
