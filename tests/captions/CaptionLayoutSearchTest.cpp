// The line and page search: the differential test against the recursive transcription, the
// long-group test on a small stack, and the break rules, costs and rebalancing by their cases.

#include "CaptionLayoutTestWords.h"
#include "RecursiveCaptionLayout.h"
#include "captions/CaptionFragmentLayout.h"
#include "captions/CaptionLayoutEngine.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <random>

using layouttest::WordInput;

namespace {

QBCaptionLayoutParameters params(int64_t M, int64_t P) {
  QBCaptionLayoutParameters p;
  p.maxCharsPerLine = M;
  p.maxLinesPerPage = P;
  return p;
}

std::vector<QBCaptionFragmentSpan> oneFragmentPerWordRun(const CaptionLayoutWords& words) {
  return CaptionFragmentLayout::fragmentSpansForWords(words, false);
}

// Every word of the group on exactly one page, in order.
void expectEveryWordOnce(const QBCaptionLayoutResult& result, int64_t wordCount) {
  int64_t next = 0;
  for (const auto& page : result.pages)
    for (const auto& line : page.lines) {
      ASSERT_EQ(line.startIndex, next);
      ASSERT_GE(line.endIndex, line.startIndex);
      next = line.endIndex + 1;
    }
  EXPECT_EQ(next, wordCount);
}

std::vector<WordInput> randomGroup(std::mt19937& rng, int64_t n) {
  static const QStringList vocabulary{
      "the",   "a",      "and",    "but",     "so",        "which", "then",   "people", "we",  "went",
      "down",  "river",  "really", "think",   "important", "that",  "because", "of",    "it",  "is",
      "I,",    "well,",  "today,", "again.",  "together.", "now?",  "great!",  "yes;",  "“so", "said”",
      "extraordinarily", "x",      "",       "to",        "in",     "with",   "this", "when"};
  static const int64_t gaps[] = {0, 0, 0, 0, 0, 120, 301, 399, 400, 999, 1000, 1300};
  std::vector<WordInput> inputs;
  std::uniform_int_distribution<int> pick(0, int(vocabulary.size()) - 1);
  std::uniform_int_distribution<int> gapPick(0, int(std::size(gaps)) - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  int groupCounter = 0;
  while (int64_t(inputs.size()) < n) {
    if (percent(rng) < 8) {  // a word group of 2 to 6 words
      const int len = 2 + percent(rng) % 5;
      const QString id = QStringLiteral("g%1").arg(++groupCounter);
      for (int k = 0; k < len && int64_t(inputs.size()) < n; ++k)
        inputs.push_back({vocabulary[pick(rng)], gapPick(rng) < 9 ? 0 : gaps[gapPick(rng)], id});
      continue;
    }
    if (percent(rng) < 4 && int64_t(inputs.size()) + 2 <= n) {  // a stutter
      inputs.push_back({"I,", 0, {}});
      inputs.push_back({"I", 0, {}});
      continue;
    }
    inputs.push_back({vocabulary[pick(rng)], gaps[gapPick(rng)], {}});
  }
  return inputs;
}

std::vector<QBCaptionFragmentSpan> randomFragments(std::mt19937& rng, const CaptionLayoutWords& words) {
  std::vector<QBCaptionFragmentSpan> spans;
  std::uniform_int_distribution<int> len(1, 9);
  for (int64_t i = 0; i < words.count();) {
    const int64_t count = std::min<int64_t>(len(rng), words.count() - i);
    spans.push_back({i, count, words.joinedLength(i, i + count - 1)});
    i += count;
  }
  return spans;
}

}  // namespace

TEST(CaptionLayoutSearch, MatchesRecursiveTranscriptionOnRandomGroups) {
  std::mt19937 rng(20261216);
  const int64_t widths[] = {12, 24, 32, 42};
  const int64_t pages[] = {1, 2, 3, 5};
  int differentLayouts = 0;
  for (int round = 0; round < 400; ++round) {
    std::uniform_int_distribution<int64_t> count(1, 200);
    const auto inputs = randomGroup(rng, count(rng));
    auto prepared = layouttest::prepare(inputs);
    auto p = params(widths[round % 4], pages[(round / 4) % 4]);
    if (round % 3 == 0) p.maxCharactersPerSecond = 17;
    if (round % 5 == 0) p.maxWordsPerMinute = 160;
    if (round % 2 == 0) {
      p.minCaptionDurationSeconds = 1.5;
      p.minGapMs = 80;
    }
    const int64_t S = round % 7 == 0 ? 6 : 0;
    CaptionLayoutWords words(prepared);
    const auto fragments = (round % 2) ? randomFragments(rng, words) : oneFragmentPerWordRun(words);
    SCOPED_TRACE(testing::Message() << "round " << round << " words " << words.count() << " M "
                                    << p.maxCharsPerLine << " P " << p.maxLinesPerPage);

    reference::Layout ref(prepared, p, S);
    ref.prepare(fragments);
    std::map<int64_t, reference::LineResult> refLineMemo;
    const auto refLines = ref.bestLines(0, refLineMemo);
    std::map<int64_t, reference::PageResult> refPageMemo;
    const auto refPages = ref.bestPages(refLines.lines, 0, true, refPageMemo);

    // Every fourth round also compares the order of the search's candidate trace lines.
    std::vector<QString> traced;
    const bool tracing = round % 4 == 0;
    if (tracing)
      p.trace = [&traced](const QString& line) {
        if (line.startsWith(QLatin1String("TRACE LINE")) || line.startsWith(QLatin1String("TRACE PAGE")))
          traced.push_back(line.left(line.indexOf(QLatin1String(" | "))));
      };
    QBCaptionLayoutEngine engine(p);
    const auto forced = engine.forcedPageBreakIndexesForFragments(fragments, words);
    const auto natural = engine.naturalLineScoresForFragments(fragments, words.count());
    EXPECT_EQ(forced.indexes(), std::vector<int64_t>(ref.forced.begin(), ref.forced.end()));
    QBCaptionLayoutLineMemo lineMemo;
    const auto lines = engine.bestLineLayoutForWords(words, forced, natural, 0, S, lineMemo);
    ASSERT_EQ(size_t(lines.lines.size()), refLines.lines.size());
    EXPECT_EQ(lines.score, refLines.score);
    for (qsizetype i = 0; i < lines.lines.size(); ++i) {
      EXPECT_EQ(lines.lines[i].startIndex, refLines.lines[size_t(i)]->s);
      EXPECT_EQ(lines.lines[i].endIndex, refLines.lines[size_t(i)]->e);
      EXPECT_EQ(lines.lines[i].length, refLines.lines[size_t(i)]->len);
      EXPECT_EQ(lines.lines[i].score, refLines.lines[size_t(i)]->score);
    }
    QBCaptionLayoutPageMemo pageMemo;
    const auto result = engine.bestPageLayoutForLines(lines.lines, words, forced, &natural, 0, S, pageMemo);
    ASSERT_EQ(size_t(result.pages.size()), refPages.pages.size());
    EXPECT_EQ(result.score, refPages.score);
    for (qsizetype i = 0; i < result.pages.size(); ++i) {
      EXPECT_EQ(result.pages[i].score, refPages.pages[size_t(i)]->score);
      ASSERT_EQ(size_t(result.pages[i].lines.size()), refPages.pages[size_t(i)]->lines.size());
      for (qsizetype j = 0; j < result.pages[i].lines.size(); ++j) {
        EXPECT_EQ(result.pages[i].lines[j].startIndex, refPages.pages[size_t(i)]->lines[size_t(j)]->s);
        EXPECT_EQ(result.pages[i].lines[j].endIndex, refPages.pages[size_t(i)]->lines[size_t(j)]->e);
        EXPECT_EQ(result.pages[i].lines[j].length, refPages.pages[size_t(i)]->lines[size_t(j)]->len);
      }
    }
    expectEveryWordOnce(result, words.count());
    if (tracing) {
      EXPECT_EQ(traced, ref.log);
    }
    if (result.pages.size() > 1) ++differentLayouts;
  }
  EXPECT_GT(differentLayouts, 300);  // the rounds exercise real multi-page layouts
}

namespace {

struct StackRun {
  std::vector<CaptionLayoutWord> words;
  int64_t pages = 0;
  int64_t wordsPlaced = 0;
};

void* layOutOnThread(void* arg) {
  auto* run = static_cast<StackRun*>(arg);
  CaptionLayoutWords words(run->words);
  const auto fragments = CaptionFragmentLayout::fragmentSpansForWords(words, false);
  const auto groups = CaptionFragmentLayout::fragmentGroups(fragments, words, 42, 0);
  if (groups.size() != 1) return nullptr;
  QBCaptionLayoutEngine engine(params(42, 2));
  const auto result = engine.layoutFragmentGroup(fragments, words, 0);
  run->pages = int64_t(result.pages.size());
  for (const auto& page : result.pages)
    for (const auto& line : page.lines) run->wordsPlaced += line.endIndex - line.startIndex + 1;
  return nullptr;
}

}  // namespace

TEST(CaptionLayoutSearch, LaysOutTwentyThousandWordGroupOnSmallStack) {
  static const QStringList vocabulary{"we", "went", "down", "to", "the", "river", "and", "people", "were", "there"};
  std::vector<WordInput> inputs;
  for (int i = 0; i < 20000; ++i) inputs.push_back({vocabulary[(i * 7 + i / 3) % vocabulary.size()], (i % 11) ? 0 : 250, {}});
  StackRun run{layouttest::prepare(inputs)};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, &layOutOnThread, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(run.wordsPlaced, 20000);
  EXPECT_GT(run.pages, 20000 / 20);
}

// ---------------------------------------------------------------------------------------------
// Break rules

TEST(CaptionLayoutRules, CaptionLengthCountsNoSpaceAfterLeadingEmptyText) {
  CaptionLayoutWords words(layouttest::prepare({{"", 0, {}}, {"We", 0, {}}, {"go", 0, {}}}));
  EXPECT_EQ(words.captionLength(0, 2), 5);   // "We go": no space for the empty first word
  EXPECT_EQ(words.joinedLength(0, 2), 6);    // a candidate counts a space for every later word
  EXPECT_EQ(words.captionLength(1, 1), 2);
  EXPECT_EQ(words.captionLength(0, 0), 0);
  EXPECT_EQ(words.captionLength(2, 1), 0);
  // A line may start with the empty word: its candidates still form, lengths by the candidate rule.
  QBCaptionLayoutEngine engine(params(42, 2));
  const auto candidates = engine.lineCandidatesForWords(words, {}, QBCaptionNaturalLineScores(3), 0, 0);
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.back().endIndex, 2);
  EXPECT_EQ(candidates.back().length, 6);
}

