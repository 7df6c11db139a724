#pragma once

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

#include <QString>

#include <cstdint>
#include <functional>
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

  // A lyrics page gets no hold after speech. Unset: no page is a lyrics page.
  std::function<bool(const QBCaptionPage&)> isLyricsPage;
  // A custom page never moves for the last-line floor. Unset: its first line's custom text.
  std::function<bool(const QBCaptionPage&)> isCustomPage;
  // Pass 4: the shot-change boundary rules; pass 7: the reading-speed remedies, which may merge
  // pages. Unset: the pass does nothing.
  RunPass shotChangePass;
  RunPass readingSpeedPass;
  // Called for each page the last-line floor changed, after its reading speed.
  std::function<void(const QBCaptionPagePtr&)> updateIssueCategories;
  // Receives the notes of the last-line floor. Unset: the captions log.
  std::function<void(const QString&)> log;

  // A positive frame duration: every frame converts, and a duration search always ends.
  bool hasUsableFrameDuration() const;
  // The conversions of the open file (the failure value without a usable frame duration).
  int64_t millisecondsToFrames(int64_t milliseconds) const;
  int64_t framesToMilliseconds(int64_t frame) const;
  // A duration in seconds as frames: whole milliseconds (truncated), then frames.
  int64_t secondsToFrames(double seconds) const;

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

 private:
  bool pageIsCustom(const QBCaptionPage& page) const;
  void note(const QString& line) const;
  void applyLengthFloor(Pages& pages) const;
};
