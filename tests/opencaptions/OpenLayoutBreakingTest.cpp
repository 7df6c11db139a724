// Breaking batches into open-caption lines and pages, word chunks, and the scores of the searches.
#include "OpenLayoutFixture.h"

#include "support/LogCapture.h"

#include <QSet>

namespace {

const QString kTwentyFour =
    "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa quebec romeo "
    "sierra tango uniform victor whiskey xray";

int64_t mostLines(const std::vector<QBCaptionPagePtr>& pages) {
  int64_t most = 0;
  for (const auto& page : pages) most = std::max<int64_t>(most, page->captionLines().size());
  return most;
}

}  // namespace

TEST_F(OpenLayoutTest, PagesHoldAtMostTheirLinesAndAtMostThree) {
  struct Case {
    int maxLines;
    int64_t most;
  } cases[] = {{1, 1}, {2, 2}, {4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLines);
    installText(kTwentyFour, c.maxLines);
    fitWordsPerLine(3);
    layOut();
    EXPECT_LE(mostLines(laidOut), c.most);
    if (c.maxLines == 1) {
      EXPECT_EQ(mostLines(laidOut), 1);
    }
    expectEveryWordOnceInOrder(laidOut);
    for (const auto& page : laidOut) {
      EXPECT_EQ(page->position(), QBCaptionPositionBottomCenter);
      EXPECT_FALSE(page->uuid().isEmpty());
      for (const auto& word : page->words()) EXPECT_EQ(word->captionPage(), page);
      EXPECT_EQ(page->startFrame(), state.convertMillisecondsToFrames(page->words().first()->start()));
      EXPECT_EQ(page->endFrame(), state.convertMillisecondsToFrames(page->words().last()->end()));
      for (const auto& line : page->captionLines())
        EXPECT_FALSE(engine().captionLineOverflowsRect(*line)) << pagesText({page}).toStdString();
    }
  }
}

TEST_F(OpenLayoutTest, ALongCommaFragmentForcesAPageBreakUnlessTheSentenceEndFits) {
  struct Case {
    QString text;
    bool forced;
  } cases[] = {
      {"alpha bravo charlie delta echo, foxtrot golf hotel india juliet kilo lima.", true},
      {"alpha bravo charlie delta echo, foxtrot.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    installText(c.text, 3);
    fitWordsPerLine(3);
    const auto words = allWords();
    const auto fragments = manager->createCaptionFragmentsForSingleSpeakerWords(words);
    const auto w = engine().layoutWords(words);
    const auto forced = engine().forcedPageBreakIndexesForFragments(fragments, w);
    EXPECT_EQ(forced.contains(4), c.forced);
    layOut();
    expectEveryWordOnceInOrder(laidOut);
    if (!c.forced) continue;
    // A page ends at "echo," and no line runs across it.
    bool pageEnds = false;
    for (const auto& page : laidOut) {
      pageEnds = pageEnds || page->words().last() == fixture.words[4];
      for (const auto& line : page->captionLines())
        EXPECT_FALSE(line->words().contains(fixture.words[4]) && line->words().last() != fixture.words[4]);
    }
    EXPECT_TRUE(pageEnds) << pagesText(laidOut).toStdString();
  }
}

TEST_F(OpenLayoutTest, LinesThatFitTogetherAreJoined) {
  install(R"({"file": {"caption_type": "open", "frame_rate": 25}, "settings": {"max_lines_per_page": 2},
              "word_ms": 300, "gap_ms": 0,
              "words": ["alpha", "bravo", "charlie", {"name": "delta", "pause_ms": 300}, "echo", "foxtrot"]})");
  fitWordsPerLine(6);
  // The pause inside would cost the line search a phrase boundary, so it breaks there; the two
  // lines fit on one, so the page joins them.
  const auto w = engine().layoutWords(allWords());
  const auto lines = engine().bestLineLayoutForWords(w, QBCaptionForcedBreaks(w.count(), {}),
                                                     QBCaptionNaturalLineScores(w.count()), 0);
  EXPECT_EQ(lines.lines.size(), 2);
  EXPECT_EQ(layOut(), "alpha bravo charlie delta echo foxtrot");
}