TEST(CaptionLayoutRules, ForcedCommaBreakAfterLongFragment) {
  // A 45-character fragment ending with a comma, then a sentence that does not fit in 42.
  const auto longClause = layouttest::inputsFromText("Whenever the committee meets on friday night,");
  auto inputs = longClause;
  for (const auto& s : layouttest::inputsFromText("we all gather in the old town hall to talk about everything else."))
    inputs.push_back(s);
  auto prepared = layouttest::prepare(inputs);
  CaptionLayoutWords words(prepared);
  const int64_t clauseWords = int64_t(longClause.size());
  ASSERT_EQ(words.joinedLength(0, clauseWords - 1), 45);
  std::vector<QBCaptionFragmentSpan> fragments{{0, clauseWords, words.joinedLength(0, clauseWords - 1)},
                                               {clauseWords, words.count() - clauseWords,
                                                words.joinedLength(clauseWords, words.count() - 1)}};
  QBCaptionLayoutEngine engine(params(42, 2));
  auto forced = engine.forcedPageBreakIndexesForFragments(fragments, words);
  EXPECT_EQ(forced.indexes(), std::vector<int64_t>{clauseWords - 1});
  // Its page ends after the comma word.
  const auto result = engine.layoutFragmentGroup(fragments, words, 0);
  bool pageEndsAtComma = false;
  for (const auto& page : result.pages) pageEndsAtComma |= page.lines.back().endIndex == clauseWords - 1;
  EXPECT_TRUE(pageEndsAtComma);
  expectEveryWordOnce(result, words.count());

  // When the rest of the sentence from the comma word fits in 42, the break is skipped.
  auto shortInputs = longClause;
  for (const auto& s : layouttest::inputsFromText("we gather.")) shortInputs.push_back(s);
  CaptionLayoutWords shortWords(layouttest::prepare(shortInputs));
  fragments.back() = {clauseWords, 2, shortWords.joinedLength(clauseWords, clauseWords + 1)};
  EXPECT_TRUE(engine.shouldSkipForcedCommaBreakAtWordIndex(clauseWords - 1, shortWords));
  EXPECT_TRUE(engine.forcedPageBreakIndexesForFragments(fragments, shortWords).indexes().empty());
}

