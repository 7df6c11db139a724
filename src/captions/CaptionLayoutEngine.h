#pragma once

#include "captions/CaptionLayoutRecords.h"
#include "captions/CaptionLayoutWords.h"

#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// Everything of the caption settings and the captions manager's state that the line and page
// search reads. The manager fills one for each search it runs.
struct QBCaptionLayoutParameters {
  int64_t maxCharsPerLine = 0;   // M
  int64_t maxLinesPerPage = 0;   // P
  int64_t lyricsLineBudgetReduction = 0;
  std::set<int64_t> lineLayoutManualStartIndexes;  // hand-set line starts while one page is reflowed
  bool lineLayoutIsScopedToSinglePage = false;
  bool pageScoreComparesBreaksWithinPage = false;
  // Reading speed and minimum duration (the open file's caption settings).
  int64_t maxCharactersPerSecond = 0;
  int64_t maxWordsPerMinute = 0;
  double minCaptionDurationSeconds = 0;
  int64_t minGapMs = 0;  // the minimum gap in milliseconds; may be the "no value" sentinel
  bool captionTypeClosed = true;
  // Receives the "TRACE ..." lines; the layout builds no trace text while it is empty.
  std::function<void(const QString&)> trace;
};

// A word a caption page must end after: the last word of a long fragment that ends with a comma.
class QBCaptionForcedBreaks {
 public:
  QBCaptionForcedBreaks() = default;
  QBCaptionForcedBreaks(int64_t wordCount, const std::vector<int64_t>& indexes);
  bool contains(int64_t i) const;
  // The first forced index at or after i, or the word count when there is none.
  int64_t nextAtOrAfter(int64_t i) const;
  std::vector<int64_t> indexes() const;

 private:
  std::vector<int64_t> next_;  // wordCount + 1 entries
};

// The bonus of a line that coincides with a whole fragment, keyed by its inclusive word range.
class QBCaptionNaturalLineScores {
 public:
  QBCaptionNaturalLineScores() = default;
  explicit QBCaptionNaturalLineScores(int64_t wordCount);
  void set(int64_t startIndex, int64_t endIndex, double value);
  // The stored value read as a single-precision number, or nothing.
  std::optional<double> value(int64_t startIndex, int64_t endIndex) const;

 private:
  // At most one fragment starts at a word, so one slot per start index holds the table.
  std::vector<std::pair<int64_t, float>> byStart_;  // (end index, value); end -1 when empty
};

// Best layouts from each start index, filled by a search: of lines from each word index, of
// pages from each line index. Give each search a fresh one.
template <typename Candidate>
class QBCaptionLayoutMemo {
 private:
  friend class QBCaptionLayoutEngine;
  struct Entry {
    bool solved = false;
    double score = 0;
    Candidate first;
    int64_t next = 0;
  };
  std::vector<Entry> entries_;
};
using QBCaptionLayoutLineMemo = QBCaptionLayoutMemo<QBCaptionLayoutLineCandidate>;
using QBCaptionLayoutPageMemo = QBCaptionLayoutMemo<QBCaptionLayoutPageCandidate>;

// A run of consecutive words of one batch that a line never breaks inside.
struct QBCaptionFragmentSpan {
  int64_t firstWord = 0;
  int64_t wordCount = 0;
  int64_t length = 0;  // characters of the words joined by single spaces
};

// The closed-caption line and page search over the words of one fragment group: line candidates
// and break rules, line and page costs, the best line and page layouts, two-line page
// rebalancing, and the joining of lines within pages.
//
// Both searches are memoised by start index and run on an explicit stack, visiting start indexes
// in the order a recursive descent would, so arbitrarily long groups need no call-stack depth and
// the trace reads the same.
class QBCaptionLayoutEngine {
 public:
  explicit QBCaptionLayoutEngine(QBCaptionLayoutParameters parameters) : p_(std::move(parameters)) {}

  QBCaptionLayoutParameters& parameters() { return p_; }
  const QBCaptionLayoutParameters& parameters() const { return p_; }

