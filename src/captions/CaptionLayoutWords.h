#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// What the closed-caption layout reads of one word, taken from the word when a words array is
// handed to a search: its caption text and the layout fields that source-word preparation set.
struct CaptionLayoutWord {
  QString text;              // caption text (empty when the word has none)
  QString groupId;           // empty when the word belongs to no word group
  int64_t breakWeight = 0;   // > 0 marks a phrase break after the word
  bool sentenceBreak = false;
  int64_t gapBeforeMs = 0;   // silence before the word
  bool isStartWord = false;
  bool isStrongStartWord = false;
  bool isUnitOpenerStartWord = false;
  bool punctuated = false;      // the caption text has pausing or stopping punctuation
  bool nonFinalRepeat = false;  // the word and the next one are the same word (a stutter)
  int64_t start = 0;  // media milliseconds
  int64_t end = 0;
};

// One words array prepared for a layout search, with the prefix arrays that let every length,
// group and quotation question be answered in constant time instead of by a scan. Built for each
// array handed to a search and dropped with it; never kept across calls.
class CaptionLayoutWords {
 public:
  CaptionLayoutWords() = default;
  explicit CaptionLayoutWords(std::vector<CaptionLayoutWord> words);

  int64_t count() const { return static_cast<int64_t>(words_.size()); }
  const CaptionLayoutWord& at(int64_t i) const { return words_[static_cast<size_t>(i)]; }
  const std::vector<CaptionLayoutWord>& words() const { return words_; }

  // UTF-16 length of word i's caption text.
  int64_t textLength(int64_t i) const { return len_[static_cast<size_t>(i)]; }

  // Caption length of words a..b: a space is counted before a word only once the running total is
  // above zero, so leading words with empty text add no space. 0 when b < a.
  int64_t captionLength(int64_t a, int64_t b) const;

  // Length of a line candidate a..b: one space for every word after the first.
  int64_t joinedLength(int64_t a, int64_t b) const;

  // Count of left minus right double quotation marks in the caption texts of words 0..e.
  int64_t quoteBalanceThrough(int64_t e) const { return quotes_[static_cast<size_t>(e) + 1]; }

  // Number of words in a..b whose silence before them is 1000 ms or more.
  int64_t longPausesIn(int64_t a, int64_t b) const;

  bool endsWithComma(int64_t i) const { return endsComma_[static_cast<size_t>(i)]; }
  // The text ends with "," and the word is no stutter.
  bool commaEnd(int64_t i) const { return endsWithComma(i) && !at(i).nonFinalRepeat; }
  // Sentence break, a phrase break weight, or punctuation.
  bool isBreakWord(int64_t i) const {
    const auto& w = at(i);
    return w.sentenceBreak || w.breakWeight > 0 || w.punctuated;
  }
  // Word i and word i + 1 share a group id.
  bool sameGroupAsNext(int64_t i) const { return sameGroupNext_[static_cast<size_t>(i)]; }
  // The run of consecutive words that share word i's group id ([i, i] without one).
  int64_t groupRunStart(int64_t i) const { return runStart_[static_cast<size_t>(i)]; }
  int64_t groupRunEnd(int64_t i) const { return runEnd_[static_cast<size_t>(i)]; }

  // The first index after i whose word ends a sentence, or the last index when none does.
  int64_t sentenceEndAfter(int64_t i) const { return sentenceEndAfter_[static_cast<size_t>(i)]; }

  // The caption texts of words a..b joined by one space.
  QString stringForWords(int64_t a, int64_t b) const;

 private:
  std::vector<CaptionLayoutWord> words_;
  std::vector<int64_t> len_;
  std::vector<int64_t> sum_;            // sum_[i] = total text length of words 0..i-1
  std::vector<int64_t> nextNonEmpty_;   // first index >= i whose text is not empty, n when none
  std::vector<int64_t> quotes_;         // running quotation balance before word i
  std::vector<int64_t> longPauses_;     // running count of gaps >= 1000 ms before word i
  std::vector<bool> endsComma_;
  std::vector<bool> sameGroupNext_;
  std::vector<int64_t> runStart_;
  std::vector<int64_t> runEnd_;
  std::vector<int64_t> sentenceEndAfter_;
};