TEST(CaptionLayoutRules, MidLineCommaLeadInAndMidSentence) {
  struct Case {
    const char* text;
    int64_t gapAfterComma;
    int64_t start;  // first word of the line
    bool violates;
  };
  const Case cases[] = {
      {"Well, I think so", 0, 0, false},          // short lead-in at a sentence start
      {"Well, I think so", 400, 0, true},         // the pause after the lead-in is too long
      {"Done. Well, I think so", 0, 1, false},    // a sentence starts after "Done."
      {"and well, I think so", 0, 1, true},       // mid-sentence start
      {"Yesterday afternoon, I think so", 0, 0, true},  // the lead-in is 20 characters, not under 14.7
      {"I, I think so", 0, 0, false},             // a stutter's comma is no comma break
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto inputs = layouttest::inputsFromText(c.text);
    for (size_t i = 1; i < inputs.size(); ++i)
      if (inputs[i - 1].text.endsWith(',')) inputs[i].gapBeforeMs = c.gapAfterComma;
    CaptionLayoutWords words(layouttest::prepare(inputs));
    QBCaptionLayoutEngine engine(params(42, 2));
    QBCaptionLayoutLineCandidate line;
    line.startIndex = c.start;
    line.endIndex = words.count() - 1;
    EXPECT_EQ(engine.lineCandidateViolatesMidLineCommaRule(line, words), c.violates);
    // The candidate list agrees with the rule.
    const auto candidates =
        engine.lineCandidatesForWords(words, {}, QBCaptionNaturalLineScores(words.count()), c.start, 0);
    EXPECT_EQ(candidates.back().endIndex == words.count() - 1, !c.violates);
  }
}

