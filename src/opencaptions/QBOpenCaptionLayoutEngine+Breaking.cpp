// Breaking a speaker batch into open-caption lines and pages by measured width: fragment groups,
// forced breaks, the line and page searches with their scores, rebalancing, re-joining, the pages
// made and the reflow of one page.
#include "state/AppState.h"
#include "captions/BestChainSolver.h"
#include "captions/QBCaptionRecords.h"
#include "captions/QBClosedCaptionLayout.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "opencaptions/QBOpenCaptionLayoutEngine.h"

#include <QStringList>
#include <algorithm>
#include <cfloat>

namespace {

template <typename Candidate>
struct MemoEntry {
  bool solved = false;
  double score = 0;
  Candidate first;
  int64_t next = 0;
};

QBOpenLineCandidate makeLine(int64_t start, int64_t end, double width, double score) {
  QBOpenLineCandidate line;
  line.startIndex = start;
  line.endIndex = end;
  line.width = width;
  line.score = score;
  return line;
}

double natural(const QBCaptionNaturalLineScores& scores, int64_t s, int64_t e) { return scores.value(s, e).value_or(0.0); }

std::vector<QBWordPtr> wordsOfFragments(const std::vector<QBCaptionFragmentPtr>& fragments) {
  std::vector<QBWordPtr> words;
  for (const auto& fragment : fragments) words.insert(words.end(), fragment->words.begin(), fragment->words.end());
  return words;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Words of one search

QBOpenCaptionLayoutEngine::Words QBOpenCaptionLayoutEngine::layoutWords(const std::vector<QBWordPtr>& words) {
  return layoutWords(words, wordWidthsForWords(words));
}

QBOpenCaptionLayoutEngine::Words QBOpenCaptionLayoutEngine::layoutWords(const std::vector<QBWordPtr>& words,
                                                                        std::vector<double> widths) {
  Words w;
  w.words = words;
  w.facts = QBClosedCaptionLayout::layoutWordsForWords(words);
  w.widths = std::move(widths);
  // sums[i] is the total width of the words before i, without gaps. Widths 40, 60 and 50 give 0,
  // 40, 100, 150, so a range needs one subtraction instead of a loop.
  w.sums.assign(words.size() + 1, 0.0);
  for (size_t i = 0; i < words.size(); ++i) w.sums[i + 1] = w.sums[i] + w.widths[i];
  w.gap = interWordGap();
  return w;
}

// Both indexes are inclusive, and a reversed range is 0 wide. With widths 40, 60, 50 and a gap of
// 10, words 1 to 2 give 150 - 40 + 10 = 120.
double QBOpenCaptionLayoutEngine::widthOf(const Words& w, int64_t fromIndex, int64_t toIndex) const {
  if (toIndex < fromIndex) return 0;
  return w.sums[static_cast<size_t>(toIndex) + 1] - w.sums[static_cast<size_t>(fromIndex)] +
         static_cast<double>(toIndex - fromIndex) * w.gap;
}

QString QBOpenCaptionLayoutEngine::stringForWords(const Words& w, int64_t fromIndex, int64_t toIndex) const {
  return w.facts.stringForWords(fromIndex, toIndex);
}

QString QBOpenCaptionLayoutEngine::lineRangeKeyFromStartIndex(int64_t startIndex, int64_t endIndex) {
  return QString::asprintf("%lld-%lld", static_cast<long long>(startIndex), static_cast<long long>(endIndex));
}

// ---------------------------------------------------------------------------------------------
// Fragment groups, forced breaks and natural scores

double QBOpenCaptionLayoutEngine::widthForFragment(const QBCaptionFragmentPtr& fragment) {
  return measuredWidthForWords(fragment->words, QString());
}

std::vector<QBOpenFragmentGroup> QBOpenCaptionLayoutEngine::layoutGroupRangesForFragments(
    const std::vector<QBCaptionFragmentPtr>& fragments, const QString& speakerName) {
  std::vector<double> widths;
  widths.reserve(fragments.size());
  for (const auto& fragment : fragments) widths.push_back(widthForFragment(fragment));
  return layoutGroupRangesForFragments(fragments, speakerName, widths);
}

// Returns ranges of fragments that are laid out separately, so no page mixes words of two groups.
// Together they cover each fragment once, in order.
std::vector<QBOpenFragmentGroup> QBOpenCaptionLayoutEngine::layoutGroupRangesForFragments(
    const std::vector<QBCaptionFragmentPtr>& fragments, const QString& speakerName,
    const std::vector<double>& widths) {
  const int64_t n = static_cast<int64_t>(fragments.size());
  auto endsSentence = [&](int64_t f) {
    const auto& words = fragments[static_cast<size_t>(f)]->words;
    return !words.isEmpty() && words.last()->layoutSentenceBreak();
  };
  auto pauseBefore = [&](int64_t f) {
    const auto& words = fragments[static_cast<size_t>(f)]->words;
    return words.isEmpty() ? 0 : words.first()->layoutGapBeforeMs();
  };
  auto wordCount = [&](int64_t f) { return static_cast<int64_t>(fragments[static_cast<size_t>(f)]->words.size()); };

  // First pass: a group ends at a sentence end, at the last fragment, or before a long pause once
  // it holds more than two words.
  std::vector<QBOpenFragmentGroup> groups;
  for (int64_t i = 0; i < n;) {
    int64_t end = i;
    int64_t words = wordCount(i);
    // The i == n - 1 test must stand before pauseBefore(i + 1), which would read past the last
    // fragment. Take fragments of 2 and 3 words that end no sentence, each followed by 1200 ms of
    // silence: the first is too short to stand alone, so the group ends after the second, at 5
    // words.
    const bool alone = endsSentence(i) || i == n - 1 || (pauseBefore(i + 1) >= 1000 && words > 2);
    if (!alone) {
      for (int64_t j = i + 1; j < n; ++j) {
        words += wordCount(j);
        end = j;
        if (j == n - 1 || endsSentence(j) || (pauseBefore(j + 1) >= 1000 && words > 2)) break;
      }
    }
    groups.push_back({i, end - i + 1});
    i = end + 1;
  }

  // Second pass: neighbours that no long pause separates and that fit on one line together merge.
  if (groups.size() < 2) return groups;
  const double gap = interWordGap();
  const double prefixWidth = measuredWidthForPrefix(speakerName);
  auto widthOfFragments = [&](int64_t first, int64_t count) {
    double width = 0;
    for (int64_t f = first; f < first + count; ++f) width += widths[static_cast<size_t>(f)] + (f > first ? gap : 0);
    return width;
  };
  std::vector<QBOpenFragmentGroup> merged;
  QBOpenFragmentGroup current = groups.front();
  for (size_t g = 1; g < groups.size(); ++g) {
    const QBOpenFragmentGroup& next = groups[g];
    // Only the group that begins with fragment 0 shares its line with the speaker prefix. A pause
    // of 999 ms still merges and 1000 ms does not, matching the first pass. Sentence ends do not
    // hold groups apart here, so two short sentences can share a line.
    const double budget = lineBudget() - (current.first == 0 ? prefixWidth : 0);
    if (pauseBefore(next.first) <= 999 && widthOfFragments(current.first, current.count + next.count) <= budget) {
      current.count += next.count;
    } else {
      merged.push_back(current);
      current = next;
    }
  }
  merged.push_back(current);
  return merged;
}

// Collects the words after which a page must end: the closing comma of a fragment too wide for one
// line, unless the rest of the sentence is short enough.
QBCaptionForcedBreaks QBOpenCaptionLayoutEngine::forcedPageBreakIndexesForFragments(
    const std::vector<QBCaptionFragmentPtr>& fragments, const Words& w) {
  std::vector<int64_t> indexes;
  int64_t o = 0;
  for (const auto& fragment : fragments) {
    const int64_t count = static_cast<int64_t>(fragment->words.size());
    // For an empty fragment f would be the last word of the fragment before it, so the count is
    // tested before f is used.
    const int64_t f = o + count - 1;
    o += count;
    if (count == 0 || f >= w.count()) continue;
    if (w.facts.commaEnd(f) && widthOf(w, f - count + 1, f) > lineBudget() && !shouldSkipForcedCommaBreakAtWordIndex(f, w))
      indexes.push_back(f);
  }
  return QBCaptionForcedBreaks(w.count(), indexes);
}

// A forced break is dropped when the words from the comma word through the end of its sentence fit
// on one line.
bool QBOpenCaptionLayoutEngine::shouldSkipForcedCommaBreakAtWordIndex(int64_t f, const Words& w) const {
  if (f >= w.count() - 1) return false;
  const int64_t a = w.facts.sentenceEndAfter(f);
  return widthOf(w, f, a) <= lineBudget();
}

QBCaptionNaturalLineScores QBOpenCaptionLayoutEngine::naturalLineScoresForFragments(
    const std::vector<QBCaptionFragmentPtr>& fragments) {
  std::vector<double> widths;
  widths.reserve(fragments.size());
  for (const auto& fragment : fragments) widths.push_back(widthForFragment(fragment));
  return naturalLineScoresForFragments(fragments, widths);
}

// Rewards a line that is exactly one fragment, since the score is stored under the fragment's
// first and last word. With a budget of 1000, a fragment 800 wide gets -140, one of 600 gets -60
// and one of 400 gets 0. A fragment wider than the budget gets none, which natural() also reads as
// 0.
QBCaptionNaturalLineScores QBOpenCaptionLayoutEngine::naturalLineScoresForFragments(
    const std::vector<QBCaptionFragmentPtr>& fragments, const std::vector<double>& widths) const {
  int64_t total = 0;
  for (const auto& fragment : fragments) total += static_cast<int64_t>(fragment->words.size());
  QBCaptionNaturalLineScores scores(total);
  // A budget of zero or less would upset the division below, so at least 1 is used.
  const double B = std::max(1.0, lineBudget());
  int64_t o = 0;
  for (size_t f = 0; f < fragments.size(); ++f) {
    const int64_t count = static_cast<int64_t>(fragments[f]->words.size());
    if (count > 0) {
      const double width = widths[f];
      if (width <= B) {
        const double r = width / B;
        scores.set(o, o + count - 1, r >= 0.75 ? -140.0 : r >= 0.55 ? -60.0 : 0.0);
      }
    }
    o += count;
  }
  return scores;
}

// ---------------------------------------------------------------------------------------------
// Word groups and valid boundaries

bool QBOpenCaptionLayoutEngine::isValidBoundaryAfterWordIndex(int64_t i, const Words& w) const {
  // The last word may end a line. A break inside a word group is allowed only where the whole run
  // is wider than a line and so could not stay together anyway.
  if (i >= w.count() - 1) return true;
  if (!w.facts.sameGroupAsNext(i)) return true;
  return widthOf(w, w.facts.groupRunStart(i), w.facts.groupRunEnd(i)) > lineBudget();
}

int64_t QBOpenCaptionLayoutEngine::numberOfLinesSpannedByGroupAtWordIndex(int64_t i, const QBOpenLines& lines,
                                                                          const Words& w) {
  if (lines.empty()) return 1;
  const int64_t g0 = w.facts.groupRunStart(i);
  const int64_t g1 = w.facts.groupRunEnd(i);
  auto firstIt = std::partition_point(lines.begin(), lines.end(), [&](const auto& l) { return l.endIndex < g0; });
  auto lastIt = std::partition_point(lines.begin(), lines.end(), [&](const auto& l) { return l.startIndex <= g1; });
  if (firstIt == lines.end() || lastIt == lines.begin()) return 1;
  return (lastIt - lines.begin()) - 1 - (firstIt - lines.begin()) + 1;
}

bool QBOpenCaptionLayoutEngine::isValidPageBoundaryAfterLineIndex(int64_t k, const QBOpenLines& lines,
                                                                  const Words& w) const {
  const int64_t m = static_cast<int64_t>(lines.size());
  if (k >= m - 1) return true;
  const int64_t a = lines[k].endIndex;
  if (!w.facts.sameGroupAsNext(a) || lines[k + 1].startIndex != a + 1) return true;
  // A group may be split across pages only when it covers more lines than a page can hold. The
  // limit stops at 3 because the page search builds no larger page. With two lines per page, a
  // group over three lines may be split, one over two may not.
  return numberOfLinesSpannedByGroupAtWordIndex(a, lines, w) > std::min<int64_t>(std::max<int64_t>(maxLinesPerPage(), 1), 3);
}

// A forced break on the line's own last word is allowed, hence the strict comparison.
bool QBOpenCaptionLayoutEngine::hasForcedBreakInsideLineCandidate(const QBOpenLineCandidate& line,
                                                                  const QBCaptionForcedBreaks& forced) {
  return forced.nextAtOrAfter(line.startIndex) < line.endIndex;
}

// A line that ends a sentence may hold commas, and so may one that ends at punctuation not marked
// as a non-final repeat. lineCandidatesForWords applies the same rule step by step, so the two
// must change together.
bool QBOpenCaptionLayoutEngine::lineCandidateViolatesMidLineCommaRule(const QBOpenLineCandidate& line,
                                                                      const Words& w) const {
  const int64_t s = line.startIndex;
  const int64_t e = line.endIndex;
  const auto& last = w.facts.at(e);
  if (last.sentenceBreak || (last.punctuated && !last.nonFinalRepeat)) return false;
  const bool startsInside = s != 0 && !w.facts.at(s - 1).sentenceBreak;
  // A comma is tolerated only in a short opening of a sentence. With a line budget of 1000, a
  // sentence start 200 wide up to the comma passes if the pause after it stays under 400 ms; at
  // 350 wide it fails. In a line that starts mid-sentence an inner comma fails at any width.
  for (int64_t g = s; g < e; ++g) {
    if (!w.facts.commaEnd(g)) continue;
    if (startsInside || widthOf(w, s, g) >= 0.35 * lineBudget() || w.facts.at(g + 1).gapBeforeMs >= 400) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Line candidates and the line search

QBOpenLines QBOpenCaptionLayoutEngine::lineCandidatesForWords(const Words& w, const QBCaptionForcedBreaks& forced,
                                                              const QBCaptionNaturalLineScores& naturalScores,
                                                              int64_t a, double prefixWidth) const {
  QBOpenLines result;
  const int64_t n = w.count();
  if (a < 0 || a >= n) return result;
  const double budget = std::max(1.0, lineBudget() - (a == 0 ? prefixWidth : 0.0));
  const double commaLeadIn = 0.35 * lineBudget();
  const bool startsInside = a != 0 && !w.facts.at(a - 1).sentenceBreak;
  const int64_t firstForced = forced.nextAtOrAfter(a);
  // Whether a comma before the current last word breaks the mid-line comma rule.
  bool innerComma = false;
  double running = 0;
  for (int64_t i = a; i < n; ++i) {
    if (i > a) {
      // A line may not run across a manual start, so the search stops before that word. The start
      // word a is exempt because a line may begin at a manual start.
      if (lineLayoutManualStartIndexes_.count(i)) break;
      running += w.gap;
    }
    running += w.widths[static_cast<size_t>(i)];
    // The first word is not turned away for its width, so a single word wider than the budget can
    // still form a line; the second width test then ends the loop.
    if (i > a && running > budget) break;
    if (isValidBoundaryAfterWordIndex(i, w)) {
      const auto& last = w.facts.at(i);
      const bool exempt = last.sentenceBreak || (last.punctuated && !last.nonFinalRepeat);
      // A line may end on the forced word but not after it. innerComma is updated after this test,
      // so that it covers commas before word i and not the one that closes the line.
      if (firstForced >= i && !(innerComma && !exempt))
        result.append(makeLine(a, i, running, natural(naturalScores, a, i)));
    }
    if (running > budget) break;
    if (!innerComma && i + 1 < n && w.facts.commaEnd(i) &&
        (startsInside || widthOf(w, a, i) >= commaLeadIn || w.facts.at(i + 1).gapBeforeMs >= 400))
      innerComma = true;
  }
  // Guarantees a line from each start, so the chain can reach the last word. Suppose words 0 to 3
  // form one group 900 wide, with a budget of 1000 and a prefix of 200: no break inside the group
  // is valid and word 3 passes 800, so word 0 gets a line alone.
  if (result.empty()) result.append(makeLine(a, a, w.widths[static_cast<size_t>(a)], natural(naturalScores, a, a)));
  return result;
}

QBOpenLineResult QBOpenCaptionLayoutEngine::bestLineLayoutForWords(const Words& w, const QBCaptionForcedBreaks& forced,
                                                                   const QBCaptionNaturalLineScores& naturalScores,
                                                                   double prefixWidth) {
  QBOpenLineResult result;
  const int64_t n = w.count();
  if (n == 0) return result;
  std::vector<MemoEntry<QBOpenLineCandidate>> memo;
  // Candidates arrive with only their natural score, and the scoring callback replaces it with
  // that score plus the line costs. Scoring a candidate twice would add the costs twice.
  bestchain::solveBestChains(
      0, n, memo, [&](int64_t a) { return lineCandidatesForWords(w, forced, naturalScores, a, prefixWidth); },
      [&](QBOpenLineCandidate& candidate) { candidate.score = scoreLineCandidate(candidate, w); },
      [](int64_t, const QBOpenLineCandidate& candidate) { return candidate.endIndex + 1; },
      [](int64_t, const QBOpenLineCandidate&, double, double) {});
  result.score = memo[0].score;
  bestchain::walkBestChain(memo, 0, n, [&](const QBOpenLineCandidate& line) { result.lines.append(line); });
  return result;
}

// ---------------------------------------------------------------------------------------------
// The page search

QBOpenPageResult QBOpenCaptionLayoutEngine::bestPageLayoutForLines(const QBOpenLines& lines, const Words& w,
                                                                   const QBCaptionForcedBreaks& forced,
                                                                   const QBCaptionNaturalLineScores* rebalancing,
                                                                   double prefixWidth) {
  // Splits the lines, in order, into pages at the lowest total cost. A non-null rebalancing also
  // lets a two-line page move its inner break; null leaves the lines as they came.
  QBOpenPageResult result;
  const int64_t m = static_cast<int64_t>(lines.size());
  if (m == 0) return result;
  const int64_t P = maxLinesPerPage();
  auto makePage = [&](QBOpenLines pageLines) {
    QBOpenPageCandidate page;
    page.lines = std::move(pageLines);
    // The score is set when the page is made, which is why the solver gets an empty scoring
    // callback.
    page.score = scorePageCandidate(page, w, prefixWidth);
    return page;
  };
  auto formCandidates = [&](int64_t b) {
    QList<QBOpenPageCandidate> candidates;
    if (isValidPageBoundaryAfterLineIndex(b, lines, w)) candidates.append(makePage({lines[b]}));
    // A forced break after line b rules out a larger page from there, and the same test on line b
    // + 1 rules out a third line.
    if (P > 1 && b + 1 < m && !forced.contains(lines[b].endIndex)) {
      if (isValidPageBoundaryAfterLineIndex(b + 1, lines, w)) {
        QBOpenLines pair{lines[b], lines[b + 1]};
        // Rebalancing keeps the first and last word of the pair, so the neighbouring pages still
        // fit and the search can advance by two lines.
        if (rebalancing) pair = rebalancedLinesForTwoLinePageLines(pair, w, forced, *rebalancing, prefixWidth);
        candidates.append(makePage(std::move(pair)));
      }
      if (P != 2 && b + 2 < m && !forced.contains(lines[b + 1].endIndex) &&
          isValidPageBoundaryAfterLineIndex(b + 2, lines, w))
        candidates.append(makePage({lines[b], lines[b + 1], lines[b + 2]}));
    }
    // Where no page may end (word groups lying across every possible page end), the line goes
    // alone onto a page, so that no word is lost from the captions.
    if (candidates.isEmpty()) candidates.append(makePage({lines[b]}));
    return candidates;
  };
  std::vector<MemoEntry<QBOpenPageCandidate>> memo;
  bestchain::solveBestChains(
      0, m, memo, formCandidates, [](QBOpenPageCandidate&) {},
      [](int64_t b, const QBOpenPageCandidate& page) { return b + static_cast<int64_t>(page.lines.size()); },
      [&](int64_t b, const QBOpenPageCandidate& page, double future, double total) {
        if (!trace_) return;
        QStringList texts;
        for (const auto& line : page.lines) texts << stringForWords(w, line.startIndex, line.endIndex);
        logTrace(QString::asprintf("TRACE OPEN PAGE candidate fromLineIndex=%lld linesInPage=%lld pageScore=%.1f "
                                   "future=%.1f total=%.1f | ",
                                   static_cast<long long>(b), static_cast<long long>(page.lines.size()), page.score,
                                   future, total) +
                 texts.join(QStringLiteral(" | ")));
      });
  result.score = memo[0].score;
  bestchain::walkBestChain(memo, 0, m, [&](const QBOpenPageCandidate& page) { result.pages.append(page); });
  return result;
}

// Compares the valid breaks between the pair's first and last word by the cost of both lines plus
// the page, and returns the cheapest pair. Input of any other size comes back unchanged.
QBOpenLines QBOpenCaptionLayoutEngine::rebalancedLinesForTwoLinePageLines(const QBOpenLines& lines, const Words& w,
                                                                          const QBCaptionForcedBreaks& forced,
                                                                          const QBCaptionNaturalLineScores& naturalScores,
                                                                          double prefixWidth) {
  if (lines.size() != 2) return lines;
  const int64_t s = lines[0].startIndex;
  const int64_t e = lines[1].endIndex;
  const int64_t c = lines[0].endIndex;
  const double budget1 = lineBudget() - (s == 0 ? prefixWidth : 0.0);
  const double budget2 = lineBudget();
  // A pair whose second line is at least as wide as the first must stay that way, so a move may
  // not make it top-heavy.
  const bool secondAtLeastAsWide = lines[1].width >= lines[0].width;
  const int64_t longPauses = w.facts.longPausesIn(s + 1, e);

  // The present break goes first and skips the tests below, so it sets the mark the others must
  // beat. As they must be strictly cheaper, a tie keeps the lines as they are.
  std::vector<int64_t> breaks{c};
  for (int64_t i = s; i < e; ++i)
    if (i != c) breaks.push_back(i);

  QBOpenLines best = lines;
  bool incumbentBest = true;
  double bestTotal = DBL_MAX;
  for (int64_t i : breaks) {
    const bool incumbent = i == c;
    if (!incumbent && !isValidBoundaryAfterWordIndex(i, w)) continue;
    QBOpenLineCandidate one = makeLine(s, i, widthOf(w, s, i), 0);
    QBOpenLineCandidate two = makeLine(i + 1, e, widthOf(w, i + 1, e), 0);
    if (!incumbent) {
      if (one.width > budget1 || two.width > budget2) continue;
      if (secondAtLeastAsWide && one.width > two.width) continue;
      if (hasForcedBreakInsideLineCandidate(one, forced) || hasForcedBreakInsideLineCandidate(two, forced)) continue;
      if (lineCandidateViolatesMidLineCommaRule(one, w) || lineCandidateViolatesMidLineCommaRule(two, w)) continue;
      // The pause at the break itself is taken off the count, because another long pause would lie
      // inside a line. With one long pause in the pair, the break at it gives 1 - 1 = 0 and
      // passes; the other breaks give 1 and are dropped.
      if (longPauses - (w.facts.at(i + 1).gapBeforeMs > 999 ? 1 : 0) > 0) continue;
    }
    // The natural score must be set first, since scoreLineCandidate adds its costs to the score
    // already in the line.
    one.score = natural(naturalScores, s, i);
    one.score = scoreLineCandidate(one, w);
    two.score = natural(naturalScores, i + 1, e);
    two.score = scoreLineCandidate(two, w);
    QBOpenPageCandidate page;
    page.lines = {one, two};
    // Switches scorePageCandidate to its terms for comparing breaks of one pair. The flag is reset
    // at once because the page search scores its pages through the same function with the other
    // terms.
    pageScoreComparesBreaksWithinPage_ = true;
    const double pageScore = scorePageCandidate(page, w, prefixWidth);
    pageScoreComparesBreaksWithinPage_ = false;
    const double total = one.score + two.score + pageScore;
    if (trace_)
      logTrace(QString::asprintf("TRACE OPEN REBALANCE candidate%s break=%lld widths=%.0f/%.0f line1=%.1f line2=%.1f "
                                 "page=%.1f total=%.1f | ",
                                 incumbent ? " (incumbent)" : "", static_cast<long long>(i), one.width, two.width,
                                 one.score, two.score, pageScore, total) +
               stringForWords(w, s, i) + QStringLiteral(" | ") + stringForWords(w, i + 1, e));
    if (total < bestTotal) {
      bestTotal = total;
      incumbentBest = incumbent;
      best = incumbent ? lines : QBOpenLines{one, two};
    }
  }
  if (trace_)
    logTrace(QString::asprintf("TRACE OPEN REBALANCE %s widths=%.0f/%.0f total=%.1f | ", incumbentBest ? "keep" : "move",
                               best[0].width, best[1].width, bestTotal) +
             stringForWords(w, best[0].startIndex, best[0].endIndex) + QStringLiteral(" | ") +
             stringForWords(w, best[1].startIndex, best[1].endIndex));
  return best;
}

// ---------------------------------------------------------------------------------------------
// Building the pages of a batch

void QBOpenCaptionLayoutEngine::appendCaptionPagesForWords(const std::vector<QBWordPtr>& words,
                                                           const QString& speakerName,
                                                           std::vector<QBCaptionPagePtr>& pages) {
  if (words.empty()) return;
  LayoutRunScope scope(*this);
  // layoutGroup appends to this list and does nothing while it is null, so it is set before the
  // groups run and cleared after the last.
  pagesBeingBuilt_ = &pages;
  const std::vector<QBCaptionFragmentPtr> fragments = manager_.createCaptionFragmentsForSingleSpeakerWords(words);
  // Each word is measured once per batch; fragments and groups take their widths from these (the
  // fragments are the batch's words in order).
  const std::vector<double> widths = wordWidthsForWords(words);
  const double gap = interWordGap();
  std::vector<double> fragmentWidths;
  std::vector<size_t> firstWord;
  size_t o = 0;
  for (const auto& fragment : fragments) {
    // Notes where each fragment's words begin in the batch. Fragments of 3 and 2 words give 0 and
    // 3, and o ends at 5, which serves as the end index of the last group.
    firstWord.push_back(o);
    double width = 0;
    for (qsizetype i = 0; i < fragment->words.size(); ++i) width += (i > 0 ? gap : 0) + widths[o + size_t(i)];
    fragmentWidths.push_back(width);
    o += size_t(fragment->words.size());
  }
  for (const QBOpenFragmentGroup& group : layoutGroupRangesForFragments(fragments, speakerName, fragmentWidths)) {
    const auto first = fragments.begin() + group.first;
    const auto last = first + group.count;
    const size_t from = firstWord[size_t(group.first)];
    const size_t to = group.first + group.count < int64_t(fragments.size()) ? firstWord[size_t(group.first + group.count)] : o;
    layoutGroup({first, last}, speakerName, group.first == 0, {widths.begin() + from, widths.begin() + to},
                {fragmentWidths.begin() + group.first, fragmentWidths.begin() + group.first + group.count});
  }
  pagesBeingBuilt_ = nullptr;
}

// Measures the words and fragments itself, then takes the same path as a batch. Pages go to the
// list in pagesBeingBuilt_; without one, nothing is added.
void QBOpenCaptionLayoutEngine::layoutFragmentGroupAsCaptionPages(const std::vector<QBCaptionFragmentPtr>& fragments,
                                                                  const QString& speakerName,
                                                                  bool isFirstFragmentInRange) {
  LayoutRunScope scope(*this);
  std::vector<double> fragmentWidths;
  for (const auto& fragment : fragments) fragmentWidths.push_back(widthForFragment(fragment));
  layoutGroup(fragments, speakerName, isFirstFragmentInRange, wordWidthsForWords(wordsOfFragments(fragments)),
              fragmentWidths);
}

// Forced breaks and natural scores come first, because both searches use them; then lines, pages,
// joining and the page objects. Word indexes restart at 0 in each group, so index 0 alone does not
// mean the start of the batch. Later groups therefore pass an empty prefix.
void QBOpenCaptionLayoutEngine::layoutGroup(const std::vector<QBCaptionFragmentPtr>& fragments,
                                            const QString& speakerName, bool isFirstFragmentInRange,
                                            std::vector<double> wordWidths, const std::vector<double>& fragmentWidths) {
  const std::vector<QBWordPtr> words = wordsOfFragments(fragments);
  if (words.empty() || !pagesBeingBuilt_) return;
  const QString prefix = isFirstFragmentInRange && !speakerName.isNull() ? speakerName : QStringLiteral("");
  const double prefixWidth = measuredWidthForPrefix(prefix);
  const Words w = layoutWords(words, std::move(wordWidths));
  if (isWords()) {
    appendChunkedPagesForWords(w, fragments, prefix, prefixWidth);
    return;
  }
  const QBCaptionForcedBreaks forced = forcedPageBreakIndexesForFragments(fragments, w);
  const QBCaptionNaturalLineScores naturalScores = naturalLineScoresForFragments(fragments, fragmentWidths);
  const QBOpenLineResult lineResult = bestLineLayoutForWords(w, forced, naturalScores, prefixWidth);
  QBOpenPageResult pageResult = bestPageLayoutForLines(lineResult.lines, w, forced, &naturalScores, prefixWidth);

  // Lines of one page that fit on one line together are joined.
  for (qsizetype p = 0; p < pageResult.pages.size(); ++p) {
    QBOpenLines& pageLines = pageResult.pages[p].lines;
    if (pageLines.size() < 2) continue;
    QBOpenLines kept{pageLines.front()};
    for (qsizetype i = 1; i < pageLines.size(); ++i) {
      const QBOpenLineCandidate& line = pageLines[i];
      // Only the first line of the first page carries the prefix. With a budget of 1000, a prefix
      // of 200 and a gap of 10, lines of 500 and 350 need 860: on the first page the limit is 800
      // and they stay apart, on a later page they join.
      const double limit = lineBudget() - (kept.size() == 1 && p == 0 ? prefixWidth : 0.0);
      const double sum = kept.back().width + w.gap + line.width;
      if (sum <= limit)
        kept.back() = makeLine(kept.back().startIndex, line.endIndex, sum, 0);
      else
        kept.append(line);
    }
    if (kept.size() < pageLines.size()) pageLines = std::move(kept);
  }
  for (qsizetype p = 0; p < pageResult.pages.size(); ++p)
    pagesBeingBuilt_->push_back(captionPageForPageCandidate(pageResult.pages[p], words, p == 0 ? prefix : QStringLiteral("")));
}

// The candidate's indexes must refer to the given words, with both ends of a line inclusive. The
// speaker name goes on the first line.
QBCaptionPagePtr QBOpenCaptionLayoutEngine::captionPageForPageCandidate(const QBOpenPageCandidate& candidate,
                                                                        const std::vector<QBWordPtr>& words,
                                                                        const QString& speakerName) const {
  auto page = std::make_shared<QBCaptionPage>(manager_.captionContext());
  page->setUuid(createUUID());
  page->setPosition(QBCaptionPositionBottomCenter);
  bool first = true;
  for (const QBOpenLineCandidate& lineCandidate : candidate.lines) {
    auto line = std::make_shared<QBCaptionLine>(manager_.captionContext());
    if (first) line->setSpeakerName(speakerName);
    first = false;
    for (int64_t i = lineCandidate.startIndex; i <= lineCandidate.endIndex; ++i) {
      const QBWordPtr& word = words[static_cast<size_t>(i)];
      line->words().append(word);
      if (assignsWordsToPages_) word->setCaptionPage(page);
    }
    page->captionLines().append(line);
  }
  // The words are read back from the page, so this must follow the loop that adds the lines. A
  // page without words gets no frames set here.
  const auto pageWords = page->words();
  if (!pageWords.isEmpty()) {
    page->setStartFrame(ad().convertMillisecondsToFrames(pageWords.first()->start()));
    page->setEndFrame(ad().convertMillisecondsToFrames(pageWords.last()->end()));
  }
  page->calculateReadingSpeed();
  return page;
}

// ---------------------------------------------------------------------------------------------
// Reflowing one page

std::optional<std::vector<std::vector<QBWordPtr>>> QBOpenCaptionLayoutEngine::reflowedLineWordsForPageWords(
    const std::vector<QBWordPtr>& words, const std::set<int64_t>& manualStartIndexes, const QString& speakerName) {
  // Lays out one page's words anew and returns the words of each line, or nullopt when there are
  // no words or no layout. No caption pages are made.
  if (words.empty()) return std::nullopt;
  LayoutRunScope scope(*this);
  const double prefixWidth = measuredWidthForPrefix(speakerName);
  const Words w = layoutWords(words);
  const std::vector<QBCaptionFragmentPtr> fragments = manager_.createCaptionFragmentsForSingleSpeakerWords(words);
  if (isWords()) {
    auto chunks = chunkedLineWordsForPageWords(w, fragments, manualStartIndexes, speakerName);
    if (chunks.empty()) return std::nullopt;
    return chunks;
  }
  // Forced breaks call for a new page, and the words here stay together, so the list is empty.
  const QBCaptionForcedBreaks noForced(w.count(), {});
  const QBCaptionNaturalLineScores naturalScores = naturalLineScoresForFragments(fragments);
  // The flag changes the last-line and pause costs in scoreLineCandidate, and the set stops lines
  // at manual starts. Both are put back right after the search so that later layouts do not
  // inherit them.
  lineLayoutIsScopedToSinglePage_ = true;
  lineLayoutManualStartIndexes_ = manualStartIndexes;
  const QBOpenLineResult lineResult = bestLineLayoutForWords(w, noForced, naturalScores, prefixWidth);
  lineLayoutIsScopedToSinglePage_ = false;
  lineLayoutManualStartIndexes_.clear();
  // Without rebalancing the page search leaves the lines as they are, and the loop below strings
  // them together again regardless of page ends.
  const QBOpenPageResult pageResult = bestPageLayoutForLines(lineResult.lines, w, noForced, nullptr, prefixWidth);
  if (pageResult.pages.isEmpty()) return std::nullopt;

  QBOpenLines kept;
  for (const QBOpenPageCandidate& page : pageResult.pages) {
    for (const QBOpenLineCandidate& line : page.lines) {
      if (kept.isEmpty()) {
        kept.append(line);
        continue;
      }
      const double limit = lineBudget() - (kept.size() == 1 ? prefixWidth : 0.0);
      const double sum = kept.back().width + w.gap + line.width;
      // Joining asks more here than in a batch: a pause of 1000 ms or a manual start keeps two
      // lines apart even when they would fit together.
      if (sum <= limit && w.facts.at(line.startIndex).gapBeforeMs <= 999 && !manualStartIndexes.count(line.startIndex))
        kept.back() = makeLine(kept.back().startIndex, line.endIndex, sum, 0);
      else
        kept.append(line);
    }
  }
  // Rebalancing does not look at manual starts and could move a break away from one, so it runs
  // only without them.
  if (kept.size() == 2 && manualStartIndexes.empty()) {
    lineLayoutIsScopedToSinglePage_ = true;
    kept = rebalancedLinesForTwoLinePageLines(kept, w, noForced, naturalScores, prefixWidth);
    lineLayoutIsScopedToSinglePage_ = false;
  }
  std::vector<std::vector<QBWordPtr>> result;
  for (const QBOpenLineCandidate& line : kept)
    result.emplace_back(words.begin() + line.startIndex, words.begin() + line.endIndex + 1);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Scores: costs in points, lower is better

bool QBOpenCaptionLayoutEngine::gapBeforeWordIndexIsPhraseBoundary(int64_t k, const Words& w) {
  // Gaps of 0, 0, 400, 0 make word 2 a boundary; 0, 120, 400, 0 do not, as the word before it also
  // follows a pause. The last word has no successor and cannot qualify.
  const int64_t n = w.count();
  // An isolated pause between two runs of continuous speech.
  return k > 0 && k < n && w.facts.at(k).gapBeforeMs > 0 && k >= 2 && w.facts.at(k - 1).gapBeforeMs == 0 &&
         k + 1 < n && w.facts.at(k + 1).gapBeforeMs == 0;
}

double QBOpenCaptionLayoutEngine::scoreLineCandidate(const QBOpenLineCandidate& line, const Words& w) const {
  const CaptionLayoutWords& f = w.facts;
  const int64_t N = w.count();
  const int64_t a = line.startIndex;
  const int64_t e = line.endIndex;
  const double W = line.width;
  const double B = std::max(1.0, lineBudget());
  const double G = w.gap;
  const double r = W / B;
  // This is one less than the number of words: n <= 1 means at most two words, and n >= 3 means
  // four or more.
  const int64_t n = e - a;
  const auto& L = f.at(e);
  const bool final = e == N - 1;
  const bool scoped = lineLayoutIsScopedToSinglePage_;
  auto width = [&](int64_t k) { return w.widths[static_cast<size_t>(k)]; };
  double score = line.score;

  // Fill.
  if (r < 0.35)
    score += (0.35 - r) * 350;
  else if (r < 0.55)
    score += (0.55 - r) * 120;
  else if (r > 0.85 && n >= 3)
    score -= 45;
  // Short line.
  if (f.commaEnd(e) && n < 2 && !final)
    score += 450;
  else if (n <= 1 && !final && !L.sentenceBreak)
    score += 180;
  // Thin line before the end.
  if (!final && r < 0.45) score += (0.45 - r) * 900;
  // The last line of the words, and the line that would leave one word behind.
  if (!scoped) {
    // The a != 0 test spares a lone line that holds all the words. A last line of two words at 0.3
    // of the budget pays 0.15 * 1600 = 240 plus 550.
    if (final && a != 0 && r < 0.45) {
      score += (0.45 - r) * 1600;
      if (r < 0.35 && n < 3) score += 550;
    } else if (e == N - 2 && width(N - 1) < 0.45 * B) {
      score += 900;
    }
  }
  // Dangling start word.
  const bool endsAtPunctuation = L.sentenceBreak || L.punctuated;
  if (L.isStrongStartWord && !endsAtPunctuation)
    score += 1000;
  else if (L.isStartWord && !L.isStrongStartWord && !f.isBreakWord(e))
    score += 500;
  // Breaking before a word that still fits.
  if (e + 1 < N && L.breakWeight <= 0 && !L.sentenceBreak && !f.commaEnd(e)) {
    const auto& next = f.at(e + 1);
    // The break costs something only if the next word had room and no isolated pause excuses it.
    // With 600 of 1000 filled, an ordinary next word costs 180 + 300 * 0.4 = 300.
    if (W + G + width(e + 1) <= B && !gapBeforeWordIndexIsPhraseBoundary(e + 1, w)) {
      if (!next.isStartWord) {
        score += 180 + 300 * (B - W) / B;
      } else if (!next.isUnitOpenerStartWord || f.quoteBalanceThrough(e) > 0) {
        // Breaking before a start word is milder: slack up to 0.3 is free, and 0.4 costs 200 * 0.4
        // = 80.
        const double slack = (B - W) / B;
        if (slack > 0.3) score += 200 * slack;
        if (r < 0.45 && e + 2 < N && W + G + width(e + 1) + G + width(e + 2) <= B && !f.at(e + 2).isStrongStartWord)
          score += 260;
      }
    }
  }
  // Break reward.
  if (L.sentenceBreak)
    score -= 25;
  else if ((L.breakWeight > 0 || f.commaEnd(e)) && r >= 0.55)
    score -= 10;
  // Pauses inside the line.
  for (int64_t i = a; i < e; ++i) {
    // A pause of 500 ms at a natural break costs 200 * 0.25 = 50 in a single-page reflow, where
    // the cap of 80 is reached at 620 ms. Otherwise it costs 600 + 200 * 0.5 = 700 if it is
    // isolated, and nothing if it is not.
    const int64_t g = f.at(i + 1).gapBeforeMs;
    if (scoped) {
      const auto& word = f.at(i);
      const bool naturalBreak = (word.punctuated && !word.nonFinalRepeat) || word.breakWeight > 0 || word.sentenceBreak;
      if (g >= 301 && naturalBreak) score += std::min(static_cast<double>(g - 300) * 0.25, 80.0);
    } else if (gapBeforeWordIndexIsPhraseBoundary(i + 1, w)) {
      score += 600;
      if (g >= 301) score += static_cast<double>(g - 300) * 0.5;
    }
  }
  // A line led by a comma word.
  if (a > 0 && f.commaEnd(a) && !(f.at(a).isStartWord && f.at(a - 1).sentenceBreak)) score += 400;
  // Commas inside.
  if (!(L.sentenceBreak || (L.punctuated && !L.nonFinalRepeat)))
    for (int64_t i = a; i < e; ++i)
      if (f.commaEnd(i)) score += 200;

  if (trace_)
    logTrace(QString::asprintf("TRACE OPEN SCORE line [%lld..%lld] width=%.0f ratio=%.2f total=%.1f | ",
                               static_cast<long long>(a), static_cast<long long>(e), W, r, score) +
             stringForWords(w, a, e));
  return score;
}

// Prices a page by the fill and balance of its lines, the breaks between them and the word it ends
// on. The lines' own scores are not included, so rebalancing adds them itself.
double QBOpenCaptionLayoutEngine::scorePageCandidate(const QBOpenPageCandidate& page, const Words& w,
                                                     double prefixWidth) const {
  const CaptionLayoutWords& f = w.facts;
  const QBOpenLines& lines = page.lines;
  if (lines.isEmpty()) return 0;
  const int64_t N = w.count();
  const double B = std::max(1.0, lineBudget());
  const double G = w.gap;
  const double P = lines.front().startIndex == 0 ? prefixWidth : 0.0;
  const int64_t pe = lines.back().endIndex;
  const auto& Z = f.at(pe);
  const bool final = pe == N - 1;
  const int64_t maxLines = maxLinesPerPage();
  // Each page pays 10 before anything else, which adds up over a chain and favours fewer pages
  // when the rest is equal.
  double score = 10;

  for (const QBOpenLineCandidate& line : lines) {
    const double fill = line.width / B;
    if (fill < 0.35)
      score += (0.35 - fill) * 350;
    else if (fill < 0.55)
      score += (0.55 - fill) * 120;
  }
  // Widths of 800 and 600 cost 200 / 800 * 320 = 80. The M > 0 test avoids a division by zero.
  auto imbalance = [&](double M, double m) { return M > 0 ? (M - m) / M * 320 : 0.0; };
  // Prices one break inside the page. A start word left hanging before an ordinary word costs
  // 5000, far above the fixed terms for balance or fit, and a pause of 500 ms at the break adds
  // 200 * 2 = 400.
  auto boundary = [&](const QBOpenLineCandidate& line, const QBOpenLineCandidate& next) {
    double terms = 0;
    const auto& E = f.at(line.endIndex);
    const auto& F = f.at(next.startIndex);
    if (E.isStartWord && !f.isBreakWord(line.endIndex) && !F.isStartWord) terms += 5000;
    if (f.isBreakWord(line.endIndex) && !f.isBreakWord(next.endIndex)) terms += 120;
    if (F.gapBeforeMs >= 301) terms += static_cast<double>(F.gapBeforeMs - 300) * 2;
    return terms;
  };
  auto gapBefore = [&](const QBOpenLineCandidate& line) { return f.at(line.startIndex).gapBeforeMs; };

  if (lines.size() == 1) {
    const QBOpenLineCandidate& line = lines[0];
    // A single line that stops without punctuation leaves room for a second one unused; the last
    // page is excused.
    if (maxLines >= 2 && !final && !(Z.sentenceBreak || Z.punctuated)) score += 260;
    if (line.endIndex - line.startIndex <= 1) {
      if (!final && !Z.sentenceBreak) score += 220;
      if (final && line.startIndex > 0) score += 320;
    }
  } else if (lines.size() == 2) {
    const double w1 = lines[0].width;
    const double w2 = lines[1].width;
    if (maxLines >= 2) score -= 90;
    // Two lines that would have fitted on one cost 280, unless a pause of 400 ms or more justifies
    // the break.
    if (w1 + G + w2 <= B - P && gapBefore(lines[1]) < 400) score += 280;
    score += imbalance(std::max(w1, w2), std::min(w1, w2));
    // While breaks are compared, a top line wider by more than a quarter costs extra: 800 over 500
    // gives 0.375, so 0.125 * 700 = 87.5. In the page search the extra cost falls on a second line
    // under 0.45 of the budget instead.
    if (pageScoreComparesBreaksWithinPage_) {
      if (w1 > w2) {
        const double d = (w1 - w2) / w1;
        if (d > 0.25) score += (d - 0.25) * 700;
      }
    } else if (w2 / B < 0.45) {
      score += (0.45 - w2 / B) * 700;
    }
    score += boundary(lines[0], lines[1]);
  } else if (lines.size() == 3) {
    const double w1 = lines[0].width;
    const double w2 = lines[1].width;
    const double w3 = lines[2].width;
    score -= 105;
    // The prefix sits on the first line, so P is taken off for the first pair but not for the
    // second.
    if ((w1 + G + w2 <= B - P && gapBefore(lines[1]) < 400) || (w2 + G + w3 <= B && gapBefore(lines[2]) < 400))
      score += 280;
    score += imbalance(std::max({w1, w2, w3}), std::min({w1, w2, w3}));
    if (w3 / B < 0.45) score += (0.45 - w3 / B) * 700;
    score += boundary(lines[0], lines[1]);
    score += boundary(lines[1], lines[2]);
  }
  // Page end.
  if (Z.isStartWord && !f.isBreakWord(pe)) score += 10000;
  // The sentence end is tested first, so a word that also carries a break weight earns 30 and not
  // 15.
  if (Z.sentenceBreak)
    score -= 30;
  else if (Z.breakWeight > 0 || f.commaEnd(pe))
    score -= 15;
  return score;
}
