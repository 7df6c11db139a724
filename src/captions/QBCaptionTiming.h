#pragma once

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Timing of closed-caption pages in video frames: the raw times of new pages (the frames of their
// first and last words) become the times shown on screen, and the small timing operations that
// the boundary rules, the reading-speed remedies and the relayouts share live here too.
//
// It holds everything it reads, so it times pages without the application state: the captions
// manager makes one from the open file for each run of pages it times. Pages are changed in
// place; nothing is saved and no undo is registered.
//
// Without a usable frame duration every frame of a page is the conversions' failure value; the
// passes, the searches, the cages and the last-line floor then leave pages and frames as given.
class QBCaptionTiming {
 public:
  using Pages = std::vector<QBCaptionPagePtr>;
  // A pass over a run of pages with the end frame before the run and the start frame after it.
  using RunPass = std::function<void(Pages& pages, int64_t previousEndFrame, int64_t nextStartFrame)>;

  // The open file's caption settings as frames: G, B, H and D as the settings give them, F, E8
  // and T2 as the engine's fixed counts; the counts doubled above 30 frames per second.
  static QBCaptionTiming forFile(const QBFile& file);

  MediaTime frameDuration = MediaTime::invalid();
  int64_t minGapFrames = 0;              // G
  int64_t shotChangeBoundaryFrames = 0;  // B
  int64_t holdFrames = 0;                // H
  int64_t minDurationFrames = 0;         // D
  int64_t lengthFloorFrames = 5;         // F
  int64_t cageFrames = 8;                // E8
  int64_t lastLineFloorFrames = 2;       // T2
  // Ascending frames; the single entry -1 means detection ran and found none.
  std::vector<int64_t> shotChangeFrames;

  // The rest of the open file's caption settings, for the reading-speed remedies, the seams and
  // the issue marks. Without settings every limit is 0 (not used) and a page has no issues.
  bool hasCaptionSettings = false;
  // The remedies and the reading speed of a moved seam apply to closed captions only: a caption
  // type of exactly "closed".
  bool captionTypeIsClosed = false;
  bool captionTypeIsOpen = false;
  int64_t maxDurationFrames = 0;  // X; 0: no limit
  int64_t minDurationMs = 0;      // the duration limits in whole milliseconds, for the issue marks
  int64_t maxDurationMs = 0;
  int64_t maxCharactersPerSecond = 0;
  int64_t maxWordsPerMinute = 0;
  int64_t maxCharactersPerLine = 0;
  int64_t maxLinesPerPage = 0;

  // A lyrics page gets no hold after speech. Unset: no page is a lyrics page.
  std::function<bool(const QBCaptionPage&)> isLyricsPage;
  // A custom page never moves for the last-line floor. Unset: its first line's custom text.
  std::function<bool(const QBCaptionPage&)> isCustomPage;
  // Pass 4: the shot-change boundary rules; pass 7: the reading-speed remedies, which may merge
  // pages. Unset: the pass does nothing.
  RunPass shotChangePass;
  RunPass readingSpeedPass;
  // The speaker range that holds a time (media milliseconds). Unset: every word is in one range.
  std::function<QBSpeakerRangePtr(int64_t)> speakerRangeAtTime;
  // Whether an open-caption line is wider than the caption area. Unset: none is.
  std::function<bool(const QBCaptionLine&)> openLineOverflows;
  // Called for each page the last-line floor changed, after its reading speed.
  std::function<void(const QBCaptionPagePtr&)> updateIssueCategories;
  // Receives the notes of the last-line floor. Unset: the captions log.
  std::function<void(const QString&)> log;

  // Which edges of a page were set by hand (they stay where the user put them).
  static bool startIsHandSet(const QBCaptionPage& page);
  static bool endIsHandSet(const QBCaptionPage& page);

  // A positive frame duration: every frame converts, and a duration search always ends.
  bool hasUsableFrameDuration() const;
  // The conversions of the open file (the failure value without a usable frame duration).
  int64_t millisecondsToFrames(int64_t milliseconds) const;
  int64_t framesToMilliseconds(int64_t frame) const;
  // A duration in seconds as frames: whole milliseconds (truncated), then frames.
  int64_t secondsToFrames(double seconds) const;
  // Seconds as whole milliseconds (truncated); 0 for a value no millisecond count can hold.
  static int64_t wholeMilliseconds(double seconds);

  // The frame of the first word's start (last word's end); the page's own edge without words.
  int64_t firstWordStartFrameForPage(const QBCaptionPage& page) const;
  int64_t lastWordEndFrameForPage(const QBCaptionPage& page) const;

  // Times a run of new pages in time order, between the end frame of the page before (0 when
  // none) and the start frame of the page after (the media's end when none). The reading-speed
  // pass may take pages out of the run.
  void adjustTimingForCaptionPages(Pages& pages, int64_t previousPageEndFrame, int64_t nextPageStartFrame) const;

  // The first end frame that gives at least `durationMs` from the start frame; the last start
  // frame that gives at least `durationMs` to the end frame. The frame given when no frame can.
  int64_t endFrameForStartFrame(int64_t startFrame, int64_t durationMs) const;
  int64_t startFrameForEndFrame(int64_t endFrame, int64_t durationMs) const;

  // How far a page edge may leave its words: the latest start, the earliest end, each keeping the
  // page at least `minDuration` frames long.
  int64_t cageLatestStartForPage(const QBCaptionPage& page, int64_t minDuration) const;
  int64_t cageEarliestEndForPage(const QBCaptionPage& page, int64_t minDuration) const;

  // Keeps the last line of each page on screen until T2 frames after its first word starts,
  // moving the next page's start when it must and can. Answers the pages changed, in order.
  Pages enforceLineStripOverlapFloor(const Pages& pages) const;
  // The same for the pages at the given places only, in ascending order (places past the end are
  // passed over). A page's floor depends on the page and the one after it alone, so after a change
  // of some pages of a floored list the places of the changed pages and of the page before each
  // give what the pass over the whole list would.
  Pages enforceLineStripOverlapFloor(const Pages& pages, const std::vector<size_t>& indexes) const;

  // --- Shot changes (the cuts of shotChangeFrames; B of 0 or less switches the rules off) ---
  std::span<const int64_t> cuts() const;
  bool startFrameIsShotClear(int64_t frame) const;
  bool endFrameIsShotClear(int64_t frame) const;
  // Moves the first start, the inner seams and the last end of a run of pages clear of cuts.
  void applyShotChangeBoundaryAdjustments(Pages& pages, int64_t previousPageEndFrame, int64_t nextPageStartFrame,
                                          int64_t minGap, int64_t boundary, int64_t minDuration) const;
  // The seam between page A and the page Z after it: snapped around cuts, then, when an edge is
  // still illegal, repaired with the best of a few candidate pairs. Hand-set edges never move.
  void snapShotChangeTransition(QBCaptionPage& a, QBCaptionPage& z, int64_t minGap, int64_t boundary,
                                int64_t minDuration) const;
  void resolveIllegalShotChangeEdges(QBCaptionPage& a, QBCaptionPage& z, int64_t minGap, int64_t boundary,
                                     int64_t minDuration) const;
  // After words or lines moved between A and Z: lengthens A for hold, minimum duration and reading
  // speed, pulls Z's start earlier for reading speed, clear of cuts. `nextStartFrame` bounds A
  // when Z is null, `previousEndFrame` bounds Z when A is null. Never shortens A nor delays Z.
  void adjustCrossPageMoveSeam(QBCaptionPage* a, QBCaptionPage* z, int64_t nextStartFrame,
                               int64_t previousEndFrame) const;

  // --- Reading speed ---
  // The milliseconds a text needs under the limits (the larger when both are set).
  int64_t requiredReadingSpeedDurationMs(int64_t charCount, int64_t wordCount) const;
  int64_t requiredReadingSpeedDurationMsForPage(const QBCaptionPage& page) const;
  // How far the page's rate over the span exceeds the limit (the whole page's counts); 0 within.
  double readingSpeedExcessForPage(const QBCaptionPage& page, int64_t fromFrame, int64_t toFrame) const;
  bool pageIsMergeableForReadingSpeed(const QBCaptionPage& page, const QBCaptionPage& following) const;
  // Merges the too-fast page at `index` with a neighbour: 1 the following page went into it, -1 it
  // went into the previous page, 0 no merge.
  int mergeReadingSpeedRemedyForPageAtIndex(size_t index, Pages& pages, int64_t nextPageStartFrame, int64_t minGap,
                                            int64_t boundary, int64_t maxDuration) const;
  // Extends, merges or pulls forward the pages too fast to read (closed captions only).
  void applyReadingSpeedRemedies(Pages& pages, int64_t previousPageEndFrame, int64_t nextPageStartFrame) const;

  // --- Issues ---
  // The QBCaptionIssueCategory bits of a page; `previous` is the page before it in the file's
  // list (null for the first).
  uint64_t issueCategoriesForPage(const QBCaptionPage& page, const QBCaptionPage* previous) const;

 private:
  bool pageIsCustom(const QBCaptionPage& page) const;
  bool pageIsLyrics(const QBCaptionPage& page) const { return isLyricsPage && isLyricsPage(page); }
  void note(const QString& line) const;
  void applyLengthFloor(Pages& pages) const;
};