TEST(CaptionLayoutRules, WordGroupIsNeverSplitWhenItFits) {
  // A group of four words in the middle of a run that needs two lines of 20.
  std::vector<WordInput> inputs;
  for (const auto& s : layouttest::inputsFromText("people were standing along")) inputs.push_back(s);
  for (const auto& s : layouttest::inputsFromText("New York City Marathon")) inputs.push_back({s.text, 0, "nyc"});
  for (const auto& s : layouttest::inputsFromText("route today.")) inputs.push_back(s);
  CaptionLayoutWords words(layouttest::prepare(inputs));
  QBCaptionLayoutEngine engine(params(24, 2));
  const auto fragments = CaptionFragmentLayout::fragmentSpansForWords(words, false);
  const auto result = engine.layoutFragmentGroup(fragments, words, 0);
  expectEveryWordOnce(result, words.count());
  for (const auto& page : result.pages)
    for (const auto& line : page.lines)
      EXPECT_FALSE(line.startIndex > 4 && line.startIndex <= 7) << "a line starts inside the group";
  for (int64_t i = 4; i < 7; ++i) EXPECT_FALSE(engine.isValidBoundaryAfterWordIndex(i, words));
  EXPECT_TRUE(engine.isValidBoundaryAfterWordIndex(7, words));

  // A run longer than a line may break anywhere inside it.
  QBCaptionLayoutEngine narrow(params(12, 2));
  EXPECT_TRUE(narrow.isValidBoundaryAfterWordIndex(5, words));
}

TEST(CaptionLayoutRules, PageBoundaryInsideGroupDependsOnLinesSpanned) {
  std::vector<WordInput> inputs;
  for (int i = 0; i < 6; ++i) inputs.push_back({QStringLiteral("word%1").arg(i), 0, "g"});
  CaptionLayoutWords words(layouttest::prepare(inputs));
  QBCaptionLayoutLines lines{makeLineCandidate(0, 1, 11, 0), makeLineCandidate(2, 3, 11, 0), makeLineCandidate(4, 5, 11, 0)};
  EXPECT_EQ(QBCaptionLayoutEngine::numberOfLinesSpannedByGroupAtWordIndex(1, lines, words), 3);
  EXPECT_FALSE(QBCaptionLayoutEngine(params(12, 3)).isValidPageBoundaryAfterLineIndex(0, lines, words));
  EXPECT_TRUE(QBCaptionLayoutEngine(params(12, 2)).isValidPageBoundaryAfterLineIndex(0, lines, words));
  EXPECT_TRUE(QBCaptionLayoutEngine(params(12, 1)).isValidPageBoundaryAfterLineIndex(0, lines, words));
  // Every line still lands on a page when no page may end inside the group (P = 3, group of 3
  // lines followed by more words of the same group on a 4th line).
  inputs.push_back({"tail", 0, "g"});
  CaptionLayoutWords longer(layouttest::prepare(inputs));
  lines.push_back(makeLineCandidate(6, 6, 4, 0));
  QBCaptionLayoutEngine engine(params(12, 3));
  QBCaptionLayoutPageMemo memo;
  const auto result = engine.bestPageLayoutForLines(lines, longer, {}, nullptr, 0, 0, memo);
  expectEveryWordOnce(result, longer.count());
}

