// The speaker-range controls beside the current word: the change-start buttons and the add
// button's state, by a table of words, ranges and selections.
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/SpeakerRangeControls.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace speakerrangecontrols;

// Builds small transcripts in memory and checks what computeControls decides for them: whether
// each change-start button shows and which state the add button takes. Inputs borrows the word and
// range lists by pointer, so the Transcript a test builds has to outlive the Inputs that refers to
// it. The first test walks a table of positions and selections, and the second starts from a state
// with everything shown and switches on one blocking condition at a time. A last, separate test
// checks the pixel layout of the tab and rule of a speaker row.
struct Transcript {
  WordList words;
  std::vector<QBSpeakerRangePtr> ranges;
};

// Ten words a second apart; ranges at the given starts (a speaker "L" is the Lyrics speaker).
Transcript transcript(const std::vector<std::pair<qint64, QString>>& starts) {
  Transcript t;
  for (int i = 0; i < 10; ++i) {
    auto word = std::make_shared<QBWord>();
    word->setName(QStringLiteral("w%1").arg(i));
    // Word i starts at i * 1000 ms, so a range placed at 4000 begins exactly on word 4, and the
    // cases can be read as word indexes.
    word->setStart(i * 1000);
    t.words.push_back(word);
  }
  for (const auto& [start, who] : starts) {
    auto speaker = std::make_shared<QBSpeaker>();
    speaker->setUuid(who == "L" ? QBSpeaker::lyricsUUID() : who);
    auto range = std::make_shared<QBSpeakerRange>();
    range->setStart(start);
    range->setSpeaker(speaker);
    t.ranges.push_back(range);
  }
  return t;
}

TEST(SpeakerRangeControls, Table) {
  // The starts 0, 4000 and 7000 give A the words 0–3, B the words 4–6 and C the words 7–9. That
  // makes word 5 the middle of B, word 4 its first word and word 6 its last.
  const std::vector<std::pair<qint64, QString>> three{{0, "A"}, {4000, "B"}, {7000, "C"}};
  const struct Case {
    const char* name;
    std::vector<std::pair<qint64, QString>> ranges;
    int current;      // current word
    int selectFirst;  // -1: no selection
    int selectLast;
    bool currentShown, nextShown;
    AddState add;
  } cases[] = {
      {"middle of a middle range", three, 5, -1, -1, true, true, kAsk},
      {"last word of its range", three, 6, -1, -1, true, true, kAdd},
      {"first word of a range", three, 4, -1, -1, false, false, kInsert},
      {"a range of one word", {{0, "A"}, {4000, "B"}, {5000, "C"}}, 4, -1, -1, false, false, kAddHidden},
      {"words selected in a range", {{0, "A"}, {3000, "B"}, {7000, "C"}}, 4, 4, 5, false, false, kInsert},
      {"selection to the range's end", {{0, "A"}, {3000, "B"}, {7000, "C"}}, 5, 5, 6, false, false, kInsert},
      {"first range", three, 1, -1, -1, false, true, kAsk},
      {"last range", three, 8, -1, -1, true, false, kAsk},
      {"last word of the transcript", three, 9, -1, -1, true, false, kAdd},
      {"first word of the transcript", three, 0, -1, -1, false, false, kInsert},
      {"previous range is Lyrics", {{0, "L"}, {4000, "B"}, {7000, "C"}}, 5, -1, -1, false, true, kAsk},
      {"next range is Lyrics", {{0, "A"}, {4000, "B"}, {7000, "L"}}, 5, -1, -1, true, false, kAsk},
      {"no range holds the word", {{2000, "A"}, {6000, "B"}}, 1, -1, -1, true, true, kAddHidden},
      {"a single range", {{0, "A"}}, 5, -1, -1, false, false, kAsk},
  };
  for (const Case& c : cases) {
    const Transcript t = transcript(c.ranges);
    Inputs in;
    in.words = &t.words;
    in.ranges = &t.ranges;
    in.currentWord = t.words[size_t(c.current)];
    // Without a selection selectedWords stays empty and multipleSelected keeps its default. The
    // flag is set only for two or more words, so a selection of 4 to 5 sets it.
    if (c.selectFirst >= 0) {
      for (int i = c.selectFirst; i <= c.selectLast; ++i) in.selectedWords.push_back(t.words[size_t(i)]);
      in.multipleSelected = c.selectLast > c.selectFirst;
    }
    const Controls got = computeControls(in);
    EXPECT_EQ(got.currentShown, c.currentShown) << c.name;
    EXPECT_EQ(got.nextShown, c.nextShown) << c.name;
    EXPECT_EQ(got.addState, c.add) << c.name;
  }
}