  // Break rules.
  static QString lineRangeKeyFromStartIndex(int64_t startIndex, int64_t endIndex);
  QBCaptionNaturalLineScores naturalLineScoresForFragments(const std::vector<QBCaptionFragmentSpan>& fragments,
                                                           int64_t wordCount) const;
  QBCaptionForcedBreaks forcedPageBreakIndexesForFragments(const std::vector<QBCaptionFragmentSpan>& fragments,
                                                          const CaptionLayoutWords& words) const;
  bool shouldSkipForcedCommaBreakAtWordIndex(int64_t i, const CaptionLayoutWords& words) const;
  static std::pair<int64_t, int64_t> groupWordRangeForWordIndex(int64_t i, const CaptionLayoutWords& words);
  bool isValidBoundaryAfterWordIndex(int64_t i, const CaptionLayoutWords& words) const;
  static int64_t numberOfLinesSpannedByGroupAtWordIndex(int64_t i, const QBCaptionLayoutLines& lines,
                                                        const CaptionLayoutWords& words);
  bool isValidPageBoundaryAfterLineIndex(int64_t lineIndex, const QBCaptionLayoutLines& lines,
                                         const CaptionLayoutWords& words) const;
  static bool hasForcedBreakInsideLineCandidate(const QBCaptionLayoutLineCandidate& line,
                                                const QBCaptionForcedBreaks& forced);
  bool lineCandidateViolatesMidLineCommaRule(const QBCaptionLayoutLineCandidate& line,
                                             const CaptionLayoutWords& words) const;
  QBCaptionLayoutLines lineCandidatesForWords(const CaptionLayoutWords& words, const QBCaptionForcedBreaks& forced,
                                              const QBCaptionNaturalLineScores& natural, int64_t fromIndex,
                                              int64_t speakerNameLength) const;

  // Costs (lower is better).
  double scoreLineCandidate(const QBCaptionLayoutLineCandidate& line, const CaptionLayoutWords& words) const;
  double scorePageCandidate(const QBCaptionLayoutPageCandidate& page, const CaptionLayoutWords& words,
                            int64_t speakerNameLength) const;

  // Searches. Callers pass start index 0 and a fresh memo.
  QBCaptionLayoutLineResult bestLineLayoutForWords(const CaptionLayoutWords& words, const QBCaptionForcedBreaks& forced,
                                                   const QBCaptionNaturalLineScores& natural, int64_t fromIndex,
                                                   int64_t speakerNameLength, QBCaptionLayoutLineMemo& memo) const;
  // `rebalancing` null: two-line pages keep the lines of the line search. Every line lands on a
  // page: where no page may end at a line, that line alone is admitted as a one-line page.
  QBCaptionLayoutResult bestPageLayoutForLines(const QBCaptionLayoutLines& lines, const CaptionLayoutWords& words,
                                               const QBCaptionForcedBreaks& forced,
                                               const QBCaptionNaturalLineScores* rebalancing, int64_t fromLineIndex,
                                               int64_t speakerNameLength, QBCaptionLayoutPageMemo& memo);

  // Reconsiders the break between the two lines of a two-line page; answers `lines` unchanged
  // when the incumbent break stays.
  QBCaptionLayoutLines rebalancedLinesForTwoLinePageLines(const QBCaptionLayoutLines& lines,
                                                          const CaptionLayoutWords& words,
                                                          const QBCaptionForcedBreaks& forced,
                                                          const QBCaptionNaturalLineScores& natural,
                                                          int64_t speakerNameLength);

  // Joins neighbouring lines of a page that fit on one line together (the prefix counted on the
  // group's first line of page 0).
  void joinLinesWithinPages(QBCaptionLayoutResult& result, int64_t speakerNameLength) const;

  // The whole search for one group: forced breaks and natural scores of its fragments, the line
  // search, the page search with rebalancing, and the joining of lines.
  QBCaptionLayoutResult layoutFragmentGroup(const std::vector<QBCaptionFragmentSpan>& fragments,
                                            const CaptionLayoutWords& words, int64_t speakerNameLength);

 private:
  void trace(const QString& line) const {
    if (p_.trace) p_.trace(line);
  }
  bool tracing() const { return static_cast<bool>(p_.trace); }
  double naturalScore(const QBCaptionNaturalLineScores& natural, int64_t s, int64_t e) const;
  QString linesText(const QBCaptionLayoutLines& lines, const CaptionLayoutWords& words) const;

  QBCaptionLayoutParameters p_;
};
