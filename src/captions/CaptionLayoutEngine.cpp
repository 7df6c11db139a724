/*
 * Splits a run of words into caption lines, then groups those lines into pages, choosing at both
 * stages the chain of candidates with the lowest total cost. Scores are costs, so negative amounts
 * are rewards. Control starts in layoutFragmentGroup, which turns fragments into forced breaks and
 * natural scores, solves the lines, solves pages over those lines, and finally joins short
 * neighbours within a page. Two-line pages may move their inner break before they are scored.
 * Limits and modes come from the shared parameters p_, one flag of which is switched while such a
 * pair is being compared. Word and line indexes are zero-based, and end indexes are inclusive.
 */
#include "captions/CaptionLayoutEngine.h"

#include "captions/BestChainSolver.h"

#include <QStringList>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

using bestchain::solveBestChains;
using bestchain::walkBestChain;

// Starting cost for a search that keeps the cheapest total; the first finite total below it
// replaces it.
constexpr double kLargestScore = DBL_MAX;

// The leading space lets terms be appended one after another, and the sign is printed for rewards
// and charges alike: ("gap", 80) gives " gap=+80.0".
QString signedAmount(const char* name, double amount) {
  return QString::asprintf(" %s=%+.1f", name, amount);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Forced breaks and natural scores

QBCaptionForcedBreaks::QBCaptionForcedBreaks(int64_t wordCount, const std::vector<int64_t>& indexes) {
  // A negative count is treated as zero. The table has one slot more than there are words, and
  // that last slot holds n, meaning no further break.
  const int64_t n = std::max<int64_t>(wordCount, 0);
  next_.assign(static_cast<size_t>(n) + 1, n);
  std::vector<bool> marked(static_cast<size_t>(n), false);
  // Indexes outside the words are dropped, and duplicates simply mark the same word again, so the
  // input may be unsorted.
  for (int64_t i : indexes)
    if (i >= 0 && i < n) marked[static_cast<size_t>(i)] = true;
  // Filling from the back lets an unmarked word copy the answer of its right neighbour; the extra
  // slot makes i + 1 valid for the last word. With 5 words and breaks {3, 1} the table becomes {1,
  // 1, 3, 3, 5, 5}.
  for (int64_t i = n; i-- > 0;) next_[static_cast<size_t>(i)] = marked[static_cast<size_t>(i)] ? i : next_[static_cast<size_t>(i) + 1];
}

// Answers in constant time from the table. A result equal to the word count means that no break
// lies at or after i.
int64_t QBCaptionForcedBreaks::nextAtOrAfter(int64_t i) const {
  // The constructor stores at least one slot, so an empty table means none was built. The huge
  // answer keeps "next break < line end" false for ordinary word indexes.
  if (next_.empty()) return std::numeric_limits<int64_t>::max();
  const int64_t n = static_cast<int64_t>(next_.size()) - 1;
  if (i < 0) i = 0;
  if (i >= n) return n;
  return next_[static_cast<size_t>(i)];
}

// A word is marked exactly when the next break at or after it is the word itself. With an empty
// table n is -1, so the range test fails for each i.
bool QBCaptionForcedBreaks::contains(int64_t i) const {
  const int64_t n = static_cast<int64_t>(next_.size()) - 1;
  return i >= 0 && i < n && next_[static_cast<size_t>(i)] == i;
}

// Rebuilds the list from the table, so it comes out ascending and without duplicates whatever
// order the constructor received.
std::vector<int64_t> QBCaptionForcedBreaks::indexes() const {
  std::vector<int64_t> out;
  const int64_t n = static_cast<int64_t>(next_.size()) - 1;
  for (int64_t i = 0; i < n; ++i)
    if (contains(i)) out.push_back(i);
  return out;
}

QBCaptionNaturalLineScores::QBCaptionNaturalLineScores(int64_t wordCount)
    : byStart_(static_cast<size_t>(std::max<int64_t>(wordCount, 0)), {-1, 0.0f}) {}

// There is one slot per start word, so a second range with the same start replaces the first.
// Starts outside the table are ignored.
void QBCaptionNaturalLineScores::set(int64_t startIndex, int64_t endIndex, double value) {
  if (startIndex < 0 || startIndex >= static_cast<int64_t>(byStart_.size())) return;
  byStart_[static_cast<size_t>(startIndex)] = {endIndex, static_cast<float>(value)};
}

// Both ends must match: a line that starts with a stored range but stops earlier or later has no
// natural score.
std::optional<double> QBCaptionNaturalLineScores::value(int64_t startIndex, int64_t endIndex) const {
  if (startIndex < 0 || startIndex >= static_cast<int64_t>(byStart_.size())) return std::nullopt;
  const auto& slot = byStart_[static_cast<size_t>(startIndex)];
  if (slot.first != endIndex) return std::nullopt;
  return static_cast<double>(slot.second);
}

// ---------------------------------------------------------------------------------------------
// Break rules

QString QBCaptionLayoutEngine::lineRangeKeyFromStartIndex(int64_t startIndex, int64_t endIndex) {
  // The casts make the arguments match %lld on platforms where int64_t is long rather than long
  // long. Range 3 to 7 gives "3-7".
  return QString::asprintf("%lld-%lld", static_cast<long long>(startIndex), static_cast<long long>(endIndex));
}

// Ranges that are not stored count as 0.0, so they are neither rewarded nor charged.
double QBCaptionLayoutEngine::naturalScore(const QBCaptionNaturalLineScores& natural, int64_t s, int64_t e) const {
  return natural.value(s, e).value_or(0.0);
}

QBCaptionNaturalLineScores QBCaptionLayoutEngine::naturalLineScoresForFragments(
    const std::vector<QBCaptionFragmentSpan>& fragments, int64_t wordCount) const {
  // Rewards lines that coincide with a whole fragment, provided that the fragment fits on one
  // line.
  QBCaptionNaturalLineScores table(wordCount);
  const int64_t M = p_.maxCharsPerLine;
  int64_t o = 0;
  for (const auto& fragment : fragments) {
    if (fragment.wordCount >= 1 && fragment.length <= M) {
      // Fuller fragments earn more. With a limit of 32, length 24 is 0.75 and gets -140, length 18
      // is about 0.56 and gets -60, and length 17 is about 0.53 and gets nothing. The maximum with
      // 1 prevents division by zero.
      const double f = static_cast<double>(fragment.length) / static_cast<double>(std::max<int64_t>(M, 1));
      const double value = f >= 0.75 ? -140.0 : f >= 0.55 ? -60.0 : 0.0;
      table.set(o, o + fragment.wordCount - 1, value);
    }
    // The offset moves on for skipped fragments too; otherwise the ranges of later fragments would
    // be attached to the wrong words.
    o += fragment.wordCount;
  }
  return table;
}

QBCaptionForcedBreaks QBCaptionLayoutEngine::forcedPageBreakIndexesForFragments(
    const std::vector<QBCaptionFragmentSpan>& fragments, const CaptionLayoutWords& words) const {
  // A fragment forces a break after its last word only when it is too long for one line and ends
  // with a comma, and the text from that word to its sentence end does not fit on one line.
  std::vector<int64_t> indexes;
  int64_t o = 0;
  for (const auto& fragment : fragments) {
    const int64_t e = o + fragment.wordCount - 1;
    // The check of e against the word count comes before the word lookups, so fragments that claim
    // more words than exist force nothing beyond the end.
    if (fragment.wordCount > 0 && e < words.count() && fragment.length > p_.maxCharsPerLine &&
        words.endsWithComma(e) && !words.at(e).nonFinalRepeat && !shouldSkipForcedCommaBreakAtWordIndex(e, words))
      indexes.push_back(e);
    o += fragment.wordCount;
  }
  return QBCaptionForcedBreaks(words.count(), indexes);
}

bool QBCaptionLayoutEngine::shouldSkipForcedCommaBreakAtWordIndex(int64_t i, const CaptionLayoutWords& words) const {
  const int64_t n = words.count();
  // Nothing follows the last word, so there is no remainder to measure and the break is not
  // skipped on that ground.
  if (i < 0 || i >= n - 1) return false;
  const int64_t a = words.sentenceEndAfter(i);
  // Reaching back from the comma word only adds words, and lengths never shrink when a word is
  // added in front, so the walk back can only succeed at the comma word itself.
  return words.captionLength(i, a) <= p_.maxCharsPerLine;
}

std::pair<int64_t, int64_t> QBCaptionLayoutEngine::groupWordRangeForWordIndex(int64_t i, const CaptionLayoutWords& words) {
  // The second value is a count, not an end index: a group covering words 4 to 6 gives {4, 3}.
  const int64_t g0 = words.groupRunStart(i);
  return {g0, words.groupRunEnd(i) - g0 + 1};
}

bool QBCaptionLayoutEngine::isValidBoundaryAfterWordIndex(int64_t i, const CaptionLayoutWords& words) const {
  // The end of the text is a valid boundary even if its last word belongs to a group, and
  // returning here means that no next word is needed.
  if (i >= words.count() - 1) return true;
  if (!words.sameGroupAsNext(i)) return true;
  // A group may be split only when it cannot fit on one line as a whole; then a break after each
  // of its words is acceptable.
  return words.captionLength(words.groupRunStart(i), words.groupRunEnd(i)) > p_.maxCharsPerLine;
}

int64_t QBCaptionLayoutEngine::numberOfLinesSpannedByGroupAtWordIndex(int64_t i, const QBCaptionLayoutLines& lines,
                                                                      const CaptionLayoutWords& words) {
  if (lines.empty()) return 1;
  const int64_t g0 = words.groupRunStart(i);
  const int64_t g1 = words.groupRunEnd(i);
  // Lines are consecutive, so both ends are found by binary search.
  auto firstIt = std::partition_point(lines.begin(), lines.end(), [&](const auto& l) { return l.endIndex < g0; });
  auto lastIt = std::partition_point(lines.begin(), lines.end(), [&](const auto& l) { return l.startIndex <= g1; });
  // The group lies wholly outside the given lines, so it is treated as occupying a single line.
  if (firstIt == lines.end() || lastIt == lines.begin()) return 1;
  const int64_t first = firstIt - lines.begin();
  const int64_t last = (lastIt - lines.begin()) - 1;
  return last - first + 1;
}

bool QBCaptionLayoutEngine::isValidPageBoundaryAfterLineIndex(int64_t lineIndex, const QBCaptionLayoutLines& lines,
                                                              const CaptionLayoutWords& words) const {
  const int64_t m = static_cast<int64_t>(lines.size());
  if (lineIndex >= m - 1) return true;
  const int64_t a = lines[lineIndex].endIndex;
  const int64_t b = lines[lineIndex + 1].startIndex;
  const auto& wa = words.at(a);
  const auto& wb = words.at(b);
  // Splitting pages here cuts no group unless both neighbouring words carry the same non-empty
  // group id.
  if (wa.groupId.isEmpty() || wb.groupId.isEmpty() || wa.groupId != wb.groupId) return true;
  const int64_t h = numberOfLinesSpannedByGroupAtWordIndex(a, lines, words);
  // A group may be cut across pages only if it needs more lines than a page can take. The cap of 3
  // matches the largest page formed in bestPageLayoutForLines: with a page limit of 5, a group
  // over 4 lines can still be cut.
  return h > std::min<int64_t>(std::max<int64_t>(p_.maxLinesPerPage, 1), 3);
}

bool QBCaptionLayoutEngine::hasForcedBreakInsideLineCandidate(const QBCaptionLayoutLineCandidate& line,
                                                              const QBCaptionForcedBreaks& forced) {
  return forced.nextAtOrAfter(line.startIndex) < line.endIndex;
}

bool QBCaptionLayoutEngine::lineCandidateViolatesMidLineCommaRule(const QBCaptionLayoutLineCandidate& line,
                                                                  const CaptionLayoutWords& words) const {
  const int64_t s = line.startIndex;
  const int64_t e = line.endIndex;
  const auto& last = words.at(e);
  // A line that ends a sentence, or ends on punctuation that is not a nonFinalRepeat, may contain
  // commas freely.
  if (last.sentenceBreak) return false;
  if (last.punctuated && !last.nonFinalRepeat) return false;
  const bool startsSentence = s == 0 || words.at(s - 1).sentenceBreak;
  // A comma inside is tolerated only in a short lead-in: the line must start a sentence, the text
  // through the comma must stay under 35% of the limit, and the following pause must be under 400
  // ms. With a limit of 32 the threshold is 11.2, so 11 characters pass and 12 do not. One failing
  // comma is enough to reject the line.
  const double leadIn = 0.35 * static_cast<double>(p_.maxCharsPerLine);
  for (int64_t j = s; j < e; ++j) {
    if (!words.commaEnd(j)) continue;
    if (!startsSentence) return true;
    if (!(static_cast<double>(words.captionLength(s, j)) < leadIn && words.at(j + 1).gapBeforeMs < 400)) return true;
  }
  return false;
}

QBCaptionLayoutLines QBCaptionLayoutEngine::lineCandidatesForWords(const CaptionLayoutWords& words,
                                                                   const QBCaptionForcedBreaks& forced,
                                                                   const QBCaptionNaturalLineScores& natural,
                                                                   int64_t f, int64_t speakerNameLength) const {
  // Grows one line from word f and records each end that the rules allow, so candidates come out
  // from shortest to longest. The forced-break and comma rules are applied with running state
  // instead of rescanning the line for each end.
  QBCaptionLayoutLines result;
  const int64_t n = words.count();
  if (f >= n || f < 0) return result;
  // The speaker name uses up room only on the line that starts with word 0.
  int64_t budget = p_.maxCharsPerLine - p_.lyricsLineBudgetReduction - (f == 0 ? speakerNameLength : 0);
  // A long name or reduction can leave no usable room. The budget then stays at 1, and the loop
  // still considers the first word because its length does not stop it from being recorded.
  if (budget < 2) budget = 1;
  const bool startsSentence = f == 0 || words.at(f - 1).sentenceBreak;
  const double leadIn = 0.35 * static_cast<double>(p_.maxCharsPerLine);
  const int64_t firstForced = forced.nextAtOrAfter(f);
  const bool manualStarts = !p_.lineLayoutManualStartIndexes.empty();
  // Whether a comma inside the line (before the current last word) breaks the mid-line comma rule.
  bool innerCommaViolates = false;
  int64_t L = 0;
  for (int64_t i = f; i < n; ++i) {
    // A manual start must begin its own line, so growth stops before it. The i > f test lets the
    // line that begins at that word proceed.
    if (i > f && manualStarts && p_.lineLayoutManualStartIndexes.count(i)) break;
    // Each word after the first also costs one separating space.
    L += words.textLength(i) + (i > f ? 1 : 0);
    if (i > f && L > budget) break;
    // An end inside a group that could fit on one line is not recorded, but growth continues
    // because a longer line may take in the whole group.
    if (isValidBoundaryAfterWordIndex(i, words)) {
      const auto& last = words.at(i);
      const bool lastExempt = last.sentenceBreak || (last.punctuated && !last.nonFinalRepeat);
      const bool violates = !lastExempt && innerCommaViolates;
      const bool forcedInside = firstForced < i;
      if (!forcedInside && !violates) result.append(makeLineCandidate(f, i, L, naturalScore(natural, f, i)));
    }
    // Reached over budget only by an overlong first word, which has already been offered as a
    // line; nothing more can be added to it.
    if (L > budget) break;
    // Examined after the candidate is recorded, because a comma on the last word is not inside
    // that line, only inside longer ones. The i + 1 < n test protects the lookup of the next word.
    if (words.commaEnd(i) && i + 1 < n && !innerCommaViolates) {
      if (!startsSentence) innerCommaViolates = true;
      else if (!(static_cast<double>(words.captionLength(f, i)) < leadIn && words.at(i + 1).gapBeforeMs < 400))
        innerCommaViolates = true;
    }
  }
  // Falls back to a single word even if that cuts a group, so each start has a candidate and the
  // chain can reach the end of the text.
  if (result.empty()) result.append(makeLineCandidate(f, f, words.captionLength(f, f), naturalScore(natural, f, f)));
  return result;
}

// ---------------------------------------------------------------------------------------------
// Costs

double QBCaptionLayoutEngine::scoreLineCandidate(const QBCaptionLayoutLineCandidate& line,
                                                 const CaptionLayoutWords& words) const {
  // Trace text is assembled only while tracing, which spares ordinary scoring the string
  // formatting. The numeric score is the same either way.
  const bool tr = tracing();
  QString text;
  const int64_t n = words.count();
  const int64_t s = line.startIndex;
  const int64_t e = line.endIndex;
  const int64_t L = line.length;
  const int64_t M = p_.maxCharsPerLine;
  const double M1 = static_cast<double>(std::max<int64_t>(M, 1));
  const double h = static_cast<double>(L) / M1;
  // This is the word count minus one, so k >= 3 below means at least four words and k <= 1 means
  // one or two.
  const int64_t k = e - s;
  const bool isFinal = e == n - 1;
  const auto& last = words.at(e);
  // The incoming score is the base and must hold only the natural score. Passing in a candidate
  // that has already been scored would count its costs twice.
  double score = line.score;
  auto add = [&](double amount, const QString& term) {
    score += amount;
    if (tr) text += term;
  };
  auto addFixed = [&](double amount, const char* term) {
    score += amount;
    if (tr) text += QLatin1String(term);
  };

  // 1. Fill.
  bool skipShortEnding = false;
  if (h < 0.35) {
    // With a limit of 40 and length 10 the fill is 0.25, so this adds 0.10 * 350 = 35. The fill
    // bands exclude one another.
    const double t = (0.35 - h) * 350;
    add(t, tr ? signedAmount("shortLine35", t) : QString());
  } else if (h < 0.55) {
    const double t = (0.55 - h) * 120;
    add(t, tr ? signedAmount("shortLine55", t) : QString());
  } else if (h > 0.85 && k >= 3) {
    addFixed(-45, " longLine=-45.0");
    skipShortEnding = true;
  }
  // 2. Short ending.
  if (!skipShortEnding) {
    // One or two words ending on a comma cost 450, and other endings without a sentence break cost
    // 180. The last line is exempt here because its shortness is charged under the group's end.
    if (words.commaEnd(e) && k < 2 && !isFinal) addFixed(450, " shortLineComma=+450.0");
    else if (k <= 1 && !last.sentenceBreak && !isFinal) addFixed(180, " shortLineNoBreak=+180.0");
  }
  // 3. Short line that is not final.
  if (!isFinal && h < 0.45) {
    // Comes on top of the fill charge: the fill of 0.25 from above adds another 0.20 * 900 = 180.
    const double t = (0.45 - h) * 900;
    add(t, tr ? signedAmount("nonFinalShort", t) : QString());
  }
  // 4. The group's end.
  if (!p_.lineLayoutIsScopedToSinglePage) {
    // A group that fits on a single line has s == 0 and is not punished for being short. For a
    // later last line with fill 0.25 the charge is 0.20 * 1600 = 320, plus 550 if it has three
    // words or fewer.
    if (isFinal && s > 0 && h < 0.45) {
      const double t = (0.45 - h) * 1600;
      add(t, tr ? signedAmount("finalShort", t) : QString());
      if (k <= 2) addFixed(550, " finalShortWords=+550.0");
    } else if (e == n - 2 && static_cast<double>(words.textLength(n - 1)) < 0.45 * M1) {
      // Ending here leaves exactly one short word for the last line, so the cost is also put on
      // the line that causes it.
      addFixed(900, " tinyFinalNext=+900.0");
    }
  }
  // 5. Ending on a start word.
  const double t5 = (e < n - 1 && words.at(e + 1).isStartWord) ? 150 : 500;
  // Strong start words cost a flat 1000 unless a sentence break or punctuation follows. Other
  // start words cost 500, or 150 when the next word is a start word too, and nothing when they are
  // break words.
  if (last.isStrongStartWord && !last.sentenceBreak && !last.punctuated) {
    addFixed(1000, " endOnStartWord=+1000.0");
  } else if (last.isStartWord && !last.isStrongStartWord && !words.isBreakWord(e)) {
    add(t5, tr ? signedAmount("endOnStartWord", t5) : QString());
  }
  // 6. Room left for the next word.
  if (e < n - 1) {
    const auto& u = words.at(e + 1);
    const int64_t c = words.textLength(e + 1);
    // Charges a line for stopping without any kind of break although the next word, with its
    // space, would still fit.
    if (last.breakWeight <= 0 && !last.sentenceBreak && !words.commaEnd(e) &&
        static_cast<double>(L + 1 + c) <= M1) {
      if (!u.isStartWord) {
        // With a limit of 40, length 30 and a next word of 5 characters, the line would reach 36,
        // so the cost is 10 / 40 * 300 + 180 = 255.
        const double t = (M1 - static_cast<double>(L)) / M1 * 300 + 180;
        add(t, tr ? signedAmount("nextFitsNonStart", t) : QString());
      } else if (!u.isUnitOpenerStartWord || words.quoteBalanceThrough(e) > 0) {
        // Stopping before a start word is milder: only room above 30% of the limit is charged. A
        // unit opener is exempt unless the quote balance through this line is positive.
        const double r = (M1 - static_cast<double>(L)) / M1;
        if (r > 0.3) add(r * 200, tr ? signedAmount("nextFitsStart", r * 200) : QString());
        // The + 2 covers the spaces before both words, and e + 2 < n keeps the second lookup
        // inside the text.
        if (h < 0.45 && e + 2 < n && static_cast<double>(L + c + words.textLength(e + 2) + 2) <= M1)
          addFixed(260, " twoWordsFit=+260.0");
      }
    }
  }
  // 7. Break bonus.
  if (last.sentenceBreak) addFixed(-25, " sentenceBreak=-25.0");
  else if ((last.breakWeight > 0 || words.commaEnd(e)) && h >= 0.55) addFixed(-10, " phraseBreak=-10.0");
  // 8. Pauses inside the line.
  const double rate = p_.lineLayoutIsScopedToSinglePage ? 0.25 : 0.5;
  // Stops before the last word, so word i + 1 is still in the line and the pause after the line is
  // left out.
  for (int64_t i = s; i < e; ++i) {
    const auto& w = words.at(i);
    if ((w.punctuated && !w.nonFinalRepeat) || w.breakWeight > 0 || w.sentenceBreak) {
      const int64_t g = words.at(i + 1).gapBeforeMs;
      if (g > 300) {
        // Only the part above 300 ms counts. A pause of 500 ms costs 100, or 50 when scoped to a
        // single page, where the cap of 80 is reached at 620 ms.
        double t = static_cast<double>(g - 300) * rate;
        if (p_.lineLayoutIsScopedToSinglePage) t = std::min(t, 80.0);
        add(t, tr ? signedAmount("gap", t) : QString());
      }
    }
  }
  // 9. Comma on the first word.
  if (s > 0 && words.endsWithComma(s) && !words.at(s).nonFinalRepeat &&
      !(words.at(s).isStartWord && words.at(s - 1).sentenceBreak))
    addFixed(400, " firstComma=+400.0");
  // 10. Commas inside.
  if (!last.sentenceBreak && (!last.punctuated || last.nonFinalRepeat)) {
    // In lines built by lineCandidatesForWords, the commas charged here are the tolerated short
    // lead-ins, so such a line is allowed but still costs more than one without them.
    for (int64_t j = s; j < e; ++j)
      if (words.commaEnd(j)) addFixed(200, " midComma=+200.0");
  }

  if (tr)
    trace(QString::asprintf("TRACE SCORE line [%lld..%lld] len=%lld total=%.1f | ", static_cast<long long>(s),
                            static_cast<long long>(e), static_cast<long long>(L), score) +
          QString::asprintf("base=%.1f", line.score) + text + QStringLiteral(" | ") + words.stringForWords(s, e));
  return score;
}

double QBCaptionLayoutEngine::scorePageCandidate(const QBCaptionLayoutPageCandidate& page,
                                                 const CaptionLayoutWords& words, int64_t speakerNameLength) const {
  const bool tr = tracing();
  QString text;
  const auto& lines = page.lines;
  // An empty page gets just the base score, and leaving here avoids reading the first and last
  // line of an empty list.
  if (lines.empty()) return 10.0;
  const int64_t n = words.count();
  const int64_t M = p_.maxCharsPerLine;
  const int64_t P = p_.maxLinesPerPage;
  const double M1 = static_cast<double>(std::max<int64_t>(M, 1));
  const auto& l1 = lines.front();
  const auto& lk = lines.back();
  const int64_t firstIndex = l1.startIndex;
  const int64_t pe = lk.endIndex;
  const auto& first = words.at(firstIndex);
  const auto& f = words.at(pe);
  const bool isFinal = pe == n - 1;
  // The speaker name takes up room only on the page that contains word 0.
  const int64_t spk = firstIndex == 0 ? speakerNameLength : 0;
  double score = 10.0;
  auto add = [&](double amount, const QString& term) {
    score += amount;
    if (tr) text += term;
  };
  auto addFixed = [&](double amount, const char* term) {
    score += amount;
    if (tr) text += QLatin1String(term);
  };

  // Reading speed.
  const bool active = (p_.maxCharactersPerSecond > 0 || p_.maxWordsPerMinute > 0) && p_.captionTypeClosed;
  // Measured from the start of the first word to the end of the last. A zero or negative duration
  // turns off both the reading-speed reward and the charge.
  const int64_t d = f.end - first.start;
  bool valid = false;
  bool exceeded = false;
  if (active && d > 0) {
    int64_t C = 0;
    // Line lengths are summed without anything for the line breaks. Speeds are rounded before
    // comparison, so over 3000 ms with a limit of 20 per second, 61 characters round to 20 and
    // pass while 62 round to 21 and do not.
    for (const auto& l : lines) C += l.length;
    const double dd = static_cast<double>(d);
    if (p_.maxCharactersPerSecond > 0 &&
        std::round(static_cast<double>(C) * 1000.0 / dd) > static_cast<double>(p_.maxCharactersPerSecond))
      exceeded = true;
    if (p_.maxWordsPerMinute > 0 &&
        std::round(static_cast<double>(pe - firstIndex + 1) * 60000.0 / dd) > static_cast<double>(p_.maxWordsPerMinute))
      exceeded = true;
    // True only when each enabled limit is met. It also waives the cost of pauses between the
    // lines of a page further down.
    valid = !exceeded;
  }

  // 1. Short lines.
  for (const auto& l : lines) {
    // The fill bands match those in scoreLineCandidate, so short lines weigh on the page choice as
    // well as on the line choice.
    const double hl = static_cast<double>(l.length) / M1;
    if (hl < 0.35) add((0.35 - hl) * 350, tr ? signedAmount("lineShort35", (0.35 - hl) * 350) : QString());
    else if (hl < 0.55) add((0.55 - hl) * 120, tr ? signedAmount("lineShort55", (0.55 - hl) * 120) : QString());
  }
  const qsizetype k = lines.size();
  if (k == 1) {
    // 2. One-line page.
    const int64_t k1 = l1.endIndex - l1.startIndex;
    if (P >= 2 && !isFinal && !f.sentenceBreak && !f.punctuated) addFixed(260, " 1lineNonFinalNoBoundary=+260.0");
    if (k1 <= 1) {
      // Applies to pages of one or two words. A tiny last page is charged only when other text
      // comes before it, so a very short group is not punished for standing alone.
      if (!f.sentenceBreak && !isFinal) addFixed(220, " 1lineTinyNonFinal=+220.0");
      else if (isFinal && l1.startIndex > 0) addFixed(320, " 1lineTinyFinal=+320.0");
    }
  } else if (k == 2) {
    // 3. Two-line page.
    const auto& l2 = lines[1];
    const int64_t L1 = l1.length;
    const int64_t L2 = l2.length;
    const int64_t mIndex = l1.endIndex;
    const auto& m = words.at(mIndex);
    const auto& o = words.at(l2.startIndex);
    const int64_t uIndex = l2.endIndex;
    if (P >= 2) addFixed(-90, " 2line=-90.0");
    // Two lines that fit on one, including the joining space and any speaker name, are charged
    // unless a pause of at least 400 ms justifies the split.
    if (L1 + L2 + 1 <= M - spk && o.gapBeforeMs <= 399) addFixed(280, " couldFitOneLine=+280.0");
    const int64_t mx = std::max(L1, L2);
    const int64_t mn = std::min(L1, L2);
    if (mx > 0) {
      // The difference is relative to the longer line: lengths 30 and 20 cost 10 / 30 * 320, about
      // 106.7.
      const double t = static_cast<double>(mx - mn) / static_cast<double>(mx) * 320;
      add(t, tr ? signedAmount("imbalance", t) : QString());
    }
    // The flag is set while rebalancedLinesForTwoLinePageLines compares breaks. The second line is
    // then measured against the first instead of the limit: for 30 and 20 with a limit of 40 the
    // drop of 0.333 costs about 58.3, while the other branch sees a fill of 0.5 and adds nothing.
    if (p_.pageScoreComparesBreaksWithinPage) {
      if (L2 < L1) {
        const double drop = static_cast<double>(L1 - L2) / static_cast<double>(L1);
        if (drop > 0.25) add((drop - 0.25) * 700, tr ? signedAmount("line2Short", (drop - 0.25) * 700) : QString());
      }
    } else {
      const double h2 = static_cast<double>(L2) / M1;
      if (h2 < 0.45) add((0.45 - h2) * 700, tr ? signedAmount("line2Short", (0.45 - h2) * 700) : QString());
    }
    if (m.isStartWord && !words.isBreakWord(mIndex) && !o.isStartWord) addFixed(5000, " line1EndsOnStartWord=+5000.0");
    if (words.isBreakWord(mIndex) && !words.isBreakWord(uIndex)) addFixed(120, " line1AtFragBoundary=+120.0");
    const int64_t g = o.gapBeforeMs;
    // A pause of 500 ms between the lines costs 400, but only if the page has not met the
    // reading-speed limits.
    if (g >= 301 && !valid) add(static_cast<double>(g - 300) * 2, tr ? signedAmount("boundaryGap", static_cast<double>(g - 300) * 2) : QString());
  } else if (k == 3) {
    // 4. Three-line page.
    const auto& l2 = lines[1];
    const auto& l3 = lines[2];
    const int64_t L1 = l1.length;
    const int64_t L2 = l2.length;
    const int64_t L3 = l3.length;
    addFixed(-105, " 3line=-105.0");
    // Only the first pair loses room to the speaker name, which sits on the first line. The charge
    // is added once even if both pairs could be joined.
    if ((L1 + L2 + 1 <= M - spk && words.at(l2.startIndex).gapBeforeMs < 400) ||
        (L2 + L3 + 1 <= M && words.at(l3.startIndex).gapBeforeMs < 400))
      addFixed(280, " couldFitTwoLines=+280.0");
    const int64_t mx = std::max({L1, L2, L3});
    const int64_t mn = std::min({L1, L2, L3});
    if (mx > 0) {
      const double t = static_cast<double>(mx - mn) / static_cast<double>(mx) * 320;
      add(t, tr ? signedAmount("imbalance", t) : QString());
    }
    const double h3 = static_cast<double>(L3) / M1;
    if (h3 < 0.45) add((0.45 - h3) * 700, tr ? signedAmount("line3Short", (0.45 - h3) * 700) : QString());
    // Applies the two-line seam checks to both line ends inside the page; j is also the seam
    // number shown in the trace.
    for (int j = 1; j <= 2; ++j) {
      const auto& lj = lines[j - 1];
      const auto& ln = lines[j];
      const auto& o = words.at(lj.endIndex);
      const auto& t = words.at(ln.startIndex);
      if (o.isStartWord && !words.isBreakWord(lj.endIndex) && !t.isStartWord)
        add(5000, tr ? QString::asprintf(" seam%dOnStartWord=+5000.0", j) : QString());
      if (words.isBreakWord(lj.endIndex) && !words.isBreakWord(ln.endIndex))
        add(120, tr ? QString::asprintf(" seam%dAtFragBoundary=+120.0", j) : QString());
      const int64_t g = t.gapBeforeMs;
      if (g >= 301 && !valid) {
        const double amount = static_cast<double>(g - 300) * 2;
        add(amount, tr ? QString::asprintf(" seam%dGap=%+.1f", j, amount) : QString());
      }
    }
  }
  // 5. Page end.
  if (f.isStartWord && !words.isBreakWord(pe)) addFixed(10000, " pageEndsOnStartWord=+10000.0");
  if (f.sentenceBreak) addFixed(-30, " pageSentenceBreak=-30.0");
  else if (f.breakWeight > 0 || words.commaEnd(pe)) addFixed(-15, " pagePhraseBreak=-15.0");
  if (active && d > 0) {
    // With an active limit and a positive duration exactly one of these two applies, so meeting
    // the limits is worth 500 compared with missing them.
    if (valid) addFixed(-200, " readingSpeedValid=-200.0");
    else if (exceeded) addFixed(300, " readingSpeedExceeded=+300.0");
  }
  const int64_t minMs = static_cast<int64_t>(std::trunc(p_.minCaptionDurationSeconds * 1000.0));
  // The last page is exempt because no following page limits its time, and this also guarantees
  // that word pe + 1 exists.
  if (minMs > 0 && !isFinal) {
    const auto& next = words.at(pe + 1);
    // Exact arithmetic: the minimum gap may be the "no value" sentinel, which must not wrap.
    __extension__ using Wide = __int128;
    // Room runs from the page's first word to the next page's first word, less the minimum gap.
    // With starts at 10000 and 11200, a gap of 100 and a minimum of 1500 ms, the room is 1100 and
    // the page is charged.
    const Wide room = static_cast<Wide>(next.start) - (static_cast<Wide>(first.start) + static_cast<Wide>(p_.minGapMs));
    if (room < static_cast<Wide>(minMs)) addFixed(400, " minDurationStarved=+400.0");
  }

  if (tr)
    trace(QString::asprintf("TRACE SCORE page lines=%lu total=%.1f | ", static_cast<unsigned long>(k), score) +
          QStringLiteral("base=10.0") + text + QStringLiteral(" | ") + linesText(lines, words));
  return score;
}

QString QBCaptionLayoutEngine::linesText(const QBCaptionLayoutLines& lines, const CaptionLayoutWords& words) const {
  QStringList parts;
  for (const auto& l : lines) parts << words.stringForWords(l.startIndex, l.endIndex);
  return parts.join(QStringLiteral(" | "));
}

// ---------------------------------------------------------------------------------------------
// Searches

QBCaptionLayoutLineResult QBCaptionLayoutEngine::bestLineLayoutForWords(const CaptionLayoutWords& words,
                                                                        const QBCaptionForcedBreaks& forced,
                                                                        const QBCaptionNaturalLineScores& natural,
                                                                        int64_t fromIndex, int64_t speakerNameLength,
                                                                        QBCaptionLayoutLineMemo& memo) const {
  const int64_t n = words.count();
  // A negative start is moved to the first word, and a start past the end gives an empty result
  // without touching the memo.
  fromIndex = std::max<int64_t>(fromIndex, 0);
  if (fromIndex >= n) return {};
  // Equal totals keep the earlier candidate, the shorter line.
  solveBestChains(
      fromIndex, n, memo.entries_,
      [&](int64_t f) { return lineCandidatesForWords(words, forced, natural, f, speakerNameLength); },
      [&](QBCaptionLayoutLineCandidate& candidate) { candidate.score = scoreLineCandidate(candidate, words); },
      [](int64_t, const QBCaptionLayoutLineCandidate& candidate) { return candidate.endIndex + 1; },
      [&](int64_t f, const QBCaptionLayoutLineCandidate& candidate, double future, double total) {
        if (!tracing()) return;
        trace(QString::asprintf("TRACE LINE candidate fromIndex=%lld [%lld..%lld] len=%lld score=%.1f future=%.1f "
                                "total=%.1f | ",
                                static_cast<long long>(f), static_cast<long long>(candidate.startIndex),
                                static_cast<long long>(candidate.endIndex), static_cast<long long>(candidate.length),
                                candidate.score, future, total) +
              words.stringForWords(candidate.startIndex, candidate.endIndex));
      });
  QBCaptionLayoutLineResult result;
  // Memo entries are indexed by start word alone; the breaks, natural scores and speaker name
  // length are not part of the key, so a memo belongs to one set of inputs.
  result.score = memo.entries_[static_cast<size_t>(fromIndex)].score;
  // Each step continues at the word after the line's end, so the collected lines follow one
  // another without gaps or overlaps.
  walkBestChain(memo.entries_, fromIndex, n, [&](const QBCaptionLayoutLineCandidate& line) { result.lines.append(line); });
  return result;
}

QBCaptionLayoutResult QBCaptionLayoutEngine::bestPageLayoutForLines(const QBCaptionLayoutLines& lines,
                                                                    const CaptionLayoutWords& words,
                                                                    const QBCaptionForcedBreaks& forced,
                                                                    const QBCaptionNaturalLineScores* rebalancing,
                                                                    int64_t fromLineIndex, int64_t speakerNameLength,
                                                                    QBCaptionLayoutPageMemo& memo) {
  // Works like the line search, but the positions are line indexes and each step skips as many
  // lines as the page holds.
  const int64_t m = static_cast<int64_t>(lines.size());
  fromLineIndex = std::max<int64_t>(fromLineIndex, 0);
  if (fromLineIndex >= m) return {};
  const int64_t P = p_.maxLinesPerPage;

  auto makePage = [&](QBCaptionLayoutLines pageLines) {
    QBCaptionLayoutPageCandidate page;
    page.lines = std::move(pageLines);
    page.score = scorePageCandidate(page, words, speakerNameLength);
    return page;
  };
  // All candidates of a start line are formed and scored before any later layout is solved.
  auto formCandidates = [&](int64_t d) {
    QList<QBCaptionLayoutPageCandidate> candidates;
    if (isValidPageBoundaryAfterLineIndex(d, lines, words)) candidates.append(makePage({lines[d]}));
    // A forced break after line d means that the next line must open a new page, so no longer page
    // is tried from here.
    if (P >= 2 && d + 1 < m && !forced.contains(lines[d].endIndex)) {
      if (isValidPageBoundaryAfterLineIndex(d + 1, lines, words)) {
        QBCaptionLayoutLines pair{lines[d], lines[d + 1]};
        // Rebalancing moves only the break between the two lines. The pair still covers the same
        // words and still counts as two lines, so the next page starts where it would have started
        // anyway.
        if (rebalancing)
          pair = rebalancedLinesForTwoLinePageLines(pair, words, forced, *rebalancing, speakerNameLength);
        candidates.append(makePage(std::move(pair)));
      }
      // Inside the P >= 2 branch this means a limit of 3 or more. It is tested even when a page of
      // two lines could not end validly, since the third line may complete a group. Three lines
      // are not rebalanced.
      if (P != 2 && d + 2 < m && !forced.contains(lines[d + 1].endIndex) &&
          isValidPageBoundaryAfterLineIndex(d + 2, lines, words))
        candidates.append(makePage({lines[d], lines[d + 1], lines[d + 2]}));
    }
    // Where no page may end (word groups lying across every possible page end), the line goes
    // alone onto a page so that every word still lands on exactly one page.
    if (candidates.isEmpty()) candidates.append(makePage({lines[d]}));
    return candidates;
  };

  // Pages are formed and scored with their candidates, so there is nothing to prepare. Equal
  // totals keep the earlier candidate, the page with fewer lines.
  solveBestChains(
      fromLineIndex, m, memo.entries_, formCandidates, [](QBCaptionLayoutPageCandidate&) {},
      [](int64_t d, const QBCaptionLayoutPageCandidate& page) { return d + static_cast<int64_t>(page.lines.size()); },
      [&](int64_t d, const QBCaptionLayoutPageCandidate& candidate, double future, double total) {
        if (!tracing()) return;
        trace(QString::asprintf("TRACE PAGE candidate fromLineIndex=%lld linesInPage=%lld pageScore=%.1f "
                                "future=%.1f total=%.1f | ",
                                static_cast<long long>(d), static_cast<long long>(candidate.lines.size()),
                                candidate.score, future, total) +
              linesText(candidate.lines, words));
      });
  QBCaptionLayoutResult result;
  // Holds page costs only; the cost of the lines themselves is added in layoutFragmentGroup.
  result.score = memo.entries_[static_cast<size_t>(fromLineIndex)].score;
  walkBestChain(memo.entries_, fromLineIndex, m, [&](const QBCaptionLayoutPageCandidate& page) { result.pages.append(page); });
  return result;
}

QBCaptionLayoutLines QBCaptionLayoutEngine::rebalancedLinesForTwoLinePageLines(
    const QBCaptionLayoutLines& lines, const CaptionLayoutWords& words, const QBCaptionForcedBreaks& forced,
    const QBCaptionNaturalLineScores& natural, int64_t speakerNameLength) {
  if (lines.size() != 2) return lines;
  const auto& in1 = lines[0];
  const auto& in2 = lines[1];
  const int64_t s = in1.startIndex;
  const int64_t e = in2.endIndex;
  const int64_t i0 = in1.endIndex;
  const int64_t M = p_.maxCharsPerLine;
  // Only a first line starting with word 0 shares its room with the speaker name; the second line
  // may use the full limit.
  const int64_t budget1 = s == 0 ? M - speakerNameLength : M;
  // Remembered so that a page whose second line is at least as long as the first is not turned
  // into a top-heavy one.
  const bool secondAtLeastAsLong = in2.length >= in1.length;
  // Words s+1..e with a silence of 1000 ms or more before them.
  const int64_t longPauses = words.longPausesIn(s + 1, e);

  QBCaptionLayoutLines best = lines;
  int64_t bestBreak = i0;
  double bestCost = kLargestScore;
  std::vector<int64_t> breaks;
  // The current break goes first, and the comparison below is strict, so an equally cheap
  // alternative does not displace it.
  breaks.push_back(i0);
  // Stops before e so that the second line keeps at least one word.
  for (int64_t b = s; b < e; ++b)
    if (b != i0) breaks.push_back(b);

  for (int64_t b : breaks) {
    // The current break skips the rule checks below, so there is something to fall back on even if
    // it would fail them itself.
    const bool incumbent = b == i0;
    if (!incumbent && !isValidBoundaryAfterWordIndex(b, words)) continue;
    auto A = makeLineCandidate(s, b, words.captionLength(s, b), 0);
    auto B = makeLineCandidate(b + 1, e, words.captionLength(b + 1, e), 0);
    if (!incumbent) {
      if (A.length > budget1 || B.length > M) continue;
      if (secondAtLeastAsLong && B.length < A.length) continue;
      if (hasForcedBreakInsideLineCandidate(A, forced) || hasForcedBreakInsideLineCandidate(B, forced)) continue;
      if (lineCandidateViolatesMidLineCommaRule(A, words) || lineCandidateViolatesMidLineCommaRule(B, words)) continue;
      // Long pauses must lie at the break, not inside a line. With one such pause only the break
      // right before that word passes; with two or more no alternative does.
      const int64_t pausesInside = longPauses - (words.at(b + 1).gapBeforeMs > 999 ? 1 : 0);
      if (pausesInside > 0) continue;
    }
    // The natural score has to be in place first, because scoreLineCandidate uses it as the base
    // and its result then replaces it.
    A.score = naturalScore(natural, s, b);
    A.score = scoreLineCandidate(A, words);
    B.score = naturalScore(natural, b + 1, e);
    B.score = scoreLineCandidate(B, words);
    QBCaptionLayoutPageCandidate page;
    page.lines = {A, B};
    // scorePageCandidate reads this flag from the shared parameters, so it is on only for this
    // call and is left false. Because the engine's own state changes, calls on the same engine
    // must not overlap.
    p_.pageScoreComparesBreaksWithinPage = true;
    const double pageCost = scorePageCandidate(page, words, speakerNameLength);
    p_.pageScoreComparesBreaksWithinPage = false;
    // Line costs are included because moving the break changes both lines. They affect only this
    // comparison, since the page search scores the chosen pair again without them.
    const double total = A.score + B.score + pageCost;
    if (tracing())
      trace(QString::asprintf("TRACE REBALANCE candidate%s break=%lld lengths=%lld/%lld line1=%.1f line2=%.1f "
                              "page=%.1f total=%.1f | ",
                              incumbent ? " (incumbent)" : "", static_cast<long long>(b),
                              static_cast<long long>(A.length), static_cast<long long>(B.length), A.score, B.score,
                              pageCost, total) +
            words.stringForWords(s, b) + QStringLiteral(" | ") + words.stringForWords(b + 1, e));
    if (bestCost > total) {
      bestCost = total;
      bestBreak = b;
      // Keeping the break returns the input lines untouched, with their original scores.
      best = incumbent ? lines : QBCaptionLayoutLines{A, B};
    }
  }
  if (tracing())
    trace(QString::asprintf("TRACE REBALANCE %s lengths=%lld/%lld total=%.1f | ", bestBreak == i0 ? "keep" : "move",
                            static_cast<long long>(best[0].length), static_cast<long long>(best[1].length), bestCost) +
          words.stringForWords(best[0].startIndex, best[0].endIndex) + QStringLiteral(" | ") +
          words.stringForWords(best[1].startIndex, best[1].endIndex));
  return best;
}

// Merges neighbours from the front wherever the result fits, without moving words between pages.
// With a limit of 40, lengths 12, 14 and 20 become 27 and 20, because 27 + 20 + 1 is too long.
void QBCaptionLayoutEngine::joinLinesWithinPages(QBCaptionLayoutResult& result, int64_t speakerNameLength) const {
  const int64_t M = p_.maxCharsPerLine;
  for (qsizetype p = 0; p < result.pages.size(); ++p) {
    auto& page = result.pages[p];
    if (page.lines.size() < 2) continue;
    QBCaptionLayoutLines joined{page.lines.front()};
    for (qsizetype i = 1; i < page.lines.size(); ++i) {
      const auto& line = page.lines[i];
      const auto lastLine = joined.back();
      // The speaker name reduces only the first line of the first page, and keeps doing so while
      // further lines are being merged into that line.
      const int64_t limit = M - ((p == 0 && joined.size() == 1) ? speakerNameLength : 0);
      const int64_t sum = lastLine.length + line.length + 1;
      // A merged line gets a score of 0, as the costs of its parts no longer describe it; the page
      // score is left as it was.
      if (sum <= limit) joined.back() = makeLineCandidate(lastLine.startIndex, line.endIndex, sum, 0);
      else joined.append(line);
    }
    if (joined.size() < page.lines.size()) page.lines = std::move(joined);
  }
}

QBCaptionLayoutResult QBCaptionLayoutEngine::layoutFragmentGroup(const std::vector<QBCaptionFragmentSpan>& fragments,
                                                                 const CaptionLayoutWords& words,
                                                                 int64_t speakerNameLength) {
  // Without words there is nothing to lay out, and the result has no pages.
  if (words.count() == 0) return {};
  const auto forced = forcedPageBreakIndexesForFragments(fragments, words);
  const auto natural = naturalLineScoresForFragments(fragments, words.count());
  // Both memos are created anew for each group, so entries from other words cannot be picked up.
  QBCaptionLayoutLineMemo lineMemo;
  const auto lineResult = bestLineLayoutForWords(words, forced, natural, 0, speakerNameLength, lineMemo);
  QBCaptionLayoutPageMemo pageMemo;
  // Passing the natural scores is what turns on rebalancing of two-line pages; a null pointer
  // would leave the lines as solved.
  auto pageResult = bestPageLayoutForLines(lineResult.lines, words, forced, &natural, 0, speakerNameLength, pageMemo);
  // The total combines the page chain with the line chain as first solved, before any break was
  // moved inside a page.
  pageResult.score += lineResult.score;
  // Runs last because page scoring and rebalancing depend on the separate lines. The total score
  // is not recalculated after joining.
  joinLinesWithinPages(pageResult, speakerNameLength);
  return pageResult;
}