TEST(CaptionLayoutRules, HandSetLineStartBoundsCandidates) {
  CaptionLayoutWords words(layouttest::prepare(layouttest::inputsFromText("a b c d e f g h")));
  auto p = params(42, 2);
  p.lineLayoutManualStartIndexes = {5};
  QBCaptionLayoutEngine engine(p);
  const auto candidates = engine.lineCandidatesForWords(words, {}, QBCaptionNaturalLineScores(8), 3, 0);
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.back().endIndex, 4);
  EXPECT_EQ(engine.lineCandidatesForWords(words, {}, QBCaptionNaturalLineScores(8), 5, 0).back().endIndex, 7);
}

TEST(CaptionLayoutRules, BudgetAndPrefix) {
  CaptionLayoutWords words(layouttest::prepare(layouttest::inputsFromText("extraordinarily long words here")));
  // A first word longer than the budget still gets its one-word candidate.
  QBCaptionLayoutEngine narrow(params(10, 2));
  auto c = narrow.lineCandidatesForWords(words, {}, QBCaptionNaturalLineScores(4), 0, 0);
  ASSERT_EQ(c.size(), 1);
  EXPECT_EQ(c[0].endIndex, 0);
  EXPECT_EQ(c[0].length, 15);
  // With M = 32 and a prefix of 6, the group's first line holds at most 26 characters of words.
  CaptionLayoutWords many(layouttest::prepare(layouttest::inputsFromText("one two three four five six seven eight nine ten")));
  QBCaptionLayoutEngine engine(params(32, 2));
  for (const auto& cand : engine.lineCandidatesForWords(many, {}, QBCaptionNaturalLineScores(10), 0, 6))
    EXPECT_LE(cand.length, 26);
  int64_t longest = 0;
  for (const auto& cand : engine.lineCandidatesForWords(many, {}, QBCaptionNaturalLineScores(10), 1, 6))
    longest = std::max(longest, cand.length);
  EXPECT_GT(longest, 26);
  EXPECT_LE(longest, 32);
}

// ---------------------------------------------------------------------------------------------
// Costs

TEST(CaptionLayoutCosts, LineTerms) {
  {
    CaptionLayoutWords w(layouttest::prepare(layouttest::inputsFromText("Everybody remembers wonderful holidays.")));
    QBCaptionLayoutEngine engine(params(42, 2));
    auto line = makeLineCandidate(0, 3, w.joinedLength(0, 3), 0);
    ASSERT_EQ(line.length, 39);
    EXPECT_DOUBLE_EQ(engine.scoreLineCandidate(line, w), -70.0);
    // The trace names the terms that applied, in order.
    QStringList traced;
    auto p = params(42, 2);
    p.trace = [&](const QString& text) { traced << text; };
    EXPECT_DOUBLE_EQ(QBCaptionLayoutEngine(p).scoreLineCandidate(line, w), -70.0);
    EXPECT_EQ(traced, QStringList{"TRACE SCORE line [0..3] len=39 total=-70.0 | base=0.0 longLine=-45.0 "
                                  "sentenceBreak=-25.0 | Everybody remembers wonderful holidays."});
    traced.clear();
    QBCaptionLayoutPageCandidate page;
    page.lines = {line};
    EXPECT_DOUBLE_EQ(QBCaptionLayoutEngine(p).scorePageCandidate(page, w, 0), 10.0 - 30.0);
    EXPECT_EQ(traced, QStringList{"TRACE SCORE page lines=1 total=-20.0 | base=10.0 pageSentenceBreak=-30.0 | "
                                  "Everybody remembers wonderful holidays."});
  }
  {
    // Two words ending with a comma, not the group's last line.
    CaptionLayoutWords w(layouttest::prepare(layouttest::inputsFromText("Yesterday afternoon, people went home")));
    QBCaptionLayoutEngine engine(params(42, 2));
    auto line = makeLineCandidate(0, 1, w.joinedLength(0, 1), 0);
    const double h = 20.0 / 42;
    // shortLine55, shortLineComma, nothing for nonFinalShort (h > 0.45), phrase bonus needs 0.55.
    EXPECT_NEAR(engine.scoreLineCandidate(line, w), (0.55 - h) * 120 + 450, 1e-9);
  }
  {
    // The group's last line holding one short word after other lines.
    CaptionLayoutWords w(layouttest::prepare(layouttest::inputsFromText("we went home")));
    QBCaptionLayoutEngine engine(params(42, 2));
    auto line = makeLineCandidate(2, 2, 4, 0);
    const double h = 4.0 / 42;
    const double expected = (0.35 - h) * 350 + (0.45 - h) * 1600 + 550;
    EXPECT_NEAR(engine.scoreLineCandidate(line, w), expected, 1e-9);
    auto scoped = params(42, 2);
    scoped.lineLayoutIsScopedToSinglePage = true;
    EXPECT_NEAR(QBCaptionLayoutEngine(scoped).scoreLineCandidate(line, w), (0.35 - h) * 350, 1e-9);
  }
  {
    // Ending on a strong start word without punctuation costs 1000.
    CaptionLayoutWords w(layouttest::prepare(layouttest::inputsFromText("we went down to the market yesterday")));
    QBCaptionLayoutEngine engine(params(20, 2));
    // 19 of 20 characters, five words: longLine -45; "market" would not fit, so no room term.
    auto withThe = makeLineCandidate(0, 4, w.joinedLength(0, 4), 0);
    EXPECT_DOUBLE_EQ(engine.scoreLineCandidate(withThe, w), -45.0 + 1000.0);
  }
  {
    // A pause of 1300 ms after a comma inside a line: 500, or 80 while one page is reflowed.
    auto inputs = layouttest::inputsFromText("Well, people went home.");
    inputs[1].gapBeforeMs = 1300;
    CaptionLayoutWords w(layouttest::prepare(inputs));
    auto line = makeLineCandidate(0, 3, w.joinedLength(0, 3), 0);
    auto plain = params(42, 2);
    auto scoped = plain;
    scoped.lineLayoutIsScopedToSinglePage = true;
    const double a = QBCaptionLayoutEngine(plain).scoreLineCandidate(line, w);
    const double b = QBCaptionLayoutEngine(scoped).scoreLineCandidate(line, w);
    EXPECT_NEAR(a - b, 500 - 80, 1e-9);
  }
}