// The caption rect is worked out once for a layout run: a change of the area between two runs
// reaches the next run, and the budget asked outside a run is the area's of the moment.
TEST_F(OpenLayoutTest, TheNextLayoutTakesTheCaptionAreaAsItIsThen) {
  installText("alpha bravo charlie delta echo foxtrot", 3);
  fitWordsPerLine(6);
  const double wide = engine().lineBudget();
  EXPECT_EQ(layOut(), "alpha bravo charlie delta echo foxtrot");
  fitWordsPerLine(3);
  EXPECT_LT(engine().lineBudget(), wide);
  EXPECT_EQ(layOut(), "alpha bravo charlie | delta echo foxtrot");
  fitWordsPerLine(6);
  EXPECT_EQ(engine().lineBudget(), wide);
  EXPECT_EQ(layOut(), "alpha bravo charlie delta echo foxtrot");
}

TEST_F(OpenLayoutTest, WordGroupsStayOnAPageUnlessTheySpanMoreLinesThanAPageHolds) {
  struct Case {
    int groupSize;
    bool mayBreakAcrossPages;
  } cases[] = {{4, false}, {8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groupSize);
    QStringList words;
    const QStringList names = kTwentyFour.split(' ');
    for (int i = 0; i < 12; ++i)
      words << (i >= 2 && i < 2 + c.groupSize ? QStringLiteral(R"({"name": "%1", "group": "g"})").arg(names[i])
                                              : QStringLiteral("\"%1\"").arg(names[i]));
    install(QStringLiteral(R"({"file": {"caption_type": "open", "frame_rate": 25}, "settings": {"max_lines_per_page": 2},
                              "word_ms": 300, "gap_ms": 0, "words": [%1]})")
                .arg(words.join(','))
                .toUtf8());
    fitWordsPerLine(3);
    layOut();
    expectEveryWordOnceInOrder(laidOut);
    QSet<QBCaptionPage*> groupPages;
    for (int i = 2; i < 2 + c.groupSize; ++i) groupPages.insert(fixture.words[i]->captionPage().get());
    if (!c.mayBreakAcrossPages) {
      EXPECT_EQ(groupPages.size(), 1) << pagesText(laidOut).toStdString();
    }
  }
}

TEST_F(OpenLayoutTest, NeighbouringGroupsWiderThanALineKeepEveryWord) {
  // Two groups of four words with three to a line: no page of one or two lines may end anywhere
  // inside them, which would leave these words on no page at all.
  install(R"({"file": {"caption_type": "open", "frame_rate": 25}, "settings": {"max_lines_per_page": 2},
              "word_ms": 300, "gap_ms": 0,
              "words": [{"name": "alpha", "group": "a"}, {"name": "bravo", "group": "a"},
                        {"name": "charlie", "group": "a"}, {"name": "delta", "group": "a"},
                        {"name": "echo", "group": "b"}, {"name": "foxtrot", "group": "b"},
                        {"name": "golf", "group": "b"}, {"name": "hotel", "group": "b"}]})");
  fitWordsPerLine(3);
  layOut();
  expectEveryWordOnceInOrder(laidOut);
  EXPECT_LE(mostLines(laidOut), 2);
}

TEST_F(OpenLayoutTest, ThePrefixShortensOnlyTheBatchsFirstLine) {
  installText(kTwentyFour, 2);
  fitWordsPerLine(3);
  layOut("Anna: ");
  expectEveryWordOnceInOrder(laidOut);
  ASSERT_GE(laidOut.size(), 2u);
  const auto firstLine = laidOut.front()->captionLines().first();
  EXPECT_EQ(firstLine->speakerName(), "Anna: ");
  EXPECT_LT(firstLine->words().size(), 3);
  int threeWordLines = 0;
  for (size_t p = 0; p < laidOut.size(); ++p)
    for (const auto& line : laidOut[p]->captionLines()) {
      if (line != firstLine) {
        EXPECT_EQ(line->speakerName(), "");
      }
      threeWordLines += line->words().size() == 3;
    }
  EXPECT_GT(threeWordLines, 0);
  EXPECT_FALSE(engine().captionLineOverflowsRect(*firstLine));
}

