/*
 * Checks the decisions behind the navigation buttons as plain function calls, with no player
 * involved. Each step function takes the current position and an offset of -1 or 1 and returns a
 * plan: whether to clear the selection, whether to pause, which button to flash and where to seek.
 * The tests are tables whose rows build that input and hand the resulting plan to one shared
 * checker. Two further tables cover which controls are enabled at a position and which image a
 * flash shows. The row name is traced, so a failure tells which case broke.
 */
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBSpeakerRange.h"
#include "model/QBStyledText.h"
#include "model/QBWord.h"
#include "playback/NavigationSteppers.h"

#include <gtest/gtest.h>

using namespace navigation;

namespace {

// Times in the tables are whole milliseconds, so the scale is 1000 and 1040 means 1.04 s.
MediaTime ms(int64_t v) { return MediaTime::make(v, 1000); }

struct W {
  const char* name;
  int64_t start;
  int64_t end;
  // Defaults to false so that only the rows about clean captions need to spell it out.
  bool verbatimOnly = false;
};

// Builds new word objects on every call, so words from two calls are never the same object even if
// their text and times match.
WordList makeWords(std::initializer_list<W> entries) {
  WordList words;
  for (const W& s : entries) {
    auto w = std::make_shared<QBWord>();
    w->setName(QString::fromUtf8(s.name));
    w->setStart(s.start);
    w->setEnd(s.end);
    w->setVerbatimOnly(s.verbatimOnly);
    words.push_back(w);
  }
  return words;
}

// What a plan should hold; a target of -1 means none.
struct Expect {
  bool clearSelection;
  bool pause;
  // Empty when no button should flash, which is a separate matter from having no target: some
  // steps flash without seeking.
  std::optional<NavButton> flash;
  int64_t targetMs;
};

// Compares one plan with its row. A negative targetMs stands for no target because 0 is a real
// place to land, as when stepping back to the first word.
void expectPlan(const StepPlan& plan, const Expect& e) {
  EXPECT_EQ(plan.clearSelection, e.clearSelection);
  EXPECT_EQ(plan.pause, e.pause);
  EXPECT_EQ(plan.flash, e.flash);
  if (e.targetMs < 0) {
    EXPECT_FALSE(plan.target.has_value());
  } else {
    // Guards the dereference below. A failed assertion leaves only this helper, so the calling
    // loop still goes on to its next row.
    ASSERT_TRUE(plan.target.has_value());
    EXPECT_EQ(*plan.target, ms(e.targetMs));
  }
}

constexpr auto kNone = std::nullopt;

}  // namespace