TEST(CaptionLayoutCosts, PageTerms) {
  // A two-line page of lengths 40 and 10 with M = 42.
  std::vector<WordInput> inputs;
  for (const auto& s : layouttest::inputsFromText("Everybody remembers wonderful holidays, yes indeed.")) inputs.push_back(s);
  CaptionLayoutWords w(layouttest::prepare(inputs));
  QBCaptionLayoutPageCandidate page;
  page.lines = {makeLineCandidate(0, 3, 40, 0), makeLineCandidate(4, 5, 10, 0)};
  QBCaptionLayoutEngine engine(params(42, 2));
  const double imbalance = 30.0 / 40 * 320;
  const double line2Short = (0.45 - 10.0 / 42) * 700;
  const double lineShort35 = (0.35 - 10.0 / 42) * 350;
  // base 10, lineShort35 of line 2, 2line -90, imbalance, line2Short, line1AtFragBoundary? line 1 ends on "holidays,"
  // (a break word) and line 2 ends with "indeed." (also one): no; pageSentenceBreak -30.
  const double expected = 10 + lineShort35 - 90 + imbalance + line2Short - 30;
  EXPECT_NEAR(engine.scorePageCandidate(page, w, 0), expected, 1e-9);
  engine.parameters().pageScoreComparesBreaksWithinPage = true;
  EXPECT_NEAR(engine.scorePageCandidate(page, w, 0), 10 + lineShort35 - 90 + imbalance + (0.75 - 0.25) * 700 - 30, 1e-9);
}

TEST(CaptionLayoutCosts, ReadingSpeedAndMinimumDuration) {
  // One page of 60 characters spoken in 2500 ms (24 cps) or 3000 ms (exactly 20).
  std::vector<CaptionLayoutWord> words(3);
  for (auto& word : words) word.text = QStringLiteral("x");
  words[0].start = 0;
  words[1].start = 1000;
  words[2].start = 4000;
  QBCaptionLayoutPageCandidate page;
  page.lines = {makeLineCandidate(0, 1, 60, 0)};
  auto p = params(60, 2);
  p.maxCharactersPerSecond = 20;
  for (auto [end, term] : {std::pair<int64_t, double>{2500, 300}, {3000, -200}}) {
    words[1].end = end;
    CaptionLayoutWords w(words);
    const double withCheck = QBCaptionLayoutEngine(p).scorePageCandidate(page, w, 0);
    const double without = QBCaptionLayoutEngine(params(60, 2)).scorePageCandidate(page, w, 0);
    EXPECT_NEAR(withCheck - without, term, 1e-9) << end;
  }
  // Minimum duration: the next word starts 1000 ms after the page's first word, minimum 1.5 s.
  words[1].end = 900;
  words[2].start = 1000;
  CaptionLayoutWords w(words);
  auto starved = params(60, 2);
  starved.minCaptionDurationSeconds = 1.5;
  for (int64_t gap : {int64_t(0), int64_t(80), std::numeric_limits<int64_t>::max()}) {
    starved.minGapMs = gap;
    EXPECT_NEAR(QBCaptionLayoutEngine(starved).scorePageCandidate(page, w, 0) -
                    QBCaptionLayoutEngine(params(60, 2)).scorePageCandidate(page, w, 0),
                400, 1e-9)
        << gap;
  }
  // The "no value" sentinel for the gap saturates rather than wrapping to a large negative sum.
  words[2].start = std::numeric_limits<int64_t>::max() - 10;
  CaptionLayoutWords far(words);
  starved.minGapMs = std::numeric_limits<int64_t>::max();
  EXPECT_NEAR(QBCaptionLayoutEngine(starved).scorePageCandidate(page, far, 0) -
                  QBCaptionLayoutEngine(params(60, 2)).scorePageCandidate(page, far, 0),
              400, 1e-9);
  starved.minGapMs = 0;
  EXPECT_NEAR(QBCaptionLayoutEngine(starved).scorePageCandidate(page, far, 0) -
                  QBCaptionLayoutEngine(params(60, 2)).scorePageCandidate(page, far, 0),
              0, 1e-9);
}