TEST(SpeakerRangeControls, GuardsAndOverriddenWordsHideControls) {
  const Transcript t = transcript({{0, "A"}, {4000, "B"}, {7000, "C"}});
  Inputs base;
  base.words = &t.words;
  base.ranges = &t.ranges;
  base.currentWord = t.words[5];
  // The unguarded result is asserted first. If the controls were already hidden here, the guard
  // checks below would pass without proving anything.
  const Controls shown = computeControls(base);
  ASSERT_TRUE(shown.currentShown && shown.nextShown);
  ASSERT_EQ(shown.addState, kAsk);
  const std::vector<std::pair<const char*, std::function<void(Inputs&)>>> guards{
      {"view-only", [](Inputs& in) { in.viewingOnly = true; }},
      {"editing", [](Inputs& in) { in.editing = true; }},
      {"before the first word", [](Inputs& in) { in.beforeFirstWord = true; }},
      {"no current word", [](Inputs& in) { in.currentWord = nullptr; }},
  };
  for (const auto& [name, guard] : guards) {
    // Each guard changes a fresh copy of the inputs, so a flag set by one entry cannot hide the
    // controls for the next.
    Inputs in = base;
    guard(in);
    const Controls got = computeControls(in);
    EXPECT_FALSE(got.currentShown || got.nextShown) << name;
    EXPECT_EQ(got.addState, kAddHidden) << name;
  }
  // An overridden current word hides everything; one in a selection hides the add button.
  t.words[5]->setIsOverridden(true);
  EXPECT_EQ(computeControls(base).addState, kAddHidden);
  EXPECT_FALSE(computeControls(base).currentShown);
  Inputs selection = base;
  selection.currentWord = t.words[4];
  selection.selectedWords = {t.words[4], t.words[5]};
  selection.multipleSelected = true;
  EXPECT_EQ(computeControls(selection).addState, kAddHidden);
  // Clearing the flag on word 5 alone turns the add button from hidden to insert, which shows that
  // the overridden word, not the shape of the selection, was what hid it.
  t.words[5]->setIsOverridden(false);
  EXPECT_EQ(computeControls(selection).addState, kInsert);

  EXPECT_EQ(addButtonToolTipText(kAdd), "Add speaker range");
  EXPECT_EQ(addButtonToolTipText(kInsert), "Insert speaker range");
  EXPECT_EQ(addButtonToolTipText(kAsk), "Add/insert speaker range");
}

}  // namespace

namespace {

TEST(SpeakerRowGeometry, IconAndTab) {
  const struct {
    double lineHeight;
    float ih, iw;
  } sizes[] = {{25, 19, 15}, {22, 17, 13}};
  for (const auto& s : sizes) {
    // For a width of 700 the centre is 350 and the left edge 350 - 240 = 110. The right edge adds
    // the last argument, a gap of 8 and the icon's width: 110 + 40 + 8 + 15 = 173 for the first
    // size, 171 for the second.
    const speakerrowgeometry::Tab tab = speakerrowgeometry::tabForRow(700, s.lineHeight, s.lineHeight, 40);
    EXPECT_EQ(tab.iconHeight, s.ih) << s.lineHeight;
    EXPECT_EQ(tab.iconWidth, s.iw) << s.lineHeight;
    EXPECT_EQ(tab.left, 350 - 240);
    EXPECT_EQ(tab.right, 350 - 240 + 40 + 8 + s.iw);
  }
  // An odd width puts the centre at 350.5, and flooring it keeps the left edge at 110. With 0 as
  // the last argument only the gap and the icon remain, so the right edge is 133.
  const speakerrowgeometry::Tab odd = speakerrowgeometry::tabForRow(701, 25, 25, 0);
  EXPECT_EQ(odd.left, 110) << "the centre is floored";
  EXPECT_EQ(odd.right, 110 + 8 + 15);
  EXPECT_EQ(odd.radius, 5);
  EXPECT_EQ(odd.ruleLeft, 120);
  // The rule runs from 120 to 120 + 470 = 590, which is as far right of the centre at 350 as the
  // tab's left edge is left of it.
  EXPECT_EQ(odd.ruleWidth, 470);
}

}  // namespace
