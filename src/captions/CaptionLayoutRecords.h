#pragma once

#include "captions/QBCaptionRecords.h"

#include <QList>
#include <cstdint>

// Lines of a layout in order (a line result, a page candidate, a rebalanced pair).
using QBCaptionLayoutLines = QList<QBCaptionLayoutLineCandidate>;

inline QBCaptionLayoutLineCandidate makeLineCandidate(int64_t startIndex, int64_t endIndex, int64_t length,
                                                      double score) {
  QBCaptionLayoutLineCandidate c;
  c.startIndex = startIndex;
  c.endIndex = endIndex;
  c.length = length;
  c.score = score;
  return c;
}