// ---------------------------------------------------------------------------------------------
// Searches

TEST(CaptionLayoutSearch, LinesPerPageLimits) {
  const auto inputs = layouttest::inputsFromText(
      "we talked about the river and the people who live along it and what they do every single day of the "
      "year when the water rises and the roads close and nobody can leave their houses for weeks at a time");
  CaptionLayoutWords words(layouttest::prepare(inputs));
  const auto fragments = CaptionFragmentLayout::fragmentSpansForWords(words, false);
  for (int64_t P : {1, 2, 5}) {
    SCOPED_TRACE(P);
    QBCaptionLayoutEngine engine(params(24, P));
    const auto result = engine.layoutFragmentGroup(fragments, words, 0);
    expectEveryWordOnce(result, words.count());
    size_t most = 0;
    for (const auto& page : result.pages) most = std::max(most, size_t(page.lines.size()));
    EXPECT_LE(most, size_t(std::min<int64_t>(P, 3)));
    if (P == 5) {
      EXPECT_EQ(most, 3u);
    }  // long enough that three-line pages win somewhere
    for (const auto& page : result.pages)
      for (const auto& line : page.lines) EXPECT_LE(line.length, 24);
  }
  // A single word gives one page with one line.
  CaptionLayoutWords one(layouttest::prepare(layouttest::inputsFromText("Hello.")));
  const auto result = QBCaptionLayoutEngine(params(42, 2))
                          .layoutFragmentGroup(CaptionFragmentLayout::fragmentSpansForWords(one, false), one, 0);
  ASSERT_EQ(result.pages.size(), 1u);
  ASSERT_EQ(result.pages[0].lines.size(), 1);
}

TEST(CaptionLayoutSearch, TiesKeepTheShorterLineAndFewerLines) {
  // Four identical words, M = 1: every candidate is one word, so only ties decide nothing. With
  // M large and all words equal, lay out "x x" with P = 2 from scratch where one-line and
  // two-line layouts could tie; the search must keep the earliest candidate on equal totals.
  std::vector<CaptionLayoutWord> raw(2);
  for (auto& w : raw) w.text = QStringLiteral("aa");
  CaptionLayoutWords words(raw);
  QBCaptionLayoutEngine engine(params(5, 2));
  // Both splits of two words into lines: [0..1] (len 5) or [0..0][1..1]. Score by hand.
  const auto c = engine.lineCandidatesForWords(words, {}, QBCaptionNaturalLineScores(2), 0, 0);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].endIndex, 0);  // shortest line first: the tie-break order
  EXPECT_EQ(c[1].endIndex, 1);
  std::vector<std::string> traceLines;
  auto p = params(5, 2);
  p.trace = [&](const QString& line) { traceLines.push_back(line.toStdString()); };
  QBCaptionLayoutEngine traced(p);
  QBCaptionLayoutLineMemo memo;
  const auto lines = traced.bestLineLayoutForWords(words, {}, QBCaptionNaturalLineScores(2), 0, 0, memo);
  // Recompute the two totals; the winner is the cheaper, the earlier on a tie.
  QBCaptionLayoutEngine plain(params(5, 2));
  auto a0 = makeLineCandidate(0, 0, 2, 0), a1 = makeLineCandidate(1, 1, 2, 0), b = makeLineCandidate(0, 1, 5, 0);
  const double split = plain.scoreLineCandidate(a0, words) + plain.scoreLineCandidate(a1, words);
  const double whole = plain.scoreLineCandidate(b, words);
  EXPECT_EQ(size_t(lines.lines.size()), split <= whole ? 2u : 1u);
  // The trace reads in the recursion's order: line 0..0 is scored, then the layout from 1.
  ASSERT_GE(traceLines.size(), 3u);
  EXPECT_EQ(traceLines[0].rfind("TRACE SCORE line [0..0]", 0), 0u);
  EXPECT_EQ(traceLines[1].rfind("TRACE SCORE line [1..1]", 0), 0u);
  EXPECT_EQ(traceLines[2].rfind("TRACE LINE candidate fromIndex=1 [1..1]", 0), 0u);
}

