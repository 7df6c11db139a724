#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <span>

#include "model/QBModelFwd.h"

// A run of consecutive words of one speaker that the closed layout never breaks inside.
struct QBCaptionFragment {
  QString assembledWords;  // the words' caption texts joined by single spaces
  int64_t end = 0;         // media ms: end of the last word
  bool fillLinesToMaxChars = false;
  int64_t length = 0;      // caption-text lengths plus one per space between two words
  int64_t start = 0;       // media ms: start of the first word
  bool startNewLine = false;
  QList<QBWordPtr> words;
};
using QBCaptionFragmentPtr = std::shared_ptr<QBCaptionFragment>;

// Records of the scored layout search; indexes count from 0 into the words being laid out.
struct QBCaptionLayoutLineCandidate {
  int64_t endIndex = 0;  // the line's last word, inclusive
  int64_t length = 0;    // characters of the line text
  double score = 0;      // lower is better
  int64_t startIndex = 0;
};

struct QBCaptionLayoutPageCandidate {
  QList<QBCaptionLayoutLineCandidate> lines;
  double score = 0;
};

struct QBCaptionLayoutLineResult {
  QList<QBCaptionLayoutLineCandidate> lines;  // the best split into lines from a start index
  double score = 0;
};

struct QBCaptionLayoutResult {
  QList<QBCaptionLayoutPageCandidate> pages;  // the best split into pages
  double score = 0;
};

// Reading-speed statistics over the open file's caption pages.
class QBCaptionStats {
 public:
  double minCPS = 0;
  double maxCPS = 0;
  double meanCPS = 0;
  double minWPM = 0;
  double maxWPM = 0;
  double meanWPM = 0;

  // All six 0 for no pages; pages whose speeds are 0 take part like any other.
  static std::shared_ptr<QBCaptionStats> statsFromCaptionPages(std::span<const QBCaptionPagePtr> pages);
};
using QBCaptionStatsPtr = std::shared_ptr<QBCaptionStats>;
