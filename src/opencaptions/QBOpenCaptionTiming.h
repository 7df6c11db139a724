#pragma once

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

class QBOpenCaptionTemplate;

// When one word of an open caption shows, rests and hides, in video frames of the file (end
// frames excluded), and how it looks at any instant. Made whole by the timing model and never
// changed afterwards, so it can be read from any thread.
class QBOpenCaptionWordTiming {
 public:
  // The show and hide transitions of the unit (word, line or page) the word belongs to.
  int64_t showStartFrame = 0;
  int64_t showEndFrame = 0;
  int64_t hideStartFrame = 0;
  int64_t hideEndFrame = 0;
  // Lengths of the opacity ramps at the start of the show and at the end of the hide.
  int64_t showFadeFrames = 0;
  int64_t hideFadeFrames = 0;
  int64_t showStartMs = 0;
  int64_t showEndMs = 0;
  int64_t hideStartMs = 0;
  int64_t hideEndMs = 0;
  double frameDurationMs = 0;
  // The word is highlighted from activeStartFrame up to activeEndFrame.
  int64_t activeStartFrame = 0;
  int64_t activeEndFrame = 0;
  bool emphasis = false;
  // The end of the spoken word, never after hideStartFrame.
  int64_t wordEndFrame = 0;

  // The frame of a media instant: rounded half away from zero; 0 without a frame duration.
  int64_t frameForMilliseconds(int64_t ms) const;
  // The ramps never reach 0 or 1 inside themselves: a 3-frame fade gives 0.25, 0.5, 0.75.
  double opacityAtMilliseconds(int64_t ms) const;
  double showProgressAtMilliseconds(int64_t ms) const;
  double hideProgressAtMilliseconds(int64_t ms) const;
  double activationAtMilliseconds(int64_t ms) const;
  double emphasisProgressAtMilliseconds(int64_t ms) const;

  friend bool operator==(const QBOpenCaptionWordTiming&, const QBOpenCaptionWordTiming&) = default;
};

// The word timings of a page by word uuid: a vector sorted by uuid. A page holds a handful of
// words, and a file's pages are all timed after every change, so one allocation a page matters
// more than hashing.
class QBOpenCaptionWordTimings {
 public:
  using Entry = std::pair<QString, QBOpenCaptionWordTiming>;

  // Null when the word has none.
  const QBOpenCaptionWordTiming* find(const QString& uuid) const;
  // The word's timing, or a default one.
  QBOpenCaptionWordTiming value(const QString& uuid) const;
  // Replaces the timing of a uuid already held.
  void insert(const QString& uuid, const QBOpenCaptionWordTiming& timing);
  qsizetype size() const { return qsizetype(entries_.size()); }
  bool isEmpty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  const std::vector<Entry>& entries() const { return entries_; }

  // Entries appended in any order, the later of two with one uuid winning: sorted and made
  // unique at once.
  static QBOpenCaptionWordTimings fromEntries(std::vector<Entry> entries);

 private:
  std::vector<Entry> entries_;
};

// When one open caption page shows, rests and hides, and the timing of each of its words. A
// recompute makes new objects, so whoever holds an old one keeps a consistent snapshot.
class QBOpenCaptionPageTiming {
 public:
  int64_t showStartFrame = 0;
  int64_t showEndFrame = 0;
  int64_t restStartFrame = 0;  // the page's own startFrame and endFrame
  int64_t restEndFrame = 0;
  int64_t hideStartFrame = 0;
  int64_t hideEndFrame = 0;
  int64_t showStartMs = 0;
  int64_t showEndMs = 0;
  int64_t restStartMs = 0;
  int64_t restEndMs = 0;
  int64_t hideStartMs = 0;
  int64_t hideEndMs = 0;
  // The frames in which the page is on screen (end excluded): the page's display frames.
  int64_t extentStartFrame = 0;
  int64_t extentEndFrame = 0;
  // By word uuid; words without a uuid have none.
  QBOpenCaptionWordTimings wordTimings;
};

