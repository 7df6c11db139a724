#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The records of the closed-caption layout search. Word indexes count from 0 into the array of
// words being laid out (the words of one fragment group, or the words of one reflowed page).
//
// Line candidates are reference objects: the line result, the memo entries and the page candidates
// share them, and the rebalancing of a two-line page answers "the input itself" by identity.

struct QBCaptionLayoutLineCandidate {
  int64_t endIndex = 0;    // index of the line's last word, inclusive
  int64_t length = 0;      // characters of the line's words joined by single spaces, without prefix
  double score = 0;        // natural line score, then the full line cost once the line search scored it
  int64_t startIndex = 0;  // index of the line's first word
};
using QBCaptionLayoutLineCandidatePtr = std::shared_ptr<QBCaptionLayoutLineCandidate>;
using QBCaptionLayoutLines = std::vector<QBCaptionLayoutLineCandidatePtr>;

struct QBCaptionLayoutPageCandidate {
  QBCaptionLayoutLines lines;  // one to three lines, in order
  double score = 0;            // the page cost
};
using QBCaptionLayoutPageCandidatePtr = std::shared_ptr<QBCaptionLayoutPageCandidate>;

struct QBCaptionLayoutLineResult {
  QBCaptionLayoutLines lines;  // the best split into lines from a start index
  double score = 0;            // its total
};

struct QBCaptionLayoutResult {
  std::vector<QBCaptionLayoutPageCandidatePtr> pages;  // the best split into pages
  double score = 0;                                    // its total
};

inline QBCaptionLayoutLineCandidatePtr makeLineCandidate(int64_t startIndex, int64_t endIndex, int64_t length,
                                                         double score) {
  auto c = std::make_shared<QBCaptionLayoutLineCandidate>();
  c->startIndex = startIndex;
  c->endIndex = endIndex;
  c->length = length;
  c->score = score;
  return c;
}