TEST(CaptionLayoutSearch, RebalanceKeepsOrMoves) {
  // "one two three four five six" as lines of 3 and 3 words vs. a lopsided incumbent.
  CaptionLayoutWords words(layouttest::prepare(layouttest::inputsFromText("alpha beta gamma delta epsilon zeta eta theta")));
  QBCaptionLayoutEngine engine(params(30, 2));
  std::vector<std::string> traceLines;
  engine.parameters().trace = [&](const QString& line) { traceLines.push_back(line.toStdString()); };
  // Incumbent: 1 word / 7 words . a better balance exists.
  QBCaptionLayoutLines lopsided{makeLineCandidate(0, 0, 5, 0), makeLineCandidate(1, 7, words.joinedLength(1, 7), 0)};
  auto moved = engine.rebalancedLinesForTwoLinePageLines(lopsided, words, {}, QBCaptionNaturalLineScores(8), 0);
  EXPECT_NE(moved[0].endIndex, lopsided[0].endIndex);
  EXPECT_GT(moved[0].endIndex, 0);
  EXPECT_EQ(traceLines.back().rfind("TRACE REBALANCE move", 0), 0u);
  // The balanced result itself is kept when offered again.
  traceLines.clear();
  auto kept = engine.rebalancedLinesForTwoLinePageLines(moved, words, {}, QBCaptionNaturalLineScores(8), 0);
  EXPECT_EQ(kept[0].endIndex, moved[0].endIndex);
  EXPECT_EQ(kept[1].endIndex, moved[1].endIndex);
  EXPECT_EQ(traceLines.back().rfind("TRACE REBALANCE keep", 0), 0u);
  // A pair that is longer at the bottom never moves to one shorter at the bottom.
  for (int64_t b = 0; b < 7; ++b) {
    QBCaptionLayoutLines pair{makeLineCandidate(0, b, words.joinedLength(0, b), 0),
                              makeLineCandidate(b + 1, 7, words.joinedLength(b + 1, 7), 0)};
    const auto out = engine.rebalancedLinesForTwoLinePageLines(pair, words, {}, QBCaptionNaturalLineScores(8), 0);
    if (pair[1].length >= pair[0].length && out[0].endIndex != pair[0].endIndex) {
      EXPECT_GE(out[1].length, out[0].length);
    }
  }
  // A pause of 1200 ms is never put inside a line by a move; the incumbent is still scored.
  auto inputs = layouttest::inputsFromText("alpha beta gamma delta epsilon zeta eta theta");
  inputs[3].gapBeforeMs = 1200;
  CaptionLayoutWords paused(layouttest::prepare(inputs));
  const auto out = engine.rebalancedLinesForTwoLinePageLines(lopsided, paused, {}, QBCaptionNaturalLineScores(8), 0);
  if (out[0].endIndex != lopsided[0].endIndex) {
    EXPECT_EQ(out[0].endIndex, 2);
  }
}

TEST(CaptionLayoutSearch, JoinsLinesThatFitOnOne) {
  // Two lines of 12 and 15 characters with M = 32 become one line of 28; with a prefix of 6 on
  // page 0 they stay apart (28 > 26).
  CaptionLayoutWords words(layouttest::prepare(layouttest::inputsFromText("abcdefghijkl abcdefghijklmno")));
  for (int64_t S : {0, 6}) {
    QBCaptionLayoutResult result;
    QBCaptionLayoutPageCandidate page;
    page.lines = {makeLineCandidate(0, 0, 12, 0), makeLineCandidate(1, 1, 15, 0)};
    result.pages = {page};
    QBCaptionLayoutEngine(params(32, 2)).joinLinesWithinPages(result, S);
    ASSERT_EQ(result.pages[0].lines.size(), S == 0 ? 1 : 2);
    if (S == 0) {
      EXPECT_EQ(result.pages[0].lines[0].length, 28);
    }
  }
}
