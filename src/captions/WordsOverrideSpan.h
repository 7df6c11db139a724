#pragma once

#include <cstdint>
#include <span>

// The frames a words override's pages may cover, apart from the records: the words' own span, kept
// where the replaced pages had hand-set edges, bounded by what stays beside it (the neighbour words
// and the pages not being replaced, each with the minimum gap), with its free edges snapped to the
// shot changes by the caption engine's rules.
namespace wordsoverride {

inline constexpr int64_t kNotFound = INT64_MAX;

struct SpanInput {
  int64_t firstWordStart = kNotFound;  // frames; not found when the time does not convert
  int64_t lastWordEnd = kNotFound;
  // The replaced pages' hand-set edges: the first page's start, the last page's end (not found:
  // not set by hand).
  int64_t handSetStart = kNotFound;
  int64_t handSetEnd = kNotFound;
  // What follows: the next word that is not overridden (its start, or its page's start when it is
  // that page's first word) and the next page not being replaced (its start). Not found: none.
  int64_t nextWordStart = kNotFound;
  int64_t nextPageStart = kNotFound;
  // What comes before: the previous word that is not overridden (its end, raised to its page's end
  // when it is that page's last word) and the previous page not being replaced (its end).
  int64_t previousWordEnd = kNotFound;
  int64_t previousPageEnd = kNotFound;
  int64_t minGapFrames = 0;
  int64_t shotChangeBoundaryFrames = 0;
  std::span<const int64_t> cuts;
};

struct Span {
  bool ok = false;  // false: no frames to build on (the words do not convert, or no room is left)
  int64_t start = 0;
  int64_t end = 0;
};

Span overrideSpan(const SpanInput& input);

}  // namespace wordsoverride
