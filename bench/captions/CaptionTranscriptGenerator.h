#pragma once

// A seeded generator of realistic transcripts for the caption benchmarks: sentences of about
// twelve words with commas, speech at about 150 words a minute with occasional pauses, four
// speakers taking turns over about 300 ranges, a stretch of song in a range of the Lyrics
// speaker, and shot changes every few seconds. The words come prepared as source-word
// preparation leaves them (caption text, silence before each word, sentence breaks, break
// weights, English start-word flags).

#include "model/QBModelFwd.h"

#include <cstdint>
#include <vector>

struct GeneratedTranscript {
  std::vector<QBWordPtr> words;
  std::vector<QBSpeakerRangePtr> ranges;
  std::vector<int64_t> shotChangeMs;  // ascending media milliseconds
  int64_t durationMs = 0;             // the media: the last word's end and two seconds
};

struct TranscriptShape {
  int64_t wordCount = 18000;
  int64_t rangeCount = 300;
  int speakers = 4;
  bool punctuation = true;        // false: no punctuation at all
  bool longPauses = true;         // false: no pause of 1000 ms or more
  bool singleRange = false;       // true: one speaker range for everything
  int64_t lyricsMs = 120000;      // a Lyrics range of about this long mid-way; 0: none
  int64_t shotChanges = 1500;     // about this many, spread over the media
};

GeneratedTranscript generateTranscript(uint32_t seed, const TranscriptShape& shape);