TEST_F(OpenLayoutTest, AReflowKeepsHandSetLineStarts) {
  installText("alpha bravo charlie delta echo foxtrot", 2);
  fitWordsPerLine(6);
  const auto words = allWords();
  EXPECT_EQ(engine().reflowedLineWordsForPageWords({}, {}, QString()), std::nullopt);
  const auto whole = engine().reflowedLineWordsForPageWords(words, {}, QString());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), 1u);
  const auto split = engine().reflowedLineWordsForPageWords(words, {2}, QString());
  ASSERT_TRUE(split);
  ASSERT_EQ(split->size(), 2u);
  EXPECT_EQ((*split)[1].front(), fixture.words[2]);
  // The switches are clear again after the call.
  EXPECT_FALSE(engine().lineLayoutIsScopedToSinglePage());
}

// ---------------------------------------------------------------------------------------------
// Word chunks

TEST_F(OpenLayoutTest, WordChunks) {
  struct Case {
    const char* name;
    QByteArray words;
    double budgetWords;  // the budget in words of the file, fractional for a tight one
    std::set<int64_t> hardStarts;
    QString chunks;
    QStringList reasons;
  } cases[] = {
      {"three spoken words", R"(["alpha", "bravo", "charlie"])", 3, {}, "alpha / bravo / charlie", {"word", "word", "end"}},
      {"a quick pair", R"([{"name": "alpha", "start": 0, "end": 100}, {"name": "bravo", "start": 100, "end": 300},
                          {"name": "charlie", "start": 400, "end": 700}, {"name": "delta", "start": 800, "end": 1100}])",
       3, {}, "alpha bravo / charlie / delta", {"legibility", "word", "end"}},
      {"a single character", R"(["alpha", "I", "bravo", "charlie"])", 4, {}, "alpha / I bravo / charlie",
       {"word", "word", "end"}},
      {"a group that fits", R"(["alpha", {"name": "bravo", "group": "g"}, {"name": "charlie", "group": "g"}, "delta"])", 4,
       {}, "alpha / bravo charlie / delta", {"word", "word", "end"}},
      {"a wall", R"([{"name": "alpha", "start": 0, "end": 100}, {"name": "bravo", "start": 100, "end": 300}, "charlie"])",
       3, {1}, "alpha / bravo / charlie", {"wall", "word", "end"}},
      {"too wide", R"([{"name": "alpha", "start": 0, "end": 50}, {"name": "bravo", "start": 50, "end": 100}, "charlie"])",
       1, {}, "alpha / bravo / charlie", {"width", "width", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install("{\"file\": {\"caption_type\": \"open\", \"frame_rate\": 25}, \"word_ms\": 300, \"gap_ms\": 0, \"words\": " +
            c.words + "}");
    style->setDisplayType(1);
    fitWordsPerLine(int(c.budgetWords));
    engine().setTrace(true);
    testsupport::LogCapture log;
    const auto w = engine().layoutWords(allWords());
    const auto fragments = manager->createCaptionFragmentsForSingleSpeakerWords(allWords());
    const auto chunks =
        engine().chunksForWords(w, QBOpenCaptionLayoutEngine::fragmentEndIndexesForFragments(fragments), c.hardStarts, 0);
    QStringList texts;
    for (const auto& chunk : chunks) texts << engine().stringForWords(w, chunk.startIndex, chunk.endIndex);
    EXPECT_EQ(texts.join(" / "), c.chunks);
    QStringList reasons;
    for (const QString& line : log.lines)
      if (line.startsWith("TRACE OPEN CHUNK")) reasons << line.section("close=", 1).section(' ', 0, 0);
    EXPECT_EQ(reasons, c.reasons);
  }
  // Built as pages: one line each, the prefix on the first only.
  installText("alpha bravo charlie", 2);
  style->setDisplayType(1);
  fitWordsPerLine(3);
  EXPECT_EQ(layOut("Anna: "), "Anna: alpha / bravo / charlie");
  // A reflow starts a line at every hand-set start.
  const auto lines = engine().reflowedLineWordsForPageWords(allWords(), {1}, QString());
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Scores, on words whose widths are set: the budget is 980 units (a square viewer, the whole
// width), so that the shares of it below are exact.

class OpenScoreTest : public OpenLayoutTest {
 protected:
  QBOpenCaptionLayoutEngine::Words words(const QStringList& texts, const std::vector<double>& widths) {
    QStringList quoted;
    for (const QString& t : texts) quoted << "\"" + t + "\"";
    install(QStringLiteral(R"({"file": {"caption_type": "open", "frame_rate": 25}, "settings": {"max_lines_per_page": 2},
                              "word_ms": 300, "gap_ms": 0, "words": [%1]})")
                .arg(quoted.join(','))
                .toUtf8());
    state.setViewerAspectMultiplier(1.0);
    auto area = std::make_shared<QBOpenCaptionArea>();
    area->setLeftInset(0);
    area->setRightInset(0);
    fixture.file->setCaptionArea(area);
    EXPECT_EQ(engine().lineBudget(), 980);
    return withWidths(widths);
  }
  // The facts of the file's words as they are now, with these widths and no gap.
  QBOpenCaptionLayoutEngine::Words withWidths(const std::vector<double>& widths) {
    auto w = engine().layoutWords(allWords());
    w.gap = 0;
    w.widths = widths;
    for (size_t i = 0; i < widths.size(); ++i) w.sums[i + 1] = w.sums[i] + w.widths[i];
    return w;
  }
  static QBOpenLineCandidate line(const QBOpenCaptionLayoutEngine::Words& w, int64_t a, int64_t e) {
    QBOpenLineCandidate l;
    l.startIndex = a;
    l.endIndex = e;
    l.width = w.sums[size_t(e) + 1] - w.sums[size_t(a)];
    return l;
  }
};

TEST_F(OpenScoreTest, LineScores) {
  // A line at exactly 0.35 of the budget takes the 0.55 branch of the fill.
  auto w = words({"alpha", "bravo", "charlie"}, {98, 98, 147});
  EXPECT_NEAR(engine().scoreLineCandidate(line(w, 0, 2), w), 24, 1e-9);

  // A one-word line ending with a comma before the end costs 450, not 180 (both at half fill).
  w = words({"alpha,", "bravo", "charlie"}, {490, 588, 98});
  EXPECT_NEAR(engine().scoreLineCandidate(line(w, 0, 0), w), 6 + 450, 1e-9);
  w = words({"alpha", "bravo", "charlie"}, {490, 588, 98});
  EXPECT_NEAR(engine().scoreLineCandidate(line(w, 0, 0), w), 6 + 180, 1e-9);

  // A final two-word line at 0.3 that does not start at word 0: 790 from the final-line term,
  // nothing from it while one page is reflowed.
  w = words({"alpha", "bravo", "charlie", "delta"}, {490, 392, 147, 147});
  const double free = engine().scoreLineCandidate(line(w, 2, 3), w);
  engine().setLineLayoutIsScopedToSinglePage(true);
  const double scoped = engine().scoreLineCandidate(line(w, 2, 3), w);
  engine().setLineLayoutIsScopedToSinglePage(false);
  EXPECT_NEAR(free - scoped, 790, 1e-9);
  EXPECT_NEAR(scoped, (0.35 - 0.3) * 350, 1e-9);

  // A strong start word ending a line costs 1000, unless a comma follows it.
  for (const auto& [last, expected] : {std::pair{QString("and"), 1000.0}, std::pair{QString("and,"), -10.0}}) {
    words({"so", last}, {294, 294});
    fixture.words[1]->setIsStartWord(true);
    fixture.words[1]->setIsStrongStartWord(true);
    w = withWidths({294, 294});
    EXPECT_NEAR(engine().scoreLineCandidate(line(w, 0, 1), w), expected, 1e-9) << last.toStdString();
  }
}

TEST_F(OpenScoreTest, PageScores) {
  // Two lines that would fit on one cost 280 more, but not after a prefix that leaves no room.
  auto w = words({"alpha", "bravo", "charlie", "delta"}, {245, 245, 245, 245});
  QBOpenPageCandidate page;
  page.lines = {line(w, 0, 1), line(w, 2, 3)};
  EXPECT_NEAR(engine().scorePageCandidate(page, w, 0) - engine().scorePageCandidate(page, w, 1000), 280, 1e-9);

  // A page ending on a start word without a break costs 10000 more.
  const double plain = engine().scorePageCandidate(page, w, 0);
  fixture.words[3]->setIsStartWord(true);
  w = withWidths({245, 245, 245, 245});
  EXPECT_NEAR(engine().scorePageCandidate(page, w, 0) - plain, 10000, 1e-9);
}

TEST_F(OpenScoreTest, RebalancingKeepsTheIncumbentOnATie) {
  // Scoped to one page, 0.7 | 0.6 and 0.6 | 0.7 of the budget cost the same: no fill terms, the
  // same imbalance, and the word the incumbent's first line runs into follows an isolated pause,
  // so moving it up costs nothing either.
  words({"alpha", "bravo", "charlie", "delta", "echo"}, {196, 196, 196, 98, 588});
  fixture.words[3]->setLayoutGapBeforeMs(100);
  auto w = withWidths({196, 196, 196, 98, 588});
  const QBOpenLines incumbent{line(w, 0, 3), line(w, 4, 4)};
  engine().setTrace(true);
  engine().setLineLayoutIsScopedToSinglePage(true);
  testsupport::LogCapture log;
  const QBOpenLines kept =
      engine().rebalancedLinesForTwoLinePageLines(incumbent, w, QBCaptionForcedBreaks(5, {}), QBCaptionNaturalLineScores(5), 0);
  engine().setLineLayoutIsScopedToSinglePage(false);
  ASSERT_EQ(kept.size(), 2);
  EXPECT_EQ(kept[0].endIndex, 3);
  QString incumbentTotal, movedTotal;
  for (const QString& l : log.lines) {
    if (l.startsWith("TRACE OPEN REBALANCE candidate (incumbent) break=3")) incumbentTotal = l.section("total=", 1).section(' ', 0, 0);
    if (l.startsWith("TRACE OPEN REBALANCE candidate break=2")) movedTotal = l.section("total=", 1).section(' ', 0, 0);
  }
  EXPECT_FALSE(incumbentTotal.isEmpty());
  EXPECT_EQ(incumbentTotal, movedTotal);
  EXPECT_TRUE(log.lines.last().startsWith("TRACE OPEN REBALANCE keep widths=686/588")) << log.lines.last().toStdString();
}

TEST_F(OpenScoreTest, APageTieKeepsFewerLines) {
  // Lines of 0.8 and 0.25 of the budget: as two one-line pages 270 + 45, as one two-line page
  // 10 + 35 - 90 + 220 (imbalance) + 140 (a short second line) = 315 as well.
  auto w = words({"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"}, {261, 261, 262, 80, 80, 85});
  const QBOpenLines lines{line(w, 0, 2), line(w, 3, 5)};
  QBOpenPageCandidate one;
  one.lines = {lines[0]};
  QBOpenPageCandidate last;
  last.lines = {lines[1]};
  QBOpenPageCandidate both;
  both.lines = lines;
  const double split = engine().scorePageCandidate(one, w, 0) + engine().scorePageCandidate(last, w, 0);
  ASSERT_EQ(split, engine().scorePageCandidate(both, w, 0));
  const QBOpenPageResult result = engine().bestPageLayoutForLines(lines, w, QBCaptionForcedBreaks(6, {}), nullptr, 0);
  ASSERT_EQ(result.pages.size(), 2);
  EXPECT_EQ(result.pages[0].lines.size(), 1);
}

TEST_F(OpenScoreTest, ALineTieKeepsTheLineThatEndsEarliest) {
  // One line of all four words runs across an isolated 1270 ms pause: 600 + 485 = 1085. Broken
  // before the pause: a short line (180) and a thin final line (320 + 550 + 35) = 1085 too.
  words({"alpha", "bravo", "charlie", "delta"}, {294, 294, 122.5, 122.5});
  fixture.words[2]->setLayoutGapBeforeMs(1270);
  const auto w = withWidths({294, 294, 122.5, 122.5});
  ASSERT_EQ(engine().scoreLineCandidate(line(w, 0, 1), w) + engine().scoreLineCandidate(line(w, 2, 3), w),
            engine().scoreLineCandidate(line(w, 0, 3), w));
  const QBOpenLineResult result =
      engine().bestLineLayoutForWords(w, QBCaptionForcedBreaks(4, {}), QBCaptionNaturalLineScores(4), 0);
  ASSERT_EQ(result.lines.size(), 2);
  EXPECT_EQ(result.lines[0].endIndex, 1);
}
