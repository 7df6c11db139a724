// The four move flags of the words of a page, over pages made by hand: which words may join the
// neighbouring line and whether that line would then be too long.
#include <gtest/gtest.h>

#include "CaptionTimingPages.h"
#include "captions/CaptionMoveIndicators.h"
#include "model/QBSpeaker.h"

using timingpages::PageShape;

namespace {

// One letter per word and direction: '-' cannot move, 'm' may move, 'o' may move but overflows.
QString flags(const QBCaptionLine& line, bool next) {
  QString out;
  for (const QBWordPtr& word : line.words()) {
    const bool can = next ? word->canMoveToNextLine() : word->canMoveToPreviousLine();
    const bool over = next ? word->moveToNextLineOverflowsDestination() : word->moveToPreviousLineOverflowsDestination();
    out += !can ? (over ? QLatin1Char('!') : QLatin1Char('-')) : (over ? QLatin1Char('o') : QLatin1Char('m'));
  }
  return out;
}

class CaptionMoveIndicatorsTest : public ::testing::Test {
 protected:
  // Pages one after another, one second each; each page's lines given as texts.
  std::vector<QBCaptionPagePtr> pages(const std::vector<QStringList>& lines) {
    std::vector<QBCaptionPagePtr> out;
    int64_t second = 0;
    for (const QStringList& page : lines) {
      out.push_back(timingpages::makePage(context, PageShape{second * 25, second * 25 + 20, page, second * 1000,
                                                            second * 1000 + 900}));
      ++second;
    }
    return out;
  }
  void computeAll(const std::vector<QBCaptionPagePtr>& all) {
    for (size_t i = 0; i < all.size(); ++i) moveindicators::computeForPageAtIndex(all, i, rules);
  }

  QBCaptionContextPtr context = std::make_shared<timingpages::FrameContext>(MediaTime::make(1, 25));
  moveindicators::Rules rules;
};

}  // namespace

TEST_F(CaptionMoveIndicatorsTest, ClosedCaptionsMeasureTheReceivingLine) {
  rules.maxCharactersPerLine = 32;
  struct Case {
    const char* name;
    QString line;
    QString nextLine;
    const char* nextFlags;      // of `line`, moving to the next page's line
    const char* previousFlags;  // of the next page's line, moving back
  };
  const Case cases[] = {
      // 10 characters and a joining space: a run of 21 fits (32), 22 does not.
      {"21 characters fit", QStringLiteral("bbbbbbbbbb cccccccccc"), QStringLiteral("abcde fghi"), "mm", "mm"},
      {"22 characters overflow", QStringLiteral("bbbbbbbbbbb cccccccccc"), QStringLiteral("abcde fghi"), "om", "mo"},
      {"runs grow word by word", QStringLiteral("x bbbbbbbbbb cccccccccc"), QStringLiteral("abcde fghi"), "omm",
       "mo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto all = pages({{c.line}, {c.nextLine}});
    computeAll(all);
    const QBCaptionLine& first = *all[0]->captionLines().first();
    const QBCaptionLine& second = *all[1]->captionLines().first();
    EXPECT_EQ(flags(first, true), QString::fromLatin1(c.nextFlags));
    EXPECT_EQ(flags(second, false), QString::fromLatin1(c.previousFlags));
    // Nothing moves off the file: not before the first line, not after the last.
    EXPECT_EQ(flags(first, false), QString(first.words().size(), QLatin1Char('-')));
    EXPECT_EQ(flags(second, true), QString(second.words().size(), QLatin1Char('-')));
  }

  // Lines of one page are neighbours too; an empty receiving text adds no joining space.
  rules.maxCharactersPerLine = 10;
  auto all = pages({{QStringLiteral("abcdefghij"), QStringLiteral("k")}});
  computeAll(all);
  all[0]->captionLines().last()->words().first()->setNameCaption(QString());
  computeAll(all);
  EXPECT_EQ(flags(*all[0]->captionLines().first(), true), QStringLiteral("m"));
}

TEST_F(CaptionMoveIndicatorsTest, SpeakersAndCustomLinesBlockMoves) {
  rules.maxCharactersPerLine = 32;
  auto anna = std::make_shared<QBSpeaker>();
  auto ben = std::make_shared<QBSpeaker>();
  // The second page (from 1000 ms) is Ben's.
  rules.speakerAtTime = [anna, ben](int64_t ms) { return ms < 1000 ? anna : ben; };
  auto all = pages({{QStringLiteral("one two"), QStringLiteral("three")}, {QStringLiteral("four")}});
  computeAll(all);
  const QBCaptionPage& first = *all[0];
  EXPECT_EQ(flags(*first.captionLines()[0], true), QStringLiteral("mm"));
  EXPECT_EQ(flags(*first.captionLines()[1], false), QStringLiteral("m"));
  EXPECT_EQ(flags(*first.captionLines()[1], true), QStringLiteral("-"));
  EXPECT_EQ(flags(*all[1]->captionLines()[0], false), QStringLiteral("-"));

  // A custom line (no words) receives nothing.
  rules.speakerAtTime = nullptr;
  all[1]->captionLines()[0]->words().clear();
  all[1]->captionLines()[0]->setCustomText(QBStyledText(QStringLiteral("[Music]")));
  computeAll(all);
  EXPECT_EQ(flags(*first.captionLines()[1], true), QStringLiteral("-"));
}

TEST_F(CaptionMoveIndicatorsTest, OpenCaptionsAskTheOpenLayout) {
  rules.open = true;
  std::vector<size_t> asked;
  // Overflows when two words or more would join.
  rules.openWouldOverflow = [&](const QBCaptionLine&, const std::vector<QBWordPtr>& words) {
    asked.push_back(words.size());
    return words.size() >= 2;
  };
  auto all = pages({{QStringLiteral("one two three"), QStringLiteral("four")}});
  computeAll(all);
  EXPECT_EQ(flags(*all[0]->captionLines()[0], true), QStringLiteral("oom"));
  EXPECT_EQ(flags(*all[0]->captionLines()[1], false), QStringLiteral("m"));
  EXPECT_EQ(asked, (std::vector<size_t>{1, 2, 3, 1}));

  // A fresh computation clears what no longer holds.
  all[0]->captionLines().removeLast();
  computeAll(all);
  EXPECT_EQ(flags(*all[0]->captionLines()[0], true), QStringLiteral("---"));
}
