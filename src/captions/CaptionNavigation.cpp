/*
 * Works out the media time to seek to when stepping by caption page or by caption line. Both steps
 * first find where the playhead stands, from the shown page or, in a gap, from the times of the
 * pages, then pick a target and turn it into a time. Positions are mostly compared as whole
 * frames, so that a playhead already on a landing point moves on instead of landing there again.
 * Nothing is stored between calls.
 */
#include "CaptionNavigation.h"

#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

#include <algorithm>
#include <cmath>

namespace captionnav {

namespace {

MediaTime millisecondsTime(int64_t milliseconds) { return MediaTime::make(milliseconds, 1000); }

// Without a predicate no page counts as custom.
bool isCustom(const CaptionNavigationInput& in, const QBCaptionPagePtr& page) {
  return in.isCustomPage && in.isCustomPage(page);
}

// A custom page that does not stand in for overridden words has no lines to step through.
bool isSingleStopCustom(const CaptionNavigationInput& in, const QBCaptionPagePtr& page) {
  return isCustom(in, page) && !page->wordsOverride();
}

int64_t floorFrame(const MediaTime& time, const MediaTime& frameDuration) {
  return qbtime::convertCMTimeToFloorFrame(time, frameDuration);
}

QBWordPtr firstWordOfLine(const QBCaptionLinePtr& line) {
  return line && !line->words().isEmpty() ? line->words().first() : nullptr;
}

}  // namespace

int64_t customCaptionLineStartFrame(const QBCaptionPage& page, int64_t lineIndex) {
  const int64_t n = page.captionLines().size();
  if (n <= 0 || lineIndex <= 0) return page.startFrame();
  const double share = double(std::min(lineIndex, n - 1)) * double(page.endFrame() - page.startFrame()) / double(n);
  return page.startFrame() + int64_t(std::round(share));
}

MediaTime landingTime(const QBCaptionPage* page, const MediaTime& frameDuration) {
  if (!page) return MediaTime::invalid();
  // A multiple of the frame duration puts the landing exactly on a frame boundary; the
  // milliseconds serve only when no such duration is available.
  const MediaTime base = qbtime::isUsableFrameDuration(frameDuration)
                             ? MediaTime::multiply(frameDuration, int32_t(page->startFrame()))
                             : millisecondsTime(page->start());
  const QList<QBWordPtr> words = page->words();
  if (!words.isEmpty() && words.first()) {
    const MediaTime wordStart = millisecondsTime(words.first()->start());
    if (wordStart > base) return wordStart;
  }
  return base;
}

int64_t landingFrame(const QBCaptionPage& page, const MediaTime& frameDuration) {
  const int64_t frame = floorFrame(landingTime(&page, frameDuration), frameDuration);
  return frame == QBNotFound ? page.startFrame() : frame;
}

std::optional<MediaTime> pageStep(const CaptionNavigationInput& in, int offset) {
  if (!in.pages || in.pages->empty()) return std::nullopt;
  const std::vector<QBCaptionPagePtr>& pages = *in.pages;
  const int64_t count = int64_t(pages.size());
  const int64_t current = in.currentPageIndex;
  const bool pageShown = current >= 0 && current < count;

  int64_t target = -1;
  bool returnsToCurrent = false;
  if (pageShown) {
    target = current + offset;
    if (offset == -1) {
      const int64_t playhead = floorFrame(in.playerTime, in.frameDuration);
      // The comparison is strict: with a landing frame of 50, a playhead at 60 goes back to 50,
      // while one at 50 goes on to the previous page.
      if (playhead != QBNotFound && landingFrame(*pages[size_t(current)], in.frameDuration) < playhead) {
        target = current;
        returnsToCurrent = true;
      }
    }
  } else {
    // In a gap only the sign of the offset matters: back takes the last page that has already
    // ended, forward the first that has yet to start.
    const int64_t now = qbtime::convertCMTimeToMilliseconds(in.playerTime);
    if (offset < 0) {
      for (int64_t i = count - 1; i >= 0 && target < 0; --i)
        if (pages[size_t(i)]->end() <= now) target = i;
    } else {
      for (int64_t i = 0; i < count && target < 0; ++i)
        if (pages[size_t(i)]->start() > now) target = i;
    }
    if (target < 0) return std::nullopt;
  }

  // Stepping past either end is clamped back onto the current page, which the next line reads as
  // nowhere to go. The flag exempts a deliberate return to the current page's own landing time.
  target = std::clamp<int64_t>(target, 0, count - 1);
  if (target == current && !returnsToCurrent) return std::nullopt;
  return landingTime(pages[size_t(target)].get(), in.frameDuration);
}

std::optional<MediaTime> lineStep(const CaptionNavigationInput& in, int offset) {
  if (!in.pages || in.pages->empty()) return std::nullopt;
  const std::vector<QBCaptionPagePtr>& pages = *in.pages;
  const int64_t count = int64_t(pages.size());
  const MediaTime& fd = in.frameDuration;
  const int64_t playhead = floorFrame(in.playerTime, fd);
  const bool playheadValid = playhead != QBNotFound;

  // The reference page, or the position before the first page's first line.
  int64_t pageIndex = in.currentPageIndex;
  bool beforeFirst = false;
  // In a gap the reference is the last page that started at or before the playhead, so a step
  // continues from the caption that was shown before the gap.
  if (pageIndex < 0 || pageIndex >= count) {
    pageIndex = -1;
    if (playheadValid) {
      for (int64_t i = count - 1; i >= 0 && pageIndex < 0; --i)
        if (pages[size_t(i)]->startFrame() <= playhead) pageIndex = i;
    }
    if (pageIndex < 0) {
      if (offset <= 0) return std::nullopt;
      pageIndex = 0;
      beforeFirst = true;
    }
  }
  const QBCaptionPagePtr& page = pages[size_t(pageIndex)];
  const QList<QBCaptionLinePtr> lines = page->captionLines();
  const bool custom = isCustom(in, page);

  // The line the playhead is on.
  int64_t line = 0;
  if (custom && !page->wordsOverride()) {
    line = beforeFirst ? -1 : 0;
  } else if (custom) {
    // The loop runs through without stopping, so the last line that started at or before the
    // playhead wins.
    line = -1;
    if (playheadValid)
      for (int64_t i = 0; i < lines.size(); ++i)
        if (customCaptionLineStartFrame(*page, i) <= playhead) line = i;
    if (line < 0) line = beforeFirst ? -1 : 0;
  } else {
    // The line that contains the current word takes precedence; the start times are searched only
    // when no line holds it.
    int64_t holding = -1;
    if (in.currentWord)
      for (int64_t i = 0; i < lines.size() && holding < 0; ++i)
        if (lines[i] && lines[i]->words().contains(in.currentWord)) holding = i;
    if (holding >= 0) {
      line = holding;
    } else if (beforeFirst) {
      line = -1;
    } else {
      line = -1;
      if (playheadValid)
        for (int64_t i = 0; i < lines.size(); ++i)
          if (const QBWordPtr first = firstWordOfLine(lines[i]);
              first && floorFrame(millisecondsTime(first->start()), fd) <= playhead)
            line = i;
      if (line < 0) line = 0;
    }
  }

  // A step back from inside a line goes to that line's start first.
  int64_t targetPage = pageIndex;
  int64_t targetLine = -1;
  if (offset == -1 && line >= 0 && line < lines.size()) {
    int64_t lineStart = QBNotFound;
    if (custom) {
      lineStart = customCaptionLineStartFrame(*page, line);
    } else if (const QBWordPtr first = firstWordOfLine(lines[line])) {
      lineStart = floorFrame(millisecondsTime(first->start()), fd);
      if (line == 0 && lineStart != QBNotFound) lineStart = std::max(lineStart, page->startFrame());
    }
    // Exactly at the line's start this stays unset, and the step moves on to the line before.
    if (playheadValid && lineStart != QBNotFound && playhead > lineStart) targetLine = line;
  }

  if (targetLine < 0) {
    const int64_t t = line + offset;
    // A single-stop page counts as one line however many it holds, so a step from it leaves the
    // page.
    const int64_t lineCount = isSingleStopCustom(in, page) ? 1 : lines.size();
    if (t >= 0 && t < lineCount) {
      targetLine = t;
    } else if (offset < 0) {
      if (pageIndex == 0) return std::nullopt;
      targetPage = pageIndex - 1;
      const QBCaptionPagePtr& previous = pages[size_t(targetPage)];
      // Going back enters the previous page at its last line. If that page has no lines, the index
      // becomes -1 and the range check below answers none; the search does not go on to an earlier
      // page.
      targetLine = isSingleStopCustom(in, previous) ? 0 : previous->captionLines().size() - 1;
    } else if (offset > 0) {
      if (pageIndex == count - 1) return std::nullopt;
      targetPage = pageIndex + 1;
      targetLine = 0;
    } else {
      return std::nullopt;
    }
  }

  // The seek time of the target line.
  const QBCaptionPagePtr& target = pages[size_t(targetPage)];
  const QList<QBCaptionLinePtr> targetLines = target->captionLines();
  if (targetLine < 0 || targetLine >= targetLines.size()) return std::nullopt;
  // Custom lines are timed by their share of the page, not by words, so this must come before the
  // first-word lookup, which gives up on a line without words.
  if (isCustom(in, target)) return MediaTime::multiply(fd, customCaptionLineStartFrame(*target, targetLine));
  const QBWordPtr first = firstWordOfLine(targetLines[targetLine]);
  if (!first) return std::nullopt;
  MediaTime time = millisecondsTime(first->start());
  if (targetLine == 0) {
    const int64_t wordFrame = floorFrame(time, fd);
    // The first line is not sought before its page starts, otherwise the seek could land on a
    // frame where the page is not yet shown. Later lines keep their word's exact time.
    if (wordFrame != QBNotFound && target->startFrame() > wordFrame) time = MediaTime::multiply(fd, target->startFrame());
  }
  return time;
}

}  // namespace captionnav
