/*
 * Works out where a step backwards or forwards lands and which navigation buttons have somewhere
 * to go, without touching a player or a window. The step functions take the word or range list,
 * the current position and an offset whose sign gives the direction, and fill a StepPlan that
 * PlaybackController::applyStep() carries out. An early return hands back the plan as filled so
 * far, so a step that goes nowhere can still clear the selection or flash its button.
 * navigationEnabled() applies related tests to the same position, sharing nextSentenceStart() with
 * the sentence step. No state is kept between calls.
 */
#include "playback/NavigationSteppers.h"

#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBSpeakerRange.h"
#include "model/QBText.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

#include <algorithm>
#include <limits>

namespace navigation {

namespace {

// Word and range starts are whole milliseconds, so a timescale of 1000 holds them without
// rounding: 2500 becomes 2500/1000.
MediaTime atMilliseconds(int64_t ms) { return MediaTime::make(ms, 1000); }

bool endsSentence(const QBWordPtr& w) { return w && qbtext::hasStoppingPunctuation(w->name()); }

// Finds the word by comparing pointers, not text, so a repeated word is not mistaken for another.
// Gives -1 when the word is not in the list.
int64_t indexOf(const WordList& words, const QBWordPtr& word) {
  const auto it = std::find(words.begin(), words.end(), word);
  return it == words.end() ? -1 : static_cast<int64_t>(it - words.begin());
}

// The first sentence end from `from` up to the second-to-last word; the next sentence starts after it.
std::optional<size_t> nextSentenceStart(const WordList& words, size_t from) {
  // Writing the bound as j + 1 < size keeps an empty list from wrapping below zero and makes j + 1
  // a valid index. Punctuation on the last word therefore gives no result, as no sentence follows
  // it.
  for (size_t j = from; j + 1 < words.size(); ++j) {
    if (endsSentence(words[j])) return j + 1;
  }
  return std::nullopt;
}

}  // namespace

// Turns the time into a frame number, adds the offset and multiplies back, so the target sits on a
// frame boundary. With 1/30 s frames, 0.51 s lies in frame 15; one step back gives 14/30 s.
StepPlan frameStep(bool hasFile, MediaTime frameDuration, MediaTime current, bool playing, int64_t offset) {
  StepPlan plan;
  if (!hasFile || !frameDuration.isNumeric() || frameDuration.value == 0) return plan;
  const int64_t f = qbtime::convertCMTimeToFloorFrame(current, frameDuration);
  // The largest int64 is taken as no usable frame number. Leaving here also keeps f + offset below
  // from overflowing.
  if (f == std::numeric_limits<int64_t>::max()) return plan;
  plan.pause = playing;
  if (offset < 0) plan.flash = NavButton::PreviousVideoFrame;
  else if (offset > 0) plan.flash = NavButton::NextVideoFrame;
  const int64_t target = f + offset;
  // In frame 0 a step back gives -1 and becomes zero, so the plan still pauses, flashes and seeks
  // to the start.
  plan.target = target < 1 ? MediaTime::zero() : MediaTime::multiply(frameDuration, target);
  return plan;
}

// Suppose sentences start at 0, 4000 and 9000 and the current word is in the third. Playing at
// 9500, 9000 + 1000 is not below 9500, so a step back goes to 4000; at 10500 it goes to 9000.
// Stopped at 9500 there is no slack, and it goes to 9000.
StepPlan sentenceStep(const WordList& words, const QBWordPtr& current, MediaTime currentTime, bool playing,
                      int64_t offset) {
  StepPlan plan;
  if (!current) return plan;
  plan.clearSelection = true;
  const int64_t i = indexOf(words, current);
  // The selection is still cleared when the word is not in the list or a step back is asked for on
  // the first word.
  if (i < 0 || (i == 0 && offset < 0)) return plan;

  if (offset < 0) {
    const int64_t cur = qbtime::convertCMTimeToMilliseconds(currentTime);
    const int64_t slack = playing ? 1000 : 0;
    QBWordPtr target;
    bool currentSentenceTested = false;
    // Starts before the current word, because punctuation on that word ends its own sentence. The
    // first end found marks where the current sentence starts; if that start is refused, the next
    // end found is accepted without a time test.
    for (int64_t j = i - 1; j >= 0 && !target; --j) {
      if (!endsSentence(words[static_cast<size_t>(j)])) continue;
      const QBWordPtr& start = words[static_cast<size_t>(j + 1)];
      // The current sentence's start counts only once enough of it lies behind; else the one before.
      if (currentSentenceTested || start->start() + slack < cur) target = start;
      currentSentenceTested = true;
    }
    // No earlier sentence end qualified, so the first sentence's start is the target, since no
    // punctuation precedes it.
    if (!target) target = words.front();
    plan.flash = NavButton::Navigation2;
    plan.target = atMilliseconds(target->start());
    return plan;
  }
  if (offset > 0) {
    if (static_cast<size_t>(i) + 1 >= words.size()) return plan;
    // The search includes the current word: if it ends its sentence, the very next word is the
    // target.
    const auto next = nextSentenceStart(words, static_cast<size_t>(i));
    if (!next) return plan;
    plan.flash = NavButton::Navigation8;
    plan.target = atMilliseconds(words[*next]->start());
  }
  return plan;
}

// While playing, the play time decides whether to restart the range: with a start of 5000, a step
// back at 5800 goes to the range before and at 6200 returns to 5000. When stopped, the current
// word decides: any word starting later than the range restarts it.
StepPlan speakerRangeStep(const std::vector<QBSpeakerRangePtr>& ranges, const QBSpeakerRangePtr& range,
                          const QBWordPtr& current, MediaTime currentTime, bool playing, int64_t offset) {
  StepPlan plan;
  if (!current) return plan;
  plan.clearSelection = true;
  const auto at = range ? std::find(ranges.begin(), ranges.end(), range) : ranges.end();
  if (at == ranges.end()) return plan;
  const size_t b = static_cast<size_t>(at - ranges.begin());
  auto previousStart = [&]() -> std::optional<MediaTime> {
    // The first range has none before it, so the plan keeps its flash but has no target.
    if (b == 0) return std::nullopt;
    return atMilliseconds(ranges[b - 1]->start());
  };
  if (offset < 0) {
    plan.flash = NavButton::Navigation1;
    const bool restart = playing ? range->start() + 1000 < qbtime::convertCMTimeToMilliseconds(currentTime)
                                 : range->start() < current->start();
    plan.target = restart ? std::optional<MediaTime>(atMilliseconds(range->start())) : previousStart();
  } else if (offset > 0) {
    plan.flash = NavButton::Navigation9;
    if (b + 1 < ranges.size()) plan.target = atMilliseconds(ranges[b + 1]->start());
  }
  return plan;
}

// Picks an index by offset, then clamps it or skips words, and turns it into a seek. In the gap
// after a word, a step back replays that word instead of going to the one before.
StepPlan wordStep(const WordStepInput& in, int64_t offset) {
  StepPlan plan;
  plan.clearSelection = true;
  static const WordList none;
  const WordList& words = in.words ? *in.words : none;

  if (offset == -1 && in.current && in.isAfterCurrentWord) {
    // Back to the word just heard.
    plan.pause = in.playing;
    plan.flash = NavButton::PreviousWord;
    plan.target = atMilliseconds(in.current->start());
    return plan;
  }
  // With no current word n stays 0, so a step forward goes to the first word, while a step back
  // only clears the selection.
  int64_t n = 0;
  if (in.current) n = in.currentIndex + offset;
  else if (offset == -1) return plan;

  const int64_t count = static_cast<int64_t>(words.size());
  if (in.cleanCaptions && offset != 0) {
    if (n < 0) return plan;
    const int64_t direction = offset < 1 ? -1 : 1;
    // Verbatim-only words are not in clean captions: step over them.
    while (n < count && words[static_cast<size_t>(n)] && words[static_cast<size_t>(n)]->verbatimOnly()) {
      n += direction;
      if (n < 0) return plan;
    }
    // Unlike the clamp used without clean captions, running off the end gives up, so a trailing
    // run of verbatim-only words is not landed on.
    if (n >= count) return plan;
  } else if (n < 0) {
    n = 0;
  }
  // Has to come before the clamp: with no words, count - 1 would be -1 and then be used as an
  // index.
  if (count == 0) return plan;
  n = std::min(n, count - 1);
  // Already at the edge: at index 9 of 10 words, one step forward gives 10, is clamped to 9 and
  // ends here without a pause or flash.
  if (n == in.currentIndex) return plan;
  if (offset == -1 || offset == 1) {
    plan.pause = in.playing;
    plan.flash = offset < 0 ? NavButton::PreviousWord : NavButton::NextWord;
  }
  const QBWordPtr& target = words[static_cast<size_t>(n)];
  if (target) plan.target = atMilliseconds(target->start());
  return plan;
}

namespace {

// Indexes into the page list and that page's captionLines(). currentPageLine() fills them from
// entries it has just visited, so a caller may use them as indexes directly.
struct PageLine {
  size_t page = 0;
  size_t line = 0;
};

// The page and line of the current position: the line holding the current word, else (in a gap)
// the last line whose first word started by now. Lines without words (custom lines) have no
// first word and are passed over.
std::optional<PageLine> currentPageLine(const std::vector<QBCaptionPagePtr>& pages, const QBWordPtr& current,
                                        int64_t currentMs) {
  if (current) {
    for (size_t i = 0; i < pages.size(); ++i) {
      if (!pages[i]) continue;
      const auto& lines = pages[i]->captionLines();
      for (size_t j = 0; j < static_cast<size_t>(lines.size()); ++j) {
        if (lines[j] && lines[j]->words().contains(current)) return PageLine{i, j};
      }
    }
  }
  // Also reached when the current word is on no page. Testing i-- > 0 lets an unsigned index count
  // down through 0 without wrapping. With lines starting at 1000, 4000 and 6000, a time of 5000
  // gives the one at 4000.
  for (size_t i = pages.size(); i-- > 0;) {
    if (!pages[i]) continue;
    const auto& lines = pages[i]->captionLines();
    for (size_t j = static_cast<size_t>(lines.size()); j-- > 0;) {
      if (!lines[j] || lines[j]->words().isEmpty()) continue;
      const QBWordPtr& first = lines[j]->words().front();
      if (first && first->start() <= currentMs) return PageLine{i, j};
    }
  }
  return std::nullopt;
}

}  // namespace

// Answers in order of precedence: an open caption editor turns everything off, a position before
// the first word leaves just the next word, and then the viewing mode decides.
NavigationEnabled navigationEnabled(const NavigationInput& in) {
  NavigationEnabled e;
  if (in.captionEditorPopoverOpen) return e;
  if (in.isBeforeFirstWord) {
    e.nextWord = true;
    return e;
  }
  static const WordList noWords;
  const WordList& words = in.words ? *in.words : noWords;
  const int64_t count = static_cast<int64_t>(words.size());
  e.previousWord = in.currentIndex > 0;
  // With no current word the index is -1, so this is true as soon as there is at least one word.
  e.nextWord = in.currentIndex < count - 1;

  if (in.captionsMode) {
    static const std::vector<QBCaptionPagePtr> noPages;
    const auto& pages = in.captionPages ? *in.captionPages : noPages;
    const auto at = currentPageLine(pages, in.current, in.currentMs);
    // Without a position among the pages, the word buttons keep their answers and the page and
    // line buttons stay off.
    if (!at) return e;
    // A position was found, so there is at least one page and its page has at least one line;
    // neither subtraction can wrap.
    const size_t lastPage = pages.size() - 1;
    const size_t lastLine = static_cast<size_t>(pages[at->page]->captionLines().size()) - 1;
    e.navigation1 = at->page != 0;
    e.navigation2 = !(at->page == 0 && at->line == 0);
    // Line steps may cross pages, so just the very last line of the last page turns this off.
    e.navigation8 = !(at->page == lastPage && at->line == lastLine);
    e.navigation9 = at->page != lastPage;
    return e;
  }

  e.navigation1 = in.currentIndex != 0;
  e.navigation2 = in.currentIndex != 0;
  e.navigation8 = words.empty() || in.current != words.back();
  e.navigation9 = true;
  // With no ranges, index -1 equals 0 - 1 and this branch applies too. The test for a non-negative
  // word index matters: -1 cast to size_t would wrap to 0 in the loop bound of nextSentenceStart()
  // and pass it.
  if (in.currentSpeakerRangeIndex == in.speakerRangeCount - 1 && in.currentIndex >= 0) {
    // In the last range only a later sentence is somewhere to go.
    e.navigation9 = false;
    if (!nextSentenceStart(words, static_cast<size_t>(in.currentIndex))) e.navigation8 = false;
  }
  return e;
}

// Joins a base name and a state suffix: Navigation8 in captions mode while on gives
// "next_caption_line_on". The frame and word buttons have the same images in both modes.
QString flashImageName(NavButton button, bool captionsMode, bool on) {
  const char* base = "";
  switch (button) {
    case NavButton::PreviousVideoFrame: base = "previous_frame"; break;
    case NavButton::NextVideoFrame: base = "next_frame"; break;
    case NavButton::PreviousWord: base = "previous_word"; break;
    case NavButton::NextWord: base = "next_word"; break;
    case NavButton::Navigation1: base = captionsMode ? "previous_caption_page" : "previous_range"; break;
    // The previous caption line images are named with a hyphen.
    case NavButton::Navigation2: base = captionsMode ? "previous_caption-line" : "previous_sentence"; break;
    case NavButton::Navigation8: base = captionsMode ? "next_caption_line" : "next_sentence"; break;
    case NavButton::Navigation9: base = captionsMode ? "next_caption_page" : "next_range"; break;
  }
  return QString::fromLatin1(base) + (on ? QStringLiteral("_on") : QStringLiteral("_off"));
}

}  // namespace navigation