// Times every open caption page of a file under a template: the show and hide transitions of
// each page, and of each word, line or whole page inside it, and the words' highlight spans.
// Neighbouring pages share the gap between them; when it is too short for both transitions they
// borrow from the pages' rests, so that page extents touch at most and never overlap.
//
// The model keeps nothing between calls; it reads the open file's frame duration and duration
// through its media source on every computation.
class QBOpenCaptionTimingModel {
 public:
  // What the timing reads of the open file.
  struct Media {
    MediaTime frameDuration = MediaTime::invalid();
    int64_t durationMs = 0;  // 0 or less: the last page's hide is not capped
  };
  using MediaSource = std::function<Media()>;

  explicit QBOpenCaptionTimingModel(MediaSource media) : media_(std::move(media)) {}

  // Sets each page's openTiming to a new timing; without a template the pages keep theirs.
  void recomputeTimingForCaptionPages(const std::vector<QBCaptionPagePtr>& pages, const QBOpenCaptionTemplate* style) const;
  // One timing per page, in order; empty without a template.
  std::vector<QBOpenCaptionPageTimingPtr> timingsForCaptionPages(const std::vector<QBCaptionPagePtr>& pages,
                                                                  const QBOpenCaptionTemplate* style) const;

  // --- Conversions (a failed conversion counts 0) ---
  double frameDurationMs() const { return frameDurationMs(media_()); }
  int64_t framesForMilliseconds(int64_t ms) const { return framesForMilliseconds(media_(), ms); }
  // A transition that would last one frame lasts two.
  int64_t transitionFramesForMilliseconds(int64_t ms) const { return transitionFramesForMilliseconds(media_(), ms); }
  int64_t millisecondsForFrame(int64_t frame) const { return millisecondsForFrame(media_(), frame); }

  // The template's lengths in frames: show S, hide H, hold D and the two fades.
  struct Lengths {
    int64_t show = 0;
    int64_t hide = 0;
    int64_t hold = 0;
    int64_t showFade = 0;
    int64_t hideFade = 0;
  };
  Lengths lengthsForTemplate(const QBOpenCaptionTemplate& style) const { return lengthsForTemplate(media_(), style); }

  // --- The steps, each on timings whose rest frames are set ---
  // The hide of `a` and the show of the next page `b` share the gap between their rests.
  static void resolveSeam(QBOpenCaptionPageTiming& a, QBOpenCaptionPageTiming& b, const Lengths& lengths);
  static void resolveFirstPageShow(QBOpenCaptionPageTiming& timing, const Lengths& lengths);
  // Caps the hide at the media end when the duration (ms) is positive.
  void resolveLastPageHide(QBOpenCaptionPageTiming& timing, const Lengths& lengths) const;
  void buildWordTimingsForPage(const QBCaptionPage& page, QBOpenCaptionPageTiming& timing,
                               const QBOpenCaptionTemplate& style, const Lengths& lengths) const;
  // Keeps a word's windows inside the page's extent and in order.
  static void clampWordTiming(QBOpenCaptionWordTiming& word, const QBOpenCaptionPageTiming& page);

 private:
  static double frameDurationMs(const Media& media);
  static int64_t framesForMilliseconds(const Media& media, int64_t ms);
  static int64_t transitionFramesForMilliseconds(const Media& media, int64_t ms);
  static int64_t millisecondsForFrame(const Media& media, int64_t frame);
  static Lengths lengthsForTemplate(const Media& media, const QBOpenCaptionTemplate& style);
  static void resolveLastPageHide(const Media& media, QBOpenCaptionPageTiming& timing, const Lengths& lengths);
  struct GatheredWord;
  static void prefetchWordLists(std::span<const QBCaptionPagePtr> pages);
  static void gatherWords(const QBCaptionPage& page, std::vector<GatheredWord>& out);
  static void buildWordTimings(const Media& media, std::span<GatheredWord> words, qsizetype lastLine,
                               QBOpenCaptionPageTiming& timing, const QBOpenCaptionTemplate& style,
                               const Lengths& lengths);

  MediaSource media_;
};