// The target is the start of the current frame's neighbour, held at 0 from below. With 40 ms
// frames, 1010 ms lies in frame 25, so forward gives 26 x 40 = 1040, and 50 ms lies in frame 1, so
// back gives 0. A frame step leaves the selection alone and pauses only if playing. Without a file
// or a usable frame duration the plan is empty, without even a flash.
TEST(NavigationSteppers, FrameStepTable) {
  const MediaTime frame = MediaTime::make(1, 25);  // 40 ms
  struct Case {
    const char* name;
    bool hasFile;
    MediaTime frameDuration;
    int64_t currentMs;
    bool playing;
    int64_t offset;
    Expect expect;
  };
  const Case cases[] = {
      {"back from frame 0 stays at 0", true, frame, 0, false, -1, {false, false, NavButton::PreviousVideoFrame, 0}},
      {"back from frame 1 lands on 0", true, frame, 50, false, -1, {false, false, NavButton::PreviousVideoFrame, 0}},
      {"forward from inside a frame", true, frame, 1010, false, 1, {false, false, NavButton::NextVideoFrame, 1040}},
      {"while playing pauses first", true, frame, 1000, true, -1, {false, true, NavButton::PreviousVideoFrame, 960}},
      {"no file", false, frame, 1000, false, 1, {false, false, kNone, -1}},
      {"no frame grid", true, MediaTime::invalid(), 1000, false, 1, {false, false, kNone, -1}},
      {"zero frame duration", true, MediaTime::make(0, 25), 1000, false, 1, {false, false, kNone, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectPlan(frameStep(c.hasFile, c.frameDuration, ms(c.currentMs), c.playing, c.offset), c.expect);
  }
}

// A sentence starts at the first word or just after a word that ends in a full stop. Paused, a
// step back goes to the start of the current sentence, or to the one before if already on its
// first word. Playing, the time since the sentence start counts: at 3500 ms it is 1500 ms past
// 2000, so the step returns to 2000, while at 2500 ms it is only 500 ms past and goes on to 600.
// Unlike frame and word steps, these plans do not ask for a pause during playback.
TEST(NavigationSteppers, SentenceStepTable) {
  // Sentences start at words 0, 1 (the first word ends in ".") and 3.
  const WordList words = makeWords({{"Hello.", 0, 500},
                                    {"world", 600, 900},
                                    {"again.", 1000, 1400},
                                    {"Next", 2000, 2300},
                                    {"one", 2400, 2800},
                                    {"here", 3000, 3500},
                                    {"last", 4000, 4500}});
  struct Case {
    const char* name;
    int64_t current;  // index, -1 for no current word
    int64_t currentMs;
    bool playing;
    int64_t offset;
    Expect expect;
  };
  // Forward looks for a full stop from the current word onwards, that word included, and lands on
  // the word after it. From "world" the stop is in "again.", giving 2000; from "Hello." it is the
  // word's own, giving 600. From "one" no stop follows, so there is no target and no flash.
  const Case cases[] = {
      {"back on the first word only clears the selection", 0, 200, false, -1, {true, false, kNone, -1}},
      {"back paused at a sentence start: the sentence before", 3, 2000, false, -1,
       {true, false, NavButton::Navigation2, 600}},
      {"back paused inside a sentence: its start", 4, 2500, false, -1, {true, false, NavButton::Navigation2, 2000}},
      {"back playing 1.5 s in: this sentence", 5, 3500, true, -1, {true, false, NavButton::Navigation2, 2000}},
      {"back playing 0.5 s in: the sentence before", 3, 2500, true, -1, {true, false, NavButton::Navigation2, 600}},
      {"first word ends in a full stop: lands on the second word", 2, 1200, false, -1,
       {true, false, NavButton::Navigation2, 600}},
      {"back at the second sentence's start: the first word", 1, 600, false, -1,
       {true, false, NavButton::Navigation2, 0}},
      {"forward to the next sentence start", 1, 700, true, 1, {true, false, NavButton::Navigation8, 2000}},
      {"forward from a word ending a sentence", 0, 100, false, 1, {true, false, NavButton::Navigation8, 600}},
      {"forward with no later stop: nothing, no flash", 4, 2500, false, 1, {true, false, kNone, -1}},
      {"forward from the last word", 6, 4200, false, 1, {true, false, kNone, -1}},
      {"no current word: nothing at all", -1, 0, false, 1, {false, false, kNone, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A negative index becomes a null word, the one input in this table for which even the
    // selection is left as it was.
    const QBWordPtr current = c.current < 0 ? nullptr : words[static_cast<size_t>(c.current)];
    expectPlan(sentenceStep(words, current, ms(c.currentMs), c.playing, c.offset), c.expect);
  }
  // A current word that is not in the list is not stepped from.
  const WordList other = makeWords({{"stray.", 0, 10}});
  // The selection is still cleared, because there is a current word; only the search for its place
  // in the list fails.
  expectPlan(sentenceStep(words, other.front(), ms(5), false, -1), {true, false, kNone, -1});
}

// Follows the same back rule as sentences, with ranges starting at 0, 5000 and 10000 ms. Playing
// at 6500 is 1500 ms into the middle range and returns to 5000; at 5500 it is 500 ms in and goes
// to 0. The difference is at the ends: with no range to move to, the button still flashes although
// there is no target.
TEST(NavigationSteppers, SpeakerRangeStepTable) {
  std::vector<QBSpeakerRangePtr> ranges;
  for (int64_t start : {0, 5000, 10000}) {
    auto r = std::make_shared<QBSpeakerRange>();
    r->setStart(start);
    ranges.push_back(r);
  }
  const WordList words = makeWords({{"a", 0, 400}, {"b", 5000, 5400}, {"c", 6000, 6400}, {"d", 10000, 10400}});
  struct Case {
    const char* name;
    size_t word;
    // Index into ranges, kept apart from the word index because the function takes the current
    // range and the current word as separate arguments.
    size_t range;
    int64_t currentMs;
    bool playing;
    int64_t offset;
    Expect expect;
  };
  const Case cases[] = {
      {"back paused mid-range: its start", 2, 1, 6100, false, -1, {true, false, NavButton::Navigation1, 5000}},
      {"back paused on the range's first word: the range before", 1, 1, 5100, false, -1,
       {true, false, NavButton::Navigation1, 0}},
      {"back on the first range's first word: flash only", 0, 0, 100, false, -1,
       {true, false, NavButton::Navigation1, -1}},
      {"back playing 1.5 s in: this range", 2, 1, 6500, true, -1, {true, false, NavButton::Navigation1, 5000}},
      {"back playing 0.5 s in: the range before", 1, 1, 5500, true, -1, {true, false, NavButton::Navigation1, 0}},
      {"forward: the next range", 1, 1, 5100, true, 1, {true, false, NavButton::Navigation9, 10000}},
      {"forward in the last range: flash only", 3, 2, 10100, false, 1, {true, false, NavButton::Navigation9, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectPlan(speakerRangeStep(ranges, ranges[c.range], words[c.word], ms(c.currentMs), c.playing, c.offset),
               c.expect);
  }
  // With no current range or word nothing happens at all, not even clearing the selection.
  expectPlan(speakerRangeStep(ranges, nullptr, nullptr, ms(0), false, 1), {false, false, kNone, -1});
  // A range that is not in the list clears the selection but gives no flash, unlike the end of the
  // list, where the button does flash.
  expectPlan(speakerRangeStep(ranges, std::make_shared<QBSpeakerRange>(), words[1], ms(0), false, 1),
             {true, false, kNone, -1});
}

// A word step moves by index, clears the selection in every row and pauses if playing and there is
// somewhere to go. In the gap after a word, back means that word itself, so from index 1 the
// target is its own start, 600. With no current word the index is -1, so forward gives 0, the
// first word, and back finds nothing.
TEST(NavigationSteppers, WordStepTable) {
  const WordList plain = makeWords({{"a", 0, 500}, {"b", 600, 900}, {"c", 1000, 1500}, {"d", 1600, 2000}});
  // b and c appear only in verbatim captions.
  const WordList skipping =
      makeWords({{"a", 0, 500}, {"um", 600, 900, true}, {"uh", 1000, 1500, true}, {"d", 1600, 2000}});
  // Nothing but verbatim-only words follows the first, so a clean forward step runs off the end
  // and must yield no target.
  const WordList trailing = makeWords({{"a", 0, 500}, {"um", 600, 900, true}, {"uh", 1000, 1500, true}});
  struct Case {
    const char* name;
    // Null stands for an empty transcript; otherwise it points at one of the lists above, which
    // outlive the loop.
    const WordList* words;
    int64_t current;
    bool after;
    bool playing;
    bool clean;
    int64_t offset;
    Expect expect;
  };
  const Case cases[] = {
      {"back in the gap after a word: that word", &plain, 1, true, true, false, -1,
       {true, true, NavButton::PreviousWord, 600}},
      {"back inside a word: the word before", &plain, 2, false, false, false, -1,
       {true, false, NavButton::PreviousWord, 600}},
      {"forward while playing pauses", &plain, 2, false, true, false, 1, {true, true, NavButton::NextWord, 1600}},
      {"forward on the last word: nothing", &plain, 3, false, false, false, 1, {true, false, kNone, -1}},
      {"back on the first word: nothing", &plain, 0, false, false, false, -1, {true, false, kNone, -1}},
      {"no current word, forward: the first word", &plain, -1, false, false, false, 1,
       {true, false, NavButton::NextWord, 0}},
      {"no current word, back: nothing", &plain, -1, false, false, false, -1, {true, false, kNone, -1}},
      {"clean captions step over verbatim-only words", &skipping, 0, false, false, true, 1,
       {true, false, NavButton::NextWord, 1600}},
      {"clean captions back over them", &skipping, 3, false, false, true, -1,
       {true, false, NavButton::PreviousWord, 0}},
      {"verbatim captions do not skip", &skipping, 0, false, false, false, 1, {true, false, NavButton::NextWord, 600}},
      {"clean captions with only verbatim-only words left: nothing", &trailing, 0, false, false, true, 1,
       {true, false, kNone, -1}},
      {"empty transcript", nullptr, -1, false, false, false, 1, {true, false, kNone, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WordStepInput in;
    in.words = c.words;
    // The index is tested before the list is dereferenced, so the row with a null list must keep
    // current at -1.
    in.current = c.current < 0 ? nullptr : (*c.words)[static_cast<size_t>(c.current)];
    in.currentIndex = c.current;
    in.isAfterCurrentWord = c.after;
    in.playing = c.playing;
    in.cleanCaptions = c.clean;
    expectPlan(wordStep(in, c.offset), c.expect);
  }
  // Clean captions stepping back past verbatim-only words at the start gives up.
  WordStepInput back;
  const WordList leading = makeWords({{"um", 0, 500, true}, {"b", 600, 900}});
  // The fields not set here keep their defaults, and the expected plan relies on those meaning
  // paused.
  back.words = &leading;
  back.current = leading[1];
  back.currentIndex = 1;
  back.cleanCaptions = true;
  // Index 0 is verbatim-only and nothing precedes it, so the selection is cleared but there is no
  // seek or flash.
  expectPlan(wordStep(back, -1), {true, false, kNone, -1});
}

// Every row starts from one baseline, word 2 ("three.") at 1100 ms in the first of two speaker
// ranges, and changes only what its name mentions. In transcript mode buttons 1 and 9 depend on
// the speaker ranges and 2 and 8 on the sentences; in captions mode the same buttons depend on
// pages and lines.
TEST(NavigationSteppers, EnablingTable) {
  const WordList words = makeWords({{"One.", 100, 400},
                                    {"two", 600, 900},
                                    {"three.", 1000, 1400},
                                    {"four", 2000, 2400},
                                    {"five", 2600, 2900}});
  // This word belongs to no caption line, so the line has to be found from currentMs instead of
  // from the word.
  const WordList unlisted = makeWords({{"stray", 950, 990}});
  // Pages: [one | two], [custom | three], [four five].
  auto line = [](std::initializer_list<QBWordPtr> ws) {
    auto l = std::make_shared<QBCaptionLine>();
    l->setWords(QList<QBWordPtr>(ws));
    // A line without words gets custom text instead. It has no word to take a start time from,
    // which is why a lookup by time cannot land on it.
    if (ws.size() == 0) l->setCustomText(QBStyledText{});
    return l;
  };
  auto page = [](std::initializer_list<QBCaptionLinePtr> ls) {
    auto p = std::make_shared<QBCaptionPage>();
    p->setCaptionLines(QList<QBCaptionLinePtr>(ls));
    return p;
  };
  const std::vector<QBCaptionPagePtr> pages = {
      page({line({words[0]}), line({words[1]})}),
      page({}),  // a page without lines is passed over
      page({line({}), line({words[2]})}),
      page({line({words[3], words[4]})}),
  };
  struct Case {
    const char* name;
    std::function<void(NavigationInput&)> change;
    NavigationEnabled expect;  // previous word, next word, 1, 2, 8, 9
  };
  // Button 8 stays on for "three." in the last range because the word's own full stop is followed
  // by "four"; from "four" no stop follows and it goes off. In the caption gap rows, 1500 ms picks
  // the line of "three.", started at 1000, and 950 ms picks "two", started at 600, on the first
  // page, so button 1 is off. At 50 ms no line has started, as the first begins at 100, and all
  // four buttons are off. The word controls stay on there because currentIndex is still 2.
  const Case cases[] = {
      {"popover open: all off", [](NavigationInput& in) { in.captionEditorPopoverOpen = true; }, {}},
      {"before the first word: next word only", [](NavigationInput& in) { in.isBeforeFirstWord = true; },
       {false, true, false, false, false, false}},
      {"transcript, mid-way", [](NavigationInput&) {}, {true, true, true, true, true, true}},
      {"transcript, first word", [&](NavigationInput& in) { in.current = words[0]; in.currentIndex = 0; },
       {false, true, false, false, true, true}},
      {"transcript, last range, no later stop",
       [&](NavigationInput& in) { in.current = words[3]; in.currentIndex = 3; in.currentSpeakerRangeIndex = 1; },
       {true, true, true, true, false, false}},
      {"transcript, last range with a later stop", [](NavigationInput& in) { in.currentSpeakerRangeIndex = 1; },
       {true, true, true, true, true, false}},
      {"transcript, last word",
       [&](NavigationInput& in) { in.current = words[4]; in.currentIndex = 4; },
       {true, false, true, true, false, true}},
      {"captions, first line of the first page",
       [&](NavigationInput& in) { in.captionsMode = true; in.current = words[0]; in.currentIndex = 0; },
       {false, true, false, false, true, true}},
      {"captions, second line of a middle page", [](NavigationInput& in) { in.captionsMode = true; },
       {true, true, true, true, true, true}},
      {"captions, the last page",
       [&](NavigationInput& in) { in.captionsMode = true; in.current = words[4]; in.currentIndex = 4; },
       {true, false, true, true, false, false}},
      {"captions, in a gap: the last line started by now",
       [&](NavigationInput& in) { in.captionsMode = true; in.current = unlisted[0]; in.currentMs = 1500; },
       {true, true, true, true, true, true}},
      {"captions, in a gap before a custom line: it is passed over",
       [&](NavigationInput& in) { in.captionsMode = true; in.current = unlisted[0]; in.currentMs = 950; },
       {true, true, false, true, true, true}},
      {"captions, before every line",
       [&](NavigationInput& in) { in.captionsMode = true; in.current = unlisted[0]; in.currentMs = 50; },
       {true, true, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationInput in;
    in.words = &words;
    in.current = words[2];
    in.currentIndex = 2;
    in.currentMs = 1100;
    in.captionPages = &pages;
    in.currentSpeakerRangeIndex = 0;
    in.speakerRangeCount = 2;
    // Runs after the baseline is filled in, so that a row's values replace the defaults and are
    // not overwritten by them.
    c.change(in);
    const NavigationEnabled e = navigationEnabled(in);
    // Compared field by field so that a failure names the control that is wrong.
    EXPECT_EQ(e.previousWord, c.expect.previousWord);
    EXPECT_EQ(e.nextWord, c.expect.nextWord);
    EXPECT_EQ(e.navigation1, c.expect.navigation1);
    EXPECT_EQ(e.navigation2, c.expect.navigation2);
    EXPECT_EQ(e.navigation8, c.expect.navigation8);
    EXPECT_EQ(e.navigation9, c.expect.navigation9);
  }
}

// The first flag selects captions mode and the second the lit image, which adds "_on" or "_off".
// Only the four numbered buttons change their name with the mode; the word and frame buttons
// repeat one name in both columns to pin that the mode does not affect them.
TEST(NavigationSteppers, FlashImageNamesPerMode) {
  struct Case {
    NavButton button;
    const char* transcript;
    const char* captions;
  };
  const Case cases[] = {
      {NavButton::Navigation1, "previous_range", "previous_caption_page"},
      {NavButton::Navigation2, "previous_sentence", "previous_caption-line"},
      {NavButton::Navigation8, "next_sentence", "next_caption_line"},
      {NavButton::Navigation9, "next_range", "next_caption_page"},
      {NavButton::PreviousWord, "previous_word", "previous_word"},
      {NavButton::NextWord, "next_word", "next_word"},
      {NavButton::PreviousVideoFrame, "previous_frame", "previous_frame"},
      {NavButton::NextVideoFrame, "next_frame", "next_frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transcript);
    EXPECT_EQ(flashImageName(c.button, false, true), QString::fromLatin1(c.transcript) + "_on");
    EXPECT_EQ(flashImageName(c.button, false, false), QString::fromLatin1(c.transcript) + "_off");
    EXPECT_EQ(flashImageName(c.button, true, true), QString::fromLatin1(c.captions) + "_on");
    EXPECT_EQ(flashImageName(c.button, true, false), QString::fromLatin1(c.captions) + "_off");
  }
}
